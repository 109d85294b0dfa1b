/*
 * Exercises the compiler's symbol tables through declarations, lookups, marks, rollbacks, splits
 * and set-ups, and checks both the entries and the reports they produce. A fixture joins the
 * tables to a reporter that records messages and an environment that supplies the source position
 * and type sizes, so a test sets the environment, declares names, then reads slots, pointers or
 * reports. Tests of sizes compute the expected boundaries by hand. Two broader tests compare whole
 * sequences of calls with a second answer: a plain walk over the hash slots, and a second set of
 * tables that is driven through the searching declaration. SetUp has to run before anything is
 * declared, because it sizes the areas.
 */
#include "cc_stab.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cc_er.h"
#include "compcore/support/char_classes.h"
#include "resources.h"
#include "xerr.h"
#include "symbol_tables_probe.h"

namespace {

// The same character table goes to the tables under test and to the hash calls made here, so that
// a slot computed in a test is the slot the tables use.
const char_classes::Table kClasses = char_classes::WithLeadByte();

struct Report {
    char kind;  // 'E' error, 'W' serious warning, 'B' status box
    int number;
    std::string text;
};

// Keeps messages in the order they arrive, which lets a test check both that a report came and
// what came before it. The overrides are protected because the tables reach them through the base
// class.
class RecordingReporter : public SymbolReporter {
public:
    std::vector<Report> reports;

    // Looks for a matching kind and number anywhere in the list and ignores the text and other
    // reports. Tests that need an exact count check the size of the list as well.
    bool Has(char kind, int number) const {
        for (const Report& r : reports)
            if (r.kind == kind && r.number == number) return true;
        return false;
    }

protected:
    void VReportError(MessageId number, const std::string& text) override { reports.push_back({'E', number, text}); }
    void VReportSeriousWarning(MessageId number, const std::string& text) override { reports.push_back({'W', number, text}); }
    void VShowStatusBox(MessageId number, const std::string& text) override { reports.push_back({'B', number, text}); }
};

// Stands in for the scanner's position and the type sizes. Tests change the fields between
// declarations, and the tables pick up the new values at the next declaration.
class FakeEnvironment : public SymbolEnvironment {
public:
    uint16_t line = 1;
    uint16_t column = 1;
    int file = -1;  // index into files, -1: no compiled file
    filenm_rec files[2] = {{"first.c"}, {"second.c"}};

    // Returns the address inside the array, so the same index gives the same pointer each time.
    // The tests compare declFile with it by address, not by file name.
    const filenm_rec* Handle(int index) const { return &files[index]; }

    uint16_t CurrentLine() const override { return line; }
    uint16_t CurrentColumn() const override { return column; }
    const filenm_rec* CurrentCompiledFile() const override {
        return file < 0 ? nullptr : Handle(file);
    }
    // Two sizes are enough to show that an entry's size follows its type: type 4 gives 4 bytes,
    // the others 2.
    int16_t DeclaredSize(const symbol& entry) const override { return entry.type == 4 ? 4 : 2; }
};

// Scans lines of text; SkipBlanks goes on to the following lines.
class SymbolTablesTest : public ::testing::Test {
protected:
    // Passing true starts with an empty global table. Tests that need the globals of an earlier
    // set-up kept call SetUp with false themselves.
    void SetUpTables(uint32_t symbols) { tables.SetUp(symbols, true); }

    // Puts the rarely used arguments last with defaults: no declarator levels, type 2, value 0, no
    // value list. The list is held by value, so its data stays valid until DeclareSymbol returns.
    symbol* Declare(const char* name, uint16_t kind, uint32_t chain = 0, int16_t type = 2,
                    int16_t value = 0, std::vector<int16_t> values = {}) {
        return tables.DeclareSymbol(name, chain, type, value, kind, values.data(),
                                    static_cast<int>(values.size()));
    }

