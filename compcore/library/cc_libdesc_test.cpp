/*
 * Exercises the description lookup and the listing against an index put together in memory, so no
 * library file is read or scanned. The fixture adds libraries with their described functions to
 * one index; the cases then pass texts to the lookup and compare the library of the entry it hands
 * back. Paths are added in lower case but asked for in upper case, because an entry holds its path
 * upper-cased and the lookup compares it exactly.
 */
#include "cc_libdesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "library_fixture.h"

namespace {

class RecordingTextList : public DescriptionTextList {
public:
    void AddText(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// A description index made by hand: libraries in the order added, each with
// described functions whose offsets tell them apart.
class Descriptions : public ::testing::Test {
protected:
    // Registering comes last, when the modules are in place: the lookup walks the list of
    // libraries but finds a function through the names registered in the index, so it needs both.
    MLibEntry* AddLibrary(const std::string& path, std::initializer_list<const char*> functions) {
        auto* library = new MLibEntry(path, rig.links);
        for (const char* function : functions) {
            auto* description = new MModEntry(library);
            description->names.Put(new MVString(function));
            description->bodyStart = nextOffset++;
            library->modules.Put(description);
        }
        index.libraries.Put(library);
        library->Register(index, true);
        return library;
    }

    // The text given, and which library's description it found (none: no match).
    void ExpectLookup(const char* text, MLibEntry* expected) {
        MModEntry* entry = nullptr;
        const bool found = LookupFunctionDescription(index, text, entry);
        EXPECT_EQ(found, expected != nullptr) << '"' << text << '"';
        // The entry is read only after a reported match, since a lookup without one leaves it null
        // here; a wrong answer has already been recorded by the check above.
        if (found && expected) {
            EXPECT_EQ(entry->library, expected) << '"' << text << '"';
        }
    }

    LibraryTestRig rig;
    // Built from the rig's links, so it must stay declared after the rig.
    MLibMaster index{rig.links};
    int nextOffset = 100;
};

TEST_F(Descriptions, PlainNameFoundInItsOnlyLibrary) {
    MLibEntry* math = AddLibrary("/opt/vlw/lib/math.lib", {"abs", "labs"});
    AddLibrary("/opt/vlw/lib/stdio.lib", {"printf"});
    ExpectLookup("abs", math);
    ExpectLookup("abs in /OPT/VLW/LIB/MATH.LIB", math);
    ExpectLookup("absent", nullptr);
    // The function exists, but the qualifier skips math.lib and stdio.lib has no such name, so the
    // count of matches stays 0.
    ExpectLookup("abs in /OPT/VLW/LIB/STDIO.LIB", nullptr);
}

TEST_F(Descriptions, NameInTwoLibrariesNeedsTheQualifiedText) {
    MLibEntry* first = AddLibrary("/opt/vlw/lib/math.lib", {"abs"});
    MLibEntry* second = AddLibrary("/opt/vlw/lib/fixed.lib", {"abs"});
    MModEntry* entry = nullptr;
    // Both libraries match, so the count ends at 2 and the answer is false although the entry has
    // been set.
    EXPECT_FALSE(LookupFunctionDescription(index, "abs", entry));
    EXPECT_EQ(entry->library, second) << "the last match is left in the entry";

    RecordingTextList list;
    EnumerateFunctionDescriptions(index, list);
    ASSERT_EQ(list.texts.size(), 2u);
    // The listed texts go back into the lookup unchanged, so the listing's format and the parser
    // have to agree.
    for (const std::string& text : list.texts) {
        MLibEntry* expected = text.find("MATH") != std::string::npos ? first : second;
        ExpectLookup(text.c_str(), expected);
    }
}

TEST_F(Descriptions, LibraryPathWithABlank) {
    MLibEntry* library = AddLibrary("/opt/my libs/board io.lib", {"ioinit"});
    AddLibrary("/opt/vlw/lib/other.lib", {"ioinit"});
    // The parser's second word is just "/OPT/MY"; the library is the rest of the text from there,
    // blanks included.
    ExpectLookup("ioinit in /OPT/MY LIBS/BOARD IO.LIB", library);
    MModEntry* entry = nullptr;
    EXPECT_TRUE(LookupFunctionDescription(index, "ioinit", entry, "/OPT/MY LIBS/BOARD IO.LIB"));
    EXPECT_EQ(entry->library, library);
}

TEST_F(Descriptions, LibraryTextMustMatchTheStoredPathExactly) {
    AddLibrary("/opt/vlw/lib/math.lib", {"abs"});
    ExpectLookup("abs in /opt/vlw/lib/math.lib", nullptr);
    MModEntry* entry = nullptr;
    EXPECT_FALSE(LookupFunctionDescription(index, "abs", entry, "/opt/vlw/lib/math.lib"));
}

TEST_F(Descriptions, TextsThatNameNothing) {
    AddLibrary("/opt/vlw/lib/math.lib", {"abs"});
    MModEntry* entry = nullptr;
    EXPECT_FALSE(LookupFunctionDescription(index, nullptr, entry));
    // Blanks alone yield no word. "abs " and "abs in" yield one, so the whole text, trailing part
    // included, is taken as the name and matches no function.
    for (const char* text : {"", "   ", "abs ", "abs in"}) ExpectLookup(text, nullptr);
}

TEST_F(Descriptions, EnumerationListsEveryDescriptionQualified) {
    RecordingTextList empty;
    EnumerateFunctionDescriptions(index, empty);
    EXPECT_TRUE(empty.texts.empty());

    AddLibrary("/opt/vlw/lib/math.lib", {"abs", "labs"});
    AddLibrary("/opt/vlw/lib/stdio.lib", {"printf"});
    RecordingTextList list;
    EnumerateFunctionDescriptions(index, list);
    // The listing comes in the index's own order, so it is sorted before the comparison.
    std::sort(list.texts.begin(), list.texts.end());
    EXPECT_EQ(list.texts, (std::vector<std::string>{"abs in /OPT/VLW/LIB/MATH.LIB", "labs in /OPT/VLW/LIB/MATH.LIB",
                                                    "printf in /OPT/VLW/LIB/STDIO.LIB"}));
}

}  // namespace
