#include "cc_control.h"

#include <optional>

#include "cc_call.h"  // ReadingRecall
#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_expr.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_reloc.h"
#include "cc_scan.h"
#include "resources.h"

namespace {

// Loops take both break and continue; a switch only break.
constexpr JumpTargetPair kLoopTargets{1, 1};

// Gives a switch a value for one scope and puts the old one back however
// the scope is left.
template <typename T>
class SwitchScope {
public:
    SwitchScope(T& place, T value) : place_(place), saved_(place) { place_ = value; }
    ~SwitchScope() { place_ = saved_; }
    SwitchScope(const SwitchScope&) = delete;
    SwitchScope& operator=(const SwitchScope&) = delete;

private:
    T& place_;
    T saved_;
};

}  // namespace

void ControlStatements::ConnectTo(StatementCompiler& statements) {
    statements.ConnectHandler(StatementWord::If, if_);
    statements.ConnectHandler(StatementWord::While, while_);
    statements.ConnectHandler(StatementWord::Do, do_);
    statements.ConnectHandler(StatementWord::For, for_);
    statements.ConnectHandler(StatementWord::Break, break_);
    statements.ConnectHandler(StatementWord::Continue, continue_);
}

bool ControlStatements::StepMode() const {
    return (links_.parse.FunctionAttributes.first & kCodeStep) && !links_.function.memoryLines;
}

void ControlStatements::ExpectOpeningParenthesis() {
    if (!ConsumeIf('(')) links_.util.ReportExpectedCharacter('(');
}

void ControlStatements::ExpectClosingParenthesis() {
    if (!ConsumeIf(')')) links_.util.ReportExpectedCharacter(')');
}

bool ControlStatements::Follows(char c) {
    links_.util.SkipBlanks();
    const char* cursor = links_.scan.ScanCursor;
    return cursor && *cursor == c;
}

bool ControlStatements::ConsumeIf(char c) {
    if (!Follows(c)) return false;
    links_.util.ConsumeTracked();
    return true;
}

void ControlStatements::PatchPendingJumps(PendingJumpStack& stack, int from, uint32_t target) {
    for (int i = from; i < stack.top; ++i) links_.emission.PatchJump(stack.entries[static_cast<std::size_t>(i)], target);
    if (stack.top > from) stack.top = from;
}

// ---- if ----

int16_t ControlStatements::CompileIfStatement() {
    ControlEmission& e = links_.emission;
    ExpectOpeningParenthesis();
    const JumpFixup whenFalse = e.CompileConditionJump(0, false, ")");
    const int16_t thenKind = links_.statements.CompileStatementWithRetry();
    links_.util.SkipBlanks();
    if (!links_.util.MatchKeyword("else")) {
        e.PatchJump(whenFalse, e.CurrentCodeAddress());
        return kStatementOrdinary;
    }
    // A then-branch that never falls through needs no jump over the else.
    const bool fallsThrough = thenKind != kStatementReturned && thenKind != kStatementJumped;
    const JumpFixup overElse = fallsThrough ? e.EmitJump(0) : JumpFixup{};
    e.PatchJump(whenFalse, e.CurrentCodeAddress());
    links_.statements.CompileStatementWithRetry();
    e.PatchJump(overElse, e.CurrentCodeAddress());
    return kStatementOrdinary;
}

// ---- loops ----

ControlStatements::LoopStart ControlStatements::EnterLoop() {
    const ParseState& p = links_.parse;
    return {p.BreakJumpStack.top, p.ContinueJumpStack.top, p.JumpTargetCount};
}

// A level refused as too deep was never pushed: only the loop's own is popped.
void ControlStatements::LeaveLoop(const LoopStart& start) {
    if (links_.parse.JumpTargetCount > start.targetLevels) links_.util.PopJumpTargets();
}

int16_t ControlStatements::CompileLoopStatement(int form) {
    if (form == kLoopDo)
        CompileDoLoop();
    else if (form == kLoopStepFor)
        CompileStepForLoop();
    else
        CompileWhileLoop();
    return kStatementOrdinary;
}

