// PCCTS's parser has a member named FAIL, which gtest's macro would replace.
#define GTEST_DONT_DEFINE_FAIL 1
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "stdpccts.h"
#include "DLGLexer.h"
#include "cc_exprtree.h"
#include "compcore/grammar/expr_parse_rig.h"
#include "xerr.h"

namespace {

// The parser asks this object through a pointer, so each test declares it before the parser and it
// is destroyed after it.
class NameSet : public TypeNameSource {
public:
    NameSet(std::initializer_list<const char*> names) : names_(names.begin(), names.end()) {}
    // The lookup builds a std::string from the argument, so name must not be null.
    bool IsTypeName(const char* name) const override { return names_.count(name) != 0; }

private:
    std::set<std::string> names_;
};

// Checks the links a parse promises: every child's parent is the node it
// hangs from, left links run back along the siblings, the root and its
// siblings have no parent, and only the root's flag is 1.
void ExpectWellFormed(const AST* root) {
    // A failed ASSERT leaves this function but not its caller; it is here because the checks below
    // read through root.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(NodeUp(root), nullptr);
    EXPECT_EQ(root->leftNode(), nullptr);
    EXPECT_EQ(NodeFlag(root), 1);
    // The nodes still to visit are kept in a vector instead of on the call stack, so the depth of
    // the tree does not matter. The root's siblings, such as the terminator in "x = 1;", start
    // trees of their own and are walked as well.
    std::vector<const AST*> pending;
    for (const AST* sibling = NodeRight(root); sibling; sibling = NodeRight(sibling)) {
        EXPECT_EQ(NodeUp(sibling), nullptr);
        pending.push_back(sibling);
    }
    pending.push_back(root);
    while (!pending.empty()) {
        const AST* node = pending.back();
        pending.pop_back();
        // The root is left out because its flag was checked above against 1.
        if (node != root) {
            EXPECT_EQ(NodeFlag(node), 0);
        }
        // Starting from null makes the first child's check demand that it has no left neighbour.
        const AST* previous = nullptr;
        for (const AST* child = NodeDown(node); child; child = NodeRight(child)) {
            EXPECT_EQ(NodeUp(child), node);
            EXPECT_EQ(child->leftNode(), previous);
            if (previous) {
                EXPECT_EQ(NodeRight(previous), child);
            }
            previous = child;
            pending.push_back(child);
        }
    }
}

// The tree of a text in the notation of DescribeTree, or "no tree".
std::string TreeOf(ExpressionParser& parser, const std::string& text) {
    // The TreePtr owns the result, so the tree is freed on each way out, including the early
    // return. A null from Parse is the normal sign of a refused text and is not a test failure
    // here.
    TreePtr tree(parser.Parse(text.c_str()));
    if (!tree) return "no tree";
    ExpectWellFormed(tree.get());
    return DescribeTree(tree.get());
}

// In the expected tree, parentheses enclose a node's children and commas separate siblings. The
// top level is itself a sibling list: "x = 1;" gives the assignment with its two operands,
// followed by the terminator as a second top-level node.
struct TreeCase {
    const char* text;
    const char* tree;
};

class ExprTreeCases : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ExprTreeCases, ParsesToTheExpectedTree) {
    // Each case gets a fresh parser, so a refused text cannot influence the next case. T and
    // size_t are the two identifiers that count as type names here.
    NameSet names{"T", "size_t"};
    auto parser = MakeExpressionParser(&names);
    EXPECT_EQ(TreeOf(*parser, GetParam().text), GetParam().tree) << "text: " << GetParam().text;
}