    RecordingReporter reporter;
    FakeEnvironment environment;
    // Must stay below reporter and environment: it is built from both, and members are constructed
    // in the order of their declaration.
    SymbolTables tables{reporter, environment, kClasses};
};

// A chain holds one declarator level in each group of four bits, the first in the lowest. A
// two-dimensional array is therefore kArray | kArray << 4, which is 0x11.
constexpr uint32_t kArray = 1;     // declarator level: array
constexpr uint32_t kFunction = 3;  // declarator level: function

// The expected slots fit (s + 3t) modulo the size, where s adds up the characters and t is doubled
// before each character is added. For "ab", s = 97 + 98 = 195 and t = 2 * 97 + 98 = 292, so the
// slot is 195 + 876 = 1071. For "abc", t = 2 * 292 + 99 = 683. An empty name has both sums at zero
// and lands in slot 0.
TEST(HashSymbolNameTest, SumsOverTheIdentifierRun) {
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t slot;
    } cases[] = {
        {"ab", 5000, 1071},    // s = 195, t = 292
        {"ab.c", 5000, 1071},  // the run ends at the dot
        {"ab c", 5000, 1071},
        {"a", 13, 11},         // 97 + 291 = 388
        {"abc", 5000, 2343},   // s = 294, t = 683
        {"x_aA", 127, 94},     // s = 377, t = 1599
        {"", 13, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashSymbolName(c.name, c.size, kClasses), c.slot) << c.name;
}

TEST_F(SymbolTablesTest, NamesLandInTheirHashBuckets) {
    SetUpTables(4000);  // 5000 global slots, 1000 local ones
    ASSERT_EQ(tables.global.HashSize(), 5000u);
    ASSERT_EQ(tables.local.HashSize(), 1000u);
    symbol* ab = Declare("ab", kKindStatic);
    EXPECT_EQ(tables.global.slots[1071], ab);
    symbol* local = Declare("abc", kKindAuto);
    // The hash sum of "abc" is 2343 for both tables. The local table has 1000 slots, so the
    // remainder 343 is its place there.
    EXPECT_EQ(tables.local.slots[2343 % 1000], local);
}

TEST_F(SymbolTablesTest, CollidingNamesProbeOnwardAndWrap) {
    SetUpTables(8);  // 10 global slots
    // "a" sums to 388, so with 10 slots its home is 8. Three names with that home fill slots 8, 9
    // and 0, which takes the probing across the end of the table.
    uint32_t home = HashSymbolName("a", 10, kClasses);
    // Names with the same slot: find three that hash to `home`.
    std::vector<std::string> same;
    for (char c = 'a'; same.size() < 3 && c <= 'z'; ++c)
        for (char d = 'a'; same.size() < 3 && d <= 'z'; ++d) {
            std::string name{c, d};
            if (HashSymbolName(name.c_str(), 10, kClasses) == home) same.push_back(name);
        }
    // Without three names the loops below would pass without reaching the wrap.
    ASSERT_EQ(same.size(), 3u);
    for (const std::string& name : same) Declare(name.c_str(), kKindStatic);
    for (std::size_t i = 0; i < same.size(); ++i) {
        symbol* found = tables.LookupSymbol(same[i].c_str(), false, tables.global);
        ASSERT_NE(found, nullptr);
        // The names were declared in the order of the list, so the i-th one lies i slots past the
        // home slot.
        EXPECT_EQ(tables.global.slots[(home + i) % 10], found);
    }
}

// The suffix is an underscore and two letters: a small letter for the tag number divided by 16,
// counting from a = 1, and a capital for the remainder, counting from A = 0. Tag 0x123 gives 18
// and 3, hence "_rD". A result may have 32 characters at most, so a longer name keeps its first 28
// characters and its last one: 28 + 1 + 3 = 32.
TEST_F(SymbolTablesTest, MemberSuffixFromTheTagNumber) {
    SetUpTables(64);
    struct Case {
        std::string name;
        int tag;
        std::string suffixed;
    } cases[] = {
        {"x", 16, "x_aA"},
        {"x", 31, "x_aP"},
        {"count", 0x123, "count_rD"},
        {std::string(29, 'm'), 16, std::string(29, 'm') + "_aA"},
        {std::string(28, 'm') + "0123456789Z", 17, std::string(28, 'm') + "Z_aB"},
    };
    for (const Case& c : cases) {
        // The longest input has 39 characters and is copied in before it is shortened, so the
        // buffer needs more room than a finished name does.
        char buffer[kNameBufferSize + 8] = {};
        std::strcpy(buffer, c.name.c_str());
        EXPECT_EQ(tables.AppendNameSuffix(buffer, c.tag), 1);
        EXPECT_EQ(std::string(buffer), c.suffixed);
        EXPECT_LE(std::strlen(buffer), 32u);
    }
    EXPECT_TRUE(reporter.reports.empty());

    char reserved[kNameBufferSize] = "while";
    // A member's name is checked against the reserved words too, although it gets a suffix.
    tables.AppendNameSuffix(reserved, 16);
    EXPECT_TRUE(reporter.Has('W', 2096));
}

// Members called x in two structures must not collide. The tag number makes them "x_aA" and
// "x_aB", two ordinary names that the table can tell apart.
TEST_F(SymbolTablesTest, SuffixedMembersOfTwoTagsAreTwoEntries) {
    SetUpTables(64);
    char first[kNameBufferSize] = "x", second[kNameBufferSize] = "x";
    tables.AppendNameSuffix(first, 16);
    tables.AppendNameSuffix(second, 17);
    symbol* a = Declare(first, kKindGlobalMember, 0, 2, 0);
    symbol* b = Declare(second, kKindGlobalMember, 0, 2, 2);
    ASSERT_NE(a, b);
    EXPECT_STREQ(a->name, "x_aA");
    EXPECT_EQ(tables.LookupSymbol("x_aB", true, tables.global), b);
    // A plain name is no member.
    Declare("plain", kKindStatic);
    // With the member flag set, a lookup accepts member entries only, and a miss leaves lastLookup
    // null. Without the flag the same name is found.
    EXPECT_EQ(tables.LookupSymbol("plain", true, tables.global), nullptr);
    EXPECT_EQ(tables.lastLookup, nullptr);
    EXPECT_NE(tables.LookupSymbol("plain", false, tables.global), nullptr);
}

// Declares one name of each kind and looks for it in both tables. The stored kind does not always
// identify the table: kKindStaticGlobal and kKindLocalStatic are both stored as 3, the first in
// the global table and the second in the local one.
TEST_F(SymbolTablesTest, KindChoosesTheTable) {
    SetUpTables(256);
    struct Case {
        uint16_t kind;
        bool global;
        uint8_t stored;
    } cases[] = {
        {kKindStatic, true, 1},       {kKindTypedef, true, 7},   {kKindGlobalEnumConst, true, 9},
        {kKindExtern, true, 252},     {kKindStaticGlobal, true, 3}, {kKindGlobalMember, true, 255},
        {kKindAuto, false, 2},        {kKindLocalStatic, false, 3}, {kKindRegister, false, 4},
        {kKindLocalEnumConst, false, 8}, {kKindAsmLabel, false, 11}, {kKindLocalMember, false, 253},
        {6, false, 6},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh name for each case keeps the declarations from meeting as redeclarations, which
        // would return an older entry.
        std::string name = "n" + std::to_string(n++);
        symbol* entry = Declare(name.c_str(), c.kind);
        SymbolTable& home = c.global ? tables.global : tables.local;
        SymbolTable& other = c.global ? tables.local : tables.global;
        // Members are looked up with the member flag, as it would reject the other kinds.
        bool member = c.kind == kKindLocalMember || c.kind == kKindGlobalMember;
        EXPECT_EQ(tables.LookupSymbol(name.c_str(), member, home), entry) << c.kind;
        EXPECT_EQ(tables.LookupSymbol(name.c_str(), false, other), nullptr) << c.kind;
        EXPECT_EQ(entry->kind, c.stored);
    }
}

TEST_F(SymbolTablesTest, NewEntryFields) {
    SetUpTables(256);
    environment.line = 12;
    environment.column = 7;
    environment.file = 0;
    // A two-level array of type 4 with dimensions 3 and 4, chosen so that the chain, the type, the
    // value and the value list all differ from the defaults of Declare.
    symbol* first = Declare("grid", kKindStatic, kArray | kArray << 4, 4, 5, {3, 4});
    symbol* second = Declare("next", kKindStatic);
    EXPECT_STREQ(first->name, "grid");
    EXPECT_EQ(first->chain, 0x11u);
    EXPECT_EQ(first->type, 4);
    EXPECT_EQ(first->value, 5);
    EXPECT_EQ(first->flags, kSymAssignable);
    EXPECT_EQ(first->moreFlags, 0);
    EXPECT_EQ(first->memoryClass, kMemAnymem);
    EXPECT_EQ(first->address, 0u);
    EXPECT_EQ(first->defined, 0);
    EXPECT_EQ(first->declLine, 12);
    EXPECT_EQ(first->declColumn, 7);
    // The entry refers to the environment's file record by pointer, so that record has to live as
    // long as the entry is used.
    EXPECT_EQ(first->declFile, environment.Handle(0));
    // The size comes from the environment's DeclaredSize, which answers 4 for type 4. The two
    // dimensions do not enter into it.
    EXPECT_EQ(first->size, 4);
    ASSERT_EQ(first->valueCount, 2);
    EXPECT_EQ(first->Values()[0], 3);
    EXPECT_EQ(first->Values()[1], 4);
    // The link leads to the next entry of the table.
    EXPECT_EQ(tables.EntryAreaBegin() + first->link, reinterpret_cast<const std::byte*>(second));
    EXPECT_EQ(tables.global.lastEntry, second);
    // The last entry has no successor yet. Its link holds the offset of the next free position,
    // which is where the following declaration will put its entry.
    EXPECT_EQ(tables.global.nextFree, tables.EntryAreaBegin() + second->link);

    const int16_t negative = -3;  // a 16-bit type is sign-extended
    symbol* signedType = tables.DeclareSymbol("s", 0, negative, 0, kKindStatic, nullptr, 0);
    EXPECT_EQ(signedType->type, -3);
}

// A reserved word draws a warning, not an error: the entry is still made and can be found
// afterwards.
TEST_F(SymbolTablesTest, ReservedWordIsWarnedAboutAndDeclared) {
    SetUpTables(64);
    symbol* entry = Declare("while", kKindAuto);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].kind, 'W');
    EXPECT_EQ(reporter.reports[0].text, "2096: while is a reserved word.");
    EXPECT_EQ(tables.LookupSymbol("while", false, tables.local), entry);
    // The answer works like a comparison: 0 means the word is reserved, 1 means it is not. Testing
    // it as a truth value would turn the meaning round.
    EXPECT_EQ(tables.IsReservedWord("While"), 1);  // exact comparison
    EXPECT_EQ(tables.IsReservedWord("firsttime"), 0);
    const std::pair<const char*, int> words[] = {{"abort", 0}, {"yield", 0}, {"xmemok", 0}, {"size", 0},
                                                 {"sizeo", 1}, {"", 1},      {"_abort", 1}, {"zero", 1},
                                                 {"L12", 1},   {"hl", 1}};
    for (const auto& [word, answer] : words) EXPECT_EQ(tables.IsReservedWord(word), answer) << word;
}

