// An assignment expression is parsed the direct way (once) or the trial way
// (a trial parse first, as the grammar spells it); see cc_exprgram.g. The two
// must agree on everything a parse shows: the tree, the error count, the
// lexical errors, what goes to the standard error stream, and the hooks'
// record of the last declaration.
#include "compcore/grammar/expr_parse_rig.h"

#include <set>
#include <string>
#include <vector>

namespace exprassign_test {

using namespace exprparse_rig;

// A direct and a trial parser over the same type names.
struct TwoWays {
    TypeNames names;
    ParserSet direct;
    ParserSet trial;
    explicit TwoWays(ParseBounds bounds = {}) : direct("", &names, bounds), trial("", &names, bounds) {
        ExpressionParserProbe::TrialAssignmentsOnly(trial);
        // The one-pass parser would take many texts before either way saw them.
        ExpressionParserProbe::WithoutQuickParse(direct);
        ExpressionParserProbe::WithoutQuickParse(trial);
    }
};

struct Case {
    std::string text;
    const char* tree;  // "" for any tree
    int errors;
};

// What the grammar's own (trial) way gives, for texts where a one-pass parse
// is easily led astray. Each is checked both ways.
std::vector<Case> AssignmentCases() {
    return {
        {"x = 1;", "ASSIGNEQUAL(x, 1), SEMICOLON", 0},
        {"a = b += c;", "ASSIGNEQUAL(a, PLUSEQUAL(b, c)), SEMICOLON", 0},
        {"-x = 1;", "ASSIGNEQUAL(MINUS, x, 1), SEMICOLON", 0},
        {"*p++ = *q--;", "ASSIGNEQUAL(STAR, PLUSPLUS(p), STAR, MINUSMINUS(q)), SEMICOLON", 0},
        {"s.a[i]->b <<= f(x = 1, y);",
         "SHIFTLEFTEQUAL(POINTERTO(LSQUAREBRACKET(DOT(s, a), i), b), "
         "LPARENTHESIS(f, COMMA(ASSIGNEQUAL(x, 1), y))), SEMICOLON",
         0},
        {"sizeof x = 1;", "ASSIGNEQUAL(SIZEOF(x), 1), SEMICOLON", 0},
        {"(1) = 2;", "ASSIGNEQUAL(LPARENTHESIS(1, RPARENTHESIS), 2), SEMICOLON", 0},
        // Only a unary expression takes an assignment.
        {"a + b = c;", "no tree", 1},
        {"a ? b : c = d;", "no tree", 1},
        {"x = y ? z : w = 1;", "no tree", 1},
        {"a ? b = 1 : c;", "QUESTIONMARK(a, ASSIGNEQUAL(b, 1), c), SEMICOLON", 0},
        {"(T)x = 1;", "no tree", 1},
        {"x = (T)y = 2;", "no tree", 1},
        {"f((T)x = 1);", "no tree", 1},
        {"x = y, (z) = 2)",
         "COMMA(ASSIGNEQUAL(x, y), ASSIGNEQUAL(LPARENTHESIS(z, RPARENTHESIS), 2), RPARENTHESIS)", 0},
        // After "(" and a type name the trial reads a parenthesised expression
        // and what follows it as a unary expression.
        {"(T)(x) = 1;", "ASSIGNEQUAL(LPARENTHESIS(LPARENTHESIS(T, RPARENTHESIS), x), 1), SEMICOLON",
         0},
        {"(T)[2] = 1;",
         "ASSIGNEQUAL(LSQUAREBRACKET(LPARENTHESIS(T, RPARENTHESIS), 2), 1), SEMICOLON", 0},
        {"(T)++ = 1;", "ASSIGNEQUAL(PLUSPLUS(LPARENTHESIS(T, RPARENTHESIS)), 1), SEMICOLON", 0},
        {"(T)(x) + 1;",
         "PLUS(LPARENTHESIS, T, RPARENTHESIS, LPARENTHESIS(x, RPARENTHESIS), 1), SEMICOLON", 0},
        {"-(T)y = 1;", "ASSIGNEQUAL(MINUS, LPARENTHESIS, T, RPARENTHESIS, y, 1), SEMICOLON", 0},
        {"x = -(T)y;", "ASSIGNEQUAL(x, MINUS, LPARENTHESIS, T, RPARENTHESIS, y), SEMICOLON", 0},
        // Where an assignment expression may open, "(" and an identifier
        // must open a cast.
        {"(x) + 1;", "no tree", 1},
        {"x = ((y));", "no tree", 1},
        {"1 + ((x)) = 2;", "no tree", 1},
        // Missing pieces and stray tokens.
        {"x = ;", "no tree", 1},
        {"x = ) + y;", "no tree", 1},
        {"= 1;", "no tree", 1},
        {"(= 1) + 2;", "no tree", 1},
        {"x = 1 $ ;", "ASSIGNEQUAL(x, 1), SEMICOLON", 0},
        {"x = (1 $ ) = 2;", "ASSIGNEQUAL(x, ASSIGNEQUAL(LPARENTHESIS(1, RPARENTHESIS), 2)), SEMICOLON",
         0},
        {"x = 'a\n;", "no tree", 1},
        {"sizeof(int (*)(static extern int)) = 1;", "no tree", 1},
        // The work bound: nested parentheses that open an assignment
        // expression cost the trial way twice as much with every level; the
        // limit falls between 15 and 16 levels here.
        {Repeated("(", 15) + "-x = 1" + Repeated(")", 15) + ";", "", 0},
        {Repeated("(", 16) + "-x = 1" + Repeated(")", 16) + ";", "no tree", 0},
        // Linear nesting stays cheap; 40 levels stay far below the stack
        // bound in every build, the sanitizer builds' larger frames included.
        {"a" + Repeated("+(a", 40) + Repeated(")", 40) + ";", "", 0},
    };
}

TEST(ExprAssignment, BothWaysGiveTheGrammarsOutcome) {
    TwoWays ways;
    for (const Case& c : AssignmentCases()) {
        SCOPED_TRACE(c.text);
        const Outcome direct = ParseWith(ways.direct, c.text);
        const Outcome trial = ParseWith(ways.trial, c.text);
        EXPECT_EQ(direct, trial);
        if (*c.tree) {
            EXPECT_EQ(trial.tree, c.tree);
        } else {
            EXPECT_NE(trial.tree, "no tree");
        }
        EXPECT_EQ(trial.errors, c.errors);
        EXPECT_EQ(trial.standardError, "");
    }
}

// Deep texts end at the stack bound of the trial way; the direct way gives up
// sooner and leaves them to it, so both stop at the same depth. A small stack
// bound keeps the search for that depth short; the rule is the same at any.
TEST(ExprAssignment, BothWaysStopAtTheSameDepth) {
    struct Shape {
        const char* open;
        const char* middle;
        const char* close;
    };
    const Shape shapes[] = {
        {"f(", "1", ")"},    {"x = ", "1", ""},   {"1 + (", "1", ")"},
        {"(int)", "1", ""},  {"- ", "1", ""},     {"*(char *)", "p", ""},
    };
    ParseBounds bounds;
    bounds.stack = 1L << 15;
    TwoWays ways(bounds);
    for (const Shape& shape : shapes) {
        auto text = [&](int levels) {
            return Repeated(shape.open, levels) + shape.middle + Repeated(shape.close, levels) + ";";
        };
        // The fewest levels the trial way gives no tree for.
        int low = 1;
        int high = 2048;
        ASSERT_EQ(ParseWith(ways.trial, text(high)).tree, "no tree") << shape.open;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (ParseWith(ways.trial, text(middle)).tree == "no tree")
                high = middle;
            else
                low = middle + 1;
        }
        SCOPED_TRACE(std::string(shape.open) + " levels " + std::to_string(low));
        EXPECT_EQ(ParseWith(ways.direct, text(low)), ParseWith(ways.trial, text(low)));
        EXPECT_EQ(ParseWith(ways.direct, text(low - 1)), ParseWith(ways.trial, text(low - 1)));
    }
}