// The terminator is normally the root's sibling, but a comma expression takes it in as its last
// child. Prefix operators such as "-" do not become parents: "-x * 2" lists MINUS, x and 2 side by
// side under STAR, while "++x" does nest. The pair with "$" differs by one space: the lexer's
// error swallows the next character, which is harmless when that is the space and fatal when it is
// the semicolon.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ExprTreeCases,
    ::testing::Values(
        TreeCase{"x = 1;", "ASSIGNEQUAL(x, 1), SEMICOLON"},
        TreeCase{"a, b, c)", "COMMA(COMMA(a, b), c, RPARENTHESIS)"},
        TreeCase{"x = 1; y = 2;", "ASSIGNEQUAL(x, 1), SEMICOLON"},
        TreeCase{"a = b = c;", "ASSIGNEQUAL(a, ASSIGNEQUAL(b, c)), SEMICOLON"},
        TreeCase{"x + y * w)", "PLUS(x, STAR(y, w)), RPARENTHESIS"},
        TreeCase{"x += 1, y;", "COMMA(PLUSEQUAL(x, 1), y, SEMICOLON)"},
        TreeCase{"x <<= 2 | 1 ^ 3 & 4;",
                 "SHIFTLEFTEQUAL(x, BITWISEOR(2, BITWISEXOR(1, AMPERSAND(3, 4)))), SEMICOLON"},
        TreeCase{"f(x, y);", "LPARENTHESIS(f, COMMA(x, y)), SEMICOLON"},
        TreeCase{"f();", "LPARENTHESIS(f), SEMICOLON"},
        TreeCase{"a[i][j] = 0;",
                 "ASSIGNEQUAL(LSQUAREBRACKET(LSQUAREBRACKET(a, i), j), 0), SEMICOLON"},
        TreeCase{"c ? x : y;", "QUESTIONMARK(c, x, y), SEMICOLON"},
        TreeCase{"a ? b : c ? d : e;", "QUESTIONMARK(a, b, QUESTIONMARK(c, d, e)), SEMICOLON"},
        TreeCase{"a || b && c == d < e << f;",
                 "OR(a, AND(b, EQUAL(c, LESSTHAN(d, SHIFTLEFT(e, f))))), SEMICOLON"},
        TreeCase{"a - b - c;", "MINUS(MINUS(a, b), c), SEMICOLON"},
        TreeCase{"(1 + 2) * 3;", "STAR(LPARENTHESIS(PLUS(1, 2), RPARENTHESIS), 3), SEMICOLON"},
        TreeCase{"-x * 2;", "STAR(MINUS, x, 2), SEMICOLON"},
        TreeCase{"a * -b;", "STAR(a, MINUS, b), SEMICOLON"},
        TreeCase{"!~*&p;", "NOT, ONESCOMPLEMENT, STAR, AMPERSAND, p, SEMICOLON"},
        TreeCase{"++x + y--;", "PLUS(PLUSPLUS(x), MINUSMINUS(y)), SEMICOLON"},
        TreeCase{"s.a->b++;", "PLUSPLUS(POINTERTO(DOT(s, a), b)), SEMICOLON"},
        TreeCase{"f(x).m;", "DOT(LPARENTHESIS(f, x), m), SEMICOLON"},
        TreeCase{"\"ab\" \"c\";", "\"ab\", \"c\", SEMICOLON"},
        TreeCase{"x = 'a' + 1.5e3 + 0x1F;",
                 "ASSIGNEQUAL(x, PLUS(PLUS('a', 1.5e3), 0x1F)), SEMICOLON"},
        TreeCase{"sizeof x;", "SIZEOF(x), SEMICOLON"},
        TreeCase{"sizeof(x);", "SIZEOF(LPARENTHESIS(x, RPARENTHESIS)), SEMICOLON"},
        TreeCase{"waitfordone { f(); g() };",
                 "WAITFORDONE(LPARENTHESIS(f), LPARENTHESIS(g)), SEMICOLON"},
        TreeCase{"waitfordone f(1);", "WAITFORDONE(LPARENTHESIS(f, 1)), SEMICOLON"},
        TreeCase{"waitfordone { f(); g(); };", "no tree"},
        TreeCase{"a + b", "no tree"},
        TreeCase{"x = 1", "no tree"},
        TreeCase{"a ? b;", "no tree"},
        TreeCase{"x = 1 $ ;", "ASSIGNEQUAL(x, 1), SEMICOLON"},
        TreeCase{"x = 1 $;", "no tree"},
        TreeCase{"x = \"ab", "no tree"},
        TreeCase{"x = 1 /* c", "no tree"},
        TreeCase{"", "no tree"},
        TreeCase{";", "no tree"}));

