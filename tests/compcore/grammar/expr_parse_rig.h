// What the expression parser tests share: a parser set over two fixed type
// names ("T" and "U") and everything one parse shows, gathered so that two
// ways of parsing a text can be compared as a whole.
#pragma once
#define GTEST_DONT_DEFINE_FAIL 1
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "stdpccts.h"
#include "DLGLexer.h"
#include "cc_exprtoken.h"
#include "cc_exprtree.h"

// The ways of parsing that a parser set normally combines, switched off one
// by one so that tests can compare them.
class ExpressionParserProbe {
public:
    // Every assignment expression parsed the trial way.
    template <class Set>
    static void TrialAssignmentsOnly(Set& set) { set.directAssignments_ = false; }
    // No text handed to the one-pass parser first.
    template <class Set>
    static void WithoutQuickParse(Set& set) { set.quickParse_ = false; }
};

// The source line a node's token was read on.
inline int NodeLine(const AST* node) { return node->token->getLine(); }

namespace exprparse_rig {

class TypeNames : public TypeNameSource {
public:
    bool IsTypeName(const char* name) const override {
        return std::string(name) == "T" || std::string(name) == "U";
    }
};

using ParserSet = StringParserBlackBox<DLGLexer, CParser, ExprToken>;

struct Outcome {
    std::string tree;
    std::string lines;  // every node's line and text, in tree order
    int errors = 0;
    std::string lexical;
    std::string standardError;
    std::string declaration;

    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << "tree " << outcome.tree << " | lines " << outcome.lines << " | errors " << outcome.errors
               << " | lexical " << outcome.lexical << " | stderr " << outcome.standardError << " | declaration "
               << outcome.declaration;
}

inline void AppendLines(const AST* node, std::string& out) {
    for (; node; node = NodeRight(node)) {
        out += std::to_string(NodeLine(node)) + ":" + NodeText(node) + " ";
        if (NodeDown(node)) {
            out += "(";
            AppendLines(NodeDown(node), out);
            out += ")";
        }
    }
}

inline Outcome ParseWith(ParserSet& set, const std::string& text) {
    Outcome outcome;
    testing::internal::CaptureStderr();
    TreePtr tree(set.Parse(text.c_str()));
    outcome.standardError = testing::internal::GetCapturedStderr();
    outcome.tree = tree ? DescribeTree(tree.get()) : "no tree";
    AppendLines(tree.get(), outcome.lines);
    outcome.errors = set.ErrorCount();
    for (const ExpressionParser::LexicalError& error : set.LexicalErrors())
        outcome.lexical += "[" + error.text + "]" + std::to_string(error.line) + " ";
    const CParser& parser = set.parser();
    outcome.declaration = std::to_string(parser.storageClass()) + " " + std::to_string(parser.qualifierBits()) +
                          " " + std::to_string(parser.typeSpecifierBits());
    return outcome;
}

inline std::string Repeated(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// Random choices for the test texts' makers, and the spoiling of a text by a
// token dropped, added or replaced.
class RandomTokens {
public:
    explicit RandomTokens(unsigned seed) : random_(seed) {}

    int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    std::string Pick(std::initializer_list<const char*> choices) {
        return *(choices.begin() + Below(static_cast<int>(choices.size())));
    }

    // An added or replacing token is one of the strays.
    void Spoil(std::vector<std::string>& tokens, std::initializer_list<const char*> strays) {
        const std::string stray = Pick(strays);
        const int at = Below(static_cast<int>(tokens.size()));
        switch (Below(3)) {
        case 0: tokens.erase(tokens.begin() + at); break;
        case 1: tokens.insert(tokens.begin() + at, stray); break;
        default: tokens[static_cast<std::size_t>(at)] = stray; break;
        }
    }

    // The tokens, each followed by a blank or, one time in lineEndOneIn, a line end.
    std::string Join(const std::vector<std::string>& tokens, int lineEndOneIn) {
        std::string text;
        for (const std::string& token : tokens) text += token + (Below(lineEndOneIn) == 0 ? "\n" : " ");
        return text;
    }

private:
    std::mt19937 random_;
};

}  // namespace exprparse_rig