void ControlStatements::FinishTopTestedLoop(const LoopStart& start, uint32_t continuePoint, const JumpFixup& exit) {
    ControlEmission& e = links_.emission;
    links_.util.PushJumpTargets(kLoopTargets);
    links_.statements.CompileStatementWithRetry();
    e.EmitJump(continuePoint);
    PatchPendingJumps(links_.parse.ContinueJumpStack, start.continueTop, continuePoint);
    const uint32_t after = e.CurrentCodeAddress();
    e.PatchJump(exit, after);
    PatchPendingJumps(links_.parse.BreakJumpStack, start.breakTop, after);
    LeaveLoop(start);
}

// top: condition, false -> exit; body; jp top; exit
void ControlStatements::CompileWhileLoop() {
    ControlEmission& e = links_.emission;
    if (StepMode()) e.EmitStepNop();
    const LoopStart start = EnterLoop();
    const uint32_t top = e.CurrentCodeAddress();
    ExpectOpeningParenthesis();
    links_.util.MarkStatementAtCursor(0);
    const JumpFixup exit = e.CompileConditionJump(0, false, ")");
    FinishTopTestedLoop(start, top, exit);
}

void ControlStatements::CompileForInit() {
    if (ConsumeIf(';')) return;
    links_.emission.CompileDiscardedExpression();
    links_.util.ExpectSemicolon();
}

// In step mode each part of the header is a statement of its own, in the
// order it runs, so the debugger can stop at each:
// init; C: condition, false -> exit; jp S; K: increment; jp C; S: body; jp K; exit
void ControlStatements::CompileStepForLoop() {
    ControlEmission& e = links_.emission;
    ParseUtilities& u = links_.util;
    const LoopStart start = EnterLoop();
    ExpectOpeningParenthesis();
    CompileForInit();
    const uint32_t condition = e.CurrentCodeAddress();
    JumpFixup exit{};
    if (!ConsumeIf(';')) {
        u.MarkStatementAtCursor(0);
        exit = e.CompileConditionJump(0, false, ";");
    }
    uint32_t continuePoint = condition;
    if (!Follows(')')) {
        const JumpFixup toBody = e.EmitJump(0);
        continuePoint = e.CurrentCodeAddress();
        u.MarkStatementAtCursor(0);
        e.CompileDiscardedExpression();
        e.EmitJump(condition);
        e.PatchJump(toBody, e.CurrentCodeAddress());
    }
    ExpectClosingParenthesis();
    FinishTopTestedLoop(start, continuePoint, exit);
}

// top: body; condition, true -> top; exit
void ControlStatements::CompileDoLoop() {
    ControlEmission& e = links_.emission;
    ParseUtilities& u = links_.util;
    const LoopStart start = EnterLoop();
    const uint32_t top = e.CurrentCodeAddress();
    u.PushJumpTargets(kLoopTargets);
    links_.statements.CompileStatementWithRetry();
    u.ExpectToken("while");
    PatchPendingJumps(links_.parse.ContinueJumpStack, start.continueTop, e.CurrentCodeAddress());
    ExpectOpeningParenthesis();
    u.MarkStatementAtCursor(0);
    e.CompileConditionJump(top, true, ")");
    u.ExpectSemicolon();
    PatchPendingJumps(links_.parse.BreakJumpStack, start.breakTop, e.CurrentCodeAddress());
    LeaveLoop(start);
}

int16_t ControlStatements::CompileFor() {
    if (links_.parse.FunctionAttributes.first & kCodeStep) return CompileLoopStatement(kLoopStepFor);
    return CompileForStatement();
}