// A cast is a flat run of siblings, whereas sizeof holds the type's tokens as children and drops
// the outer parentheses. "(unsigned long double)" is refused at its last word: the bits so far are
// 0x110, and double joins nothing but a plain long, 0x10. A repeated const is refused even with
// volatile in between, because the qualifier bits are collected over the whole list.
INSTANTIATE_TEST_SUITE_P(
    TypeNames, ExprTreeCases,
    ::testing::Values(
        TreeCase{"(int)x;", "LPARENTHESIS, PCCTS_INT, RPARENTHESIS, x, SEMICOLON"},
        TreeCase{"(unsigned long int)x;",
                 "LPARENTHESIS, UNSIGNED, PCCTS_LONG, PCCTS_INT, RPARENTHESIS, x, SEMICOLON"},
        TreeCase{"(long double)x;", "LPARENTHESIS, PCCTS_LONG, PCCTS_DOUBLE, RPARENTHESIS, x, SEMICOLON"},
        TreeCase{"(unsigned long double)x;", "no tree"},
        TreeCase{"(char int)x;", "no tree"},
        TreeCase{"(signed unsigned)x;", "no tree"},
        TreeCase{"(int int)x;", "no tree"},
        TreeCase{"(const const int)x;", "no tree"},
        TreeCase{"(const volatile const int)x;", "no tree"},
        TreeCase{"(const char *)p;",
                 "LPARENTHESIS, PCCTS_CONST, PCCTS_CHAR, STAR, RPARENTHESIS, p, SEMICOLON"},
        TreeCase{"sizeof(int);", "SIZEOF(PCCTS_INT), SEMICOLON"},
        TreeCase{"sizeof(long long);", "no tree"},
        TreeCase{"sizeof(enum e { A, B, });", "no tree"},
        TreeCase{"sizeof(enum e { A, B = 2 });",
                 "SIZEOF(ENUM, e, LCURLYBRACE, A, COMMA, B, ASSIGNEQUAL, 2, RCURLYBRACE), SEMICOLON"},
        TreeCase{"sizeof(int (*));", "no tree"},
        TreeCase{"sizeof(int (*)(char));",
                 "SIZEOF(PCCTS_INT, LPARENTHESIS, STAR, RPARENTHESIS, LPARENTHESIS, PCCTS_CHAR, "
                 "RPARENTHESIS), SEMICOLON"},
        TreeCase{"sizeof(int (*)[4]);",
                 "SIZEOF(PCCTS_INT, LPARENTHESIS, STAR, RPARENTHESIS, LSQUAREBRACKET, 4, "
                 "RSQUAREBRACKET), SEMICOLON"},
        TreeCase{"sizeof(int [3][4]);",
                 "SIZEOF(PCCTS_INT, LSQUAREBRACKET, 3, RSQUAREBRACKET, LSQUAREBRACKET, 4, "
                 "RSQUAREBRACKET), SEMICOLON"},
        TreeCase{"sizeof(int (*)(int, ...));",
                 "SIZEOF(PCCTS_INT, LPARENTHESIS, STAR, RPARENTHESIS, LPARENTHESIS, PCCTS_INT, "
                 "COMMA, ELLIPSIS, RPARENTHESIS), SEMICOLON"},
        TreeCase{"sizeof(struct s);", "SIZEOF(STRUCT, s), SEMICOLON"},
        TreeCase{"(T)x;", "LPARENTHESIS, T, RPARENTHESIS, x, SEMICOLON"},
        TreeCase{"(T *)x;", "LPARENTHESIS, T, STAR, RPARENTHESIS, x, SEMICOLON"},
        TreeCase{"(U)x;", "no tree"},
        TreeCase{"(a + b) * c;", "no tree"},
        TreeCase{"1 + (a + b);", "PLUS(1, LPARENTHESIS(PLUS(a, b), RPARENTHESIS)), SEMICOLON"},
        // An identifier behind "(" where an assignment may stand must name a type.
        TreeCase{"x = (a + b);", "no tree"},
        TreeCase{"x = (1 + b);", "ASSIGNEQUAL(x, LPARENTHESIS(PLUS(1, b), RPARENTHESIS)), SEMICOLON"},
        TreeCase{"sizeof(size_t);", "SIZEOF(size_t), SEMICOLON"}));

