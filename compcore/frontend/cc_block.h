// Bracket and block balance, checked apart from the grammar. Every bracket,
// brace, parenthesis, comment delimiter and #asm/#endasm is tracked as the
// reader passes it. Open marks wait on a stack with their positions, so a
// report can show both where the stray or missing closer is and where its
// block opened, however confused the parser may be by then.
#pragma once
#include <cstdint>
#include <vector>

#include "cc_er.h"
#include "cc_report.h"
#include "message_ids.h"

// Even types open a block, odd types close the block of type - 1.
enum BlockType : int16_t {
    kBlockBrace = 2,
    kBlockBraceEnd = 3,
    kBlockBracket = 4,
    kBlockBracketEnd = 5,
    kBlockParen = 6,
    kBlockParenEnd = 7,
    kBlockComment = 8,
    kBlockCommentEnd = 9,
    kBlockAsm = 10,
    kBlockEndAsm = 11,
};

// One open mark.
struct MatchBlockInfo {
    int32_t line = 0;
    int32_t column = 0;
    int32_t type = 0;
};

class BlockBalance {
public:
    BlockBalance(Diagnostics& diagnostics, MessageReporter& reporter)
        : diagnostics_(diagnostics), reporter_(reporter) {}

    // Passes '(' ')' '[' ']' '{' '}' on to TrackBlock; ignores everything else.
    void TrackBracket(char c, uint16_t line, uint16_t column);
    // Pushes an opener, or matches a closer against the innermost open mark.
    void TrackBlock(int16_t type, int32_t line, int32_t column);
    void ReportStrayBlock(const MatchBlockInfo& entry);
    void ReportBlockMismatch(const MatchBlockInfo& open, const MatchBlockInfo& closer);
    // Reports every open mark, innermost first, and empties the stack.
    void ReportUnclosedBlocks();
    bool TopBlockMatches(int32_t closerType) const;

    static bool IsBlockOpener(int32_t type) { return type >= kBlockBrace && type <= kBlockAsm && type % 2 == 0; }
    static bool IsBlockCloser(int32_t type) { return type >= kBlockBraceEnd && type <= kBlockEndAsm && type % 2 == 1; }

    // The open marks, innermost last. The statement retry saves and restores it.
    std::vector<MatchBlockInfo> blockStack;
    // Set while a string or character constant is read: nothing is tracked.
    uint8_t InLiteral = 0;

private:
    Diagnostics& diagnostics_;
    MessageReporter& reporter_;
};
