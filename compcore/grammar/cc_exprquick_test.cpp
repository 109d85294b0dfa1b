// The one-pass parser (cc_exprquick.h) takes the common texts before the
// generated parser sees them. Whatever it takes must come out exactly as the
// generated parser would give it: the tree, the error count, the lexical
// errors, the standard error stream and the hooks' record of the last
// declaration; whatever it gives up on goes to the generated parser whole.
#include "compcore/grammar/expr_parse_rig.h"

#include <string>
#include <vector>

#include "cc_exprquick.h"

namespace exprquick_test {

using namespace exprparse_rig;

// The same texts through a parser set with the one-pass parser and one
// without it; a third set's one-pass parser alone tells whether it took a
// text.
struct TwoWays {
    TypeNames names;
    ParserSet quick{"", &names};
    ParserSet generated{"", &names};
    ParserSet probe{"", &names};
    TwoWays() { ExpressionParserProbe::WithoutQuickParse(generated); }

    bool QuickTakes(const std::string& text) {
        DLGStringInput input(text.c_str());
        DLGLexer lexer(&input, 2000);
        ExprToken prototype;
        LexErrorCollector errors;
        lexer.setToken(&prototype);
        lexer.errorCollector = &errors;
        QuickParser parser;
        TreePtr tree(parser.Parse(text.c_str(), input, lexer, probe.parser()));
        if (parser.gaveUp()) {
            EXPECT_EQ(tree, nullptr) << text;
        }
        EXPECT_EQ(tree == nullptr, parser.gaveUp() || parser.errorCount() == 1) << text;
        return !parser.gaveUp();
    }
};

struct Case {
    std::string text;
    bool taken;        // the one-pass parser takes it
    const char* tree;  // what the generated parser gives; "" for any tree
};

std::vector<Case> Cases() {
    return {
        // Statement shapes of everyday programs.
        {"x = 1;", true, "ASSIGNEQUAL(x, 1), SEMICOLON"},
        {"s = s + i * 2 - (j << 1);", true,
         "ASSIGNEQUAL(s, MINUS(PLUS(s, STAR(i, 2)), LPARENTHESIS(SHIFTLEFT(j, 1), RPARENTHESIS))), "
         "SEMICOLON"},
        {"i < 10)", true, "LESSTHAN(i, 10), RPARENTHESIS"},
        {"i++)", true, "PLUSPLUS(i), RPARENTHESIS"},
        {"a[i][j] += p->next->v.w;", true,
         "PLUSEQUAL(LSQUAREBRACKET(LSQUAREBRACKET(a, i), j), DOT(POINTERTO(POINTERTO(p, next), v), w)), "
         "SEMICOLON"},
        {"f(x, g(y), \"ab\" \"c\") == 0 && !done || k >= 0x1F;", true, ""},
        {"a = b = c ? d : e ? 1 : 2;", true, ""},
        {"x = y, z = 2, w)", true, ""},
        {"f();", true, "LPARENTHESIS(f), SEMICOLON"},
        // Operators whose trees keep the operator and its operand side by side.
        {"-a * ~b + !c;", true, "PLUS(STAR(MINUS, a, ONESCOMPLEMENT, b), NOT, c), SEMICOLON"},
        {"*p++ = *q--;", true, "ASSIGNEQUAL(STAR, PLUSPLUS(p), STAR, MINUSMINUS(q)), SEMICOLON"},
        {"-x;", true, "MINUS, x, SEMICOLON"},
        {"&a[1] - &a[0];", true, ""},
        {"++i + --j + sizeof k + sizeof(x) + 'c' + 1.5e3 + 017 + .5;", true, ""},
        {"x = 1 $ ;", true, "ASSIGNEQUAL(x, 1), SEMICOLON"},
        {"x\n=\n/* note */ 1 # 40\n;", true, ""},
        {"(1) = 2;", true, "ASSIGNEQUAL(LPARENTHESIS(1, RPARENTHESIS), 2), SEMICOLON"},
        // The lexer takes over from the first character the scanner leaves
        // to it, on the same line.
        {"x = y\r\n+ 0x1Fu * 017 - 1.5e3 / .5 + 'c' + \"s\\n\" /* c */ + z;", true, ""},
        {"a\n# 12\n+ b\n+ c;", true, "PLUS(PLUS(a, b), c), SEMICOLON"},
        {"n = 12L + 0 + 0u\v+\f~x;", true, ""},
        {"08 + x;", true, "PLUS, x, SEMICOLON"},
        {"x = 1; y = \"no lexical error here\" $ ", true, ""},
        // Left to the generated parser: casts, sizeof of a type, "(" before a
        // name where an assignment expression opens, errors, other forms.
        {"(T)x + 1;", false, ""},
        {"y = (int)x;", false, ""},
        {"sizeof(T) + 1;", false, ""},
        {"sizeof(unsigned char);", false, ""},
        {"(x) + 1;", false, "no tree"},
        {"f((x));", false, "no tree"},
        {"a + b = c;", false, "no tree"},
        {"a ? b : c = d;", false, "no tree"},
        {"x = ;", false, "no tree"},
        // A clean expression and a token that cannot follow it: one error,
        // the rest skipped up to a ")" (lexical errors on the way reported).
        {"1000: 1001:", true, "no tree"},
        {" 3: s = s + 1; break;", true, "no tree"},
        {"x = f(1) y $ z) w $", true, "no tree"},
        {"N]; $", true, "no tree"},
        {"a == b", true, "no tree"},
        {"x = 1", true, "no tree"},
        {"1:" + Repeated(" x", 2100), false, "no tree"},
        // Errors inside brackets and every other error stay with the grammar.
        {"a[1:2];", false, "no tree"},
        {"waitfordone f();", false, ""},
        {"x = 'a\n;", false, "no tree"},
        {"x . 1;", false, "no tree"},
        {"f(1,);", false, "no tree"},
        // Bounds: bracket levels, nesting and tokens.
        {Repeated("f(", 6) + "x" + Repeated(")", 6) + ";", true, ""},
        {Repeated("f(", 7) + "x" + Repeated(")", 7) + ";", false, ""},
        {Repeated("- ", 35) + "x;", true, ""},
        {Repeated("- ", 60) + "x;", false, ""},
        {"x" + Repeated(" + x", 900) + ";", true, ""},
        {"x" + Repeated(" + x", 1100) + ";", false, ""},
    };
}

TEST(QuickParse, TakesCommonTextsAndGivesWhatTheGrammarGives) {
    TwoWays ways;
    // One pair of parser sets for the whole table, so that the declaration
    // record a cast leaves must survive the texts after it.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.text.substr(0, 120));
        const Outcome quick = ParseWith(ways.quick, c.text);
        const Outcome generated = ParseWith(ways.generated, c.text);
        EXPECT_EQ(quick, generated);
        EXPECT_EQ(ways.QuickTakes(c.text), c.taken);
        if (*c.tree) {
            EXPECT_EQ(generated.tree, c.tree);
        }
        if (c.taken && std::string(c.tree) == "no tree") {
            EXPECT_EQ(generated.errors, 1);
        } else if (c.taken) {
            EXPECT_NE(generated.tree, "no tree");
        }
    }
}

