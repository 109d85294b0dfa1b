// The hand-written members of the generated parser and lexer: the parse of
// one text with its limits and its clean-up, the grammar's checks and hooks,
// the tree node's links, the token buffer, and the lexer's escape and line
// actions.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "stdpccts.h"
#include "DLGLexer.h"
#include "cc_recycled.h"
#include "xerr.h"

namespace {

// Raised by consume() when a parse goes beyond its limits; caught by parseText.
struct ParseCutOff {};

// Raised where a direct parse gives up in the middle of a rule; caught by
// parseText.
struct DirectParseAbandoned {};

const char* CurrentFrame() { return static_cast<const char*>(__builtin_frame_address(0)); }

}  // namespace

// ---- AST --------------------------------------------------------------------

void AST::linkTree() {
    _left = nullptr;
    _up = nullptr;
    AST* node = this;
    while (node) {
        if (AST* child = node->downNode()) {
            child->_left = nullptr;
            child->_up = node;
            node = child;
            continue;
        }
        while (node && !node->_right) node = node->upNode();
        if (!node) break;
        AST* next = node->rightNode();
        next->_left = node;
        next->_up = node->_up;
        node = next;
    }
}

void* AST::operator new(std::size_t size) { return RecycledBlocks<sizeof(AST)>::Take(size); }

void AST::operator delete(void* memory, std::size_t size) { RecycledBlocks<sizeof(AST)>::Give(memory, size); }

void AST::destroyTree(AST* node) {
    // Each step either deletes a node without children or turns the first
    // child into the node's left neighbour, so no stack is needed.
    while (node) {
        if (AST* child = node->downNode()) {
            node->_down = child->_right;
            child->_right = node;
            node = child;
        } else {
            AST* next = node->rightNode();
            delete node;
            node = next;
        }
    }
}

// ---- CTokenBuffer -------------------------------------------------------------

CTokenBuffer::~CTokenBuffer() {
    if (buffer) {
        for (_ANTLRTokenPtr* slot = buffer; slot <= last; ++slot) {
            _ANTLRTokenPtr token = *slot;
            while (token->nref() > 0) token->deref();
            delete token;
        }
        std::free(buffer - 1);
        buffer = nullptr;
    }
    _deleteTokens = 0;
}

void CTokenBuffer::reset() {
    for (_ANTLRTokenPtr* slot = buffer; slot <= last; ++slot) {
        _ANTLRTokenPtr token = *slot;
        token->deref();
        if (token->nref() == 0) delete token;
    }
    tp = next = &buffer[0];
    last = tp - 1;
    num_markers = 0;
}

void CTokenBuffer::panic(const char*) { THROW_AT(xNoMem); }

// ---- DLGLexer -----------------------------------------------------------------

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

void DLGLexer::replaceNumericEscape(int base) {
    const DLGChar* digits = begexpr() + 1;  // after the backslash
    if (base == 16) digits += 2;            // after "0x"
    unsigned value = 0;
    for (const DLGChar* p = digits; *p; ++p)
        value = (value * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(*p))) & 0xFF;
    replchar(static_cast<DLGChar>(value));
}

void DLGLexer::takeLineNumber() {
    const DLGChar* p = begexpr() + 1;  // after the "#"
    while (*p == ' ' || *p == '\t') ++p;
    long number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) number = std::min(number * 10 + (*p - '0'), 0x7FFFFFFFL);
    set_line(static_cast<int>(number));
}

void DLGLexer::errstd(const char* message) {
    if (!errorCollector) {
        DLGLexerBase::errstd(message);
        return;
    }
    ++lexErrCount;
    errorCollector->items.push_back({true, 0, lextext(), line()});
}

// ---- CParser --------------------------------------------------------------------

AST* CParser::parseText(bool directAssignments) {
    discardMadeNodes();
    work_ = 0;
    stackBase_ = CurrentFrame();
    direct_ = directAssignments;
    directAbandoned_ = false;
    openDirect_ = nullptr;
    // The hooks' record of the last declaration is left as it was when a
    // direct parse gives up, so that the parse made again starts from it.
    const int storageClass = storageClass_;
    const int qualifierBits = qualifierBits_;
    const int typeSpecifierBits = typeSpecifierBits_;
    auto giveUpDirectParse = [&] {
        storageClass_ = storageClass;
        qualifierBits_ = qualifierBits;
        typeSpecifierBits_ = typeSpecifierBits;
        directAbandoned_ = true;
        return nullptr;
    };
    ASTBase* root = nullptr;
    int signal = NoSignal;
    try {
        init();
        terminated_expression(&root, &signal);
    } catch (const DirectParseAbandoned&) {
        abandonParse();
        return giveUpDirectParse();
    } catch (const ParseCutOff&) {
        abandonParse();
        return nullptr;
    } catch (const std::bad_alloc&) {
        abandonParse();
        THROW_AT(xNoMem);
    } catch (...) {
        abandonParse();
        throw;
    }
    stackBase_ = nullptr;
    AST* tree = static_cast<AST*>(root);
    if (syntaxErrCount > 0 || signal != NoSignal || !tree) {
        discardMadeNodes();
        return nullptr;
    }
    tree->linkTree();
    keepOnlyTreeNodes(tree);
    tree->flag = 1;
    return tree;
}

