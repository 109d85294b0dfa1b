// The expression lexer's token. Every expression the compiler reads is
// lexed into tokens that live only as long as its parse, so the tokens are
// made cheaply: the text is held in the token (a short one without a heap
// block of its own) and a deleted token's memory is kept for the next one.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "pcctscfg.h"
#include "pccts_stdio.h"
#include "tokens.h"  // the generated token numbers, which the token class names
#include "AToken.h"

class ExprToken final : public ANTLRRefCountToken {
public:
    ExprToken() = default;
    ExprToken(ANTLRTokenType type, const ANTLRChar* text) : type_(type) { setText(text); }
    ExprToken(ANTLRTokenType type, std::string_view text, int line) : type_(type), line_(line), text_(text) {}

    ANTLRTokenType getType() const override { return type_; }
    void setType(ANTLRTokenType type) override { type_ = type; }
    int getLine() const override { return line_; }
    void setLine(int line) override { line_ = line; }
    ANTLRChar* getText() const override { return const_cast<ANTLRChar*>(text_.c_str()); }
    void setText(const ANTLRChar* text) override { text_.assign(text ? text : ""); }
    ANTLRAbstractToken* makeToken(ANTLRTokenType type, ANTLRChar* text, int line) override;

    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size);

private:
    ANTLRTokenType type_ = static_cast<ANTLRTokenType>(0);
    int line_ = 0;
    std::string text_;
};