// Records the grammar's hooks in the order they run.
class RecordingParser : public CParser {
public:
    using CParser::CParser;
    // Grows over the life of the parser and is not cleared between parses, so a test that compares
    // it makes one parse per set.
    std::vector<std::string> calls;
    // Makes beginStructBody fail in the middle of a rule, when part of the tree has already been
    // built.
    bool panicInStructBody = false;

    void beginParameter() override { calls.push_back("beginParameter"); }
    void endParameter() override { calls.push_back("endParameter"); }
    void beginStructMember() override { calls.push_back("beginStructMember"); }
    void endStructMember() override { calls.push_back("endStructMember"); }
    void beginStructBody(int kind, const char* tag) override {
        char text[64];
        // snprintf cuts the entry to 63 characters, so a long tag is shortened in the record
        // instead of overrunning the buffer.
        std::snprintf(text, sizeof text, "beginStructBody(0x%x, %s)", kind, tag);
        calls.push_back(text);
        // The call is recorded first, so the list shows how far the parse got before the panic.
        if (panicInStructBody) panic("test");
    }
    void endStructBody() override { calls.push_back("endStructBody"); }
    void setDeclarationSpecifiers(int storage, int qualifiers, int types) override {
        // The base version must run too: it stores the values that storageClass() and
        // typeSpecifierBits() are later compared with.
        CParser::setDeclarationSpecifiers(storage, qualifiers, types);
        char text[64];
        std::snprintf(text, sizeof text, "specifiers(%d, %d, 0x%x)", storage, qualifiers, types);
        calls.push_back(text);
    }
    void setPointerQualifiers(int qualifiers) override {
        CParser::setPointerQualifiers(qualifiers);
        calls.push_back("pointer(" + std::to_string(qualifiers) + ")");
    }
    void declaratorName(const char* name) override { calls.push_back(std::string("name ") + name); }
    void arraySuffix() override { calls.push_back("arraySuffix"); }
    void beginFunctionSuffix() override { calls.push_back("beginFunctionSuffix"); }
    void endFunctionSuffix() override { calls.push_back("endFunctionSuffix"); }
};

using RecordingSet = StringParserBlackBox<DLGLexer, RecordingParser, ANTLRCommonToken>;

// Puts the separator in front of each entry but the first; no calls give an empty string.
std::string Joined(const std::vector<std::string>& calls) {
    std::string out;
    for (const std::string& call : calls) out += (out.empty() ? "" : "; ") + call;
    return out;
}

// Trial reads run no hooks, so an action that slipped into one would show up here as a repeated
// entry.
TEST(ExprParserHooks, StructBodyAndMembersRunOnceOutsideGuesses) {
    RecordingSet set("");
    TreePtr tree(set.Parse("sizeof(struct { int a; });"));
    ASSERT_TRUE(tree);
    // The struct's own specifiers are reported after its body, since the type is complete only at
    // the closing brace. The member's 0x8 for int therefore comes before the 0x400 for the struct.
    EXPECT_EQ(Joined(set.parser().calls),
              "beginStructBody(0x400, anonymous); beginStructMember; specifiers(0, 0, 0x8); "
              "name a; endStructMember; endStructBody; specifiers(0, 0, 0x400)");
}

// A pointer is reported after the declarator it applies to: for "*const p[2]" the name and the
// array suffix come first, then pointer(1), where 1 is the const bit. In "(*f)(...)" the pointer
// inside the parentheses comes before the function suffix behind them. The unnamed int parameter
// leaves no name entry.
TEST(ExprParserHooks, DeclaratorsAndParametersReportTheirParts) {
    RecordingSet set("");
    TreePtr tree(set.Parse("sizeof(union u { char *const p[2]; long (*f)(int, short s); });"));
    ASSERT_TRUE(tree);
    EXPECT_EQ(Joined(set.parser().calls),
              "beginStructBody(0x1000, u); "
              "beginStructMember; specifiers(0, 0, 0x2); name p; arraySuffix; pointer(1); "
              "endStructMember; "
              "beginStructMember; specifiers(0, 0, 0x10); name f; pointer(0); "
              "beginFunctionSuffix; beginParameter; specifiers(0, 0, 0x8); endParameter; "
              "beginParameter; specifiers(0, 0, 0x4); name s; endParameter; endFunctionSuffix; "
              "endStructMember; endStructBody; specifiers(0, 0, 0x1000)");
    // The members have overwritten the stored bits in the meantime; what remains is the union's
    // value, because it is reported last.
    EXPECT_EQ(set.parser().typeSpecifierBits(), 0x1000);
}