void CParser::abandonParse() {
    discardMadeNodes();
    guessing = 0;
    stackBase_ = nullptr;
}

void CParser::discardMadeNodes() {
    for (AST* node : madeNodes_) delete node;
    madeNodes_.clear();
}

void CParser::keepOnlyTreeNodes(AST* root) {
    // Marks the tree's nodes through their flags (all 0 when made), deletes
    // whatever the parse made beside the tree, and clears the marks again.
    auto forEachTreeNode = [root](auto&& visit) {
        for (AST* node = root; node;) {
            visit(node);
            if (AST* child = node->downNode()) {
                node = child;
                continue;
            }
            while (node && !node->rightNode()) node = node->upNode();
            if (node) node = node->rightNode();
        }
    };
    forEachTreeNode([](AST* node) { node->flag = 1; });
    for (AST* node : madeNodes_)
        if (node->flag == 0) delete node;
    madeNodes_.clear();
    forEachTreeNode([](AST* node) { node->flag = 0; });
}

CParser::CParser(ANTLRTokenBuffer* input, ParseBounds bounds) : CParser(input) { bounds_ = bounds; }

AST* CParser::newAST(ANTLRTokenPtr token) {
    if (madeNodes_.size() == madeNodes_.capacity())
        madeNodes_.reserve(std::max<std::size_t>(64, 2 * madeNodes_.capacity()));
    AST* node = new AST(token);
    madeNodes_.push_back(node);
    return node;
}

void CParser::consume() {
    ++work_;
    const long depth = stackBase_ ? stackBase_ - CurrentFrame() : 0;
    if (direct_) {
        if (work_ > bounds_.work || depth > bounds_.directStack()) abandonDirectParse();
    } else if (work_ > bounds_.work || depth > bounds_.stack) {
        throw ParseCutOff{};
    }
    ANTLRParser::consume();
}

void CParser::panic(const char*) { THROW_AT(xNoMem); }

void CParser::failedSemanticPredicate(const char* predicate) {
    if (direct_) abandonDirectParse();
    printMessage(stderr, "line %d: semantic error; failed predicate: '%s'\n", LT(1)->getLine(),
                 predicate);
}

void CParser::recoverFromStartRuleError() {
    consumeUntilToken(RPARENTHESIS);
    ++syntaxErrCount;
}

// ---- assignment expressions, the direct way ----------------------------------
//
// What the direct way must match. The trial way, at an assignment expression,
// tries to parse a unary expression and an assignment operator (in trial mode:
// no tree, no hooks, a failed predicate fails the trial). When that works it
// parses the unary expression, the operator and the right side for real;
// otherwise it parses a conditional expression, and the expression fails
// right there when the two tokens in front cannot begin one.
//
// The direct way parses the conditional expression. When it opened with a
// unary expression that is all of it, and an assignment operator follows, the
// trial would have worked: the same unary expression, parsed the same way, and
// the operator. When more than the unary expression was parsed, or none
// follows, the trial would have failed and the conditional expression is what
// the trial way parses next. Where the two could part, the direct way does not
// go on:
//  - "(" and the start of a type name: the conditional expression opens with
//    a cast while the trial reads a parenthesised expression; besides, the
//    trial way's choice of a conditional expression there carries the cast's
//    type-name check (antlr hoists it), so "(a + b) * c" fails. Such an
//    expression is parsed the trial way (trialParseAssignment).
//  - Inside a trial parse every assignment expression is parsed the trial way.
//  - A failed predicate fails a trial but lets the real parse go on; an
//    assignment operator after more than a unary expression is an error the
//    trial way meets elsewhere; a semantic error; the limits. The direct parse
//    gives up, and the text is parsed again from its start the trial way,
//    which reports what it reports (parseText's caller does that).
// A syntax error is recovered from as the trial way does: the direct way
// stops at the token the trial way stops at, or where the trial way's choice
// refused the two tokens in front, one token (never a ")") after it; either
// way the recovery skips to the same ")". The trial made before the error is
// charged as it leaves each direct assignment expression.
// The work count goes on as the trial way's would: the trial re-reads the
// opening unary expression and the operator after it, charged when the
// conditional expression is done (also where the trial way would not have
// tried, so the count is never lower than its count). The stack is held to
// 1/32 of its bound: the trial way's frames for the same text are larger (an
// assignment expression's trial frame holds a jump buffer and the parser
// state, several times the direct way's frames for a nesting level), and the
// direct way must give up wherever the trial way would be cut off.

