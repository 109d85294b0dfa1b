/*
 * Compiles one statement at the scan cursor and answers with its kind. CompileStatement tries a
 * block, then labels, then assembly, and leaves the rest to Dispatch, which hands keywords to the
 * connected handlers and everything else to the expression compiler. Blocks come back through
 * CompileStatementWithRetry for each inner statement, so the code is recursive and all levels
 * share kind_. Saving and restoring the statement state covers the marks, epilog flag and jump
 * target count that a statement may change.
 */
#include "cc_statement.h"

#include "cc_emit.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_retry.h"
#include "cc_scan.h"

void StatementCompiler::ConnectHandler(StatementWord word, StatementHandler& handler) {
    rows_[static_cast<std::size_t>(word)].handler = &handler;
}

// A null cursor counts as the end of a line. The source has ended only when the line is used up
// and the scanner has no further input.
bool StatementCompiler::AtSourceEnd() const {
    const ScanState& scan = links_.scan;
    const bool atLineEnd = !scan.ScanCursor || *scan.ScanCursor == '\0';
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
    if (AtSourceEnd()) return kStatementSourceEnded;
    u.SkipBlanks();
    // Asked again because skipping blanks can use up the last of the input.
    if (AtSourceEnd()) return kStatementSourceEnded;
    // Set before anything is compiled, so labels, assembly, empty and expression statements answer
    // ordinary. Inner statements overwrite kind_, which is why block and handler results are
    // assigned after they return.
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

// When stepping is on and the function has no memoryLines, the label gets a nop, so its mark has
// an instruction of its own.
void StatementCompiler::MarkLabel(uint16_t line, uint16_t column) {
    links_.util.MarkStatement(line, column);
    const bool step = links_.parse.FunctionAttributes.first & kCodeStep;
    if (step && !links_.function.memoryLines) links_.emission.EmitNop();
}

// Takes a whole run of case and default labels, or else tries one statement label. True means the
// statement is complete: what follows the label is left for the next CompileStatement.
bool StatementCompiler::CompileLabels() {
    if (!labels_) return false;
    ParseUtilities& u = links_.util;
    // Read before a keyword is consumed, so every label of the run is marked at the position where
    // the run starts.
    const uint16_t line = links_.scan.CurrentLine();
    const uint16_t column = links_.scan.CurrentColumn();
    bool any = false;
    for (;;) {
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
    if (!labels_->TryLabelStatement()) return false;
    MarkLabel(line, column);
    return true;
}

void StatementCompiler::Dispatch() {
    ParseUtilities& u = links_.util;
    for (const Row& row : rows_) {
        // A keyword whose handler was never connected is not matched here and ends up as an
        // expression statement.
        if (!row.handler) continue;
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

// Entered with the opening brace already consumed. The answer is that of the last inner statement,
// or ordinary for an empty block.
int16_t StatementCompiler::CompileCompoundStatement() {
    ParseUtilities& u = links_.util;
    int16_t answer = kStatementOrdinary;
    for (;;) {
        u.SkipBlanks();
        if (AtChar('}')) {
            u.ConsumeTracked();
            return answer;
        }
        // Checked before each inner statement, as the loop would otherwise never end on a block
        // without its closing brace. The unclosed block is reported only with watch mode off.
        if (AtSourceEnd()) {
            if (links_.parse.WatchModeWord == kWatchModeOff) links_.sources.ReportUnclosedBlocks();
            return answer;
        }
        answer = CompileStatementWithRetry();
    }
}

void StatementCompiler::SaveStatementState() {
    const ParseState& p = links_.parse;
    // Values are listed in the order of the snapshot's fields; RestoreStatementState must write
    // back the same set.
    saved_ = {p.LastMarkLine,           p.LastMarkColumn, p.LastMarkAddress,
              p.LastDebugRestartAddress, links_.function.epilogDone, p.JumpTargetCount};
}

void StatementCompiler::RestoreStatementState() {
    ParseState& p = links_.parse;
    p.LastMarkLine = saved_.lastMarkLine;
    p.LastMarkColumn = saved_.lastMarkColumn;
    p.LastMarkAddress = saved_.lastMarkAddress;
    p.LastDebugRestartAddress = saved_.lastDebugRestartAddress;
    links_.function.epilogDone = saved_.epilogDone;
    p.JumpTargetCount = saved_.jumpTargetCount;
}

// ---- over the emission layer ----

int16_t RetryStatementEmission::CompileWithRetry(const std::function<int16_t()>& compile) {
    return retry_.CompileStatementWithRetry(compile);
}

void RetryStatementEmission::CheckRoom() {
    if (EmitCache* current = emission_.slots.CurrentCodeCache) current->CheckRoom();
}

void RetryStatementEmission::EmitNop() { emission_.EmitCodeByte(0x00); }

uint32_t RetryStatementEmission::CurrentCodeAddress() { return emission_.CurrentCodeAddress(); }
