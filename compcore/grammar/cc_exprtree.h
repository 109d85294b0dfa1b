// The generated expression parser as the rest of the compiler sees it. For
// every expression it compiles from the text, the expression compiler parses
// the same text once more with a parser generated from our grammar and walks
// the tree beside the text for hints (the operator on top, a literal on the
// right of "="), and it keeps one flag byte per node. A text that does not
// parse has no tree; the compiler then works from the text alone.
//
// This header is all the compiler sees of the parser: the generated classes
// and the PCCTS support classes stay behind it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AST;  // a tree node: a token, its links and the flag byte
class SymbolTables;

// Token types of the grammar's token table (the numbers the compiler tests).
namespace exprtok {
enum : int {
    Invalid = 0, Eof = 1,
    LCURLYBRACE = 2, RCURLYBRACE, LSQUAREBRACKET, RSQUAREBRACKET, LPARENTHESIS, RPARENTHESIS,
    COLON, SEMICOLON, COMMA, QUESTIONMARK,
    ELLIPSIS = 12, ASSIGNEQUAL, TIMESEQUAL, DIVIDEEQUAL, MODEQUAL, PLUSEQUAL, MINUSEQUAL,
    SHIFTLEFTEQUAL, SHIFTRIGHTEQUAL, BITWISEANDEQUAL, BITWISEXOREQUAL, BITWISEOREQUAL,
    OR = 24, AND, BITWISEOR, BITWISEXOR, AMPERSAND, EQUAL, NOTEQUAL, LESSTHAN, GREATERTHAN,
    LESSTHANOREQUALTO, GREATERTHANOREQUALTO, SHIFTLEFT, SHIFTRIGHT,
    PLUS = 37, MINUS, STAR, DIVIDE, MOD, PLUSPLUS, MINUSMINUS, ONESCOMPLEMENT, NOT, DOT,
    POINTERTO,
    PCCTS_AUTO = 48, BREAK, CASE, PCCTS_CHAR, PCCTS_CONST, CONTINUE, PCCTS_DEFAULT, DO,
    PCCTS_DOUBLE, ELSE, ENUM, EXTERN, PCCTS_FLOAT, FOR, GOTO, IF,
    PCCTS_INT = 64, PCCTS_LONG, PCCTS_REGISTER, RETURN, PCCTS_SHORT, SIGNED, SIZEOF,
    PCCTS_STATIC, STRUCT, SWITCH, PCCTS_TYPEDEF, UNION, UNSIGNED, PCCTS_VOID, VOLATILE, WHILE,
    WAITFORDONE,
    OCTALINT = 81, DECIMALINT, HEXADECIMALINT,
    FLOATONE = 86, FLOATTWO, IDENTIFIER,
    STRING = 99,
    CHARACTER = 116,
};
inline constexpr int kTokenCount = 133;
}  // namespace exprtok

// The token table's entry for a type (its name, or the pattern text of a
// token without a name); "" outside the table.
const char* TokenName(int type);

// Node access for the walk. Every operation takes null and then yields null,
// 0 or "" (and a flag write does nothing).
int NodeType(const AST* node);
AST* NodeDown(const AST* node);   // first child
AST* NodeRight(const AST* node);  // next sibling
AST* NodeUp(const AST* node);     // parent (siblings share it)
const char* NodeText(const AST* node);
uint8_t NodeFlag(const AST* node);
void SetNodeFlag(AST* node, uint8_t flag);

// A tree written as its root, its children in parentheses and the siblings
// after the root, separated by ", ": "ASSIGNEQUAL(x, 1), SEMICOLON".
// Identifiers, constants and strings show their text (control characters as
// \xNN), other tokens their name. Needs the links a parse sets.
std::string DescribeTree(const AST* root);

// The node is one of the six comparisons (EQUAL .. GREATERTHANOREQUALTO).
bool IsComparisonNode(const AST* node);
// The node is an "=" whose right operand is an integer literal (octal,
// decimal or hexadecimal): the assignment level's constant hint.
bool IsConstantAssignNode(const AST* node);

// Frees a tree returned by a parse (null is fine). A tree must be destroyed
// before the parser that made it, whose tokens it refers to.
void DestroyTree(AST* root);
struct TreeDeleter {
    void operator()(AST* root) const { DestroyTree(root); }
};
using TreePtr = std::unique_ptr<AST, TreeDeleter>;

// Tells the parser which identifiers name types (typedef names).
class TypeNameSource {
public:
    virtual ~TypeNameSource() = default;
    virtual bool IsTypeName(const char* name) const = 0;
};

// The compiler's answer: a name (its first 32 characters) is a type name when
// its local entry, or without one its global entry, is a typedef. The lookup
// reports nothing and leaves the tables' last-lookup record alone.
class SymbolTypeNames final : public TypeNameSource {
public:
    explicit SymbolTypeNames(const SymbolTables& tables) : tables_(tables) {}
    bool IsTypeName(const char* name) const override;

private:
    const SymbolTables& tables_;
};

// One expression's parser: its text input, lexer, token buffer and parser.
class ExpressionParser {
public:
    virtual ~ExpressionParser() = default;
    // Parses a zero-terminated text up to its first top-level ")" or ";".
    // Returns the tree (owned by the caller) or null when the text does not
    // parse, or when the parse would take more work or depth than an
    // expression line warrants. Throws xNoMem when the parser runs out of memory.
    virtual AST* Parse(const char* text) = 0;
    // Errors counted by the last parse.
    virtual int ErrorCount() const = 0;
    // The characters the lexer could not take during the last parse, in
    // order: the text passed over and the line of the parsed text (from 1).
    struct LexicalError {
        std::string text;
        int line;
    };
    virtual std::vector<LexicalError> LexicalErrors() const = 0;
};

// A parser whose type-name questions go to typeNames (none: no identifier
// names a type). The source must outlive the parser.
std::unique_ptr<ExpressionParser> MakeExpressionParser(const TypeNameSource* typeNames);

// The parser in use; set for one expression through CurrentParserScope.
extern ExpressionParser* CurrentParserBlackBox;

// Makes a parser current for a scope and puts the previous one back when the
// scope ends, also when an exception leaves it.
class CurrentParserScope {
public:
    explicit CurrentParserScope(ExpressionParser& parser);
    ~CurrentParserScope();
    CurrentParserScope(const CurrentParserScope&) = delete;
    CurrentParserScope& operator=(const CurrentParserScope&) = delete;

private:
    ExpressionParser* saved_;
};

// Parses with the current parser; null when none is current.
AST* ParseCText(const char* text);

// The lexer alone, for the expression tool (vlwexpr): every token of a text up
// to the end (the end itself not listed), and the lexical errors in between.
struct LexedItem {
    bool isError;      // a lexical error (its text is what was passed over)
    int type;          // token type; 0 for an error
    std::string text;
    int line;
};
std::vector<LexedItem> LexCText(const char* text);