// The second declaration reports error 491 and returns the first entry, so a caller gets a usable
// pointer in spite of the error.
TEST_F(SymbolTablesTest, RedeclarationOfAVariableIsARedefinition) {
    SetUpTables(64);
    symbol* entry = Declare("a", kKindStatic);
    EXPECT_EQ(Declare("a", kKindStatic), entry);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].text, "491: a is already defined.");
}

// The table holds the suffixed name, but the message cuts "_aA" off so that the user reads the
// name as it was written in the source.
TEST_F(SymbolTablesTest, RedefinedMemberIsNamedWithoutItsSuffix) {
    SetUpTables(64);
    Declare("field_aA", kKindLocalMember);
    Declare("field_aA", kKindLocalMember);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].text, "491: field is already defined.");
}

TEST_F(SymbolTablesTest, SecondExternIsSilent) {
    SetUpTables(64);
    symbol* entry = Declare("e", kKindExtern);
    EXPECT_EQ(Declare("e", kKindExtern), entry);
    EXPECT_EQ(Declare("e", kKindExtern, 0, 4), entry);  // another type: still silent
    EXPECT_TRUE(reporter.reports.empty());
}

// Follows one function entry through repeated declarations. A different return type is error 499
// and leaves the stored type alone; the value goes from 0 to 5 once, and a second nonzero value is
// refused with 491.
TEST_F(SymbolTablesTest, FunctionRedeclarations) {
    SetUpTables(64);
    symbol* f = Declare("f", kKindExtern, kFunction, 2, 0);
    Declare("f", kKindExtern, kFunction, 1, 0);  // another return type
    EXPECT_TRUE(reporter.Has('E', 499));
    EXPECT_EQ(f->type, 2);
    // Cleared so that the next check sees only what the following declaration reports.
    reporter.reports.clear();

    Declare("f", kKindExtern, kFunction, 2, 5);  // an entry value of 0 takes the new value
    EXPECT_EQ(f->value, 5);
    EXPECT_TRUE(reporter.reports.empty());
    Declare("f", kKindExtern, kFunction, 2, 6);  // defined twice
    EXPECT_TRUE(reporter.Has('E', 491));
    EXPECT_EQ(f->value, 5);
}