// The outer int reports its specifiers first and the parameter afterwards, so the storage class
// left in the parser, 2, is the parameter's register.
TEST(ExprParserHooks, StorageClassesAreCheckedInParameters) {
    RecordingSet set("");
    TreePtr tree(set.Parse("sizeof(int (*)(register int));"));
    ASSERT_TRUE(tree);
    EXPECT_EQ(set.parser().storageClass(), 2);
    EXPECT_EQ(set.ErrorCount(), 0);
    // The second parse runs while the first tree is still alive, as reset frees the old tree after
    // Parse has returned. The parser must therefore hold on to nothing from a tree it has handed
    // out.
    tree.reset(set.Parse("sizeof(int (*)(static extern int));"));
    EXPECT_FALSE(tree);
    EXPECT_EQ(set.ErrorCount(), 1);
}

// Calls combineTypeSpecifiers directly, one specifier at a time, without parsing a text.
TEST(ExprParserSpecifiers, CombinationsFollowTheCRules) {
    struct Case {
        std::vector<int> bits;
        int result;
        int errors;
    };
    // A refused specifier leaves the accumulated bits as they were and adds one error. For
    // unsigned long double, 0x100 and 0x10 give 0x110, then 0x40 is turned down and the result
    // stays 0x110. Long and double are accepted in either order.
    const Case cases[] = {
        {{0x100, 0x10, 0x8}, 0x118, 0},  // unsigned long int
        {{0x10, 0x40}, 0x50, 0},         // long double
        {{0x40, 0x10}, 0x50, 0},         // double long
        {{0x4, 0x8}, 0xc, 0},            // short int
        {{0x100, 0x2}, 0x102, 0},        // unsigned char
        {{0x100, 0x10, 0x40}, 0x110, 1}, // unsigned long double
        {{0x2, 0x8}, 0x2, 1},            // char int
        {{0x80, 0x100}, 0x80, 1},        // signed unsigned
        {{0x8, 0x8}, 0x8, 1},            // int int
        {{0x10, 0x10}, 0x10, 1},         // long long
        {{0x4, 0x10}, 0x4, 1},           // short long
        {{0x200, 0x8}, 0x200, 1},        // a typedef name joins nothing
        {{0x8, 0x400}, 0x8, 1},          // nor does a struct
    };
    RecordingSet set("");
    for (const Case& c : cases) {
        // One parser serves all the cases, so the count has to start from zero for each.
        set.parser().syntaxErrCount = 0;
        int bits = 0;
        // Starting from 0, the first specifier is taken over unchecked. The null token is fine
        // because semanticError does not use it.
        for (int added : c.bits) bits = set.parser().combineTypeSpecifiers(bits, added, nullptr);
        EXPECT_EQ(bits, c.result);
        EXPECT_EQ(set.parser().syntaxErrCount, c.errors);
    }
}

// Without a source isTypeName answers 0 for every identifier, so "(T)" is no cast. Built-in type
// words are tokens of their own and need no lookup.
TEST(ExprParserTypeNames, NoSourceMeansNoTypeNames) {
    auto parser = MakeExpressionParser(nullptr);
    EXPECT_EQ(TreeOf(*parser, "(T)x;"), "no tree");
    EXPECT_EQ(TreeOf(*parser, "(int)x;"), "LPARENTHESIS, PCCTS_INT, RPARENTHESIS, x, SEMICOLON");
}

