/*
 * Compiles a function body one statement per call. CompileStatementWithRetry runs CompileStatement
 * under the emission layer's guard, and a block calls it again for each statement it holds, so
 * nested statements are guarded one by one. CompileStatement tries a block, labels, assembly and
 * then the keyword table, in that order. The result travels in kind_, which nested calls share and
 * overwrite, so the outer statement must set it after its inner ones are done. Two smaller classes
 * adapt the emission layer and compile assembly statements.
 */
#include "cc_statement.h"

#include "cc_block.h"
#include "cc_decl.h"  // ReportParseWarning
#include "cc_emit.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_retry.h"
#include "cc_scan.h"
#include "cc_toplevel.h"

// The enum value is the index into rows_, so StatementWord and the table must keep the same order.
// Only a pointer is kept: the handler has to outlive its use here.
void StatementCompiler::ConnectHandler(StatementWord word, StatementHandler& handler) {
    rows_[static_cast<std::size_t>(word)].handler = &handler;
}

bool StatementCompiler::AtSourceEnd() const {
    const ScanState& scan = links_.scan;
    const bool atLineEnd = !scan.ScanCursor || *scan.ScanCursor == '\0';
    // An exhausted line is not enough, since further lines may follow; the input must have ended
    // too.
    return atLineEnd && scan.EndOfInput;
}

bool StatementCompiler::AtChar(char c) const {
    const char* cursor = links_.scan.ScanCursor;
    return cursor && *cursor == c;
}

int16_t StatementCompiler::CompileStatementWithRetry() {
    return links_.emission.CompileWithRetry([this] { return CompileStatement(); });
}

int16_t StatementCompiler::CompileStatement() {
    ParseUtilities& u = links_.util;
    u.CheckNestingRoom(kMsgBlocksTooDeep);
    if (AtSourceEnd()) return kStatementSourceEnded;
    u.SkipBlanks();
    // Skipping blanks can use up the last of the input, so the end is tested a second time.
    if (AtSourceEnd()) return kStatementSourceEnded;
    kind_ = kStatementOrdinary;
    if (AtChar('{')) {
        u.ConsumeTracked();
        kind_ = CompileCompoundStatement();
    } else if (!CompileLabels() && !(asm_ && asm_->TryAsmStatement())) {
        u.MarkStatementAtCursor(0);
        u.SkipBlanks();
        Dispatch();
    }
    links_.emission.CheckRoom();
    return kind_;
}

void StatementCompiler::MarkLabel(uint16_t line, uint16_t column) {
    links_.util.MarkStatement(line, column);
    const bool step = links_.parse.FunctionAttributes.first & kCodeStep;
    if (step && !links_.function.memoryLines) links_.emission.EmitNop();
}

bool StatementCompiler::CompileLabels() {
    ParseUtilities& u = links_.util;
    // Taken before matching moves the cursor, so that "case 1: case 2:" marks the position of the
    // first label both times.
    const uint16_t line = links_.scan.CurrentLine();
    const uint16_t column = links_.scan.CurrentColumn();
    bool any = false;
    while (labels_) {
        if (u.MatchKeyword("case"))
            labels_->CompileCaseLabel();
        else if (u.MatchKeyword("default"))
            labels_->CompileDefaultLabel();
        else
            break;
        MarkLabel(line, column);
        u.SkipBlanks();
        any = true;
    }
    if (any) return true;
    // Reached only when no case or default matched; in "case 1: L: x;" the name label waits for
    // the next call.
    if (!nameLabels_ || !nameLabels_->TryLabelStatement()) return false;
    MarkLabel(line, column);
    return true;
}

void StatementCompiler::Dispatch() {
    ParseUtilities& u = links_.util;
    for (const Row& row : rows_) {
        if (!row.handler) continue;
        // A match consumes the word. Rows without a handler are passed over above, which leaves
        // their word unread for the expression compiler.
        if (!u.MatchKeyword(row.first) && !(row.second && u.MatchKeyword(row.second))) continue;
        kind_ = row.handler->CompileAfterKeyword();
        if (row.semicolonFollows) u.ExpectSemicolon();
        return;
    }
    if (AtChar(';')) {
        u.ConsumeTracked();
    } else if (AtChar('{')) {
        u.ConsumeTracked();
        kind_ = CompileCompoundStatement();
    } else {
        links_.expressions.CompileExpressionStatement();
        u.ExpectSemicolon();
    }
}

int16_t StatementCompiler::CompileCompoundStatement() {
    ParseUtilities& u = links_.util;
    int16_t answer = kStatementOrdinary;
    for (;;) {
        u.SkipBlanks();
        if (AtChar('}')) {
            u.ConsumeTracked();
            return answer;
        }
        if (AtSourceEnd()) {
            // In watch mode the text may end with its blocks open and no report is made.
            if (links_.parse.WatchModeWord == kWatchModeOff) links_.sources.ReportUnclosedBlocks();
            return answer;
        }
        answer = CompileStatementWithRetry();
    }
}