// An extern array with dimension 0 is completed in place by a definition: the same entry takes
// over the dimension 10 and the position of the definition. That position is then what a later
// dimension error quotes.
TEST_F(SymbolTablesTest, DefinitionCompletesAnExternDeclaration) {
    SetUpTables(64);
    environment.file = 0;
    environment.line = 3;
    symbol* a = Declare("a", kKindExtern, kArray, 2, 0, {0});
    environment.file = 1;
    environment.line = 9;
    environment.column = 5;
    EXPECT_EQ(Declare("a", kKindStatic, kArray, 2, 0, {10}), a);
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(a->Values()[0], 10);
    EXPECT_EQ(a->declLine, 9);
    EXPECT_EQ(a->declColumn, 5);
    EXPECT_EQ(a->declFile, environment.Handle(1));

    // A later extern with another dimension names the definition; the stored one stays.
    environment.line = 20;
    Declare("a", kKindExtern, kArray, 2, 0, {12});
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].text,
              "2133: The array dimension differs from the declaration at line 9 of second.c.");
    EXPECT_EQ(a->Values()[0], 10);
    EXPECT_EQ(a->declLine, 9);

    // A definition with another dimension is reported and its dimension stored.
    reporter.reports.clear();
    // Unlike the extern above, a definition overwrites the stored dimension even though it is
    // reported: 10 becomes 14.
    Declare("a", kKindStatic, kArray, 2, 0, {14});
    EXPECT_TRUE(reporter.Has('E', 2133));
    EXPECT_EQ(a->Values()[0], 14);
}

// Entries lie one behind the other, so a value list cannot grow once another entry follows it.
// Completing a with eight values must store the one that fits and leave b's fields as they were.
TEST_F(SymbolTablesTest, CompletionNeverWritesPastTheEntrysOwnList) {
    SetUpTables(64);
    symbol* a = Declare("a", kKindExtern, kArray, 2, 0, {0});
    symbol* b = Declare("b", kKindStatic, 0, 4, 77);
    // Kept aside before the second declaration of a, to compare b's name pointer and link
    // afterwards.
    const char* bName = b->name;
    uint32_t bLink = b->link;
    // Eight values would reach past the padding of a's one-value list into b.
    Declare("a", kKindStatic, kArray, 2, 0, {10, 20, 30, 40, 50, 60, 70, 80});
    EXPECT_EQ(a->Values()[0], 10);
    EXPECT_EQ(a->valueCount, 1);
    EXPECT_EQ(b->name, bName);
    EXPECT_EQ(b->link, bLink);
    EXPECT_EQ(b->type, 4);
    EXPECT_EQ(b->value, 77);
}

// A rollback returns both tables to the positions saved by SetMark and empties the slots filled
// since. Names declared before the mark stay, in the local table as well as in the global one.
TEST_F(SymbolTablesTest, RollbackToTheMarkDiscardsLaterNames) {
    SetUpTables(256);
    symbol* kept = Declare("kept", kKindStatic);
    Declare("keptLocal", kKindAuto);
    tables.SetMark();
    const std::byte* globalMark = tables.global.nextFree;
    const std::byte* localMark = tables.local.nextFree;

    symbol* dropped = Declare("dropped", kKindStatic);
    Declare("alsoDropped", kKindTypedef);
    Declare("droppedLocal", kKindAuto);
    // Three names were declared after the mark, but the local one is not recorded, so the count is
    // 2. The rollback brings it back to 0.
    EXPECT_EQ(SymbolTablesProbe::UndoCount(tables), 2u);  // global slots only

    tables.RollBackToMark();
    EXPECT_EQ(tables.global.nextFree, globalMark);
    EXPECT_EQ(tables.local.nextFree, localMark);
    EXPECT_EQ(SymbolTablesProbe::UndoCount(tables), 0u);
    for (const char* name : {"dropped", "alsoDropped"})
        EXPECT_EQ(tables.LookupSymbol(name, false, tables.global), nullptr) << name;
    EXPECT_EQ(tables.LookupSymbol("droppedLocal", false, tables.local), nullptr);
    EXPECT_EQ(tables.LookupSymbol("kept", false, tables.global), kept);
    EXPECT_NE(tables.LookupSymbol("keptLocal", false, tables.local), nullptr);

    // Declaring it again makes a new entry, at the same place.
    symbol* again = Declare("dropped", kKindStatic);
    // New entries are taken from the next free position, which the rollback moved back to the
    // mark. The first name declared afterwards therefore gets the address of the first one
    // discarded.
    EXPECT_EQ(again, dropped);
    EXPECT_EQ(tables.LookupSymbol("dropped", false, tables.global), again);
    EXPECT_TRUE(reporter.reports.empty());
}

