/*
 * Checks the profile layer against real files in a temporary folder: a test plants exact bytes,
 * reads or writes through the public calls, and compares the answer or the whole file byte for
 * byte. Comparing the whole file is what shows that untouched lines, their order and their line
 * ends survive a write. ProfileDocument and ProfileReadScope are also driven directly, where
 * changes wait in memory for Save and reads come from a held copy. Each test makes its own folder,
 * so none depends on files left by another.
 */
#include "profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fileaccess.h"
#include "temp_folder.h"

namespace {

using vl::GetPrivateProfileInt;
using vl::GetPrivateProfileString;
using vl::WritePrivateProfileString;

// The default is a text that no sample holds as a value, so a missing key cannot be mistaken for
// an empty value. The size of 260 lies far above the values read here, so cutting shows only where
// a test passes a small size.
std::string Read(const std::string& file, const char* section, const char* key,
                 std::size_t size = 260) {
    return GetPrivateProfileString(section, key, "<default>", size, file);
}

TEST(Profile, ReadsWithoutCaseAcrossBlanksCommentsAndLineEnds) {
    TempFolder folder;
    // The last line has no line end, and the second header has blanks outside and inside its
    // brackets; port is 9 there only if both are accepted.
    std::string file = folder.AddFile("p.vlp",
                                      "; a comment\n"
                                      "[First]\r\n"
                                      "  Port =  3  \n"
                                      "\n"
                                      "Name=\tTwo words \r\n"
                                      "; key=hidden\n"
                                      " [ Second Part ] \n"
                                      "port=9");
    EXPECT_EQ(Read(file, "FIRST", "port"), "3");
    EXPECT_EQ(Read(file, "first", "NAME"), "Two words");
    EXPECT_EQ(Read(file, "second part", "Port"), "9");
    // The comment line does contain "=", so a reader that took it for a key would answer "hidden"
    // here.
    EXPECT_EQ(Read(file, "First", "; key"), "<default>");
    EXPECT_EQ(Read(file, "First", "missing"), "<default>");
    EXPECT_EQ(Read(file, "Missing", "port"), "<default>");
    EXPECT_EQ(Read(folder.Path() + "none.vlp", "First", "port"), "<default>");
}

TEST(Profile, TextsAndDefaultsAreCutToTheBufferLessOne) {
    TempFolder folder;
    std::string file = folder.AddFile("p.vlp", "[S]\r\nk=abcdef\r\n");
    // Size 4 leaves three characters of "abcdef" and size 1 leaves none; the default below is cut
    // in the same way, size 6 leaving "01234".
    EXPECT_EQ(Read(file, "S", "k", 4), "abc");
    EXPECT_EQ(Read(file, "S", "k", 1), "");
    EXPECT_EQ(GetPrivateProfileString("S", "none", "0123456789", 6, file), "01234");
}

TEST(Profile, IntegerForms) {
    struct Case {
        const char* value;
        int32_t expected;
    };
    // A present value does not fall back to the default: "" and "abc" give 0, not 77. Digits end
    // at the first other byte, so "0x10" is 0, and "- 3" is 0 because a blank follows the sign.
    // 4294967297 is 2^32 + 1 and comes back as its low 32 bits, 1.
    const Case cases[] = {
        {"12", 12},   {"12abc", 12}, {"abc", 0},   {"", 0},          {"-3", -3},
        {"+7", 7},    {"- 3", 0},    {"0x10", 0},  {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},  {"4294967297", 1},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        std::string file = folder.AddFile("i.vlp", std::string("[S]\nk=") + c.value + "\n");
        EXPECT_EQ(GetPrivateProfileInt("s", "K", 77, file), c.expected) << c.value;
    }
    std::string file = folder.AddFile("i.vlp", "[S]\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 77, file), 77);
}

TEST(Profile, FirstWriteMakesTheFileWithCrLfLines) {
    TempFolder folder;
    std::string file = folder.Path() + "new.vlp";
    EXPECT_TRUE(WritePrivateProfileString("COMM", "port", "1", file));
    EXPECT_TRUE(WritePrivateProfileString("COMM", "stop bits", "2", file));
    EXPECT_TRUE(WritePrivateProfileString("Debug Options", "Max Breakpoints", "32", file));
    // Differs from the first write in case and value only: the line is replaced where it stands
    // and takes the new spelling PORT, while the header keeps its [COMM].
    EXPECT_TRUE(WritePrivateProfileString("comm", "PORT", "4", file));
    EXPECT_EQ(ReadWholeFile(file),
              "[COMM]\r\nPORT=4\r\nstop bits=2\r\n[Debug Options]\r\nMax Breakpoints=32\r\n");
}

TEST(Profile, WritesKeepEveryOtherLineAsItWas) {
    TempFolder folder;
    const std::string before =
        "; kept comment\n"
        "[Unknown]\n"
        "odd line without equals\n"
        "[broken header\n"
        "x=\x01\xff\x80 bytes\n"
        "[Known]\r\n"
        "a=1\r\n"
        "b = 2 \n"
        "\n"
        "[Tail]\n"
        "z=9";
    std::string file = folder.AddFile("p.vlp", before);
    EXPECT_TRUE(WritePrivateProfileString("known", "B", "3", file));
    // The new line lands straight after B and ahead of the blank line, so blank lines at the end
    // of a section do not count as its last line.
    EXPECT_TRUE(WritePrivateProfileString("Known", "c", "4", file));
    // "z=9" ends the file without a line end; one has to be added first, or the two lines would
    // run together as "z=9y=8".
    EXPECT_TRUE(WritePrivateProfileString("Tail", "y", "8", file));
    EXPECT_TRUE(WritePrivateProfileString("New", "n", "5", file));
    EXPECT_EQ(ReadWholeFile(file),
              "; kept comment\n"
              "[Unknown]\n"
              "odd line without equals\n"
              "[broken header\n"
              "x=\x01\xff\x80 bytes\n"
              "[Known]\r\n"
              "a=1\r\n"
              "B=3\r\n"
              "c=4\r\n"
              "\n"
              "[Tail]\n"
              "z=9\r\n"
              "y=8\r\n"
              "[New]\r\n"
              "n=5\r\n");
    // The unclosed "[broken header" opens no section, so x still belongs to Unknown.
    EXPECT_EQ(Read(file, "Unknown", "x"), "\x01\xff\x80 bytes");
}

TEST(Profile, AValueEndsAtALineBreak) {
    TempFolder folder;
    std::string file = folder.Path() + "p.vlp";
    EXPECT_TRUE(WritePrivateProfileString("S", "name", "board\r\n[COMM]\r\nport=9", file));
    EXPECT_EQ(ReadWholeFile(file), "[S]\r\nname=board\r\n");
}

TEST(Profile, AReadOnlyFileStaysUntouched) {
    TempFolder folder;
    std::string file = folder.AddFile("p.vlp", "[S]\nk=1\n");
    chmod(file.c_str(), 0444);
    // One write would change a line and the next would add a section; both have to fail without
    // altering a byte.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", file));
    EXPECT_FALSE(WritePrivateProfileString("T", "k", "2", file));
    EXPECT_EQ(ReadWholeFile(file), "[S]\nk=1\n");
    EXPECT_EQ(Read(file, "S", "k"), "1");
}

TEST(Profile, WritesGoToTheFileUnderItsNameOnDiskAndKeepItsPermissions) {
    TempFolder folder;
    std::string file = folder.AddFile("Proj.vlp", "[S]\nk=1\n");
    chmod(file.c_str(), 0640);
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "2", folder.Path() + "PROJ.VLP"));
    EXPECT_EQ(Read(file, "S", "k"), "2");
    // On a file system that ignores case both names exist but are one file, which equivalent
    // accepts; elsewhere the upper-case name must not exist at all.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "PROJ.VLP") &&
                 !std::filesystem::equivalent(folder.Path() + "PROJ.VLP", file));
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(Profile, DamagedFilesReadAndWriteWithoutHarm) {
    // The explicit length of 8 keeps the zero byte and what follows it; built from a plain C
    // string, that sample would end after "[S]".
    const std::string damaged[] = {
        "[",           "]",          "=",    "[]\n=\n",  std::string("[S]\0k=1\n", 8),
        "\r\r\r\n\r",  "[S]\nk",     "[S",   "[S]k=1",   std::string(3000, '['),
    };
    TempFolder folder;
    for (const std::string& content : damaged) {
        std::string file = folder.AddFile("d.vlp", content);
        (void)Read(file, "S", "k");
        (void)GetPrivateProfileInt("S", "k", 0, file);
        EXPECT_TRUE(WritePrivateProfileString("S", "k", "2", file));
        EXPECT_EQ(Read(file, "S", "k"), "2") << content;
    }
}