TEST(QuickParse, ATakenTextLeavesTheSameLexicalErrorsAsTheGrammar) {
    // The lexer runs as far ahead as the generated parser makes it: two
    // tokens past the terminator, no further.
    TwoWays ways;
    for (const char* text : {"x = 1; $", "x = 1; y $", "x = 1; y z $", "x $ = 1 @ ;\n` y"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(ways.QuickTakes(text));
        EXPECT_EQ(ParseWith(ways.quick, text), ParseWith(ways.generated, text));
    }
    EXPECT_EQ(ParseWith(ways.quick, "x = 1; y $").lexical, "[$]1 ");
    EXPECT_EQ(ParseWith(ways.quick, "x = 1; y z $").lexical, "");
}

TEST(QuickParse, CutsNamesKeywordsNumbersAndOperatorsAsTheLexerDoes) {
    // A token cut or typed otherwise than the lexer does changes the tree or
    // whether there is one.
    TwoWays ways;
    std::vector<std::string> pieces = {
        "0", "00", "017", "08", "0x", "0x1F", "0X1fu", "0xg", "0u", "0Lu", "1uL", "12L", "9ab", "1.",
        "1e5", "1..2", "x..y", "x...", "a->b", "a-->b", "a<<=b", "a>>=b", "a<<b", "a&&=b", "a|||b",
        "a+++b", "a---b", "a!==b", "a/=b", "a/ *b", "_", "_9", "A", "Int", "$x", "x\\", "x\r\ny"};
    for (const char* keyword :
         {"auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else",
          "enum", "extern", "float", "for", "goto", "if", "int", "long", "register", "return",
          "short", "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned",
          "void", "volatile", "while", "waitfordone"}) {
        const std::string word = keyword;
        pieces.push_back(word);
        pieces.push_back(word + "_");
        pieces.push_back(word.substr(0, word.size() - 1));
    }
    for (const std::string& piece : pieces) {
        for (const std::string& text : {"x = " + piece + ";", piece + ")"}) {
            SCOPED_TRACE(text);
            EXPECT_EQ(ParseWith(ways.quick, text), ParseWith(ways.generated, text));
        }
    }
}

// Random texts of the forms the one-pass parser takes, some spoiled by a
// token dropped, added or replaced, and a few casts among them.
class TextMaker : RandomTokens {
public:
    using RandomTokens::RandomTokens;

    std::string Text() {
        std::vector<std::string> tokens;
        Expression(tokens, 0);
        tokens.push_back(Pick({";", ")", ";", ")", ","}));
        if (Below(6) == 0) {
            Expression(tokens, 0);
            tokens.push_back(";");
        }
        const int spoils = Below(5) == 0 ? 1 + Below(2) : 0;
        for (int i = 0; i < spoils; ++i) Spoil(tokens);
        return Join(tokens, 10);
    }

private:
    void Expression(std::vector<std::string>& out, int depth) {
        const int choice = depth > 4 ? Below(3) : Below(16);
        switch (choice) {
        case 0: out.push_back(Pick({"x", "y", "i", "0x1F", "1", "'c'", "\"s\"", "017", "2.5"})); break;
        case 1: out.push_back(Pick({"f", "p", "s", "T"})); break;
        case 2:
            out.push_back(Pick({"a", "b"}));
            out.push_back("[");
            Expression(out, depth + 1);
            out.push_back("]");
            break;
        case 3:
            out.push_back(Pick({"1 + (", "x * (", "-("}));
            Expression(out, depth + 1);
            out.push_back(")");
            break;
        case 4:
            out.push_back(Pick({"-", "!", "~", "*", "&", "++", "--", "sizeof", "+"}));
            Expression(out, depth + 1);
            break;
        case 5: case 6: case 7:
            Expression(out, depth + 1);
            out.push_back(Pick({"+", "*", "<<", "==", "&&", "||", "|", "^", "&", "<", "%", "-",
                                ">>", "!=", ">=", "/"}));
            Expression(out, depth + 1);
            break;
        case 8: case 9:
            Expression(out, depth + 1);
            out.push_back(Pick({"=", "+=", "<<=", "|=", "=", "*=", "%=", "-=", "^=", "&="}));
            Expression(out, depth + 1);
            break;
        case 10:
            Expression(out, depth + 1);
            out.push_back("?");
            Expression(out, depth + 1);
            out.push_back(":");
            Expression(out, depth + 1);
            break;
        case 11:
            out.push_back(Pick({"f", "g"}));
            out.push_back("(");
            if (Below(4) != 0) Expression(out, depth + 1);
            if (Below(2) == 0) {
                out.push_back(",");
                Expression(out, depth + 1);
            }
            out.push_back(")");
            break;
        case 12:
            Expression(out, depth + 1);
            out.push_back(Pick({".", "->"}));
            out.push_back(Pick({"m", "n"}));
            break;
        case 13:
            Expression(out, depth + 1);
            out.push_back(Pick({"++", "--"}));
            break;
        case 14:
            out.push_back(Pick({"(T)", "(int)", "sizeof(T)", "(y)", "("}));
            Expression(out, depth + 1);
            break;
        default:
            Expression(out, depth + 1);
            out.push_back(",");
            Expression(out, depth + 1);
            break;
        }
    }

    void Spoil(std::vector<std::string>& tokens) {
        RandomTokens::Spoil(tokens, {"(", ")", "=", "+=", "?", ":", ",", ";", "[", "]", "{", "}",
                                     "int", "T", "x", "1", "sizeof", "$", "/*", "++", "-", ".", "'"});
    }
};

TEST(QuickParse, AgreesWithTheGrammarOnRandomTexts) {
    TwoWays ways;
    TextMaker maker(20261216);
    int taken = 0;
    const int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        const std::string text = maker.Text();
        const Outcome quick = ParseWith(ways.quick, text);
        const Outcome generated = ParseWith(ways.generated, text);
        ASSERT_EQ(quick, generated) << "text: " << text;
        if (ways.QuickTakes(text)) ++taken;
    }
    // Both the one-pass parser's trees and its give-ups were met often.
    EXPECT_GT(taken, rounds / 5);
    EXPECT_LT(taken, rounds * 4 / 5);
}

}  // namespace exprquick_test