int CParser::trialParseAssignment() {
    if (!direct_ || guessing) return 1;
    return LA(1) == LPARENTHESIS && exprtok::BeginsTypeName(LA(2));
}

void CParser::beginDirectAssignment(DirectAssignment& direct) {
    direct.start = work_;
    direct.enclosing = openDirect_;
    openDirect_ = &direct;
}

void CParser::noteUnaryOperand(long castStart) {
    // The work count only grows, so the one cast expression that begins where
    // the innermost direct assignment expression begins is its opening operand.
    if (openDirect_ && castStart == openDirect_->start) openDirect_->openingOperandEnd = work_;
}

void CParser::endDirectCondition(DirectAssignment& direct) {
    direct.conditionDone = true;
    openDirect_ = direct.enclosing;
    const long operandEnd = direct.openingOperandEnd;
    if (operandEnd < 0) abandonDirectParse();  // it opened with a cast after all
    const bool loneOperand = operandEnd == work_;
    const bool assignmentFollows = exprtok::IsAssignmentOperator(LA(1));
    if (assignmentFollows && !loneOperand) abandonDirectParse();
    chargeWork(operandEnd - direct.start + (assignmentFollows ? 1 : 0));
}

void CParser::failDirectAssignment(DirectAssignment& direct) {
    // A syntax error on the way: the trial made before it had read the opening
    // operand, or up to the error when that lies inside the operand.
    if (direct.conditionDone) return;  // charged already
    openDirect_ = direct.enclosing;
    const long trialEnd = direct.openingOperandEnd >= 0 ? direct.openingOperandEnd : work_;
    chargeWork(trialEnd - direct.start);
}

void CParser::chargeWork(long tokens) {
    work_ += tokens;
    if (work_ > bounds_.work) abandonDirectParse();
}

void CParser::abandonDirectParse() { throw DirectParseAbandoned{}; }

int CParser::isTypeName(const char* text) {
    return typeNames_ && typeNames_->IsTypeName(text) ? 1 : 0;
}

void CParser::setDeclarationSpecifiers(int storageClass, int qualifiers, int typeSpecifiers) {
    storageClass_ = storageClass;
    qualifierBits_ = qualifiers;
    typeSpecifierBits_ = typeSpecifiers;
}

void CParser::semanticError(const char*, _ANTLRTokenPtr) {
    if (direct_) abandonDirectParse();
    ++syntaxErrCount;
}

namespace {

enum : int {
    kSpecDouble = 0x40,
    kSpecLong = 0x10,
    kSpecChar = 0x2,
    kSpecShortIntLong = 0x1c,
    kSpecShortLong = 0x14,
    kSpecSignedUnsigned = 0x180,
    // void, float, a typedef name, struct, enum, union: these join nothing.
    kSpecAlone = 0x1e21,
};

bool RefusedCombination(int a, int n) {
    return (a & n) != 0 || ((a | n) & kSpecAlone) != 0 ||
           ((a & kSpecShortLong) && (n & kSpecShortLong)) ||
           ((a & kSpecDouble) && n != kSpecLong) || ((n & kSpecDouble) && a != kSpecLong) ||
           ((a & kSpecSignedUnsigned) && (n & kSpecSignedUnsigned)) ||
           ((a & kSpecChar) && (n & kSpecShortIntLong)) ||
           ((a & kSpecShortIntLong) && (n & kSpecChar));
}

}  // namespace

int CParser::combineTypeSpecifiers(int accumulated, int added, _ANTLRTokenPtr token) {
    if (accumulated == 0) return added;
    if (RefusedCombination(accumulated, added)) {
        semanticError("multiple incompatible type specifiers", token);
        return accumulated;
    }
    return accumulated | added;
}

int CParser::addQualifier(int accumulated, int bit, _ANTLRTokenPtr token) {
    if (accumulated & bit) {
        semanticError("multiple type qualifier", token);
        return accumulated;
    }
    return accumulated | bit;
}
