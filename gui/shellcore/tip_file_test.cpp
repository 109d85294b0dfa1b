/*
 * Checks the tips file on real temporary folders: stepping and wrapping, the user's copy beside a
 * read-only program directory, and names that hold no usable tips file. Positions are read back
 * from disk through the profile functions, so the tests see what a later program start would see.
 * Directory permissions decide which file is chosen, and they are restored before a folder goes
 * away.
 */
#include "tip_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "hostile_names.h"
#include "message_ids.h"
#include "profile.h"
#include "regular_file.h"
#include "resources.h"
#include "temp_folder.h"

namespace {

using namespace vl;

// Pos starts on the last tip, so the first step forward has to wrap. The ^ parts a tip's heading
// from its text.
const char* const kFiveTips =
    "[TipOfTheDay]\r\nPos=4\r\nMax=4\r\nStartup=1\r\n"
    "[Tips]\r\n0=Zero^first\r\n1=one\r\n2=two\r\n3=three\r\n4=Four^last\r\n";

TEST(TipFile, StepsWrapAroundAndWritePos) {
    TempFolder folder;
    folder.AddFile("prog/vlw.tip", kFiveTips);
    const std::string path = folder.Path() + "prog/vlw.tip";
    // The empty configuration directory forces the program's own file.
    TipFile tips(ChooseTipsFile(folder.Path() + "prog/", ""));
    EXPECT_TRUE(tips.Startup());

    ShownTip tip = tips.NextTip();  // key 5 is missing: tip 0
    EXPECT_EQ(tip.number, 0);
    ASSERT_TRUE(tip.parts);
    EXPECT_EQ(tip.parts->heading, "Zero");
    // The default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(GetPrivateProfileInt("TipOfTheDay", "Pos", -1, path), 0);

    tip = tips.PreviousTip();  // before 0 comes Max
    EXPECT_EQ(tip.number, 4);
    EXPECT_EQ(tip.parts->text, "last");
    EXPECT_EQ(GetPrivateProfileInt("TipOfTheDay", "Pos", -1, path), 4);

    tips.SetStartup(false);
    EXPECT_FALSE(tips.Startup());
}

TEST(TipFile, AMissingFileShowsNothingButPosIsWritten) {
    TempFolder folder;
    TipFile tips(ChooseTipsFile(folder.Path(), ""));
    // Neither tip 1 nor tip 0 exists, so the number falls back to 0 without parts, and writing it
    // creates the file.
    ShownTip tip = tips.NextTip();
    EXPECT_FALSE(tip.parts);
    EXPECT_EQ(GetPrivateProfileInt("TipOfTheDay", "Pos", -1, folder.Path() + "vlw.tip"), 0);
}

TEST(TipFile, AReadOnlyProgramDirectoryUsesACopyThatAdvances) {
    TempFolder folder;
    folder.AddFile("prog/vlw.tip", kFiveTips);
    const std::string program = folder.Path() + "prog/";
    const std::string config = folder.Path() + "config/";
    // Without write permission no file can be created here, so the choice turns to the
    // configuration directory, which does not exist yet and is made along with the copy.
    chmod(program.c_str(), 0555);
    TipsFileChoice choice = ChooseTipsFile(program, config);
    EXPECT_EQ(TipsFileToRead(choice), program + "vlw.tip") << "start-up reads the original until the copy exists";
    {
        TipFile tips(choice);
        // The copy brings Pos=4 with it: key 5 is missing, so tip 0 comes first and then tip 1.
        EXPECT_EQ(tips.NextTip().number, 0);
        EXPECT_EQ(tips.NextTip().number, 1);
    }
    EXPECT_EQ(GetPrivateProfileInt("TipOfTheDay", "Pos", -1, config + "vlw.tip"), 1) << "the copy is read and written";
    // Choosing again stands for the next program start: the copy is now found, nothing is copied,
    // and stepping goes on from 1 to 2.
    TipsFileChoice again = ChooseTipsFile(program, config);
    EXPECT_TRUE(again.copyFrom.empty());
    EXPECT_EQ(TipFile(again).NextTip().number, 2) << "the copy keeps the position";
    EXPECT_EQ(GetPrivateProfileInt("TipOfTheDay", "Pos", -1, program + "vlw.tip"), 4) << "the original is untouched";
    // Entries can only be removed from a writable directory, so the clean-up of the folder needs
    // this.
    chmod(program.c_str(), 0755);
}

// A tips file that is no regular file of a tips file's size, in the
// program folder or as the source of the user's copy, is told, shows no
// tip, gets no copy and is left as it is.
TEST(TipFile, WhatIsNoTipsFileIsToldShowsNothingAndIsLeftAlone) {
    const std::vector<HostileName> cases = HostileNames(
        [](const std::string& path) { WriteWholeFile(path, kFiveTips + std::string(kProfileFileBound, ';')); },
        "is larger than 4194304 bytes");
    for (const HostileName& c : cases) {
        SCOPED_TRACE(c.name);
        // The two rounds take the bad file first as the tips file itself, then, with the directory
        // read-only, as the source of a copy.
        for (const bool installed : {false, true}) {
            TempFolder folder;
            const std::string program = folder.Path() + "prog/";
            const std::string config = folder.Path() + "config/";
            std::filesystem::create_directories(program);
            c.make(program + "vlw.tip");
            if (installed) chmod(program.c_str(), 0555);
            const TipsFileChoice choice = ChooseTipsFile(program, config);
            EXPECT_EQ(TipsFileProblem(choice),
                      FormatNumbered(kMsgTipsFileNotRead, (program + "vlw.tip").c_str(), c.problem.c_str()));
            // The oversized file does hold Startup=1, so a 0 here shows that its content was not
            // used.
            EXPECT_EQ(GetPrivateProfileInt("TipOfTheDay", "Startup", 0, TipsFileToRead(choice)), 0);
            EXPECT_FALSE(TipFile(choice).NextTip().parts);
            EXPECT_EQ(GetPrivateProfileString("Tips", "0", "", 100, config + "vlw.tip"), "") << "no copy of it";
            chmod(program.c_str(), 0755);
            // NextTip also writes Pos; the name must still hold what was put there, not a small
            // new file with only a position.
            EXPECT_NE(CheckRegularFile(program + "vlw.tip", kProfileFileBound), FileState::Read);
        }
    }
    // The opposite case: an ordinary tips file gives no message.
    TempFolder fine;
    fine.AddFile("vlw.tip", kFiveTips);
    EXPECT_EQ(TipsFileProblem(ChooseTipsFile(fine.Path(), "")), std::nullopt);
}

}  // namespace
