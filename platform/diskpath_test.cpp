/*
 * Checks how paths written with either separator and in any case resolve against real files, by
 * building small trees in a temporary folder and comparing the exact strings that come back. The
 * expected value shows which spelling won, the one on disk or the one given. Names are joined
 * straight onto folder.Path(), which therefore has to end in '/'.
 */
#include "diskpath.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_folder.h"

namespace {

TEST(DiskPath, FindsEveryComponentWithoutRegardToCase) {
    TempFolder folder;
    folder.AddFile("Lib/Math/trig.Lib");
    EXPECT_EQ(vl::FindOnDisk(folder.Path() + "LIB\\MATH\\TRIG.LIB"), folder.Path() + "Lib/Math/trig.Lib");
    // The final separator is kept, so a folder's path comes back ready for a file name to be
    // appended.
    EXPECT_EQ(vl::FindOnDisk(folder.Path() + "lib/math/"), folder.Path() + "Lib/Math/");
    EXPECT_FALSE(vl::FindOnDisk(folder.Path() + "LIB/NONE/TRIG.LIB"));
}

TEST(DiskPath, PrefersTheExactNameThenTheFirstInByteOrder) {
    TempFolder folder;
    folder.AddFile("data.txt", "lower");
    folder.AddFile("Data.txt", "capital");
    EXPECT_EQ(vl::FindOnDisk(folder.Path() + "data.txt"), folder.Path() + "data.txt");
    // Neither file is spelled DATA.TXT, so byte order decides: 'D' (0x44) sorts before 'd' (0x64).
    EXPECT_EQ(vl::FindOnDisk(folder.Path() + "DATA.TXT"), folder.Path() + "Data.txt");
}

// A relative path is looked for in the process's current directory, so the
// case makes a folder of known content the current one.
TEST(DiskPath, FindsRelativePathsFromTheCurrentDirectory) {
    TempFolder folder;
    folder.AddFile("work/Sub/File.C");
    folder.EnterSubfolder("work");
    EXPECT_EQ(vl::FindOnDisk("SUB\\FILE.C"), "Sub/File.C");
}

TEST(DiskPath, DriveLetterPathsAreNeverFound) {
    EXPECT_TRUE(vl::HasDriveLetter("C:\\LIB"));
    EXPECT_TRUE(vl::HasDriveLetter("z:"));
    EXPECT_FALSE(vl::HasDriveLetter("/C:"));
    EXPECT_FALSE(vl::HasDriveLetter("1:"));
    EXPECT_FALSE(vl::FindOnDisk("C:\\"));
    std::string tried;
    EXPECT_FALSE(vl::OpenOnDisk("C:\\AUTOEXEC.BAT", "w", &tried));
    // A refused drive-letter path is reported as given, with its '\' unchanged.
    EXPECT_EQ(tried, "C:\\AUTOEXEC.BAT");
}

TEST(DiskPath, WritingKeepsTheNameOnDiskAndNeverMakesAnUpperCaseCopy) {
    TempFolder folder;
    folder.AddFile("Out/prog.rom", "old");
    {
        // The stream is closed at the end of this block, which flushes "new" before the content is
        // read back.
        std::string opened;
        vl::FilePtr file = vl::OpenOnDisk(folder.Path() + "OUT\\PROG.ROM", "w", &opened);
        ASSERT_TRUE(file);
        EXPECT_EQ(opened, folder.Path() + "Out/prog.rom");
        std::fputs("new", file.get());
    }
    EXPECT_EQ(ReadWholeFile(folder.Path() + "Out/prog.rom"), "new");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "Out/PROG.ROM"));
}

TEST(DiskPath, ANewFileGetsItsGivenNameInTheDirectoryFoundOnDisk) {
    TempFolder folder;
    folder.AddFile("Out/keep");
    EXPECT_EQ(vl::PathForWriting(folder.Path() + "OUT/Prog.BRK"), folder.Path() + "Out/Prog.BRK");
    EXPECT_EQ(vl::PathForWriting("plain.brk"), "plain.brk");
}

TEST(DiskPath, ReadingAMissingFileFailsAndNamesThePathTried) {
    TempFolder folder;
    std::string tried;
    EXPECT_FALSE(vl::OpenOnDisk(folder.Path() + "none\\x.c", "r", &tried));
    EXPECT_EQ(tried, folder.Path() + "none/x.c");
}

}  // namespace
