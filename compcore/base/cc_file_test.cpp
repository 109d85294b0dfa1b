#include "cc_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "appglobals.h"
#include "temp_folder.h"
#include "xerr.h"

namespace {

// A program directory with a library folder, and a separate working folder.
// Names differ in case from the way the directory file and the #use lines
// write them.
class CompilerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        program = folder.Path() + "prog/";
        folder.AddFile("prog/lib/math.lib", "math");
        folder.AddFile("prog/Lib.dir", "LIB\\MATH.LIB\n");
        folder.AddFile("prog/both.txt", "beside the program");
        folder.AddFile("work/Both.TXT", "current directory");
        work = folder.Path() + "work/";
    }

    static std::string ReadAll(vl::FilePtr& file) {
        char text[64] = {};
        std::fread(text, 1, sizeof text - 1, file.get());
        return text;
    }

    TempFolder folder;
    std::string program;
    std::string work;
};

// A file is looked for in the process's current directory before the place
// beside the reference, and the compiler takes that directory from the
// process: these cases are about it, so they make the working folder the
// current one.
class CompilerFilesFromTheWorkingFolder : public CompilerFiles {
protected:
    void SetUp() override {
        CompilerFiles::SetUp();
        folder.EnterSubfolder("work");
    }
};

TEST_F(CompilerFiles, CompletePathCases) {
    struct Case {
        const char* path;
        const char* reference;
        const char* extension;
        unsigned flags;
        std::string expected;
    };
    const std::string cwd = vl::CurrentDirectory();
    const Case cases[] = {
        {"A.LIB", "/prog/", "", kPathBesideReference, "/prog/A.LIB"},
        {"A.LIB", "/prog/main.c", "", kPathBesideReference, "/prog/A.LIB"},
        {"sub\\A.LIB", "\\prog\\", "", kPathBesideReference, "/prog/sub/A.LIB"},
        {"A.LIB", "/prog/", "", 0, cwd + "A.LIB"},
        {"A.LIB", "", "", kPathBesideReference, cwd + "A.LIB"},
        {"/abs/A.LIB", "/prog/", "", kPathBesideReference, "/abs/A.LIB"},
        {"\\\\server\\share\\A.LIB", "", "", 0, "//server/share/A.LIB"},
        {"/prog/A.LIB", "", "MD1", kPathForceExtension, "/prog/A.MD1"},
        {"/prog/A", "", "lib", 0, "/prog/A.lib"},
        {"/prog/A.LIB", "", "lib", 0, "/prog/A.LIB"},
        {"/prog/A.c", "", "", kPathForceExtension, "/prog/A"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        EXPECT_TRUE(CompletePath(path, c.reference, c.extension, c.flags)) << c.path;
        EXPECT_EQ(path, c.expected) << c.path << " beside " << c.reference;
    }
}

TEST_F(CompilerFiles, ADriveLetterPathIsNeverCompletedNorFound) {
    std::string path = "C:\\LIB\\MATH.LIB";
    EXPECT_FALSE(CompletePath(path, program, "lib", kPathBesideReference));
    EXPECT_EQ(path, "C:\\LIB\\MATH.LIB");
    std::string bare = "MATH.LIB";
    EXPECT_FALSE(CompletePath(bare, "D:\\PROG\\", "", kPathBesideReference));
    EXPECT_EQ(bare, "MATH.LIB");

    std::string located;
    EXPECT_FALSE(FindAndOpenFile("C:\\LIB\\MATH.LIB", program, "lib", "r", 0, &located));
    EXPECT_EQ(located, "C:\\LIB\\MATH.LIB");
    std::string opened;
    EXPECT_FALSE(FindAndOpenFile("c:lib.dir", program, "", "r", 0, &opened));
    EXPECT_EQ(opened, "c:lib.dir");
    EXPECT_FALSE(FileExists("C:\\"));
}

TEST_F(CompilerFilesFromTheWorkingFolder, AnUpperCaseLibraryLineFindsTheLibraryBesideTheProgram) {
    std::string located;
    EXPECT_TRUE(FindAndOpenFile("LIB\\MATH.LIB", program, "lib", "r", 0, &located));
    EXPECT_EQ(located, program + "lib/math.lib");
    EXPECT_TRUE(FindAndOpenFile("LIB\\MATH", program, "lib", "r", 0, &located));
    EXPECT_EQ(located, program + "lib/math.lib");
}

TEST_F(CompilerFilesFromTheWorkingFolder, TheFileAsNamedComesBeforeTheOneBesideTheReference) {
    std::string opened;
    vl::FilePtr file = FindAndOpenFile("both.txt", program, "", "r", 0, &opened);
    ASSERT_TRUE(file);
    EXPECT_EQ(opened, work + "Both.TXT");
    EXPECT_EQ(ReadAll(file), "current directory");
}

TEST_F(CompilerFilesFromTheWorkingFolder, AFileOnlyBesideTheReferenceIsFoundThere) {
    std::string opened;
    vl::FilePtr file = FindAndOpenFile("LIB.DIR", program, "", "r", 0, &opened);
    ASSERT_TRUE(file);
    EXPECT_EQ(opened, program + "Lib.dir");
    EXPECT_EQ(ReadAll(file), "LIB\\MATH.LIB\n");
}

TEST_F(CompilerFilesFromTheWorkingFolder, AMissingFileLeavesTheSecondPathTried) {
    std::string located;
    EXPECT_FALSE(FindAndOpenFile("NONE", program, "lib", "r", 0, &located));
    EXPECT_EQ(located, program + "NONE.lib");

    std::string opened;
    EXPECT_FALSE(FindAndOpenFile("none.dir", program, "", "r", 0, &opened));
    EXPECT_EQ(opened, program + "none.dir");
}

TEST_F(CompilerFiles, IndexFilesAreLocatedWithTheirOwnExtension) {
    folder.AddFile("prog/lib/MATH.MD1", "index");
    std::string located;
    EXPECT_TRUE(FindAndOpenFile(program + "lib/math.lib", "", "MD1", "r", kPathForceExtension, &located));
    EXPECT_EQ(located, program + "lib/MATH.MD1");
    EXPECT_FALSE(FindAndOpenFile(program + "lib/math.lib", "", "HX1", "r", kPathForceExtension, &located));
}

TEST_F(CompilerFiles, WritingBesideTheReferenceKeepsTheNameOnDisk) {
    std::string opened;
    {
        vl::FilePtr file = FindAndOpenFile(program + "LIB.DIR", "", "", "w", 0, &opened);
        ASSERT_TRUE(file);
        std::fputs("new", file.get());
    }
    EXPECT_EQ(opened, program + "Lib.dir");
    EXPECT_EQ(ReadWholeFile(program + "Lib.dir"), "new");
    EXPECT_FALSE(std::filesystem::exists(program + "LIB.DIR"));
}

TEST_F(CompilerFiles, FileExistsIgnoresCase) {
    EXPECT_TRUE(FileExists(program + "LIB/MATH.LIB"));
    EXPECT_TRUE(FileExists(program + "LIB"));
    EXPECT_FALSE(FileExists(program + "LIB/MATHS.LIB"));
}

TEST(CompilerFileHelpers, SplitAndMergePath) {
    PathParts parts = SplitPath("C:\\dir\\sub/name.tar.gz");
    EXPECT_EQ(parts.drive, "C:");
    EXPECT_EQ(parts.directory, "\\dir\\sub/");
    EXPECT_EQ(parts.name, "name.tar");
    EXPECT_EQ(parts.extension, ".gz");
    EXPECT_EQ(MergePath({"", "/dir", "name", "lib"}), "/dir/name.lib");
}

}  // namespace
