/*
 * Balances opening and closing marks on a stack and reports those that do not pair up. Bracket
 * characters enter through TrackBracket, which turns them into types for TrackBlock; comment and
 * #asm marks have to enter at TrackBlock itself. A closer uses up the innermost open mark whether
 * or not it fits, after a report if it does not. What is still open at the end is reported only
 * when ReportUnclosedBlocks is called.
 */
#include "cc_block.h"

#include "resources.h"
#include "scoped_switch.h"

namespace {

MessageId StrayMessageOf(int32_t type) {
    switch (type) {
        case kBlockBrace: return kMsgUnclosedBrace;
        case kBlockBraceEnd: return kMsgStrayBraceEnd;
        case kBlockBracket: return kMsgUnclosedBracket;
        case kBlockBracketEnd: return kMsgStrayBracketEnd;
        case kBlockParen: return kMsgUnclosedParen;
        case kBlockParenEnd: return kMsgStrayParenEnd;
        case kBlockComment: return kMsgUnclosedComment;
        case kBlockCommentEnd: return kMsgStrayCommentEnd;
        case kBlockAsm: return kMsgUnclosedAsm;
        case kBlockEndAsm: return kMsgStrayEndAsm;
        default: return kNoMessage;
    }
}

// Null for a type that is not a closer, which makes ReportBlockMismatch use the wording without a
// name.
const char* CloserText(int32_t type) {
    switch (type) {
        case kBlockBraceEnd: return "}";
        case kBlockBracketEnd: return "]";
        case kBlockParenEnd: return ")";
        case kBlockCommentEnd: return "*/";
        case kBlockEndAsm: return "#endasm";
        default: return nullptr;
    }
}

// The result for other characters must stay 0, since TrackBracket takes any nonzero value as a
// block type.
int16_t BracketType(char c) {
    switch (c) {
        case '(': return kBlockParen;
        case ')': return kBlockParenEnd;
        case '[': return kBlockBracket;
        case ']': return kBlockBracketEnd;
        case '{': return kBlockBrace;
        case '}': return kBlockBraceEnd;
        default: return kNoMessage;
    }
}

int16_t Narrow(int32_t value) { return static_cast<int16_t>(value); }

}  // namespace

void BlockBalance::TrackBracket(char c, uint16_t line, uint16_t column) {
    if (InLiteral) return;
    if (int16_t type = BracketType(c)) TrackBlock(type, line, column);
}

void BlockBalance::TrackBlock(int16_t type, int32_t line, int32_t column) {
    // Tested here as well because comment and #asm marks do not pass through TrackBracket.
    if (InLiteral) return;
    MatchBlockInfo mark{line, column, type};
    if (IsBlockOpener(type)) {
        blockStack.push_back(mark);
        return;
    }
    if (!IsBlockCloser(type)) return;
    if (TopBlockMatches(type)) {
        blockStack.pop_back();
    } else if (!blockStack.empty()) {
        // Drop the open block: a single stray closer then yields a single report.
        if (diagnostics_.WatchExpressionMode == 1)
            ReportStrayBlock(mark);
        else
            ReportBlockMismatch(blockStack.back(), mark);
        // For "(", "]", ")" the "]" removes the "(", so the ")" then meets an empty stack and is
        // stray. If the report throws, this line is not reached and the block stays open.
        blockStack.pop_back();
    } else {
        ReportStrayBlock(mark);
    }
}

void BlockBalance::ReportStrayBlock(const MatchBlockInfo& entry) {
    // Lets the report into a list that is already full; leaving the scope ends the bypass, also
    // when the report throws.
    ScopedSwitch bypass([this](bool on) { diagnostics_.SetListLimitBypass(on); });
    if (const MessageId message = StrayMessageOf(entry.type))
        diagnostics_.AddError(Narrow(entry.line), Narrow(entry.column), "%s", GetResourceString(message));
    else
        reporter_.ReportError("%s", GetResourceString(kMsgUnknownBlock));
}

void BlockBalance::ReportBlockMismatch(const MatchBlockInfo& open, const MatchBlockInfo& closer) {
    ScopedSwitch bypass([this](bool on) { diagnostics_.SetListLimitBypass(on); });
    if (const char* text = CloserText(closer.type))
        diagnostics_.AddError(Narrow(closer.line), Narrow(closer.column), "%s",
                              FormatNumbered(kMsgBlockMismatch, text, static_cast<int>(open.line)).c_str());
    else
        diagnostics_.AddError(Narrow(closer.line), Narrow(closer.column), "%s",
                              FormatNumbered(kMsgMismatchUnnamed, static_cast<int>(open.line)).c_str());
}

// One error a line: of the blocks a line leaves open (a cut line of
// nothing but "{", say), only the first is named.
void BlockBalance::ReportUnclosedBlocks() {
    while (!blockStack.empty()) {
        const MatchBlockInfo top = blockStack.back();
        blockStack.pop_back();
        if (blockStack.empty() || blockStack.back().line != top.line) ReportStrayBlock(top);
    }
}

bool BlockBalance::TopBlockMatches(int32_t closerType) const {
    // A closer is one above its opener: type 7 matches only a 6 on top.
    return IsBlockCloser(closerType) && !blockStack.empty() && blockStack.back().type == closerType - 1;
}