TEST(Profile, ADocumentTakesManyWritesAndSavesThemOnce) {
    TempFolder folder;
    std::string file = folder.AddFile("p.vlp", "; kept\n[S]\nk=1\n");
    vl::ProfileDocument document(file);
    ASSERT_TRUE(document.IsUsable());
    EXPECT_TRUE(document.SetValue("s", "K", "2"));
    EXPECT_TRUE(document.SetValue("T", "a", "3"));
    // A refused call must leave nothing behind: the bytes compared after Save hold the S and T
    // changes only.
    EXPECT_FALSE(document.SetValue("", "a", "3"));
    EXPECT_EQ(document.Value("t", "A"), "3");
    EXPECT_EQ(ReadWholeFile(file), "; kept\n[S]\nk=1\n");
    EXPECT_TRUE(document.Save());
    EXPECT_EQ(ReadWholeFile(file), "; kept\n[S]\nK=2\r\n[T]\r\na=3\r\n");

    std::filesystem::create_directories(folder.Path() + "dir.vlp");
    vl::ProfileDocument unreadable(folder.Path() + "dir.vlp");
    // The name exists but is a directory, so the document is unusable, not empty as it would be
    // for a missing file.
    EXPECT_FALSE(unreadable.IsUsable());
    EXPECT_FALSE(unreadable.Save());
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", folder.Path() + "dir.vlp"));
}