// The same parenthesised list is read in two ways: T names a type and makes a parameter
// declaration, while a and b name none and form an old-style identifier list.
TEST(ExprParserTypeNames, AnIdentifierListNeedsNamesThatAreNoTypes) {
    NameSet names{"T"};
    auto parser = MakeExpressionParser(&names);
    EXPECT_EQ(TreeOf(*parser, "sizeof(int (*)(T));"),
              "SIZEOF(PCCTS_INT, LPARENTHESIS, STAR, RPARENTHESIS, LPARENTHESIS, T, RPARENTHESIS), "
              "SEMICOLON");
    EXPECT_EQ(TreeOf(*parser, "sizeof(struct { int f(a, b); });"),
              "SIZEOF(STRUCT, LCURLYBRACE, PCCTS_INT, f, LPARENTHESIS, a, COMMA, b, RPARENTHESIS, "
              "SEMICOLON, RCURLYBRACE), SEMICOLON");
}

// The check looks at the node it is given and not below it. In "a == b, c;" the root is the comma
// and in "(1 == b);" the parenthesis, so both give false. The latter starts with 1 because an
// identifier right after that "(" would have to name a type.
TEST(ExprParserHints, ComparisonAtTheRoot) {
    auto parser = MakeExpressionParser(nullptr);
    struct Case {
        const char* text;
        bool comparison;
    };
    const Case cases[] = {{"a == b;", true}, {"a >= b)", true},      {"a != b;", true},
                          {"a < b;", true},  {"a == b, c;", false}, {"(1 == b);", false},
                          {"a + b;", false}};
    for (const Case& c : cases) {
        TreePtr tree(parser->Parse(c.text));
        ASSERT_TRUE(tree) << c.text;
        EXPECT_EQ(IsComparisonNode(tree.get()), c.comparison) << c.text;
    }
    EXPECT_FALSE(IsComparisonNode(nullptr));
}

// Octal, hexadecimal and decimal integers count as constants here; characters and floats do not.
// In "x = -1;" the right side begins with a MINUS node, and "+=" is not a plain assignment.
TEST(ExprParserHints, ConstantOnTheRightOfAnAssignment) {
    auto parser = MakeExpressionParser(nullptr);
    struct Case {
        const char* text;
        bool hint;
    };
    const Case cases[] = {{"x = 017;", true},  {"x = 0x10;", true}, {"x = 1L;", true},
                          {"x = 'a';", false}, {"x = -1;", false},  {"x += 1;", false},
                          {"x = 1.5;", false}, {"x = y;", false}};
    for (const Case& c : cases) {
        TreePtr tree(parser->Parse(c.text));
        ASSERT_TRUE(tree) << c.text;
        EXPECT_EQ(IsConstantAssignNode(tree.get()), c.hint) << c.text;
    }
    // In a chained assignment the outer right side is another assignment. The constant belongs to
    // the inner one, reached as the right sibling of a.
    TreePtr tree(parser->Parse("a = b = 0;"));
    ASSERT_TRUE(tree);
    EXPECT_FALSE(IsConstantAssignNode(tree.get()));
    EXPECT_TRUE(IsConstantAssignNode(NodeRight(NodeDown(tree.get()))));
    EXPECT_FALSE(IsConstantAssignNode(nullptr));
}

// The calls without an EXPECT pass by returning at all. NodeText must give an empty string, which
// EXPECT_STREQ distinguishes from a null pointer.
TEST(ExprParserNodes, AccessorsTakeNull) {
    EXPECT_EQ(NodeType(nullptr), 0);
    EXPECT_EQ(NodeDown(nullptr), nullptr);
    EXPECT_EQ(NodeRight(nullptr), nullptr);
    EXPECT_EQ(NodeUp(nullptr), nullptr);
    EXPECT_STREQ(NodeText(nullptr), "");
    EXPECT_EQ(NodeFlag(nullptr), 0);
    SetNodeFlag(nullptr, 3);
    DestroyTree(nullptr);
    EXPECT_EQ(DescribeTree(nullptr), "");
}