// init; condition, false -> exit; B: body; K: increment; condition, true -> B; exit
//
// After the body, increment and second test are compiled once more: their
// text is read again from the reading states saved where each began. Their
// first compile reports the messages; the second reports none but records
// the patch sites of forward references, so that only the code kept is
// patched. The increment's first code is dropped at once (B is the body's start).
int16_t ControlStatements::CompileForStatement() {
    if (links_.function.memoryLines) {
        // Lines in memory have no source to read their text from again.
        links_.reporter.ReportFatalError("%s", GetResourceString(kMsgForWithoutSource));
        return kStatementOrdinary;
    }
    ControlEmission& e = links_.emission;
    ReadingRecall& reading = links_.reading;
    const LoopStart start = EnterLoop();
    ExpectOpeningParenthesis();
    CompileForInit();

    std::optional<ReadingState> condition;
    JumpFixup exit{};
    if (!ConsumeIf(';')) {
        condition = reading.Capture();
        exit = e.CompileConditionJump(0, false, ";");
    }
    const uint32_t body = e.CurrentCodeAddress();
    std::optional<ReadingState> increment;
    if (!Follows(')')) {
        increment = reading.Capture();
        e.CheckDiscardedExpression();
    }
    ExpectClosingParenthesis();
    links_.util.PushJumpTargets(kLoopTargets);
    links_.statements.CompileStatementWithRetry();

    const ReadingState afterBody = reading.Capture();
    const uint32_t continuePoint = e.CurrentCodeAddress();
    // Patched before the increment's code follows: a jump arriving here ends
    // the look-back over the body's last instructions.
    PatchPendingJumps(links_.parse.ContinueJumpStack, start.continueTop, continuePoint);
    {
        SwitchScope<uint8_t> quiet(links_.reporter.ReportingEnabled, 0);
        if (increment) {
            reading.Restore(*increment);
            e.CompileDiscardedExpression();
        }
        if (condition) {
            reading.Restore(*condition);
            e.CompileConditionJumpLookingBack(body, true, ";");
        } else {
            e.EmitJump(body);
        }
    }
    // Only on the way out: a restart of a statement passing through leaves
    // the reading state its retry put back.
    reading.Restore(afterBody);

    const uint32_t after = e.CurrentCodeAddress();
    e.PatchJump(exit, after);
    PatchPendingJumps(links_.parse.BreakJumpStack, start.breakTop, after);
    LeaveLoop(start);
    return kStatementOrdinary;
}

// ---- break and continue ----

int16_t ControlStatements::CompileBreakOrContinue(bool isBreak) {
    if (!links_.util.PeekJumpTargets()) return kStatementOrdinary;
    const ParseState& p = links_.parse;
    bool accepted = false;
    for (int level = p.JumpTargetCount - 1; level >= 0 && !accepted; --level) {
        const JumpTargetPair& pair = p.JumpTargets[static_cast<std::size_t>(level)];
        accepted = (isBreak ? pair.breakTarget : pair.continueTarget) != 0;
    }
    if (!accepted) return kStatementOrdinary;
    const JumpFixup jump = links_.emission.EmitJump(0);
    PendingJumpStack& stack = isBreak ? links_.parse.BreakJumpStack : links_.parse.ContinueJumpStack;
    if (stack.top >= PendingJumpStack::kEntries)
        ReportParseError(links_.reporter, kMsgPendingJumpsFull);
    else
        stack.entries[static_cast<std::size_t>(stack.top++)] = jump;
    return kStatementJumped;
}

// ---- over the emission layer ----

uint32_t ControlCodeEmission::CurrentCodeAddress() { return emission_.CurrentCodeAddress(); }

JumpFixup ControlCodeEmission::EmitJump(uint32_t target) { return services_.EmitJump(target, kOpcodeJp, false); }

void ControlCodeEmission::PatchJump(const JumpFixup& jump, uint32_t target) {
    if (jump.address != 0) fixups_.PatchJump(jump, target);
}

JumpFixup ControlCodeEmission::CompileConditionJump(uint32_t target, bool whenTrue, const char* terminator) {
    JumpFixup jump{};
    return expressions_.CompileConditionJump(jump, target, whenTrue ? 1 : 0, terminator);
}

JumpFixup ControlCodeEmission::CompileConditionJumpLookingBack(uint32_t target, bool whenTrue,
                                                               const char* terminator) {
    SwitchScope<bool> lookBack(trial_.codegen.lookBack.enabled, true);
    return CompileConditionJump(target, whenTrue, terminator);
}

void ControlCodeEmission::CompileDiscardedExpression() { expressions_.CompileDiscardedExpression(0); }

void ControlCodeEmission::CheckDiscardedExpression() {
    CodeTrial trial(trial_);
    expressions_.CompileDiscardedExpression(0);
    trial.Drop();
}

void ControlCodeEmission::EmitStepNop() { marks_.EmitNop(); }
