// The one-pass expression parser (see cc_exprquick.h). Each function stands
// for a rule of the grammar (cc_exprgram.g) and builds its tree in a Frame
// with the tree operations the generated rule uses, in the same order. A rule
// that only passes on the tree of the one rule it calls returns that tree
// unchanged, so the chain of operator levels an operand climbs through is
// skipped: the operator levels are one loop (Binary) that opens a level's
// frame only where an operator of that level stands.
//
// A function returns null once the parse has given up; every caller passes
// that on at once. A token bound met while consuming leaves a lookahead no
// rule takes, so the parse gives up at the next step.
#include "cc_exprquick.h"

#include <string_view>

#include "stdpccts.h"
#include "DLGLexer.h"
#include "cc_exprtoken.h"

namespace {

// The binary operators by level, from the loosest (||) to the tightest (*).
constexpr int kNoBinaryOperator = 0;
constexpr int kLoosestLevel = 1;

int BinaryLevel(int type) {
    switch (type) {
    case OR: return 1;
    case AND: return 2;
    case BITWISEOR: return 3;
    case BITWISEXOR: return 4;
    case AMPERSAND: return 5;
    case EQUAL: case NOTEQUAL: return 6;
    case LESSTHAN: case GREATERTHAN: case LESSTHANOREQUALTO: case GREATERTHANOREQUALTO: return 7;
    case SHIFTLEFT: case SHIFTRIGHT: return 8;
    case PLUS: case MINUS: return 9;
    case STAR: case DIVIDE: case MOD: return 10;
    default: return kNoBinaryOperator;
    }
}

bool IsUnaryOperator(int type) {
    switch (type) {
    case AMPERSAND: case STAR: case PLUS: case MINUS: case ONESCOMPLEMENT: case NOT: return true;
    default: return false;
    }
}

bool IsPostfixOperator(int type) {
    switch (type) {
    case LSQUAREBRACKET: case LPARENTHESIS: case DOT: case POINTERTO: case PLUSPLUS: case MINUSMINUS:
        return true;
    default:
        return false;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool IsNamePart(char c) { return IsNameStart(c) || IsDigit(c); }

// The keywords the lexer knows; any other name is an identifier.
int KeywordOrName(std::string_view name) {
    struct Keyword {
        std::string_view text;
        int type;
    };
    static constexpr Keyword kKeywords[33] = {
        {"auto", PCCTS_AUTO},       {"break", BREAK},         {"case", CASE},
        {"char", PCCTS_CHAR},       {"const", PCCTS_CONST},   {"continue", CONTINUE},
        {"default", PCCTS_DEFAULT}, {"do", DO},               {"double", PCCTS_DOUBLE},
        {"else", ELSE},             {"enum", ENUM},           {"extern", EXTERN},
        {"float", PCCTS_FLOAT},     {"for", FOR},             {"goto", GOTO},
        {"if", IF},                 {"int", PCCTS_INT},       {"long", PCCTS_LONG},
        {"register", PCCTS_REGISTER}, {"return", RETURN},     {"short", PCCTS_SHORT},
        {"signed", SIGNED},         {"sizeof", SIZEOF},       {"static", PCCTS_STATIC},
        {"struct", STRUCT},         {"switch", SWITCH},       {"typedef", PCCTS_TYPEDEF},
        {"union", UNION},           {"unsigned", UNSIGNED},   {"void", PCCTS_VOID},
        {"volatile", VOLATILE},     {"while", WHILE},         {"waitfordone", WAITFORDONE},
    };
    // The table is in alphabetical order: only the keywords that share the
    // name's first letter are compared.
    int first = 0;
    int count = 0;
    switch (name[0]) {
    case 'a': first = 0; count = 1; break;
    case 'b': first = 1; count = 1; break;
    case 'c': first = 2; count = 4; break;
    case 'd': first = 6; count = 3; break;
    case 'e': first = 9; count = 3; break;
    case 'f': first = 12; count = 2; break;
    case 'g': first = 14; count = 1; break;
    case 'i': first = 15; count = 2; break;
    case 'l': first = 17; count = 1; break;
    case 'r': first = 18; count = 2; break;
    case 's': first = 20; count = 6; break;
    case 't': first = 26; count = 1; break;
    case 'u': first = 27; count = 2; break;
    case 'v': first = 29; count = 2; break;
    case 'w': first = 31; count = 2; break;
    default: return IDENTIFIER;
    }
    for (int i = first; i < first + count; ++i)
        if (kKeywords[i].text == name) return kKeywords[i].type;
    return IDENTIFIER;
}

bool IsConstant(int type) {
    switch (type) {
    case OCTALINT: case DECIMALINT: case HEXADECIMALINT: case CHARACTER: case FLOATONE: case FLOATTWO:
        return true;
    default:
        return false;
    }
}

}  // namespace

// ---- frames -------------------------------------------------------------------

void QuickParser::Frame::Link(AST* ruleResult) {
    if (!tail)
        sibling = ruleResult;
    else
        tail->setRight(ruleResult);
    ASTBase::link(&root, &sibling, &tail);
}

void QuickParser::Frame::Child(AST* node) { node->subchild(&root, &sibling, &tail); }

void QuickParser::Frame::Root(AST* node) { node->subroot(&root, &sibling, &tail); }

AST* QuickParser::Frame::Result() const { return static_cast<AST*>(root); }

// ---- the parse and its tokens ---------------------------------------------------

AST* QuickParser::Parse(const char* text, DLGStringInput& input, DLGLexerBase& lexer,
                        CParser& typeQuestions) {
    text_ = text;
    scanned_ = 0;
    line_ = 1;
    lexing_ = false;
    input_ = &input;
    lexer_ = &lexer;
    typeQuestions_ = &typeQuestions;
    tokens_.clear();
    made_.clear();
    next_ = 0;
    nesting_ = 0;
    bracketDepth_ = 0;
    errors_ = 0;
    gaveUp_ = false;
    // Two tokens of lookahead from the start, as the generated parser keeps.
    Fetch();
    Fetch();
    AST* tree = Terminated();
    if (!tree || gaveUp_) {
        Release(false);
        return nullptr;
    }
    Release(true);
    tree->linkTree();
    tree->flag = 1;
    return tree;
}

void QuickParser::Fetch() {
    if (!lexing_ && ScanPlainToken()) return;
    ANTLRAbstractToken* token = lexer_->getToken();
    token->ref();
    tokens_.push_back({token->getType(), nullptr, 0, token->getLine(), token});
}

void QuickParser::HandOverToLexer() {
    // The lexer starts where the scanner stopped, between two tokens, in its
    // start mode and on the scanner's line: where it would stand itself.
    input_->DLGStringReset(text_ + scanned_);
    lexer_->reset();
    lexer_->set_line(line_);
    lexing_ = true;
}

bool QuickParser::ScanPlainToken() {
    const char* p = text_ + scanned_;
    for (;; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f') continue;
        if (*p == '\n' || *p == '\r') {
            ++line_;
            continue;
        }
        break;
    }
    scanned_ = static_cast<std::size_t>(p - text_);
    const char* end = p;
    int type = exprtok::Invalid;
    if (*p == '\0') {
        type = exprtok::Eof;
    } else if (IsNameStart(*p)) {
        while (IsNamePart(*end)) ++end;
        type = KeywordOrName(std::string_view(p, static_cast<std::size_t>(end - p)));
    } else if (IsDigit(*p)) {
        type = ScanNumber(p, &end);
    } else {
        type = ScanOperator(p, &end);
    }
    if (type == exprtok::Invalid) {
        HandOverToLexer();
        return false;
    }
    tokens_.push_back({type, p, static_cast<int>(end - p), line_, nullptr});
    scanned_ = static_cast<std::size_t>(end - text_);
    return true;
}

int QuickParser::ScanNumber(const char* start, const char** end) const {
    // Only an integer that stands alone: the run of letters, digits and dots
    // from its first digit must be the integer and at most one suffix letter.
    // Everything else (floating constants, "08", "12ab") goes to the lexer.
    const char* run = start;
    while (IsNamePart(*run) || *run == '.') ++run;
    const char* p = start;
    int type = exprtok::Invalid;
    if (*p == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigit(p[2])) {
        p += 2;
        while (IsHexDigit(*p)) ++p;
        type = exprtok::HEXADECIMALINT;
    } else if (*p == '0') {
        ++p;
        while (*p >= '0' && *p <= '7') ++p;
        type = exprtok::OCTALINT;
    } else {
        while (IsDigit(*p)) ++p;
        type = exprtok::DECIMALINT;
    }
    if (*p == 'u' || *p == 'U' || *p == 'l' || *p == 'L') ++p;
    if (p != run) return exprtok::Invalid;
    *end = p;
    return type;
}

int QuickParser::ScanOperator(const char* start, const char** end) const {
    const char c = start[0];
    const char next = c ? start[1] : '\0';
    int length = 1;
    int type = exprtok::Invalid;
    auto pick = [&](char second, int paired, int single) {
        if (next == second) {
            length = 2;
            return paired;
        }
        return single;
    };
    switch (c) {
    case '{': type = LCURLYBRACE; break;
    case '}': type = RCURLYBRACE; break;
    case '[': type = LSQUAREBRACKET; break;
    case ']': type = RSQUAREBRACKET; break;
    case '(': type = LPARENTHESIS; break;
    case ')': type = RPARENTHESIS; break;
    case ':': type = COLON; break;
    case ';': type = SEMICOLON; break;
    case ',': type = COMMA; break;
    case '?': type = QUESTIONMARK; break;
    case '~': type = ONESCOMPLEMENT; break;
    case '.':
        // "...", "..", ".5": the lexer's.
        if (next != '.' && !IsDigit(next)) type = DOT;
        break;
    case '=': type = pick('=', EQUAL, ASSIGNEQUAL); break;
    case '!': type = pick('=', NOTEQUAL, NOT); break;
    case '*': type = pick('=', TIMESEQUAL, STAR); break;
    case '%': type = pick('=', MODEQUAL, MOD); break;
    case '^': type = pick('=', BITWISEXOREQUAL, BITWISEXOR); break;
    case '/':
        if (next != '*') type = pick('=', DIVIDEEQUAL, DIVIDE);  // a comment: the lexer's
        break;
    case '+': type = next == '+' ? (length = 2, PLUSPLUS) : pick('=', PLUSEQUAL, PLUS); break;
    case '&': type = next == '&' ? (length = 2, AND) : pick('=', BITWISEANDEQUAL, AMPERSAND); break;
    case '|': type = next == '|' ? (length = 2, OR) : pick('=', BITWISEOREQUAL, BITWISEOR); break;
    case '-':
        if (next == '-' || next == '>') {
            length = 2;
            type = next == '-' ? MINUSMINUS : POINTERTO;
        } else {
            type = pick('=', MINUSEQUAL, MINUS);
        }
        break;
    case '<':
        if (next == '<') {
            length = start[2] == '=' ? 3 : 2;
            type = length == 3 ? SHIFTLEFTEQUAL : SHIFTLEFT;
        } else {
            type = pick('=', LESSTHANOREQUALTO, LESSTHAN);
        }
        break;
    case '>':
        if (next == '>') {
            length = start[2] == '=' ? 3 : 2;
            type = length == 3 ? SHIFTRIGHTEQUAL : SHIFTRIGHT;
        } else {
            type = pick('=', GREATERTHANOREQUALTO, GREATERTHAN);
        }
        break;
    default: break;  // quotes, "#", "@", "$" and the like: the lexer's
    }
    *end = start + length;
    return type;
}

ANTLRAbstractToken* QuickParser::TokenObject(std::size_t index) {
    Token& token = tokens_[index];
    if (!token.object) {
        token.object = new ExprToken(static_cast<ANTLRTokenType>(token.type),
                                     std::string_view(token.text, static_cast<std::size_t>(token.length)),
                                     token.line);
        token.object->ref();
    }
    return token.object;
}

void QuickParser::Consume() {
    ++next_;
    if (tokens_.size() < kMostTokens) {
        Fetch();
        return;
    }
    // Past the bound the next token is none the rules take, so the parse
    // stops at once.
    GiveUp();
    tokens_.push_back({});
    tokens_[next_].type = exprtok::Invalid;
}

AST* QuickParser::MakeNode() {
    AST* node = new AST(ANTLRTokenPtr(TokenObject(next_)));
    made_.push_back(node);
    return node;
}

AST* QuickParser::GiveUp() {
    gaveUp_ = true;
    return nullptr;
}

void QuickParser::Release(bool keepTree) {
    // A kept tree holds its own references to its tokens; every other token
    // and every node of a parse that gave up goes.
    if (!keepTree)
        for (AST* node : made_) delete node;
    made_.clear();
    for (Token& token : tokens_) {
        ANTLRAbstractToken* object = token.object;
        if (!object) continue;
        object->deref();
        if (object->nref() == 0) delete object;
    }
    tokens_.clear();
}

// ---- the rules ------------------------------------------------------------------

AST* QuickParser::Terminated() {
    AST* first = Assignment();
    if (!first) return nullptr;
    Frame frame;
    frame.Link(first);
    while (LA1() == COMMA) {
        frame.Root(MakeNode());
        Consume();
        AST* next = Assignment();
        if (!next) return nullptr;
        frame.Link(next);
    }
    if (LA1() != RPARENTHESIS && LA1() != SEMICOLON) return SkipAfterError();
    frame.Link(MakeNode());
    Consume();
    return frame.Result();
}

AST* QuickParser::SkipAfterError() {
    // A clean expression list followed by a token that neither goes on with
    // it nor ends it (a case label's colon, mostly). Every token that could go
    // on with it has been taken or given up on, so the generated parser fails
    // here too, or one token earlier where its two-token lookahead already
    // refuses this one (that token is never a ")"). Either way it counts one
    // syntax error and skips to the next ")" or the end of the text, lexing
    // what lies between.
    while (LA1() != RPARENTHESIS && LA1() != exprtok::Eof && !gaveUp_) Consume();
    if (!gaveUp_) errors_ = 1;
    return nullptr;
}

AST* QuickParser::CommaList() {
    AST* first = Assignment();
    if (!first || LA1() != COMMA) return first;
    Frame frame;
    frame.Link(first);
    while (LA1() == COMMA) {
        frame.Root(MakeNode());
        Consume();
        AST* next = Assignment();
        if (!next) return nullptr;
        frame.Link(next);
    }
    return frame.Result();
}

AST* QuickParser::Assignment() {
    // Where an assignment expression opens, "(" before what may begin a type
    // name is a cast or a parenthesised expression that the grammar tells
    // apart by a trial parse and a type-name check: left to the grammar.
    if (LA1() == LPARENTHESIS && exprtok::BeginsTypeName(LA2())) return GiveUp();
    Nesting nesting(nesting_);
    if (nesting_ > kMostNesting) return GiveUp();
    bool loneOperand = true;
    AST* left = Conditional(&loneOperand);
    if (!left || !exprtok::IsAssignmentOperator(LA1())) return left;
    // Only a unary expression standing alone takes an assignment.
    if (!loneOperand) return GiveUp();
    Frame frame;
    frame.Link(left);
    frame.Root(MakeNode());
    Consume();
    AST* right = Assignment();
    if (!right) return nullptr;
    frame.Link(right);
    return frame.Result();
}

AST* QuickParser::Conditional(bool* loneOperand) {
    Nesting nesting(nesting_);
    if (nesting_ > kMostNesting) return GiveUp();
    AST* head = Binary(kLoosestLevel, loneOperand);
    if (!head || LA1() != QUESTIONMARK) return head;
    if (loneOperand) *loneOperand = false;
    Frame frame;
    frame.Link(head);
    frame.Root(MakeNode());
    Consume();
    AST* chosen = CommaList();
    if (!chosen) return nullptr;
    frame.Link(chosen);
    if (LA1() != COLON) return GiveUp();
    Consume();
    AST* otherwise = Conditional(nullptr);
    if (!otherwise) return nullptr;
    frame.Link(otherwise);
    return frame.Result();
}

AST* QuickParser::Binary(int lowestLevel, bool* loneOperand) {
    // The operand passes unchanged through every level whose operator does
    // not follow it; a level whose operator follows opens its frame with it.
    AST* left = Cast();
    if (!left) return nullptr;
    for (;;) {
        const int level = BinaryLevel(LA1());
        if (level == kNoBinaryOperator || level < lowestLevel) return left;
        if (loneOperand) *loneOperand = false;
        Frame frame;
        frame.Link(left);
        do {
            frame.Root(MakeNode());
            Consume();
            AST* right = Binary(level + 1, nullptr);
            if (!right) return nullptr;
            frame.Link(right);
        } while (BinaryLevel(LA1()) == level);
        left = frame.Result();
    }
}

bool QuickParser::OpensTypeName() {
    // "(" and a type keyword, or "(" and an identifier that names a type.
    if (LA1() != LPARENTHESIS || !exprtok::BeginsTypeName(LA2())) return false;
    if (LA2() != IDENTIFIER) return true;
    return typeQuestions_->isTypeName(TokenObject(next_ + 1)->getText()) != 0;
}

AST* QuickParser::Cast() {
    if (OpensTypeName()) return GiveUp();
    return Unary();
}

AST* QuickParser::Unary() {
    Nesting nesting(nesting_);
    if (nesting_ > kMostNesting) return GiveUp();
    const int type = LA1();
    if (type == PLUSPLUS || type == MINUSMINUS || type == SIZEOF) {
        Frame frame;
        frame.Root(MakeNode());
        Consume();
        if (type == SIZEOF && OpensTypeName()) return GiveUp();
        AST* operand = Unary();
        if (!operand) return nullptr;
        frame.Link(operand);
        return frame.Result();
    }
    if (IsUnaryOperator(type)) {
        // The operator is a rule of its own whose tree is the operator alone;
        // the operand follows it as a sibling.
        Frame frame;
        frame.Link(MakeNode());
        Consume();
        AST* operand = Cast();
        if (!operand) return nullptr;
        frame.Link(operand);
        return frame.Result();
    }
    return Postfix();
}

AST* QuickParser::Postfix() {
    AST* primary = Primary();
    if (!primary || !IsPostfixOperator(LA1())) return primary;
    Frame frame;
    frame.Link(primary);
    for (;;) {
        switch (LA1()) {
        case LSQUAREBRACKET: {
            frame.Root(MakeNode());
            Consume();
            AST* index = Bracketed();
            if (!index) return nullptr;
            frame.Link(index);
            if (LA1() != RSQUAREBRACKET) return GiveUp();
            Consume();
            break;
        }
        case LPARENTHESIS:
            frame.Root(MakeNode());
            Consume();
            if (LA1() != RPARENTHESIS) {
                AST* arguments = Bracketed();
                if (!arguments) return nullptr;
                frame.Link(arguments);
                if (LA1() != RPARENTHESIS) return GiveUp();
            }
            Consume();
            break;
        case DOT: case POINTERTO:
            frame.Root(MakeNode());
            Consume();
            if (LA1() != IDENTIFIER) return GiveUp();
            frame.Child(MakeNode());
            Consume();
            break;
        case PLUSPLUS: case MINUSMINUS:
            frame.Root(MakeNode());
            Consume();
            break;
        default:
            return frame.Result();
        }
    }
}

AST* QuickParser::Primary() {
    const int type = LA1();
    if (type == IDENTIFIER || IsConstant(type)) {
        AST* node = MakeNode();
        Consume();
        return node;
    }
    if (type == STRING) {
        Frame frame;
        do {
            frame.Child(MakeNode());
            Consume();
        } while (LA1() == STRING);
        return frame.Result();
    }
    if (type != LPARENTHESIS) return GiveUp();
    Frame frame;
    frame.Root(MakeNode());
    Consume();
    AST* inside = Bracketed();
    if (!inside) return nullptr;
    frame.Link(inside);
    if (LA1() != RPARENTHESIS) return GiveUp();
    frame.Child(MakeNode());
    Consume();
    return frame.Result();
}

AST* QuickParser::Bracketed() {
    // A comma list inside "( )", "[ ]" or a call's parentheses. Each such
    // level doubles what the grammar's trial parses read of it.
    Nesting depth(bracketDepth_);
    if (bracketDepth_ > kMostBracketDepth) return GiveUp();
    return CommaList();
}
