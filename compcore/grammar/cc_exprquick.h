// A hand-written one-pass parser for the expression texts the compiler hands
// the generated parser most often: names, constants, strings, calls,
// subscripts, members, prefix and postfix operators, binary operators,
// conditionals, assignments and comma lists. It builds the very trees the
// generated parser builds (the same tree operations in the same order, one
// loop per operator level instead of a rule call per level) and reads its
// tokens as the same lexer would cut them, the same number of them: it scans
// the plain tokens itself (names, keywords, integers, operators, blanks and
// line ends) and hands the rest of the text to the lexer at the first
// character it does not take (quotes, comments, "#" lines, floating
// constants, anything odd), so lexical errors come out the same too.
//
// It covers texts that parse cleanly and stay well inside the generated
// parser's limits, and a clean expression followed by a token that cannot
// follow it (a case label's colon): no tree and one error, as the generated
// parser gives them. On anything else it gives up: a cast or sizeof of a type
// (a "(" before a token that can begin a type name), a syntax error, a token
// it does not take, a text too long or nested too deep. The caller then
// parses the text again from its start with the generated parser, so every
// error and message still comes from there.
#pragma once
#include <cstddef>
#include <vector>

#include "cc_exprtree.h"

class AST;
class ASTBase;
class ANTLRAbstractToken;
class CParser;
class DLGLexerBase;
class DLGStringInput;

namespace exprtok {

// The tokens a type name may begin with (a typedef name is an identifier).
inline bool BeginsTypeName(int type) {
    switch (type) {
    case PCCTS_VOID: case PCCTS_CHAR: case PCCTS_SHORT: case PCCTS_INT: case PCCTS_LONG:
    case PCCTS_FLOAT: case PCCTS_DOUBLE: case SIGNED: case UNSIGNED: case STRUCT: case UNION:
    case ENUM: case PCCTS_CONST: case VOLATILE: case IDENTIFIER:
        return true;
    default:
        return false;
    }
}

inline bool IsAssignmentOperator(int type) { return type >= ASSIGNEQUAL && type <= BITWISEOREQUAL; }

}  // namespace exprtok

class QuickParser {
public:
    // Parses the text the lexer has just been pointed at, asking the parser
    // which identifiers name types. Returns the tree (root flag 1, links set),
    // or null for a text with a syntax error (errorCount() 1) or when it gave
    // up (gaveUp()). Nothing made for a parse without a tree is left behind.
    AST* Parse(const char* text, DLGStringInput& input, DLGLexerBase& lexer, CParser& typeQuestions);
    bool gaveUp() const { return gaveUp_; }
    int errorCount() const { return errors_; }

    // Bounds of what it takes on. The generated parser charges a token again
    // for every trial parse around it (twice per level of brackets that opens
    // an assignment expression) and bounds its work and stack; with these
    // bounds a text it takes stays far below both.
    static constexpr std::size_t kMostTokens = 2000;
    static constexpr int kMostBracketDepth = 6;
    static constexpr int kMostNesting = 40;

private:
    // The tree being built by one grammar rule: its root, the first of the
    // current children and the last of them, as the generated rules keep them.
    struct Frame {
        ASTBase* root = nullptr;
        ASTBase* sibling = nullptr;
        ASTBase* tail = nullptr;

        void Link(AST* ruleResult);  // a rule's tree as the next element
        void Child(AST* node);       // a token kept as a child
        void Root(AST* node);        // a token that becomes the root ("^")
        AST* Result() const;
    };

    AST* Terminated();
    AST* SkipAfterError();
    AST* CommaList();
    AST* Assignment();
    AST* Conditional(bool* loneOperand);
    AST* Binary(int lowestLevel, bool* loneOperand);
    AST* Cast();
    AST* Unary();
    AST* Postfix();
    AST* Primary();
    AST* Bracketed();
    bool OpensTypeName();

    int LA1() const { return tokens_[next_].type; }
    int LA2() const { return tokens_[next_ + 1].type; }
    AST* MakeNode();
    void Consume();
    void Fetch();
    bool ScanPlainToken();
    int ScanNumber(const char* start, const char** end) const;
    int ScanOperator(const char* start, const char** end) const;
    void HandOverToLexer();
    ANTLRAbstractToken* TokenObject(std::size_t index);
    AST* GiveUp();
    void Release(bool keepTree);

    // A token: its type, where the scanner found it (the lexer's tokens come
    // as objects) and its object, made when a node or a type question needs it.
    struct Token {
        int type = 0;
        const char* text = nullptr;
        int length = 0;
        int line = 0;
        ANTLRAbstractToken* object = nullptr;
    };

    struct Nesting {
        explicit Nesting(int& level) : level_(level) { ++level_; }
        ~Nesting() { --level_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        int& level_;
    };

    const char* text_ = nullptr;
    std::size_t scanned_ = 0;  // where the scanner goes on
    int line_ = 1;
    bool lexing_ = false;      // the lexer has the rest of the text
    DLGStringInput* input_ = nullptr;
    DLGLexerBase* lexer_ = nullptr;
    CParser* typeQuestions_ = nullptr;
    std::vector<Token> tokens_;
    std::vector<AST*> made_;
    std::size_t next_ = 0;
    int nesting_ = 0;
    int bracketDepth_ = 0;
    int errors_ = 0;
    bool gaveUp_ = false;
};
