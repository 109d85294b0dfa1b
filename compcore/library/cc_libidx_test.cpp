/*
 * Checks the byte layout of library index records, the refusal of damaged ones, the naming of
 * index files and the conditions for reusing one. Entries are filled by hand and serialized with
 * WriteLibraryRecord. The reading tests put such bytes, intact or altered, into an index file in a
 * temporary folder and load it with ReadIndexFile, so parsing runs together with the path, size
 * and time checks. Accepted modules are appended to the entry, so a refused read must leave its
 * list empty.
 */
#include "cc_libidx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "cc_file.h"
#include "library_fixture.h"

namespace {

// The module goes into the library's list and is also returned, so the caller can fill in offsets
// and lines before the entry is serialized.
MModEntry* AddModule(MLibEntry& library, std::initializer_list<const char*> names) {
    auto* module = new MModEntry(&library);
    for (const char* name : names) module->names.Put(new MVString(name));
    library.modules.Put(module);
    return module;
}

std::string RecordBytes(const MLibEntry& entry) {
    std::ostringstream out;
    WriteLibraryRecord(entry, out);
    return out.str();
}

// The sum is 4 for the time, 2 + 17 for the path, 2 for the module count, 20 for offsets and
// lines, 2 for the name count and 2 * 4 for the names.
TEST(LibraryIndexFile, OneModuleWithTwoOneLetterNamesTakes55Bytes) {
    LibraryTestRig rig;
    MLibEntry entry("/TMP/LIBS/AB.LIB", rig.links);  // 16 characters
    // Four different bytes expose a wrong byte order.
    entry.fileTime = 0x01020304;
    MModEntry* module = AddModule(entry, {"a", "b"});
    module->headerStart = 0x11;
    module->headerEnd = 0x22;
    module->headerLine = 3;
    module->bodyStart = 0x22;
    module->bodyEnd = 0x140;
    module->bodyLine = 5;
    const unsigned char expected[] = {
        0x04, 0x03, 0x02, 0x01,                                                    // file time
        17, 0, '/', 'T', 'M', 'P', '/', 'L', 'I', 'B', 'S', '/', 'A', 'B', '.', 'L', 'I', 'B', 0,  // path
        1, 0,                                                                      // module count
        0x11, 0, 0, 0, 0x22, 0, 0, 0, 3, 0, 0x22, 0, 0, 0, 0x40, 0x01, 0, 0, 5, 0,  // offsets and lines
        2, 0, 2, 0, 'a', 0, 2, 0, 'b', 0,                                          // names
    };
    static_assert(sizeof expected == 55);
    EXPECT_EQ(RecordBytes(entry), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

// A record as the program reads it: from the index file beside a library
// inside the program directory, through the checks that decide whether the
// file can be trusted.
class LibraryRecordTest : public ::testing::Test {
protected:
    // Above 65535, so offsets near the end survive only if all 32 bits are kept.
    static constexpr int32_t kLibrarySize = 90000;

    void SetUp() override {
        library = folder.AddFile("lib/R.LIB", std::string(kLibrarySize, ';'));
        // Older than any index written now: file times of two quick writes may be equal.
        std::filesystem::last_write_time(library, std::filesystem::last_write_time(library) - std::chrono::minutes(1));
        written = std::make_unique<MLibEntry>(library, rig.links);
        MModEntry* first = AddModule(*written, {"first", "second"});
        first->headerStart = 10;
        first->headerEnd = 70000;
        first->headerLine = 2;
        first->bodyStart = 70000;
        first->bodyEnd = 80000;
        first->bodyLine = 32000;
        MModEntry* last = AddModule(*written, {});
        last->headerStart = last->headerEnd = last->bodyStart = 80000;
        // An MD1 record is refused unless its last module ends exactly at the library's size, so
        // the intact record depends on this value.
        last->bodyEnd = kLibrarySize;
        bytes = RecordBytes(*written);
        read = std::make_unique<MLibEntry>(library, rig.links);
    }

    // Puts the record in the library's module index file and reads it as a
    // compile does.
    bool Read(const std::string& record) {
        // The name must be the upper-cased library name, here R, or ReadIndexFile would not look
        // at this file.
        folder.AddFile("lib/R.MD1", record);
        return ReadIndexFile(*read, "MD1", folder.Path(), rig.links);
    }

    // The folder and rig are declared before the entries built on them, so they are destroyed
    // after them.
    TempFolder folder;
    LibraryTestRig rig;
    std::string library;
    std::unique_ptr<MLibEntry> written;
    std::unique_ptr<MLibEntry> read;  // made after the library, as a compile finds it
    std::string bytes;
};

TEST_F(LibraryRecordTest, ReadsBackWhatWasWritten) {
    ASSERT_TRUE(Read(bytes));
    EXPECT_EQ(read->fileTime, written->fileTime);
    EXPECT_STREQ(read->path.Text(), written->path.Text());
    ASSERT_EQ(read->modules.Count(), 2);
    const MModEntry& first = *read->modules.Peek();
    EXPECT_EQ(first.headerStart, 10);
    EXPECT_EQ(first.headerEnd, 70000);
    EXPECT_EQ(first.headerLine, 2);
    EXPECT_EQ(first.bodyStart, 70000);
    EXPECT_EQ(first.bodyEnd, 80000);
    EXPECT_EQ(first.bodyLine, 32000);
    EXPECT_EQ(first.flags, 0);  // read entries start unmarked
    EXPECT_EQ(first.library, read.get());
    EXPECT_EQ(first.names.Count(), 2);
    EXPECT_EQ(read->modules.Tail()->element->names.Count(), 0);
    // Serializing again also covers the second module's offsets, which are not compared one by one
    // above.
    EXPECT_EQ(RecordBytes(*read), bytes);
}

TEST_F(LibraryRecordTest, EveryTruncationIsRefusedAndChangesNothing) {
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // One entry serves all sizes: modules are adopted only after every check has passed, so a
        // failed read leaves nothing for the next.
        EXPECT_FALSE(Read(bytes.substr(0, size))) << size;
        EXPECT_EQ(read->modules.Count(), 0) << size;
    }
}

TEST_F(LibraryRecordTest, CorruptCountsLengthsAndTextsAreRefused) {
    const std::size_t pathText = std::strlen(written->path.Text()) + 1;
    // The path length follows the 4-byte time and its text starts at 6; a module's name count
    // follows 20 bytes of offsets and lines.
    const std::size_t pathLength = 4, moduleCount = 6 + pathText, nameCount = moduleCount + 2 + 20;
    const std::size_t firstName = nameCount + 2;
    struct Case {
        const char* what;
        std::size_t at;
        std::string bytes;
    } cases[] = {
        {"path length beyond the file", pathLength, "\xff\xff"},
        {"empty path text", pathLength, std::string("\0\0", 2)},
        {"path without its NUL", moduleCount - 1, "X"},
        {"module count beyond the file", moduleCount, "\xff\xff"},
        {"one module too many", moduleCount, std::string("\x03\x00", 2)},
        {"name count beyond the file", nameCount, "\xff\x7f"},
        {"name length beyond the file", firstName, "\xff\x00"},
        {"name without its NUL", firstName + 2 + 5, "!"},
    };
    // Each case overwrites bytes in place, so the record keeps its size. With three modules
    // claimed, 3 * 22 = 66 exceeds the 61 bytes left. With "first" ending in '!', the next NUL
    // lies at offset 7, outside the stated length of 6.
    for (const Case& c : cases) {
        std::string corrupt = bytes;
        corrupt.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_FALSE(Read(corrupt)) << c.what;
        EXPECT_EQ(read->modules.Count(), 0) << c.what;
    }
    EXPECT_FALSE(Read(bytes + '\0')) << "a byte after the last module";
}

TEST(LibraryIndexFile, IsNamedAfterTheLibraryWithItsOwnExtension) {
    EXPECT_EQ(IndexFilePath("/PROG/LIB/MATH.LIB", "MD1"), "/PROG/LIB/MATH.MD1");
    EXPECT_EQ(IndexFilePath("/PROG/LIB/DEFAULT.H", "HX1"), "/PROG/LIB/DEFAULT.HX1");
    // A dot in a directory name must not be taken for the start of the extension.
    EXPECT_EQ(IndexFilePath("/PROG/LIB.D/NOEXT", "MD1"), "/PROG/LIB.D/NOEXT.MD1");
}

TEST(LibraryIndexFile, IsTrustedOnlyForALibraryInsideTheProgramDirectory) {
    TempFolder folder;
    LibraryTestRig rig;
    std::string library = folder.AddFile("lib/Tiny.Lib", "/*** BeginHeader tiny */\n/*** EndHeader */\n");
    std::filesystem::last_write_time(library, std::filesystem::last_write_time(library) - std::chrono::minutes(1));
    MLibEntry written(library, rig.links);
    // Taken from the file itself, since the last module has to end at its size.
    AddModule(written, {"tiny"})->bodyEnd = static_cast<int32_t>(std::filesystem::file_size(library));
    WriteIndexFile(written, "MD1");
    // WriteIndexFile returns 1 even when nothing was written, so the file itself is looked for.
    EXPECT_TRUE(FileExists(folder.Path() + "lib/TINY.MD1"));

    MLibEntry inside(library, rig.links);
    EXPECT_TRUE(ReadIndexFile(inside, "MD1", folder.Path(), rig.links));
    EXPECT_EQ(inside.modules.Count(), 1);

    // The same index file is now refused because its stored path does not start with the given
    // program directory.
    MLibEntry outside(library, rig.links);
    EXPECT_FALSE(ReadIndexFile(outside, "MD1", "/elsewhere/", rig.links));
    EXPECT_EQ(outside.modules.Count(), 0);
    EXPECT_FALSE(ReadIndexFile(outside, "HX1", folder.Path(), rig.links)) << "no such index file";
}

}  // namespace
