#include "cc_macro.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro_reports.h"
#include "macro_table_probe.h"

namespace {

struct DefinitionLog : MacroDefinitionLog {
    std::vector<std::string> names;
    void MapFileAddMacro(const char* name) override { names.push_back(name); }
};

class MacroTableTest : public ::testing::Test {
protected:
    RecordedReports reports;
    DefinitionLog log;
    MacroDefinitions macros{reports, &log};
    // The number macro set by its key, as the line macro is on every line.
    void SetNumberMacro(const char* name, int value) { macros.SetNumberMacro(macros.MacroTable.KeyOf(name), value); }
};

// Names that fall into the same bucket of a table of `buckets` buckets.
std::vector<std::string> CollidingNames(uint16_t buckets, std::size_t count) {
    std::vector<std::string> names;
    const uint32_t target = macrotable::Hash("N0") % buckets;
    for (int i = 0; names.size() < count; ++i) {
        std::string name = "N" + std::to_string(i);
        if (macrotable::Hash(name.c_str()) % buckets == target) names.push_back(name);
    }
    return names;
}

TEST(MacroHash, KnownValuesAndBuckets) {
    struct Case {
        const char* name;
        uint32_t hash;
        uint16_t bucketOf4001;
    } cases[] = {
        {"main", 0x737FE, 968},
        {"__LINE__", 0x40E2D1F, 914},
        {"\xE4", 0x0FFFFF14, 128},  // a byte above 127 counts as negative
    };
    macrotable big(4001);
    MacroSymbolTable<macroinfo> small(31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(macrotable::Hash(c.name), c.hash);
        EXPECT_EQ(big.BucketOf(c.name), c.bucketOf4001);
    }
    EXPECT_EQ(small.BucketOf("main"), 26);
}

TEST_F(MacroTableTest, SameTextAgainIsSilentAnotherTextIsRefused) {
    EXPECT_TRUE(macros.DefineMacro("X", "1"));
    EXPECT_TRUE(macros.DefineMacro("X", "1"));
    EXPECT_TRUE(reports.texts.empty());
    EXPECT_FALSE(macros.DefineMacro("X", "2"));
    EXPECT_EQ(reports.Numbers(), std::vector<std::string>{"W537"});
    EXPECT_NE(reports.texts[0].find("X"), std::string::npos);
    EXPECT_STREQ(macros.GetMacroText("X"), "1");
    // Even a function-like definition does not replace it.
    EXPECT_FALSE(macros.AddMacro("X", "a", 1, true));
    EXPECT_FALSE(macros.LookupMacro("X")->functionLike);
    EXPECT_EQ(log.names, (std::vector<std::string>{"X", "X", "X", "X"}));
}

TEST_F(MacroTableTest, BlanksAroundTheTextAreDropped) {
    macros.DefineMacro("X", " \t 1 \t ");
    EXPECT_STREQ(macros.GetMacroText("X"), "1");
    EXPECT_TRUE(macros.DefineMacro("X", "1 "));
    macros.DefineMacro("E", "   ");
    EXPECT_STREQ(macros.GetMacroText("E"), "");
}

// Expansion marks are written by the expander alone: a body that holds the
// bytes of one keeps them, but not as a mark.
TEST_F(MacroTableTest, BodiesNeverCarryExpansionMarks) {
    macros.DefineMacro("X", "a\x1b\x1a\x1d\x01" "b");
    EXPECT_STREQ(macros.GetMacroText("X"), "a \x1a\x1d\x01" "b");
    macros.SetMacro("__FILE__", "\x1b\x1a\x1d\x80");
    macros.SetMacro("__FILE__", "\x1b\x1a\x1d\x80");
    EXPECT_STREQ(macros.GetMacroText("__FILE__"), " \x1a\x1d\x80");
}

TEST_F(MacroTableTest, RemovedNameIsGoneAndCanBeDefinedAgain) {
    macros.DefineMacro("X", "1");
    macros.RemoveMacro("X");
    EXPECT_EQ(macros.GetMacroText("X"), nullptr);
    EXPECT_TRUE(macros.DefineMacro("X", "2"));
    EXPECT_STREQ(macros.GetMacroText("X"), "2");
    macros.RemoveMacro("NEVER_DEFINED");
    EXPECT_TRUE(reports.texts.empty());
}

TEST_F(MacroTableTest, PositionMacrosCannotBeRemoved) {
    for (const char* name : {"__LINE__", "__FILE__", "__TIME__", "__DATE__"}) {
        SCOPED_TRACE(name);
        reports.texts.clear();
        macros.SetMacro(name, "1");
        macros.RemoveMacro(name);
        EXPECT_EQ(reports.Numbers(), std::vector<std::string>{"E2139"});
        EXPECT_NE(reports.texts[0].find(name), std::string::npos);
        EXPECT_STREQ(macros.GetMacroText(name), "1");
    }
}

TEST_F(MacroTableTest, SetMacroReplacesWhereDefineRefuses) {
    macros.SetMacro("__LINE__", "1");
    macros.LookupMacro("__LINE__")->inUse = 2;
    macros.SetMacro("__LINE__", "2");
    EXPECT_STREQ(macros.GetMacroText("__LINE__"), "2");
    EXPECT_EQ(macros.LookupMacro("__LINE__")->inUse, 0);
    EXPECT_TRUE(reports.texts.empty());
    EXPECT_FALSE(macros.RedefineMacro("UNDEFINED", "1", 0, false));
    EXPECT_EQ(macros.LookupMacro("UNDEFINED"), nullptr);
}

TEST_F(MacroTableTest, NumberMacroIsSetAsItsDigitsWouldBe) {
    struct Case {
        const char* name;
        int value;
        const char* text;
    };
    // A new name, a defined one in use, a function-like one, the extremes.
    macros.SetMacro("__LINE__", "1");
    macros.LookupMacro("__LINE__")->inUse = 2;
    macros.AddMacro("F", "x", 2, true);
    for (const Case& c : {Case{"N", 7, "7"}, Case{"__LINE__", 65535, "65535"}, Case{"F", 0, "0"},
                          Case{"N", -2147483647 - 1, "-2147483648"}, Case{"N", 2147483647, "2147483647"}}) {
        SCOPED_TRACE(c.text);
        SetNumberMacro(c.name, c.value);
        const macroinfo* macro = macros.LookupMacro(c.name);
        ASSERT_NE(macro, nullptr);
        EXPECT_EQ(macro->text, c.text);
        EXPECT_EQ(macro->inUse, 0);
        EXPECT_EQ(macro->parameterCount, 0);
        EXPECT_FALSE(macro->functionLike);
    }
    EXPECT_EQ(MacroTableProbe::CountEntries(macros.MacroTable), 3u);
    EXPECT_TRUE(reports.texts.empty());
}

// The digits of a number macro are written when it is next looked up; a
// second number macro set meanwhile, a removal or a cleared table must not
// lose them or write them over another definition.
TEST_F(MacroTableTest, NumberMacroDigitsSurviveLaterChanges) {
    macros.DefineMacro("A", "0");
    macros.DefineMacro("B", "0");
    SetNumberMacro("A", 12);
    SetNumberMacro("B", 345);
    SetNumberMacro("B", 6);
    EXPECT_STREQ(macros.GetMacroText("A"), "12");
    EXPECT_STREQ(macros.GetMacroText("B"), "6");

    SetNumberMacro("A", 77);
    macros.RemoveMacro("A");
    macros.DefineMacro("A", "text");  // takes the freed entry back
    EXPECT_STREQ(macros.GetMacroText("A"), "text");

    SetNumberMacro("B", 88);
    macros.ClearMacroTable(0);
    macros.DefineMacro("B", "after");
    EXPECT_STREQ(macros.GetMacroText("B"), "after");
    EXPECT_TRUE(reports.texts.empty());
}

TEST_F(MacroTableTest, ClearEmptiesEveryBucketAndChain) {
    std::vector<std::string> names = CollidingNames(MacroDefinitions::kBucketCount, 4);
    for (const std::string& name : names) macros.DefineMacro(name.c_str(), "1");
    macros.DefineMacro("main", "0");
    EXPECT_EQ(MacroTableProbe::CountChainedEntries(macros.MacroTable), 3u);

    macros.ClearMacroTable(0);
    EXPECT_EQ(MacroTableProbe::CountEntries(macros.MacroTable), 0u);
    EXPECT_EQ(MacroTableProbe::CountChainedEntries(macros.MacroTable), 0u);
    for (const std::string& name : names) EXPECT_EQ(macros.LookupMacro(name.c_str()), nullptr);
    EXPECT_EQ(macros.LookupMacro("main"), nullptr);

    macros.DefineMacro("main", "2");
    EXPECT_STREQ(macros.GetMacroText("main"), "2");
}

// A freed entry takes the next name of its bucket, so defining and removing
// names again and again never lengthens a chain.
TEST(MacroSymbolTableTest, FreedEntriesAreReused) {
    MacroSymbolTable<macroinfo> table(31);
    std::vector<std::string> names = CollidingNames(31, 4);
    const std::string spare = names.back();
    names.pop_back();
    for (int round = 0; round < 100; ++round) {
        for (const std::string& name : names) table.Insert(name.c_str(), std::make_unique<macroinfo>());
        for (const std::string& name : names) EXPECT_TRUE(table.Remove(name.c_str()));
    }
    EXPECT_EQ(MacroTableProbe::CountChainedEntries(table), 2u);
    EXPECT_EQ(MacroTableProbe::CountEntries(table), 0u);

    // Removing the middle entry leaves its place to the next insertion.
    for (const std::string& name : names) table.Insert(name.c_str(), std::make_unique<macroinfo>());
    table.Remove(names[1].c_str());
    macroinfo* again = table.Insert(spare.c_str(), std::make_unique<macroinfo>());
    EXPECT_EQ(table.Find(names[0].c_str())->next->value.get(), again);
}

TEST(MacroSymbolTableTest, LookupFindsTheFirstEntryOfAName) {
    MacroSymbolTable<macroinfo> table(13);
    auto first = std::make_unique<macroinfo>();
    first->text = "first";
    table.Insert("A", std::move(first));
    auto second = std::make_unique<macroinfo>();
    second->text = "second";
    table.Insert("A", std::move(second));
    EXPECT_EQ(table.Lookup("A")->text, "first");
    table.Remove("A");
    EXPECT_EQ(table.Lookup("A")->text, "second");
}

// The quick answer may only say no for a name the table cannot hold: every
// name inserted must pass it, and clearing the table forgets them all.
TEST(MacroSymbolTableTest, QuickAnswerNeverRefusesANameItHolds) {
    MacroSymbolTable<macroinfo> table(4001);
    std::vector<std::string> names = CollidingNames(4001, 40);
    for (const char* name : {"_", "__LINE__", "x1", "L833", "\x81\xFF", "a_very_long_name_of_a_macro"})
        names.push_back(name);
    names.push_back(std::string(63, 'q'));
    names.push_back(std::string(64, 'r'));
    names.push_back(std::string(300, 's'));
    for (const std::string& name : names) EXPECT_FALSE(table.MayHold(name)) << name;
    for (const std::string& name : names) table.Insert(name.c_str(), std::make_unique<macroinfo>());
    for (const std::string& name : names) EXPECT_TRUE(table.MayHold(name)) << name;
    int passed = 0;
    for (int i = 0; i < 1000; ++i) passed += table.MayHold("n" + std::to_string(i)) ? 1 : 0;
    EXPECT_LT(passed, 500);  // it does turn most other names away
    table.Clear();
    for (const std::string& name : names) EXPECT_FALSE(table.MayHold(name)) << name;
}

}  // namespace
