/*
 * Compiles if, while, do, break and continue in one pass, emitting code as the text is read. A
 * jump whose target is not yet known is emitted with target 0 and patched once the address is
 * reached. Fixups of break and continue wait on two stacks in the shared parse state; a loop notes
 * their heights on entry and at its end patches only what was added since. The emission class at
 * the end passes the jumps and conditions on to the code-generating layers.
 */
#include "cc_control.h"

#include "cc_cglinks.h"
#include "cc_emit.h"
#include "cc_expr.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_reloc.h"
#include "cc_scan.h"

namespace {

// Loops take both break and continue; a switch only break.
constexpr JumpTargetPair kLoopTargets{1, 1};

}  // namespace

void ControlStatements::ConnectTo(StatementCompiler& statements) {
    statements.ConnectHandler(StatementWord::If, if_);
    statements.ConnectHandler(StatementWord::While, while_);
    statements.ConnectHandler(StatementWord::Do, do_);
    statements.ConnectHandler(StatementWord::Break, break_);
    statements.ConnectHandler(StatementWord::Continue, continue_);
}

bool ControlStatements::StepMode() const {
    return (links_.parse.FunctionAttributes.first & kCodeStep) && !links_.function.memoryLines;
}

// A missing parenthesis, or a null cursor, is only reported; the callers go on to compile the
// condition either way.
void ControlStatements::ExpectOpeningParenthesis() {
    ParseUtilities& u = links_.util;
    u.SkipBlanks();
    const char* cursor = links_.scan.ScanCursor;
    if (cursor && *cursor == '(')
        u.ConsumeTracked();
    else
        u.ReportExpectedCharacter('(');
}

// Patches the entries from `from` upward and drops them, leaving those of enclosing statements. If
// an outer loop has 2 breaks pending and the inner adds one, the inner passes 2: entry 2 is
// patched and top returns to 2.
void ControlStatements::PatchPendingJumps(PendingJumpStack& stack, int from, uint32_t target) {
    for (int i = from; i < stack.top; ++i) links_.emission.PatchJump(stack.entries[static_cast<std::size_t>(i)], target);
    if (stack.top > from) stack.top = from;
}

// ---- if ----

int16_t ControlStatements::CompileIfStatement() {
    ControlEmission& e = links_.emission;
    ExpectOpeningParenthesis();
    const JumpFixup whenFalse = e.CompileConditionJump(0, false);
    const int16_t thenKind = links_.statements.CompileStatementWithRetry();
    links_.util.SkipBlanks();
    if (!links_.util.MatchKeyword("else")) {
        e.PatchJump(whenFalse, e.CurrentCodeAddress());
        return kStatementOrdinary;
    }
    // A then-branch that never falls through needs no jump over the else.
    const bool fallsThrough = thenKind != kStatementReturned && thenKind != kStatementJumped;
    // The empty fixup has address 0, which PatchJump ignores, so the patch after the else needs no
    // test of its own.
    const JumpFixup overElse = fallsThrough ? e.EmitJump(0) : JumpFixup{};
    // Must follow the jump over the else, or a false condition would land on that jump and skip
    // the else branch.
    e.PatchJump(whenFalse, e.CurrentCodeAddress());
    links_.statements.CompileStatementWithRetry();
    e.PatchJump(overElse, e.CurrentCodeAddress());
    return kStatementOrdinary;
}

// ---- loops ----

ControlStatements::LoopStart ControlStatements::EnterLoop() {
    const ParseState& p = links_.parse;
    // Has to be read before the loop pushes its own targets, since LeaveLoop pops only if the
    // level count has grown past this one.
    return {p.BreakJumpStack.top, p.ContinueJumpStack.top, p.JumpTargetCount};
}

// A level refused as too deep was never pushed: only the loop's own is popped.
void ControlStatements::LeaveLoop(const LoopStart& start) {
    if (links_.parse.JumpTargetCount > start.targetLevels) links_.util.PopJumpTargets();
}

int16_t ControlStatements::CompileLoopStatement(int form) {
    if (form == kLoopDo)
        CompileDoLoop();
    else
        CompileWhileLoop();
    return kStatementOrdinary;
}

// top: condition, false -> exit; body; jp top; exit
void ControlStatements::CompileWhileLoop() {
    ControlEmission& e = links_.emission;
    // Emitted before `top` is taken, so the nop runs once on entry and not on every pass.
    if (StepMode()) e.EmitStepNop();
    const LoopStart start = EnterLoop();
    const uint32_t top = e.CurrentCodeAddress();
    ExpectOpeningParenthesis();
    links_.util.MarkStatementAtCursor(0);
    const JumpFixup exit = e.CompileConditionJump(0, false);
    links_.util.PushJumpTargets(kLoopTargets);
    links_.statements.CompileStatementWithRetry();
    e.EmitJump(top);
    // Continue goes back to the condition, the same address the closing jump uses.
    PatchPendingJumps(links_.parse.ContinueJumpStack, start.continueTop, top);
    const uint32_t after = e.CurrentCodeAddress();
    e.PatchJump(exit, after);
    PatchPendingJumps(links_.parse.BreakJumpStack, start.breakTop, after);
    LeaveLoop(start);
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
    // The condition's code starts here. Patching after it was compiled would let continue skip the
    // test and leave the loop.
    PatchPendingJumps(links_.parse.ContinueJumpStack, start.continueTop, e.CurrentCodeAddress());
    ExpectOpeningParenthesis();
    u.MarkStatementAtCursor(0);
    // The target is already known, so the returned fixup is not needed.
    e.CompileConditionJump(top, true);
    u.ExpectSemicolon();
    PatchPendingJumps(links_.parse.BreakJumpStack, start.breakTop, e.CurrentCodeAddress());
    LeaveLoop(start);
}

// ---- break and continue ----

int16_t ControlStatements::CompileBreakOrContinue(bool isBreak) {
    if (!links_.util.PeekJumpTargets()) return kStatementOrdinary;
    const ParseState& p = links_.parse;
    bool accepted = false;
    // Searches outward, so a continue inside a switch is accepted on behalf of a loop around it.
    // The level found only decides acceptance; the fixup stays on the continue stack until that
    // loop patches it.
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
    // Tells CompileIfStatement that the branch does not fall through, so it leaves out the jump
    // over the else.
    return kStatementJumped;
}

// ---- over the emission layer ----

uint32_t ControlCodeEmission::CurrentCodeAddress() { return emission_.CurrentCodeAddress(); }

JumpFixup ControlCodeEmission::EmitJump(uint32_t target) { return services_.EmitJump(target, kOpcodeJp, false); }

void ControlCodeEmission::PatchJump(const JumpFixup& jump, uint32_t target) {
    // Address 0 stands for "no jump was emitted", as after a then-branch that never falls through.
    if (jump.address != 0) fixups_.PatchJump(jump, target);
}

// Callers have dealt with "(" but none looks for ")", so the closing one is left to this call.
JumpFixup ControlCodeEmission::CompileConditionJump(uint32_t target, bool whenTrue) {
    JumpFixup jump{};
    return expressions_.CompileConditionJump(jump, target, whenTrue ? 1 : 0, ")");
}

void ControlCodeEmission::EmitStepNop() { marks_.EmitNop(); }
