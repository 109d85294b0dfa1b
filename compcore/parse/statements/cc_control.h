// The statements that transfer control: if and else, the while, for and do
// loops, break and continue. Each is a handler behind its keyword in the
// statement loop; the statements nested in them go through the loop's retry,
// so that each can be compiled again in a follow-on region.
//
// A jump whose target is not known yet is emitted to the unresolved address
// and patched when the target is reached. Break and continue jumps wait on
// the parser state's two pending-jump stacks until their loop ends.
//
// A for loop outside step mode tests its condition once before the loop and
// again after each pass, behind the increment: both are compiled a second
// time after the body, from the reading state saved where their text began.
#pragma once
#include <cstdint>

#include "cc_vocab.h"
#include "cc_statement.h"
#include "cc_trial.h"  // TrialLinks
#include "message_ids.h"

class EmissionContext;
class EmissionServices;
class ExpressionCompiler;
class FixupTables;
class MessageReporter;
class ReadingRecall;
class StatementMarkTarget;
struct PendingJumpStack;

// The loop forms of CompileLoopStatement.
enum : int {
    kLoopWhile = 0,
    kLoopStepFor = 1,  // for in step mode: every part marked for the debugger
    kLoopDo = 2,
};

// The code the control statements write.
class ControlEmission {
public:
    virtual ~ControlEmission() = default;
    virtual uint32_t CurrentCodeAddress() = 0;
    // "jp" to the target; 0 is the unresolved address, patched later.
    virtual JumpFixup EmitJump(uint32_t target) = 0;
    // Does nothing for a jump that was never emitted (address 0).
    virtual void PatchJump(const JumpFixup& jump, uint32_t target) = 0;
    // The condition at the cursor up to the terminator (consumed), then a
    // jump to the target taken when the condition is `whenTrue`.
    virtual JumpFixup CompileConditionJump(uint32_t target, bool whenTrue, const char* terminator) = 0;
    // The same with the code generator's look-back over the instructions
    // just emitted switched on, so that a load of what was just stored from
    // HL is left out.
    virtual JumpFixup CompileConditionJumpLookingBack(uint32_t target, bool whenTrue, const char* terminator) = 0;
    // An expression whose value is not used (a loop's init and increment).
    virtual void CompileDiscardedExpression() = 0;
    // The same as a code trial: its text is checked and its messages given,
    // then its code is taken back; it leaves no patch sites behind.
    virtual void CheckDiscardedExpression() = 0;
    // The "nop" line a while loop of a step-mode function starts with.
    virtual void EmitStepNop() = 0;
};

struct ControlLinks {
    ScanState& scan;
    ParseUtilities& util;
    MessageReporter& reporter;
    ParseState& parse;
    FunctionContext& function;
    StatementCompiler& statements;
    ControlEmission& emission;
    ReadingRecall& reading;  // where a for loop's increment and condition begin
};

class ControlStatements {
public:
    explicit ControlStatements(const ControlLinks& links) : links_(links) {}
    ControlStatements(const ControlStatements&) = delete;
    ControlStatements& operator=(const ControlStatements&) = delete;

    // Puts the handlers behind their keywords in the statement loop.
    void ConnectTo(StatementCompiler& statements);

    // Each is called with its keyword consumed and answers the statement kind.
    int16_t CompileIfStatement();
    int16_t CompileLoopStatement(int form);
    // "for" outside step mode.
    int16_t CompileForStatement();
    int16_t CompileBreakOrContinue(bool isBreak);

private:
    // The pending-jump tops and the jump-target level a loop starts from.
    struct LoopStart {
        int breakTop = 0;
        int continueTop = 0;
        int targetLevels = 0;
    };

    class Handler final : public StatementHandler {
    public:
        Handler(ControlStatements& owner, int16_t (ControlStatements::*compile)())
            : owner_(owner), compile_(compile) {}
        int16_t CompileAfterKeyword() override { return (owner_.*compile_)(); }

    private:
        ControlStatements& owner_;
        int16_t (ControlStatements::*compile_)();
    };

    int16_t CompileWhile() { return CompileLoopStatement(kLoopWhile); }
    int16_t CompileDo() { return CompileLoopStatement(kLoopDo); }
    int16_t CompileFor();
    int16_t CompileBreak() { return CompileBreakOrContinue(true); }
    int16_t CompileContinue() { return CompileBreakOrContinue(false); }

    void CompileWhileLoop();
    void CompileDoLoop();
    void CompileStepForLoop();
    // The body of a while or step-mode for loop, the jump back to the
    // continue point, and every jump out of the loop patched.
    void FinishTopTestedLoop(const LoopStart& start, uint32_t continuePoint, const JumpFixup& exit);
    // A for loop's init: nothing when ';' follows, else the expression and ';'.
    void CompileForInit();
    LoopStart EnterLoop();
    void LeaveLoop(const LoopStart& start);
    void ExpectOpeningParenthesis();
    void ExpectClosingParenthesis();
    // After blanks: the character stands at the cursor.
    bool Follows(char c);
    // Consumes the character when it follows.
    bool ConsumeIf(char c);
    bool StepMode() const;
    // Patches the jumps pushed since `from` to the target and drops them.
    void PatchPendingJumps(PendingJumpStack& stack, int from, uint32_t target);

    ControlLinks links_;
    Handler if_{*this, &ControlStatements::CompileIfStatement};
    Handler while_{*this, &ControlStatements::CompileWhile};
    Handler do_{*this, &ControlStatements::CompileDo};
    Handler for_{*this, &ControlStatements::CompileFor};
    Handler break_{*this, &ControlStatements::CompileBreak};
    Handler continue_{*this, &ControlStatements::CompileContinue};
};

// The control statements' code over the emission caches, the fixups and
// the expression compiler.
class ControlCodeEmission final : public ControlEmission {
public:
    ControlCodeEmission(EmissionContext& emission, EmissionServices& services, FixupTables& fixups,
                        ExpressionCompiler& expressions, StatementMarkTarget& marks, const TrialLinks& trial)
        : emission_(emission),
          services_(services),
          fixups_(fixups),
          expressions_(expressions),
          marks_(marks),
          trial_(trial) {}

    uint32_t CurrentCodeAddress() override;
    JumpFixup EmitJump(uint32_t target) override;
    void PatchJump(const JumpFixup& jump, uint32_t target) override;
    JumpFixup CompileConditionJump(uint32_t target, bool whenTrue, const char* terminator) override;
    JumpFixup CompileConditionJumpLookingBack(uint32_t target, bool whenTrue, const char* terminator) override;
    void CompileDiscardedExpression() override;
    void CheckDiscardedExpression() override;
    void EmitStepNop() override;

private:
    EmissionContext& emission_;
    EmissionServices& services_;
    FixupTables& fixups_;
    ExpressionCompiler& expressions_;
    StatementMarkTarget& marks_;
    TrialLinks trial_;
};