TEST(ExprParserNodes, FlagsAreWritableAndTokensCarryTheirLine) {
    auto parser = MakeExpressionParser(nullptr);
    TreePtr tree(parser->Parse("a\n+\nb;"));
    ASSERT_TRUE(tree);
    SetNodeFlag(NodeDown(tree.get()), 7);
    EXPECT_EQ(NodeFlag(NodeDown(tree.get())), 7);
    EXPECT_EQ(NodeLine(tree.get()), 2);
    EXPECT_EQ(NodeLine(NodeRight(NodeDown(tree.get()))), 3);
}

// A scope makes its parser the one ParseCText uses and puts the former one back when it ends. It
// is declared after its parser, so the former one is back before the inner parser is destroyed.
TEST(ExprParserSets, NestedParsesLeaveTheOuterSetAsItWas) {
    auto outer = MakeExpressionParser(nullptr);
    CurrentParserScope outerScope(*outer);
    TreePtr outerTree(ParseCText("f(x, y);"));
    ASSERT_TRUE(outerTree);
    // Text and error count are copied now, to show later that neither the failed nor the
    // successful inner parse touched the outer set.
    const std::string outerText = DescribeTree(outerTree.get());
    const int outerErrors = outer->ErrorCount();
    {
        auto inner = MakeExpressionParser(nullptr);
        CurrentParserScope innerScope(*inner);
        EXPECT_EQ(ParseCText("a ? b;"), nullptr);
        EXPECT_GT(inner->ErrorCount(), 0);
    }
    EXPECT_EQ(CurrentParserBlackBox, outer.get());
    // The same nesting again, this time left by an exception: the outer parser must come back
    // through stack unwinding too.
    try {
        auto inner = MakeExpressionParser(nullptr);
        CurrentParserScope innerScope(*inner);
        TreePtr innerTree(ParseCText("a[i] = 0;"));
        EXPECT_EQ(DescribeTree(innerTree.get()),
                  "ASSIGNEQUAL(LSQUAREBRACKET(a, i), 0), SEMICOLON");
        innerTree.reset();
        throw std::runtime_error("leaves the inner scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(CurrentParserBlackBox, outer.get());
    EXPECT_EQ(DescribeTree(outerTree.get()), outerText);
    EXPECT_EQ(outer->ErrorCount(), outerErrors);
}

// The ASSERT also proves that the scopes of earlier tests have cleaned up; a pointer left behind
// would lead to a destroyed parser.
TEST(ExprParserSets, ParseCTextWithoutACurrentSetGivesNothing) {
    ASSERT_EQ(CurrentParserBlackBox, nullptr);
    EXPECT_EQ(ParseCText("x = 1;"), nullptr);
}

TEST(ExprParserSets, ASetParsesOneTextAfterAnother) {
    auto parser = MakeExpressionParser(nullptr);
    // The first text leaves tokens behind its terminator; the next starts afresh.
    EXPECT_EQ(TreeOf(*parser, "x = 1; y = 2; z"), "ASSIGNEQUAL(x, 1), SEMICOLON");
    // A refused text is placed in the middle on purpose: the next one must parse, and the error
    // count of 0 at the end shows that it covers the latest text and not the sum.
    EXPECT_EQ(TreeOf(*parser, "a ? b;"), "no tree");
    EXPECT_EQ(TreeOf(*parser, "b;"), "b, SEMICOLON");
    EXPECT_EQ(parser->ErrorCount(), 0);
}

// The panic strikes when x and the assignment have already been read. parseText deletes the nodes
// made so far and passes the exception on, so the same set can parse the next text.
TEST(ExprParserFailures, APanicBecomesNoMemoryAndTheSetStaysUsable) {
    RecordingSet set("");
    set.parser().panicInStructBody = true;
    EXPECT_THROW(set.Parse("x = sizeof(struct { int a; }) + (1 + 2);"), xNoMem);
    set.parser().panicInStructBody = false;
    EXPECT_EQ(TreeOf(set, "x = (1 + 2);"),
              "ASSIGNEQUAL(x, LPARENTHESIS(PLUS(1, 2), RPARENTHESIS)), SEMICOLON");
}

using exprparse_rig::Repeated;

// Each text nests without end in a different way: parentheses, prefix operators, casts, right-hand
// assignments and calls. consume() compares work and stack depth with their bounds at each token,
// so the parse gives up with no tree before the stack runs out. The 12 levels at the start show
// that ordinary nesting stays well inside the limits.
TEST(ExprParserFailures, DeepOrLongTextsAreCutOff) {
    auto parser = MakeExpressionParser(nullptr);
    // The first 26 characters are exactly two opened LPARENTHESIS nodes, enough to show that a
    // tree came back.
    EXPECT_EQ(TreeOf(*parser, Repeated("(", 12) + "1" + Repeated(")", 12) + ";").substr(0, 26),
              "LPARENTHESIS(LPARENTHESIS(");
    EXPECT_EQ(TreeOf(*parser, Repeated("(", 10000) + "1" + Repeated(")", 10000) + ";"), "no tree");
    EXPECT_EQ(TreeOf(*parser, Repeated("- ", 10000) + "1;"), "no tree");
    EXPECT_EQ(TreeOf(*parser, Repeated("(int)", 10000) + "1;"), "no tree");
    EXPECT_EQ(TreeOf(*parser, Repeated("x = ", 10000) + "1;"), "no tree");
    EXPECT_EQ(TreeOf(*parser, Repeated("f(", 10000) + "1" + Repeated(")", 10000) + ";"), "no tree");
    // The set still works after a cut.
    EXPECT_EQ(TreeOf(*parser, "x;"), "x, SEMICOLON");
}

// The counterpart to the cut-off test: length alone must not trip the limits. The line has 65538
// tokens, namely 32769 operands, 32768 plus signs and the semicolon, but repeated additions do not
// nest the parse.
TEST(ExprParserFailures, ALongFlatLineParses) {
    auto parser = MakeExpressionParser(nullptr);
    std::string line = "a" + Repeated("+a", 32 * 1024) + ";";
    // The additions group to the left, so the tree is about 32768 levels deep along its first
    // children. Freeing it relies on destroyTree working without recursion.
    TreePtr tree(parser->Parse(line.c_str()));
    ASSERT_TRUE(tree);
    EXPECT_EQ(NodeType(tree.get()), exprtok::PLUS);
    EXPECT_EQ(NodeType(NodeRight(tree.get())), exprtok::SEMICOLON);
}

// Random texts, from bytes and from tokens: every parse returns, and every
// tree it gives is well formed.
TEST(ExprParserFailures, RandomTextsNeverBreakTheParser) {
    NameSet names{"T"};
    auto parser = MakeExpressionParser(&names);
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261214);
    // Besides valid pieces the list holds some that upset the lexer: an open comment, a stray "$"
    // or "#", and a line break. T is known as a type name and x is not, so both readings of "("
    // come up.
    const char* const pieces[] = {"(", ")", "[", "]", "{", "}", ";", ",", "?", ":", "=", "+=", "+",
                                  "-", "*", "&", "!", "~", "++", "--", ".", "->", "==", "<",
                                  "||", "sizeof", "int", "unsigned", "long", "const", "struct",
                                  "enum", "waitfordone", "x", "T", "1", "0x2", "'c'", "\"s\"",
                                  "...", "/*", "*/", "$", "#", "\n"};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // Gives 0 to 23 bytes or pieces; the empty text is among them.
        int length = static_cast<int>(random() % 24);
        if (round % 2 == 0) {
            // Values run from 1 to 255. A zero byte would end the text early, since Parse takes a
            // C string.
            for (int i = 0; i < length; ++i) text += static_cast<char>(1 + random() % 255);
        } else {
            // The space after each piece keeps neighbours apart: two "+" stay two tokens instead
            // of becoming "++".
            for (int i = 0; i < length; ++i)
                text += std::string(pieces[random() % std::size(pieces)]) + " ";
        }
        TreePtr tree(parser->Parse(text.c_str()));
        // No tree is a valid outcome for a random text; what counts is that Parse returned.
        if (tree) {
            // Adds the text to the failure messages, as the checks inside ExpectWellFormed do not
            // know which text they came from.
            SCOPED_TRACE(text);
            ExpectWellFormed(tree.get());
        }
    }
}

}  // namespace