// Random expressions built from the grammar, some of them then spoiled by a
// token dropped, added or replaced.
class ExpressionMaker : RandomTokens {
public:
    using RandomTokens::RandomTokens;

    std::string Text() {
        std::vector<std::string> tokens;
        Expression(tokens, 0);
        tokens.push_back(Pick({";", ")", ";", ")", ","}));
        const int spoils = Below(4) == 0 ? 1 + Below(2) : 0;
        for (int i = 0; i < spoils; ++i) Spoil(tokens);
        return Join(tokens, 8);
    }

private:
    void TypeName(std::vector<std::string>& out) {
        switch (Below(5)) {
        case 0: out.push_back("T"); break;
        case 1: out.push_back("unsigned"); out.push_back("int"); break;
        case 2: out.push_back("struct"); out.push_back("s"); break;
        case 3: out.push_back("U"); out.push_back("*"); break;
        default: out.push_back(Pick({"int", "char", "long", "const", "x"}));
        }
    }

    void Expression(std::vector<std::string>& out, int depth) {
        const int choice = depth > 5 ? Below(3) : Below(17);
        switch (choice) {
        case 0: out.push_back(Pick({"x", "y", "T", "a", "0x1F", "1", "'c'", "\"s\""})); break;
        case 1: out.push_back(Pick({"f", "p", "s"})); break;
        case 2: out.push_back(Pick({"2", "b", "U"})); break;
        case 3:
            out.push_back("(");
            Expression(out, depth + 1);
            out.push_back(")");
            break;
        case 4:
            out.push_back(Pick({"-", "!", "~", "*", "&", "++", "--", "sizeof", "+"}));
            Expression(out, depth + 1);
            break;
        case 5: case 6:
            Expression(out, depth + 1);
            out.push_back(Pick({"+", "*", "<<", "==", "&&", "||", "|", "^", "&", "<", "%", "-"}));
            Expression(out, depth + 1);
            break;
        case 7: case 8:
            Expression(out, depth + 1);
            out.push_back(Pick({"=", "+=", "<<=", "|=", "=", "*=", "%=", "-="}));
            Expression(out, depth + 1);
            break;
        case 9:
            Expression(out, depth + 1);
            out.push_back("?");
            Expression(out, depth + 1);
            out.push_back(":");
            Expression(out, depth + 1);
            break;
        case 10:
            out.push_back("(");
            TypeName(out);
            out.push_back(")");
            Expression(out, depth + 1);
            break;
        case 11:
            out.push_back("sizeof");
            out.push_back("(");
            TypeName(out);
            out.push_back(")");
            break;
        case 12:
            Expression(out, depth + 1);
            out.push_back("[");
            Expression(out, depth + 1);
            out.push_back("]");
            break;
        case 13:
            Expression(out, depth + 1);
            out.push_back("(");
            if (Below(3) != 0) Expression(out, depth + 1);
            if (Below(2) == 0) {
                out.push_back(",");
                Expression(out, depth + 1);
            }
            out.push_back(")");
            break;
        case 14:
            Expression(out, depth + 1);
            out.push_back(Pick({".", "->"}));
            out.push_back(Pick({"m", "T"}));
            break;
        case 15:
            Expression(out, depth + 1);
            out.push_back(Pick({"++", "--"}));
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
                                     "int", "T", "x", "1", "sizeof", "$", "/*", "++", "-", "."});
    }
};

TEST(ExprAssignment, BothWaysAgreeOnRandomExpressions) {
    TwoWays ways;
    ExpressionMaker maker(20261216);
    int trees = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string text = maker.Text();
        const Outcome direct = ParseWith(ways.direct, text);
        const Outcome trial = ParseWith(ways.trial, text);
        ASSERT_EQ(direct, trial) << "text: " << text;
        if (trial.tree != "no tree") ++trees;
    }
    // Both kinds of outcome were met often.
    EXPECT_GT(trees, 600);
    EXPECT_LT(trees, 2400);
}

}  // namespace exprassign_test
