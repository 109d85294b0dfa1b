/*
 * Makes the lexer's tokens on request from a prototype and draws and returns their memory through
 * blocks sized for exactly one ExprToken.
 */
#include "cc_exprtoken.h"

#include "cc_recycled.h"

ANTLRAbstractToken* ExprToken::makeToken(ANTLRTokenType type, ANTLRChar* text, int line) {
    auto* token = new ExprToken(type, text);
    token->setLine(line);
    return token;
}

void* ExprToken::operator new(std::size_t size) { return RecycledBlocks<sizeof(ExprToken)>::Take(size); }

void ExprToken::operator delete(void* memory, std::size_t size) {
    RecycledBlocks<sizeof(ExprToken)>::Give(memory, size);
}
