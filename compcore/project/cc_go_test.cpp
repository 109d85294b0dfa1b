/*
 * Runs the choice of the settings file, the read and the save against real folders, using file and
 * folder modes to stand for installed or protected places. Most tests build a set of folders,
 * place files with a different sym value in each, and tell from the sym that was read which file
 * was used. Later tests give the reader names that hold no usable settings file and check the
 * plain copies between options and record.
 */
#include "cc_go.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "hostile_names.h"
#include "message_ids.h"
#include "recording_message_boxes.h"
#include "resources.h"
#include "temp_folder.h"

namespace {

// A program folder, a current folder and a configuration folder side by side.
struct Folders {
    // root must stay the first member, because the initializers of directories call root.Path().
    TempFolder root;
    ConfigDirectories directories{root.Path() + "prog/", root.Path() + "work/",
                                  root.Path() + "config/vlwd/"};
    vl::RecordingMessageBoxes boxes;
    // The configuration folder is deliberately not created, so a save that goes there has to make
    // both of its levels.
    Folders() {
        std::filesystem::create_directories(directories.program);
        std::filesystem::create_directories(directories.current);
    }
    std::string Add(const std::string& directory, const std::string& content, mode_t mode = 0644) {
        std::string path = directory + "vlw.cfg";
        std::filesystem::create_directories(directory);
        std::ofstream(path, std::ios::binary) << content;
        // The mode is set after the content is written, so that 0444 does not get in the way of
        // the writing and the umask has no influence on the result.
        chmod(path.c_str(), mode);
        return path;
    }
};

TEST(CompilerConfigPath, NoFileAnywhereTakesTheProgramFolderAndSaveCreatesIt) {
    Folders f;
    CompilerSettings settings;
    CompilerEntry entry(settings);
    settings.sym = 1;
    // A session that ends before the file is chosen saves nothing.
    EXPECT_TRUE(entry.SaveCompilerConfig());
    entry.ReadSettingsFile(f.directories, f.boxes);
    EXPECT_EQ(entry.CompilerConfigPath, f.directories.program + "vlw.cfg");
    // The 1 set above is gone: even with no file to read, reading puts the defaults back.
    EXPECT_EQ(settings.sym, 4000);
    ASSERT_TRUE(entry.SaveCompilerConfig());
    EXPECT_EQ(ReadWholeFile(f.directories.program + "vlw.cfg").size(), 368u);
}

TEST(CompilerConfigPath, ReadOnlyInProgramFolderReadWriteInCurrentTakesCurrent) {
    Folders f;
    // The program folder comes first in the search, but its file lacks write access, so the
    // current folder's file is taken.
    f.Add(f.directories.program, "sym   = 1000\r\n", 0444);
    f.Add(f.directories.current, "sym   = 2000\r\n");
    CompilerSettings settings;
    CompilerEntry entry(settings);
    entry.ReadSettingsFile(f.directories, f.boxes);
    EXPECT_EQ(entry.CompilerConfigPath, f.directories.current + "vlw.cfg");
    EXPECT_EQ(settings.sym, 2000);
}

TEST(CompilerConfigPath, FoundWithoutRegardToCase) {
    Folders f;
    std::filesystem::create_directories(f.directories.current);
    // Written directly, because Add would use the lower-case name. The chosen path must keep the
    // spelling found on disk, so that a save goes to this same file.
    std::ofstream(f.directories.current + "VLW.Cfg") << "sym   = 3000\n";
    CompilerSettings settings;
    CompilerEntry entry(settings);
    entry.ReadSettingsFile(f.directories, f.boxes);
    EXPECT_EQ(entry.CompilerConfigPath, f.directories.current + "VLW.Cfg");
    EXPECT_EQ(settings.sym, 3000);
}

TEST(CompilerConfigPath, InstalledProgramFolderIsReadAndTheSaveGoesToTheUsersFolder) {
    Folders f;
    std::string installed = f.Add(f.directories.program, "sym   = 1000\r\n", 0444);
    // Without write permission on the folder no new file can be created in it, which sends the
    // save to the configuration folder.
    chmod(f.directories.program.c_str(), 0555);
    CompilerSettings settings;
    CompilerEntry entry(settings);
    entry.ReadSettingsFile(f.directories, f.boxes);
    EXPECT_EQ(entry.CompilerConfigPath, f.directories.configuration + "vlw.cfg");
    EXPECT_EQ(settings.sym, 1000);
    settings.sym = 1234;
    EXPECT_TRUE(entry.SaveCompilerConfig());
    EXPECT_EQ(ReadWholeFile(installed), "sym   = 1000\r\n");

    CompilerSettings again;
    CompilerEntry next(again);
    // A second start finds the file saved by the first. It has read and write access, so it is
    // chosen outright and 1234 is read instead of the installed 1000.
    next.ReadSettingsFile(f.directories, f.boxes);
    EXPECT_EQ(next.CompilerConfigPath, f.directories.configuration + "vlw.cfg");
    EXPECT_EQ(again.sym, 1234);
    // Restores write permission so that the temporary folder can be emptied again.
    chmod(f.directories.program.c_str(), 0755);
}

TEST(CompilerConfigPath, SaveLeavesAReadOnlyFileUnchanged) {
    Folders f;
    // Unlike the installed case, the folder stays writable here, so the program folder's file
    // remains the choice and the save fails on the file's own mode.
    std::string path = f.Add(f.directories.program, "sym   = 1000\r\n", 0444);
    CompilerSettings settings;
    CompilerEntry entry(settings);
    entry.ReadSettingsFile(f.directories, f.boxes);
    EXPECT_EQ(entry.CompilerConfigPath, path);  // nothing qualifies: the program folder's
    EXPECT_EQ(settings.sym, 1000);
    settings.sym = 5;
    EXPECT_FALSE(entry.SaveCompilerConfig());
    EXPECT_EQ(ReadWholeFile(path), "sym   = 1000\r\n");
}

// A name that holds no settings file (a FIFO nobody writes, a device that
// never ends, a folder, a file far larger than settings are) is passed over
// at once, named in a box and left as it is; the next folder's file counts,
// and a save never goes to the refused one.
TEST(CompilerConfigPath, WhatIsNoSettingsFileIsPassedOverNamedAndLeftAlone) {
    const std::vector<HostileName> cases = HostileNames(
        [](const std::string& path) {
            // The 14 bytes of the sym line come on top of 65536 semicolons, so the file is 14
            // bytes over the bound. Its valid first line would give 1000 if the file were read
            // after all.
            std::ofstream(path, std::ios::binary) << "sym   = 1000\r\n" << std::string(kCompilerConfigBound, ';');
        },
        "is larger than 65536 bytes");
    for (const HostileName& c : cases) {
        SCOPED_TRACE(c.name);
        // With another file the search goes on to it and reads 2000. Without one, the locked
        // program folder makes the configuration folder the target, and the defaults with sym 4000
        // remain.
        for (const bool anotherFile : {false, true}) {
            Folders f;
            const std::string hostile = f.directories.current + "vlw.cfg";
            c.make(hostile);
            if (anotherFile) f.Add(f.directories.configuration, "sym   = 2000\r\n");
            chmod(f.directories.program.c_str(), 0555);  // an installed program folder
            CompilerSettings settings;
            CompilerEntry entry(settings);
            entry.ReadSettingsFile(f.directories, f.boxes);
            // Restored before the checks, because a failing ASSERT leaves the test at once.
            chmod(f.directories.program.c_str(), 0755);
            EXPECT_EQ(entry.CompilerConfigPath, f.directories.configuration + "vlw.cfg");
            EXPECT_EQ(settings.sym, anotherFile ? 2000 : 4000);
            // Exactly one box is expected: only the current folder holds a refused name.
            ASSERT_EQ(f.boxes.shown.size(), 1u);
            EXPECT_EQ(f.boxes.shown[0].text, FormatNumbered(kMsgCompilerSettingsNotRead, hostile.c_str(), c.problem.c_str()));
            EXPECT_TRUE(entry.SaveCompilerConfig());
            // Checked here without the settings bound, so the oversized file counts as Read; the
            // others must still be what they were before the save.
            EXPECT_EQ(vl::CheckRegularFile(hostile), c.problem == "is not a regular file"
                                                         ? vl::FileState::NotRegular
                                                         : vl::FileState::Read);
        }
    }
}

// The reader alone, given such a name, keeps the defaults.
TEST(CompilerConfigFile, ReadsNothingButARegularFileOfASettingsFilesSize) {
    TempFolder folder;
    const std::string fifo = folder.Path() + "fifo.cfg";
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
    // that did so would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string large = folder.AddFile("large.cfg", "sym   = 1000\r\n" + std::string(kCompilerConfigBound, ';'));
    // /dev/zero reports a size of 0, so a limit on the size alone would not keep it out.
    for (const std::string& path : {fifo, std::string("/dev/zero"), folder.Path(), large}) {
        CompilerSettings settings;
        settings.sym = 1;
        EXPECT_EQ(ReadCompilerConfig(settings, path), 0);
        EXPECT_EQ(settings.sym, 4000) << path;
    }
}

TEST(CompilerOptions, CopiesInTheDialogsOrderAndSetClearsRomc) {
    CompilerSettings settings;
    settings.romc = 3;
    CompilerEntry entry(settings);
    CompilerOptions options = entry.GetCompilerOptions();
    EXPECT_EQ(options.romc, 3);
    EXPECT_EQ(options.sym, 4000);
    EXPECT_EQ(options.lit, 15000);
    // Nearly every field gets its own number, so a swapped pair shows up. The type checks are
    // given as tcprot 10, tcptr 11, tcdmtn 12, and the 13 for romc must be dropped.
    options = {0, 2, 3, 4, 5, 6, 7, 8, 9, {10, 11, 12}, 13};
    entry.SetCompilerOptions(options);
    EXPECT_EQ(settings.romc, 0);
    CompilerOptions back = entry.GetCompilerOptions();
    EXPECT_EQ(back.warn, 0);
    EXPECT_EQ(back.sym, 8);
    EXPECT_EQ(back.cchexf, 9);
    EXPECT_EQ(settings.tcprot, 10);
    EXPECT_EQ(settings.tcptr, 11);
    EXPECT_EQ(settings.tcdmtn, 12);

    // Each pair of calls sets through one view and looks at both the record and the getter, which
    // shows that they share the same storage.
    entry.SetStackHeapSizes({0x900, 0x100, 0x200, 0x300});
    EXPECT_EQ(settings.ustk, 0x900);
    EXPECT_EQ(entry.GetStackHeapSizes().free, 0x300);
    entry.SetLogicalAreaSizes({0xb00, 0x700});
    EXPECT_EQ(settings.logrs, 0xb00);
    EXPECT_EQ(entry.GetLogicalAreaSizes().logxs, 0x700);
}

}  // namespace