// Running out of global entries reports error 498, then status box 514, and then throws. The order
// matters to the check, which reads the reports by index.
TEST_F(SymbolTablesTest, GlobalTableFullEndsTheCompilation) {
    SetUpTables(8);  // global room: 6 entries, less the two-entry margin
    int made = 0;
    try {
        for (;; ++made) {
            std::string name = "g" + std::to_string(made);
            Declare(name.c_str(), kKindStatic);
        }
    } catch (const xCCErrOvflo&) {
    }
    // Names g0 to g4 go in. The sixth declaration throws before the loop can count it, so made
    // stays at 5.
    EXPECT_EQ(made, 5);
    ASSERT_EQ(reporter.reports.size(), 2u);
    EXPECT_EQ(reporter.reports[0].kind, 'E');
    EXPECT_EQ(reporter.reports[0].text, "498: The symbol table is full.");
    EXPECT_EQ(reporter.reports[1].kind, 'B');
    EXPECT_EQ(reporter.reports[1].number, 514);
    EXPECT_LE(tables.global.nextFree, tables.global.entryEnd);
    // The name that caused the overflow must not be left behind in the slots.
    EXPECT_EQ(tables.LookupSymbol("g5", false, tables.global), nullptr);
}

// The check for room has to count the value list, not just the entry. A hundred 16-bit dimensions
// take 200 bytes, and when they do not fit, neither the free position nor the slots may change.
TEST_F(SymbolTablesTest, LocalValueListThatDoesNotFitIsRefused) {
    SetUpTables(16);  // the local area is the last 4 entries of the area
    std::vector<int16_t> dimensions(100, 7);  // would run past the end of the area
    const std::byte* before = tables.local.nextFree;
    EXPECT_THROW(Declare("big", kKindAuto, kArray, 2, 0, dimensions), xCCErrOvflo);
    EXPECT_TRUE(reporter.Has('E', 498));
    EXPECT_TRUE(reporter.Has('B', 515));
    EXPECT_EQ(tables.local.nextFree, before);
    EXPECT_EQ(tables.LookupSymbol("big", false, tables.local), nullptr);

    // Lists that fit are taken until the room is used.
    reporter.reports.clear();
    // Each list takes 20 bytes on top of its entry, so two such arrays fit into the small local
    // area and the third does not.
    std::vector<int16_t> small(10, 1);
    Declare("one", kKindAuto, kArray, 2, 0, small);
    Declare("two", kKindAuto, kArray, 2, 0, small);
    EXPECT_THROW(Declare("three", kKindAuto, kArray, 2, 0, small), xCCErrOvflo);
    EXPECT_LE(tables.local.nextFree, tables.local.entryEnd);
    // The local area ends exactly where the whole entry area ends, so the check above also shows
    // that nothing ran past the allocation.
    EXPECT_EQ(tables.local.entryEnd, tables.EntryAreaBegin() + SymbolTablesProbe::EntryAreaSize(tables));
}

// At 33 bytes a name, 4000 symbols would need 132000 bytes, so the area stops at 0xFF00 = 65280.
// Three quarters, 48960, are global, which leaves 16320 for local names.
TEST_F(SymbolTablesTest, NameAreaFullIsReportedBeforeAnyNameIsStored) {
    SetUpTables(4000);  // names: 0xFF00 bytes, the last quarter local
    ASSERT_EQ(SymbolTablesProbe::NameAreaSize(tables), 0xFF00u);
    std::size_t localNames = 0xFF00 - 0xFF00 * 3 / 4;
    // A name of 32 characters takes 33 bytes with its terminating zero. 16320 / 33 gives 494 names
    // and 18 bytes left over, too few for one more name of that length.
    std::size_t fit = localNames / 33;
    char name[kNameBufferSize];
    for (std::size_t i = 0; i < fit; ++i) {
        std::snprintf(name, sizeof name, "local_%026zu", i);
        ASSERT_EQ(std::strlen(name), 32u);
        Declare(name, kKindAuto);
    }
    EXPECT_TRUE(reporter.reports.empty());
    const char* nextName = tables.local.nextName;
    // This name also has 32 characters and needs 33 bytes. The overflow shows status box 516
    // without an error before it, and nextName must not have moved.
    EXPECT_THROW(Declare("the_name_that_does_not_fit_here_", kKindAuto), xCCErrOvflo);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].kind, 'B');
    EXPECT_EQ(reporter.reports[0].number, 516);
    EXPECT_EQ(tables.local.nextName, nextName);
    const char* nameAreaEnd = SymbolTablesProbe::NameAreaBegin(tables) + SymbolTablesProbe::NameAreaSize(tables);
    EXPECT_LE(tables.local.nextName, nameAreaEnd);
}

// After a split the local area holds far more entries than the local table
// has slots: the entry that finds every slot taken is reported and not placed.
TEST_F(SymbolTablesTest, AnEntryWithoutAFreeSlotIsReportedAndNotPlaced) {
    SetUpTables(600);
    // Moves the start of the local area down to 256 entries above the globals, so entries do not
    // run out before the 150 slots do.
    tables.SplitSymbolSpace();
    ASSERT_EQ(tables.local.slots.size(), 150u);
    char name[16];
    // Names v0 to v149 take one slot each and fill all 150, whatever their home slots are, since
    // probing goes on to the next empty one.
    for (int i = 0; i < 150; ++i) {
        std::snprintf(name, sizeof name, "v%d", i);
        Declare(name, kKindAuto);
    }
    EXPECT_TRUE(reporter.reports.empty());
    // Entry room is still left, so this declaration does not throw: it reports error 498, and no
    // slot may point to its entry.
    const symbol* last = Declare("v150", kKindAuto);
    // The search for the name already walked every slot, and so did the placing.
    EXPECT_TRUE(reporter.Has('E', 498));
    for (const Report& report : reporter.reports) EXPECT_EQ(report.number, 498);
    for (symbol* slot : tables.local.slots) EXPECT_NE(slot, last);
}

