#include "cc_exprtoken.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ANTLRTokenType Type(int type) { return static_cast<ANTLRTokenType>(type); }

// Tokens are made from the lexer's prototype; whatever memory a token
// reuses, it shows only its own type, line and text.
TEST(ExprToken, MadeTokensKeepTheirOwnTypeLineAndText) {
    const std::string longName(70, 'n');
    struct Case {
        int type;
        const char* text;
        int line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {5, "x", 1, "x"},
        {7, longName.c_str(), 12, longName},
        {9, "", 3, ""},
        {11, nullptr, 4, ""},
        {13, "0x1F", 65535, "0x1F"},
    };
    ExprToken prototype;
    for (int round = 0; round < 3; ++round) {
        std::vector<ANTLRAbstractToken*> made;
        for (const Case& c : cases) made.push_back(prototype.makeToken(Type(c.type), const_cast<char*>(c.text), c.line));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(made[i]->getType(), cases[i].type);
            EXPECT_EQ(made[i]->getLine(), cases[i].line);
            EXPECT_EQ(std::string(made[i]->getText()), cases[i].expected) << round << " " << i;
            EXPECT_EQ(made[i]->nref(), 0u);
        }
        // Freed in another order than made, so that the next round's tokens
        // land in other tokens' memory.
        for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
    }
}

}  // namespace
