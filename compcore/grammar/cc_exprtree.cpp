// The expression parser's interface to the compiler: making a parser, the
// current parser and its scope, tree access and the hint tests, the
// typedef-name answer from the symbol tables, and the lexer on its own.
#include "cc_exprtree.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "stdpccts.h"
#include "DLGLexer.h"
#include "cc_exprtoken.h"
#include "cc_stab.h"

// The numbers the compiler uses are the generated token table's.
namespace {
// Taking both numbers as int compares them by value, whatever constant types the two tables use.
constexpr bool Same(int ours, int generated) { return ours == generated; }
}  // namespace
// These compare chosen numbers and the table size at compile time, so a regenerated grammar that
// shifts one of them stops the build.
static_assert(Same(exprtok::COMMA, COMMA) && Same(exprtok::EQUAL, EQUAL));
static_assert(Same(exprtok::LCURLYBRACE, LCURLYBRACE) && Same(exprtok::POINTERTO, POINTERTO));
static_assert(Same(exprtok::PCCTS_AUTO, PCCTS_AUTO) && Same(exprtok::SIZEOF, SIZEOF));
static_assert(Same(exprtok::WAITFORDONE, WAITFORDONE) && Same(exprtok::OCTALINT, OCTALINT));
static_assert(Same(exprtok::HEXADECIMALINT, HEXADECIMALINT) && Same(exprtok::FLOATONE, FLOATONE));
static_assert(Same(exprtok::IDENTIFIER, IDENTIFIER) && Same(exprtok::STRING, STRING));
static_assert(Same(exprtok::CHARACTER, CHARACTER) && Same(exprtok::kTokenCount, CParser::SET_SIZE));

using CParserBlackBox = StringParserBlackBox<DLGLexer, CParser, ExprToken>;

ExpressionParser* CurrentParserBlackBox = nullptr;

const char* TokenName(int type) {
    if (type < 0 || type >= exprtok::kTokenCount) return "";
    return CParser::tokenName(type);
}

// A null node has type 0, and the accessors below also accept null, so chains such as
// NodeRight(NodeDown(node)) need no checks between steps.
int NodeType(const AST* node) { return node ? node->token->getType() : 0; }
AST* NodeDown(const AST* node) { return node ? node->downNode() : nullptr; }
AST* NodeRight(const AST* node) { return node ? node->rightNode() : nullptr; }
AST* NodeUp(const AST* node) { return node ? node->upNode() : nullptr; }
const char* NodeText(const AST* node) { return node ? node->token->getText() : ""; }
uint8_t NodeFlag(const AST* node) { return node ? node->flag : 0; }

void SetNodeFlag(AST* node, uint8_t flag) {
    if (node) node->flag = flag;
}

bool IsComparisonNode(const AST* node) {
    int type = NodeType(node);
    // Relies on the comparison operators being numbered consecutively, from EQUAL to
    // GREATERTHANOREQUALTO.
    return type >= exprtok::EQUAL && type <= exprtok::GREATERTHANOREQUALTO;
}

bool IsConstantAssignNode(const AST* node) {
    if (NodeType(node) != exprtok::ASSIGNEQUAL) return false;
    // The second child is the right side only when the left is a single element: "x = 1" gives
    // ASSIGNEQUAL(x, 1) and matches. Prefix operators stand beside their operands, so in "x = -1"
    // the second child is MINUS and the answer is false.
    int right = NodeType(NodeRight(NodeDown(node)));
    return right == exprtok::OCTALINT || right == exprtok::DECIMALINT ||
           right == exprtok::HEXADECIMALINT;
}

namespace {

bool ShowsText(int type) {
    switch (type) {
        case exprtok::IDENTIFIER: case exprtok::OCTALINT: case exprtok::DECIMALINT:
        case exprtok::HEXADECIMALINT: case exprtok::FLOATONE: case exprtok::FLOATTWO:
        case exprtok::STRING: case exprtok::CHARACTER:
            return true;
        default:
            return false;
    }
}

void AppendLabel(std::string& out, const AST* node) {
    if (!ShowsText(NodeType(node))) {
        out += TokenName(NodeType(node));
        return;
    }
    for (const char* p = NodeText(node); *p; ++p) {
        // Unsigned, so that a byte such as 0xE9 passes the range test as 233 and is written as
        // \xE9, not as a sign-extended number.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
}

}  // namespace

// Walks depth first without recursion, going down to children, then right, then up by the parent
// links. For "x = 1;" it yields "ASSIGNEQUAL(x, 1), SEMICOLON"; siblings of the root are printed
// too.
std::string DescribeTree(const AST* root) {
    std::string out;
    const AST* node = root;
    while (node) {
        AppendLabel(out, node);
        if (const AST* child = NodeDown(node)) {
            out += '(';
            node = child;
            continue;
        }
        // Climbs until a node has a right sibling, closing one parenthesis per level left. After
        // the 1 in "x = 1;" it closes ASSIGNEQUAL and stops there, as SEMICOLON follows; climbing
        // past the top level makes node null and ends the walk.
        while (node && !NodeRight(node)) {
            node = NodeUp(node);
            if (node) out += ')';
        }
        if (!node) break;
        out += ", ";
        node = NodeRight(node);
    }
    return out;
}

void DestroyTree(AST* root) { AST::destroyTree(root); }

bool SymbolTypeNames::IsTypeName(const char* name) const {
    char key[kNameBufferSize] = "";
    // The zeroed buffer supplies the terminator that strncpy omits when it cuts a name, so longer
    // names are looked up by their first kMaxNameLength characters.
    std::strncpy(key, name, kMaxNameLength);
    const symbol* entry = tables_.PeekSymbol(tables_.local, key);
    // The global table is asked only when the local one has no entry, so a local variable hides a
    // global typedef of the same name.
    if (!entry) entry = tables_.PeekSymbol(tables_.global, key);
    return entry && (entry->kind == kKindLocalTypedef || entry->kind == kKindTypedef);
}

std::unique_ptr<ExpressionParser> MakeExpressionParser(const TypeNameSource* typeNames) {
    return std::make_unique<CParserBlackBox>("", typeNames);
}

// Saving the previous parser lets scopes nest, provided they end in reverse order; the parser must
// outlive its scope.
CurrentParserScope::CurrentParserScope(ExpressionParser& parser) : saved_(CurrentParserBlackBox) {
    CurrentParserBlackBox = &parser;
}

CurrentParserScope::~CurrentParserScope() { CurrentParserBlackBox = saved_; }

AST* ParseCText(const char* text) {
    return CurrentParserBlackBox ? CurrentParserBlackBox->Parse(text) : nullptr;
}

std::vector<LexedItem> LexCText(const char* text) {
    DLGStringInput input(text);
    DLGLexer lexer(&input, 2000);
    ExprToken prototype;
    lexer.setToken(&prototype);
    LexErrorCollector collector;
    lexer.errorCollector = &collector;
    for (;;) {
        ANTLRAbstractToken* token = lexer.getToken();
        // Read before the delete, because the loop's end test still needs the type afterwards.
        int type = token->getType();
        if (type != Eof) collector.items.push_back({false, type, token->getText(), token->getLine()});
        delete token;
        if (type == Eof) break;
    }
    // The list is a member of a local object, so without the move it would be copied on return.
    return std::move(collector.items);
}