// Checks the proportions: three quarters of the entries and name bytes are global, there are five
// global slots for four symbols, and one local slot for four symbols. With 40 symbols that gives
// 50 global slots, while the local count of 10 is raised to 128.
TEST_F(SymbolTablesTest, SetUpSizesFromTheSetting) {
    SetUpTables(4000);
    EXPECT_EQ(SymbolTablesProbe::EntryAreaSize(tables), 4000 * SymbolTables::kEntryRoom);
    EXPECT_EQ(tables.global.entryEnd - tables.global.entryBegin,
              static_cast<std::ptrdiff_t>(3000 * SymbolTables::kEntryRoom));
    EXPECT_EQ(tables.local.entryBegin, tables.global.entryEnd);
    // The undo list has as many places as the global table has slots.
    EXPECT_EQ(SymbolTablesProbe::UndoCapacity(tables), 5000u);

    SetUpTables(40);
    EXPECT_EQ(SymbolTablesProbe::NameAreaSize(tables), 40u * 33);
    EXPECT_EQ(tables.global.nameEnd - tables.global.nameBegin, 40 * 33 * 3 / 4);
    EXPECT_EQ(tables.global.HashSize(), 50u);
    EXPECT_EQ(tables.local.HashSize(), 128u);  // at least 128
}

// A set-up with false keeps the globals of the preceding set-up with true and empties the locals.
// A further set-up with true drops the globals too.
TEST_F(SymbolTablesTest, ProgramCompileKeepsTheBiosGlobals) {
    SetUpTables(256);
    symbol* biosName = Declare("bios_name", kKindStatic);
    Declare("bios_local", kKindAuto);
    tables.SetUp(256, false);
    EXPECT_EQ(tables.LookupSymbol("bios_name", false, tables.global), biosName);
    EXPECT_EQ(tables.LookupSymbol("bios_local", false, tables.local), nullptr);
    tables.SetUp(256, true);
    EXPECT_EQ(tables.LookupSymbol("bios_name", false, tables.global), nullptr);
}

TEST_F(SymbolTablesTest, EachProgramStartsFromTheGlobalsTheBiosLeft) {
    SetUpTables(256);
    symbol* biosName = Declare("bios_name", kKindStatic);
    // A copy of the entry, not a pointer to it, so that later changes to the flags can be noticed.
    const symbol before = *biosName;
    // The second pass is the real check: the first one leaves an extra name and a changed flag
    // behind, and the set-up must undo both.
    for (int program = 0; program < 2; ++program) {
        tables.SetUp(256, false);
        EXPECT_EQ(tables.LookupSymbol("bios_name", false, tables.global), biosName) << program;
        EXPECT_EQ(biosName->flags, before.flags) << program;
        EXPECT_EQ(tables.LookupSymbol("program_name", false, tables.global), nullptr) << program;
        ASSERT_NE(Declare("program_name", kKindStatic), nullptr);
        // Marks the kept entry as a program would by using it. The next set-up has to restore the
        // flags, not just remove added names.
        biosName->flags |= kSymReferenced;
    }
    EXPECT_TRUE(reporter.reports.empty());
}