// Inside a read scope the file is read once: later reads come from the
// copy (here even after the file is gone), and a write through the layer
// brings the copy up to date.
TEST(Profile, AReadScopeReadsTheFileOnceAndFollowsItsWrites) {
    TempFolder folder;
    const std::string path = folder.AddFile("p.vlp", "[Open Files]\r\nNumber Open=2\r\n[other]\r\nkey=x\r\n"
                                                     "[open files]\r\nNumber Open=9\r\n");
    {
        vl::ProfileReadScope reading(path);
        std::filesystem::remove(path);
        EXPECT_EQ(vl::GetPrivateProfileInt("open files", "number open", 0, path), 2);  // the first section counts
        EXPECT_EQ(vl::GetPrivateProfileString("Other", "Key", "", 10, path), "x");
        EXPECT_EQ(vl::GetPrivateProfileString("Other", "Missing", "none", 10, path), "none");
        // The file was removed above, so this write makes a new one holding only the Other
        // section. The scope's copy is then reread from it, which is why the old count of 2
        // disappears too.
        ASSERT_TRUE(vl::WritePrivateProfileString("Other", "Key", "y", path));
        EXPECT_EQ(vl::GetPrivateProfileString("Other", "Key", "", 10, path), "y");
        EXPECT_EQ(vl::GetPrivateProfileInt("Open Files", "Number Open", 0, path), 0);  // the new file has none
    }
    // With the scope ended, reads go to the disk again, so this removal is noticed where the one
    // inside the scope was not.
    std::filesystem::remove(path);
    EXPECT_EQ(vl::GetPrivateProfileString("Other", "Key", "gone", 10, path), "gone");
}

TEST(Profile, NoFileIsMadeWhereItCannotBe) {
    TempFolder folder;
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", "C:\\velmora\\p.vlp"));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", folder.Path() + "missing/p.vlp"));
    // The failed write must not have made the folder on its way.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "missing"));
}

}  // namespace
