/*
 * Checks how typedefs in the symbol tables change what the expression parser makes of an
 * identifier in parentheses. A test declares names in real tables, and TreeOf then parses a text
 * with a fresh parser whose type-name questions go to those tables. The result is compared as a
 * written tree, or as "no tree" when the text does not parse. Two tests put their questions to
 * SymbolTypeNames directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cc_exprtree.h"
#include "cc_stab.h"
#include "compcore/support/char_classes.h"

namespace {

const char_classes::Table kClasses = char_classes::WithLeadByte();

class CountingReporter : public SymbolReporter {
public:
    // One count for all three kinds of report, so zero means that none of them was made.
    int reports = 0;

protected:
    void VReportError(MessageId, const std::string&) override { ++reports; }
    void VReportSeriousWarning(MessageId, const std::string&) override { ++reports; }
    void VShowStatusBox(MessageId, const std::string&) override { ++reports; }
};

class NoFileEnvironment : public SymbolEnvironment {
public:
    uint16_t CurrentLine() const override { return 1; }
    uint16_t CurrentColumn() const override { return 1; }
    const filenm_rec* CurrentCompiledFile() const override { return nullptr; }
    int16_t DeclaredSize(const symbol&) const override { return 2; }
};

class SymbolTypeNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        tables.SetUp(256, true);
        tables.SplitSymbolSpace();
    }
    void Declare(const char* name, uint16_t kind) {
        ASSERT_NE(tables.DeclareSymbol(name, 0, 2, 0, kind, nullptr, 0), nullptr);
    }
    std::string TreeOf(const char* text) {
        SymbolTypeNames names(tables);
        auto parser = MakeExpressionParser(&names);
        // Declared after the parser and so destroyed before it, because the tree refers to the
        // parser's tokens.
        TreePtr tree(parser->Parse(text));
        return tree ? DescribeTree(tree.get()) : "no tree";
    }

    CountingReporter reporter;
    NoFileEnvironment environment;
    // Built from the two members above, which must stay declared before it.
    SymbolTables tables{reporter, environment, kClasses};
};

TEST_F(SymbolTypeNamesTest, AGlobalTypedefMakesACast) {
    EXPECT_EQ(TreeOf("(T)x;"), "no tree");
    Declare("T", kKindTypedef);
    EXPECT_EQ(TreeOf("(T)x;"), "LPARENTHESIS, T, RPARENTHESIS, x, SEMICOLON");
    // The typedef T does not affect parentheses around an expression: leading the text they give
    // no tree, as the right operand of + they do.
    EXPECT_EQ(TreeOf("(a + b) * c;"), "no tree");
    EXPECT_EQ(TreeOf("1 + (a + b);"), "PLUS(1, LPARENTHESIS(PLUS(a, b), RPARENTHESIS)), SEMICOLON");
}

TEST_F(SymbolTypeNamesTest, TheLocalEntryDecidesWhenThereIsOne) {
    Declare("T", kKindTypedef);
    Declare("T", kKindAuto);  // a local int T hides the typedef
    EXPECT_EQ(TreeOf("(T)x;"), "no tree");

    Declare("L", kKindLocalTypedef);
    EXPECT_EQ(TreeOf("(L)x;"), "LPARENTHESIS, L, RPARENTHESIS, x, SEMICOLON");
}

TEST_F(SymbolTypeNamesTest, OtherKindsAndTagsAreNoTypeNames) {
    Declare("f", kKindStatic);
    Declare("E", kKindGlobalEnumConst);
    Declare("e", kKindExtern);
    const SymbolTypeNames names(tables);
    // The last name is not declared at all and must be answered with false as well.
    for (const char* name : {"f", "E", "e", "unknown"}) EXPECT_FALSE(names.IsTypeName(name)) << name;
}

TEST_F(SymbolTypeNamesTest, NamesCountTo32Characters) {
    const std::string stored(32, 'n');
    Declare(stored.c_str(), kKindTypedef);
    const SymbolTypeNames names(tables);
    // The stored name fills all 32 counted characters, so a longer name that begins with it
    // matches, while its first 31 characters are a different name.
    EXPECT_TRUE(names.IsTypeName((stored + "_longer").c_str()));
    EXPECT_FALSE(names.IsTypeName(stored.substr(0, 31).c_str()));
}

TEST_F(SymbolTypeNamesTest, AskingReportsNothingAndLeavesTheLastLookup) {
    Declare("T", kKindTypedef);
    symbol* last = tables.LookupSymbol("T", false, tables.global);
    Declare("x", kKindAuto);
    // Declaring x may have moved the record, so it is put back and the count cleared; the checks
    // below then cover the two parses alone.
    tables.lastLookup = last;
    reporter.reports = 0;
    EXPECT_EQ(TreeOf("(T)x;"), "LPARENTHESIS, T, RPARENTHESIS, x, SEMICOLON");
    EXPECT_EQ(TreeOf("(x)y;"), "no tree");
    EXPECT_EQ(reporter.reports, 0);
    EXPECT_EQ(tables.lastLookup, last);
}

}  // namespace