// Here no set-up with true ever runs, so the first set-up with false must allocate the areas
// itself, and the second must find no globals to keep.
TEST_F(SymbolTablesTest, WithoutABiosEachProgramStartsFromAnEmptyGlobalTable) {
    for (int program = 0; program < 2; ++program) {
        tables.SetUp(256, false);
        EXPECT_EQ(tables.global.nextFree, tables.global.entryBegin) << program;
        EXPECT_EQ(tables.LookupSymbol("program_name", false, tables.global), nullptr) << program;
        Declare("program_name", kKindStatic);
    }
    EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(SymbolTablesTest, SplitGivesTheLocalTableRoomAboveTheGlobals) {
    SetUpTables(4000);
    Declare("g", kKindStatic);
    Declare("l", kKindAuto);
    // Taken before the split, because the new boundaries are measured from the globals' free
    // positions and not from the old start of the local area.
    std::byte* globalNext = tables.global.nextFree;
    char* globalNextName = tables.global.nextName;
    tables.SplitSymbolSpace();
    EXPECT_EQ(tables.local.entryBegin, globalNext + 256 * SymbolTables::kEntryRoom);
    EXPECT_EQ(tables.global.entryEnd, tables.local.entryBegin);
    EXPECT_EQ(tables.local.entryEnd, tables.EntryAreaBegin() + SymbolTablesProbe::EntryAreaSize(tables));
    // 0x2100 is 8448, or 256 names of 33 bytes, so the name area keeps the same reserve for
    // globals as the entry area.
    EXPECT_EQ(tables.local.nameBegin, globalNextName + 0x2100);
    EXPECT_EQ(tables.global.nameEnd, tables.local.nameBegin);
    EXPECT_EQ(tables.local.nextFree, tables.local.entryBegin);
    EXPECT_EQ(tables.LookupSymbol("l", false, tables.local), nullptr);
    EXPECT_NE(tables.LookupSymbol("g", false, tables.global), nullptr);

    // Too little left above the globals: the boundaries stay, the locals are emptied.
    SetUpTables(500);
    std::byte* end = tables.global.entryEnd;
    Declare("l", kKindAuto);
    tables.SplitSymbolSpace();
    EXPECT_EQ(tables.global.entryEnd, end);
    EXPECT_EQ(tables.LookupSymbol("l", false, tables.local), nullptr);
}

// Clearing the locals after a function leaves every local slot empty, however
// many the function filled and wherever they lie, so the next function's
// names go where they would in a fresh table.
TEST_F(SymbolTablesTest, ClearedLocalsLeaveEverySlotEmpty) {
    for (const uint32_t symbols : {4000u, 260u}) {  // 1,000 slots, and the 128 of the smallest table
        SetUpTables(symbols);
        // A copy of the empty slots, compared after each clearing.
        const SlotArray fresh = tables.local.slots;
        for (int function = 0; function < 3; ++function) {
            // The first and third rounds declare 40 and 42 names; the second fills half the slots,
            // 500 of 1000 or 64 of 128. Clearing is thus tried on both thinly and densely filled
            // tables.
            const int names = function == 1 ? static_cast<int>(tables.local.slots.size() / 2) : 40 + function;
            for (int i = 0; i < names; ++i) Declare(("v" + std::to_string(i % 7) + "x" + std::to_string(i)).c_str(), kKindAuto);
            tables.ClearLocalSymbols();
            EXPECT_TRUE(tables.local.slots == fresh) << symbols << " after function " << function;
            Declare("first", kKindAuto);
            // In an empty table a name must land exactly in its home slot. A slot left over from
            // the previous round could push it further on.
            EXPECT_EQ(tables.local.slots[HashSymbolName("first", tables.local.HashSize(), kClasses)],
                      tables.LookupSymbol("first", false, tables.local));
            tables.ClearLocalSymbols();
        }
    }
    EXPECT_TRUE(reporter.reports.empty());
}

}  // namespace

// The slot search written out plainly: from the name's home slot onward while
// the slots hold entries below the next-free position, wrapping round.
const symbol* WalkSlots(const SymbolTable& table, const char* name) {
    const uint32_t size = table.HashSize();
    uint32_t slot = HashSymbolName(name, size, kClasses);
    // The bound ends the search in a full table that lacks the name, where there is no empty slot
    // to stop at.
    for (uint32_t step = 0; step < 2 * size; ++step, slot = (slot + 1) % size) {
        const symbol* entry = table.slots[slot];
        // A slot may still point to an entry that was given up when the free position moved back.
        // Such an entry lies at or above nextFree and counts as empty.
        if (!entry || reinterpret_cast<const std::byte*>(entry) >= table.nextFree) return nullptr;
        if (std::strcmp(entry->name, name) == 0) return entry;
    }
    return nullptr;
}

// Where a new name goes, written out plainly: the first empty slot from its
// home slot onward, wrapping round; -1 when every slot is filled.
int64_t FirstEmptyFromHome(const SlotArray& slots, const char* name) {
    const auto size = static_cast<uint32_t>(slots.size());
    uint32_t slot = HashSymbolName(name, size, kClasses);
    for (uint32_t step = 0; step < size; ++step, slot = (slot + 1) % size)
        if (!slots[slot]) return slot;
    return -1;
}

// A declaration fills at most one slot, and that is the one the plain walk
// from the name's home finds in the slots as they were before.
void ExpectPlacedAsTheWalk(const SlotArray& before, const SymbolTable& table, int step) {
    ASSERT_EQ(before.size(), table.slots.size());
    int filled = 0;
    for (std::size_t slot = 0; slot < before.size(); ++slot) {
        // Passes over slots that were filled before and those still empty, so only a slot that
        // went from empty to filled is examined.
        if (before[slot] || !table.slots[slot]) continue;
        ++filled;
        EXPECT_EQ(FirstEmptyFromHome(before, table.slots[slot]->name), static_cast<int64_t>(slot))
            << table.slots[slot]->name << " at step " << step;
    }
    EXPECT_LE(filled, 1) << "at step " << step;
}

