/*
 * Checks completing, splitting and joining paths against expected strings, and the existence test
 * against a small folder tree. The fixture sets up that tree before each of its tests, while the
 * completion cases compare text and need none of their files on disk. The last test has no
 * fixture, since splitting and joining touch no disk.
 */
#include "cc_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "appglobals.h"
#include "temp_folder.h"
#include "xerr.h"

namespace {

// A program directory with a library folder. Names differ in case from the
// way the directory file and the #use lines write them.
class CompilerFiles : public ::testing::Test {
protected:
    // The files are stored as "lib/math.lib", so the upper-case lookups in the tests depend on
    // case being ignored.
    void SetUp() override {
        program = folder.Path() + "prog/";
        folder.AddFile("prog/lib/math.lib", "math");
        folder.AddFile("prog/Lib.dir", "LIB\\MATH.LIB\n");
    }

    TempFolder folder;
    std::string program;
};

TEST_F(CompilerFiles, CompletePathCases) {
    struct Case {
        const char* path;
        const char* reference;
        const char* extension;
        unsigned flags;
        std::string expected;
    };
    // The expected values append the name straight to this, so they rely on the current directory
    // ending in '/'.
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
    // The path itself has no drive here; the one in the reference is enough to refuse, because
    // kPathBesideReference is set.
    EXPECT_FALSE(CompletePath(bare, "D:\\PROG\\", "", kPathBesideReference));
    EXPECT_EQ(bare, "MATH.LIB");
    EXPECT_FALSE(FileExists("C:\\"));
}

TEST_F(CompilerFiles, FileExistsIgnoresCase) {
    EXPECT_TRUE(FileExists(program + "LIB/MATH.LIB"));
    EXPECT_TRUE(FileExists(program + "LIB"));
    EXPECT_FALSE(FileExists(program + "LIB/MATHS.LIB"));
}

TEST(CompilerFileHelpers, SplitAndMergePath) {
    PathParts parts = SplitPath("C:\\dir\\sub/name.tar.gz");
    // Only the last dot splits, so "name.tar" keeps its own, and the directory keeps both kinds of
    // separator.
    EXPECT_EQ(parts.drive, "C:");
    EXPECT_EQ(parts.directory, "\\dir\\sub/");
    EXPECT_EQ(parts.name, "name.tar");
    EXPECT_EQ(parts.extension, ".gz");
    // Neither the directory's closing '/' nor the extension's dot is given, so this covers both
    // insertions at once.
    EXPECT_EQ(MergePath({"", "/dir", "name", "lib"}), "/dir/name.lib");
}

}  // namespace