bool StatementCompiler::CompileCStatementInAsm(const char* afterWord) {
    // Steps back from just past the "c" onto the letter itself, so `afterWord` must never be the
    // start of the line.
    char* word = const_cast<char*>(afterWord) - 1;
    links_.scan.MoveCursor(word);
    links_.util.WrapLineInBraces(word);
    CompileStatementWithRetry();
    return true;
}

void StatementCompiler::SaveStatementState() {
    const ParseState& p = links_.parse;
    // The values are positional and must follow the field order of StatementStateRecord. There is
    // one record, so a second save replaces the first.
    saved_ = {p.LastMarkLine,           p.LastMarkColumn, p.LastMarkAddress,
              p.LastDebugRestartAddress, links_.function.epilogDone, p.JumpTargetCount,
              p.BreakJumpStack.top,      p.ContinueJumpStack.top,
              p.SwitchCaseCount,         p.CaseFreePosition,         p.SwitchDefaultAddress,
              SaveCostateState(p.costate)};
}

void StatementCompiler::RestoreStatementState() {
    ParseState& p = links_.parse;
    p.LastMarkLine = saved_.lastMarkLine;
    p.LastMarkColumn = saved_.lastMarkColumn;
    p.LastMarkAddress = saved_.lastMarkAddress;
    p.LastDebugRestartAddress = saved_.lastDebugRestartAddress;
    links_.function.epilogDone = saved_.epilogDone;
    p.JumpTargetCount = saved_.jumpTargetCount;
    // Only the tops are put back: lowering them drops the jumps recorded since the save.
    p.BreakJumpStack.top = saved_.breakJumpTop;
    p.ContinueJumpStack.top = saved_.continueJumpTop;
    p.SwitchCaseCount = saved_.switchCaseCount;
    p.CaseFreePosition = saved_.caseFreePosition;
    p.SwitchDefaultAddress = saved_.switchDefaultAddress;
    RestoreCostateState(p.costate, saved_.costate);
}

// ---- over the emission layer ----

int16_t RetryStatementEmission::CompileWithRetry(const std::function<int16_t()>& compile) {
    return retry_.CompileStatementWithRetry(compile);
}

void RetryStatementEmission::CheckRoom() {
    // With no current code cache there is no room to check.
    if (EmitCache* current = emission_.slots.CurrentCodeCache) current->CheckRoom();
}

void RetryStatementEmission::EmitNop() { emission_.EmitCodeByte(0x00); }

uint32_t RetryStatementEmission::CurrentCodeAddress() { return emission_.CurrentCodeAddress(); }

// ---- assembly statements ----

bool AsmStatementCompiler::AtLineEnd() const { return !scan_.ScanCursor || *scan_.ScanCursor == '\0'; }

bool AsmStatementCompiler::ReadOption(bool block, bool& debug, bool& xmemok) {
    if (util_.MatchKeyword("nodebug")) {
        debug = false;
    } else if (util_.MatchKeyword("debug")) {
        debug = true;
    } else if (util_.MatchKeyword("xmemok")) {
        xmemok = true;
    } else if (util_.MatchKeyword("xmem")) {
        ReportParseWarning(reporter_, kMsgXmemOptionIgnored);
    } else if (block) {
        // An unknown word on a "#asm" line is an error, while after "asm" it is the first word of
        // the assembly text.
        topLevel_.ReportBadAsmOption();
    } else {
        return false;
    }
    return true;
}

bool AsmStatementCompiler::TryAsmStatement() {
    const uint16_t line = scan_.CurrentLine();
    const uint16_t column = scan_.CurrentColumn();
    const bool block = util_.MatchKeyword("#asm");
    if (!block && !util_.MatchKeyword("asm")) return false;
    if (block) sources_.TrackBlock(kBlockAsm, line, column);
    bool debug = false;
    bool xmemok = false;
    for (;;) {
        util_.SkipSpacesAndTabs();
        if (AtLineEnd() || !ReadOption(block, debug, xmemok)) break;
    }
    // Compares the low 16 bits only: were the window to start at 0xE000, address 0x3E010 would
    // count as 0xE010 and cross. The xmemok option turns this off.
    if (!xmemok && (emission_.CurrentCodeAddress() & 0xFFFF) >= emission_.XmemWindowStart())
        emission_.CrossXmemPageWithJump();
    topLevel_.AssembleBlock(debug, !block);
    // The step bit is masked out, so a function with that bit alone does not count as debug. A
    // debug block in such a function gets a line entry for the code after it.
    const bool functionDebug = parse_.FunctionAttributes.first & kCodeDebug & ~kCodeStep;
    if (debug && !functionDebug)
        emission_.LineTableAddStatement(scan_.CurrentLine(), scan_.CurrentColumn(), emission_.CurrentCodeAddress());
    return true;
}