// Names that differ only in their last characters crowd into one run of
// slots; declarations, members of the same name, marks, rollbacks, splits and
// program set-ups in a random mix must leave every lookup answering as the
// walk over the slots does, and put every new name where the walk from its
// home finds the first empty slot.
TEST_F(SymbolTablesTest, LookupsAnswerAsTheWalkOverTheSlots) {
    // The fixed seed repeats the same mix in each run, so the step number in a failure message can
    // be reached again.
    std::mt19937 random(71);
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) names.push_back("n" + std::to_string(i));
    // The hash stops at the blank, so this name shares its home slot with "n1" and only the full
    // comparison tells them apart.
    names.push_back("n1 trailing");
    auto pick = [&] { return names[random() % names.size()]; };
    const uint16_t globalKinds[] = {kKindStatic, kKindTypedef, kKindGlobalMember, kKindExtern};
    const uint16_t localKinds[] = {kKindAuto, kKindAsmLabel, kKindLocalMember};

    // With 64 symbols there are 80 global and 128 local slots, but room for just 48 global and 16
    // local entries. Overflows are therefore part of the mix.
    SetUpTables(64);
    for (int step = 0; step < 4000; ++step) {
        try {
            const unsigned action = random() % 100;
            // Both tables are copied before the action, since a declaration in one must also leave
            // the other without a misplaced entry.
            const SlotArray globalBefore = tables.global.slots;
            const SlotArray localBefore = tables.local.slots;
            if (action < 40) {
                Declare(pick().c_str(), globalKinds[random() % 4]);
                ExpectPlacedAsTheWalk(globalBefore, tables.global, step);
                ExpectPlacedAsTheWalk(localBefore, tables.local, step);
            } else if (action < 75) {
                Declare(pick().c_str(), localKinds[random() % 3]);
                ExpectPlacedAsTheWalk(globalBefore, tables.global, step);
                ExpectPlacedAsTheWalk(localBefore, tables.local, step);
            } else if (action < 83) {
                tables.SetMark();
            } else if (action < 89) {
                tables.RollBackToMark();
            } else if (action < 92) {
                tables.ResetGlobalSymbolsToMark();
            } else if (action < 95) {
                tables.SplitSymbolSpace();
            } else if (action < 98) {
                // Starts a new program on the globals of the last set-up with true, while the
                // branch after it throws those away as well.
                tables.SetUp(64, false);
            } else {
                tables.SetUp(64, true);
            }
        } catch (const xCCErrOvflo&) {
            // A table has run full, which the mix is bound to cause. Starting again with empty
            // tables lets the remaining steps go on.
            tables.SetUp(64, true);
        }
        // Looks up all 61 names in both tables after each step, including those never declared or
        // already discarded, so that wrong hits show up as well as misses.
        for (const std::string& name : names) {
            for (SymbolTable* table : {&tables.global, &tables.local}) {
                ASSERT_EQ(tables.LookupSymbol(name.c_str(), false, *table), WalkSlots(*table, name.c_str()))
                    << name << " at step " << step;
            }
        }
    }
}

// A name the caller has looked up and not found is declared without a second
// search: the entry, where it is found and the reports are DeclareSymbol's,
// also for reserved words and for tables searched slot by slot.
TEST(DeclareNewSymbolTest, MakesTheEntryDeclareSymbolMakes) {
    struct Declaration {
        const char* name;
        uint16_t kind;
        bool global;  // the table the kind puts it in
        uint32_t chain;
        int16_t type;
    };
    const std::vector<Declaration> declarations = {
        {"label", kKindAsmLabel, false, 2, 11}, {"entry", kKindStatic, true, 3, 2},
        {"while", kKindAsmLabel, false, 2, 11}, {"static", kKindStatic, true, 3, 2},
        {"cell", kKindStaticGlobal, true, 0, 2}, {"x_1", kKindAuto, false, 0, 4},
    };
    // Runs the same declarations twice, first with the name indexes on and then with both switched
    // off, because the two ways of searching must lead to the same entries.
    for (bool slotBySlot : {false, true}) {
        RecordingReporter reporters[2];
        FakeEnvironment environment;
        environment.line = 4;
        environment.column = 9;
        environment.file = 1;
        // Two separate sets of tables share one environment, so the positions and sizes match, but
        // each has its own reporter so that the messages can be compared.
        SymbolTables searched{reporters[0], environment, kClasses};
        SymbolTables direct{reporters[1], environment, kClasses};
        for (SymbolTables* tables : {&searched, &direct}) {
            tables->SetUp(64, true);
            if (!slotBySlot) continue;
            // With the indexes off, as a rollback can leave them, the search walks the slots.
            tables->global.index.SwitchOff();
            tables->local.index.SwitchOff();
        }
        for (const Declaration& d : declarations) {
            SCOPED_TRACE(std::string(d.name) + (slotBySlot ? ", slot by slot" : ""));
            SymbolTable& searchedTable = d.global ? searched.global : searched.local;
            SymbolTable& directTable = d.global ? direct.global : direct.local;
            // DeclareNewSymbol relies on the caller having looked the name up without success, so
            // this lookup is part of the sequence and not just a check.
            ASSERT_EQ(direct.LookupSymbol(d.name, false, directTable), nullptr);
            const symbol* expected = searched.DeclareSymbol(d.name, d.chain, d.type, 0, d.kind, nullptr, 0);
            const symbol* made = direct.DeclareNewSymbol(d.name, d.chain, d.type, 0, d.kind);
            ASSERT_NE(made, nullptr);
            EXPECT_STREQ(made->name, expected->name);
            EXPECT_EQ(made->kind, expected->kind);
            EXPECT_EQ(made->chain, expected->chain);
            EXPECT_EQ(made->type, expected->type);
            EXPECT_EQ(made->declLine, expected->declLine);
            EXPECT_EQ(made->declColumn, expected->declColumn);
            EXPECT_EQ(made->declFile, expected->declFile);
            EXPECT_EQ(made->size, expected->size);
            // The new entry does not become the last lookup: the null left by the failed search
            // stays until the next lookup.
            EXPECT_EQ(direct.lastLookup, nullptr);
            EXPECT_EQ(searched.LookupSymbol(d.name, false, searchedTable), expected);
            EXPECT_EQ(direct.LookupSymbol(d.name, false, directTable), made);
        }
        ASSERT_EQ(reporters[1].reports.size(), reporters[0].reports.size());
        for (std::size_t i = 0; i < reporters[0].reports.size(); ++i) {
            EXPECT_EQ(reporters[1].reports[i].kind, reporters[0].reports[i].kind);
            EXPECT_EQ(reporters[1].reports[i].number, reporters[0].reports[i].number);
        }
        // Two empty lists would also compare equal, so this makes sure that the warnings were
        // really given.
        EXPECT_TRUE(reporters[1].Has('W', 2096));  // the reserved words were warned about
    }
}
