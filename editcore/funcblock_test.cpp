/*
 * Tests reading description blocks from library files, and the browser list built from the same
 * index. ScannedLibrary scans a real file, registers the descriptions and looks entries up by
 * name, so the offsets under test come from the scanner and not from constants. The
 * DescriptionBlocks tests pass such an entry to ReadDescriptionBlock; the list test needs the
 * index alone.
 */
#include "funcblock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "enciphered_library.h"
#include "cc_crypt.h"
#include "cc_libdesc.h"
#include "resources.h"
#include "cc_libscan.h"
#include "funcbrowse.h"
#include "funcdesc.h"
#include "library_fixture.h"
#include "temp_folder.h"
#include "xerr.h"
#include "recording_message_boxes.h"
#include "xerr_probe.h"

namespace funcblock_test {

// One library scanned into its two entries, the descriptions registered.
struct ScannedLibrary {
    // The steps build on each other: the scan receives both entries, then the descriptions are put
    // into the index and registered, after which Find can look names up.
    ScannedLibrary(LibraryTestRig& rig, const std::string& path)
        : modules(path, rig.links), descriptions(new MLibEntry(path, rig.links)), index(rig.links) {
        ScanLibrary(path.c_str(), modules, *descriptions, rig.links);
        index.libraries.Put(descriptions);
        descriptions->Register(index, true);
    }
    // A failed lookup gives null, whatever entry was set to.
    const MModEntry* Find(const char* name) const {
        MModEntry* entry = nullptr;
        return LookupFunctionDescription(index, name, entry) ? entry : nullptr;
    }
    MLibEntry modules;
    MLibEntry* descriptions;
    MLibMaster index;
};

class DescriptionBlocks : public ::testing::Test {
protected:
    // EXPECT_NE does not end the test: a missing entry goes on as null, and ReadDescriptionBlock
    // raises xFileOpen. The block holds its own strings, so it may outlive the library scanned
    // here.
    DescriptionBlock Read(const std::string& path, const char* name) {
        ScannedLibrary library(rig, path);
        const MModEntry* entry = library.Find(name);
        EXPECT_NE(entry, nullptr) << name;
        return ReadDescriptionBlock(entry, rig.links.libraryKey);
    }

    LibraryTestRig rig;
    TempFolder folder;
};

// The empty strings are lines ended by LF alone; ReadLines would have dropped them with CR LF.
const std::vector<std::string> kPutsLines = {
    "puts                      <StdIo.lib>",
    "",
    "SYNTAX:       int puts(char *text);",
    "",
    "DESCRIPTION:  Writes the text and a line end to standard output.",
};

TEST_F(DescriptionBlocks, PlainAndEncipheredLibrariesGiveTheSameBlock) {
    const std::string plain =
        folder.AddFile("lib/StdIo.c", ReadWholeFile((TestDataDirectory() / "libs/lib/StdIo.lib").string()));
    WriteEncipheredCopy(plain, rig.links.libraryKey, "lib", "StdIo, enciphered");
    const std::string enciphered = folder.Path() + "lib/StdIo.lib";
    // Without this check a copy left in plain text would pass too, and the deciphering branch
    // would go untested.
    ASSERT_TRUE(isEncryptedFile(enciphered.c_str()));

    for (const std::string& path : {plain, enciphered}) {
        SCOPED_TRACE(path);
        const DescriptionBlock block = Read(path, "puts");
        EXPECT_EQ(block.lines, kPutsLines) << "the closing line is left out";
        std::string text;
        for (const std::string& line : kPutsLines) text += line + "\n";
        EXPECT_EQ(block.text, text);
        const FuncDescription description(block.text);
        EXPECT_EQ(description.name, std::optional<std::string>("puts"));
        EXPECT_EQ(description.GetParameter(0).Name(), "text");
    }
}

TEST_F(DescriptionBlocks, LineEndsOfEveryKindLoseOnlyTheLineEnd) {
    // CR LF lines, an empty CR LF line (skipped), LF lines, and a closing
    // line without a line end at the end of the file.
    const std::string path = folder.AddFile("lib/Ends.lib",
                                            "/* START FUNCTION DESCRIPTION *****\r\n"
                                            "\r\n"
                                            "ends    <Ends.lib>\r\n"
                                            "SYNTAX: int ends(int a);\n"
                                            "DESCRIPTION: x\n"
                                            "END DESCRIPTION **/");
    const DescriptionBlock block = Read(path, "ends");
    EXPECT_EQ(block.lines, (std::vector<std::string>{"ends    <Ends.lib>", "SYNTAX: int ends(int a);", "DESCRIPTION: x"}));
    // The text ends each line with LF alone, though the first one ended in CR LF in the file.
    EXPECT_EQ(block.text, "ends    <Ends.lib>\nSYNTAX: int ends(int a);\nDESCRIPTION: x\n");
}

TEST_F(DescriptionBlocks, AMissingLibraryOrEntryIs5023WithItsPath) {
    const std::string path =
        folder.AddFile("lib/Gone.lib", ReadWholeFile((TestDataDirectory() / "libs/lib/StdIo.lib").string()));
    ScannedLibrary library(rig, path);
    const MModEntry* entry = library.Find("puts");
    ASSERT_NE(entry, nullptr);
    // The file goes only after the scan, so the entry is complete and the failure comes from the
    // read.
    std::remove(path.c_str());
    try {
        ReadDescriptionBlock(entry, rig.links.libraryKey);
        FAIL() << "no exception";
    } catch (const xFileOpen& error) {
        EXPECT_EQ(error.MessageNumber(), 5023);
        EXPECT_EQ(XErrProbe::FileName(error), UpperCased(path));
    }
    EXPECT_THROW(ReadDescriptionBlock(nullptr, rig.links.libraryKey), xFileOpen);
}

TEST(FunctionBrowserList, RefillsOnlyWhenTheSelectionCountChanges) {
    LibraryTestRig rig;
    const std::string path = (TestDataDirectory() / "libs/lib/StdIo.lib").string();
    ScannedLibrary library(rig, path);
    FunctionBrowserList list(&library.index);
    EXPECT_EQ(FunctionBrowserList::CategoryCount(), 1);
    EXPECT_EQ(FunctionBrowserList::CategoryName(0), GetResourceString(kMsgCategoryAll));

    // The counts run 1, 1, 0, 1 from a start of 0, so the second call is the one that answers
    // false.
    EXPECT_TRUE(list.UpdateList({0}));
    const std::string upper = UpperCased(path);
    std::vector<std::string> entries = list.Entries();
    // Sorted first, so the order in which the index lists the functions does not matter.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"putchar in " + upper, "puts in " + upper}));
    EXPECT_FALSE(list.UpdateList({0})) << "same count: nothing happens";
    EXPECT_TRUE(list.UpdateList({}));
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_TRUE(list.UpdateList({0}));
    EXPECT_EQ(list.Entries().size(), 2u);

    FunctionBrowserList none(nullptr);
    // The answer tells that the count changed, not that entries were found.
    EXPECT_TRUE(none.UpdateList({0}));
    EXPECT_TRUE(none.Entries().empty());
}

}  // namespace funcblock_test
