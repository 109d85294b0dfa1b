/*
 * Drives the operand ledger into each of its internal errors, then through sequences it must
 * accept. Every test builds a rig with a real operand mover over five static operands, so loads,
 * pushes and pops reach the ledger as they do in code generation. A faulty step ends the compile
 * by throwing xCCErrOvflo, and the test then reads the one reported message from the rig. The
 * quiet tests run the same kind of overwrite with the operand spilled first, after an earlier
 * error, or under a pause, and expect no throw.
 */
#include "cc_ledger.h"

// Only a checking build has a ledger to test (scripts/build.sh ledger).
#if VLW_OPERAND_LEDGER

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cc_cgstate.h"
#include "cc_exprhand.h"
#include "cc_move.h"
#include "codegen_fixture.h"
#include "compcore/symbols/symbol_entries.h"
#include "xerr.h"

namespace {

// Three statics of the code a faulty generator would mishandle: two longs
// and two ints, and a char.
struct LedgerRig {
    explicit LedgerRig(bool tarvex) { rig.switches.tarvex = tarvex; }
    // The address goes into the symbol before the record is made from it, so the record describes
    // a placed static.
    object Static(symbol& s, uint32_t address) {
        s.address = address;
        return MakeObject::FromSymbol(s);
    }

    // Members are built in declaration order, and these depend on it: the mover takes the rig's
    // links, and the records below call Static, which writes to symbols that must already exist.
    CodeGenRig rig;
    OperandMover mover{rig.links};
    symbol la = MakeSymbol("la", kKindStatic, kTypeLong, 0);
    symbol lb = MakeSymbol("lb", kKindStatic, kTypeLong, 0);
    symbol ia = MakeSymbol("ia", kKindStatic, kTypeInt, 0);
    symbol ib = MakeSymbol("ib", kKindStatic, kTypeInt, 0);
    symbol c = MakeSymbol("c", kKindStatic, kTypeChar, 0);
    // The addresses leave room for each value: 4 bytes for a long (0x8000 to 0x8004), 2 for an int
    // (0x8008 to 0x800A), so no two operands overlap.
    object longA = Static(la, 0x8000);
    object longB = Static(lb, 0x8004);
    object intA = Static(ia, 0x8008);
    object intB = Static(ib, 0x800A);
    object charC = Static(c, 0x800C);
};

struct BreakCase {
    const char* what;
    std::function<void(LedgerRig&)> faultySteps;
    MessageId message;
    // Each text is searched for on its own, so their order in the message does not matter.
    std::vector<std::string> named;  // what the message must name
};

// Each case does what a faulty code generator would do, through the moves
// and emitters the code generator calls; the ledger ends the compile with an
// internal error that names the operand and where it should be or was lost.
TEST(OperandLedger, EachBreakEndsTheCompileNamingTheOperandAndThePlace) {
    const std::vector<BreakCase> cases = {
        {"a kept operand overwritten by the other operand's load",
         [](LedgerRig& r) {
             r.mover.LoadPrimary(r.longA);
             // The guard makes la still needed but not pending, so the next load does not push it
             // first and its only copy is lost.
             const LedgerLive keep(r.mover.Ledger(), r.longA);
             r.mover.LoadPrimary(r.longB);
         },
         kMsgLedgerOverwritten,
         {"'la'", " DE "}},
        {"a record pushed from registers that hold another value",
         [](LedgerRig& r) {
             r.mover.LoadPrimary(r.intA);
             // Overwriting ia is allowed here, as no guard keeps it. The fault shows only at the
             // push, when ia's record still claims the registers that now hold ib.
             r.mover.LoadPrimary(r.intB);
             r.mover.PushPrimary(r.intA);
         },
         kMsgLedgerMisplaced,
         {"'ia'", " HL", "'ib'"}},
        {"a pop of the slot another operand pushed",
         [](LedgerRig& r) {
             r.mover.LoadPrimary(r.intA);
             r.mover.PushPrimary(r.intA);
             r.mover.LoadPrimary(r.intB);
             r.mover.PushPrimary(r.intB);
             // ib lies on top and ia 2 bytes below it, so a pop through ia's record would take
             // ib's slot.
             MoveObject(r.mover, r.intA).Pop(Reg::None);
         },
         kMsgLedgerWrongPop,
         {"'ia'", "'ib'"}},
        {"an array popped as a value",
         [](LedgerRig& r) {
             r.mover.LoadPrimary(r.intA);
             r.mover.PushPrimary(r.intA);
             object member = MakeObject::FromTypeAndLocation(kTypeInt, kLevelArray, kLocStack, false);
             MoveObject(r.mover, member).Pop(Reg::None);
         },
         kMsgLedgerArrayPopped,
         {"array of int"}},
        {"an expression that ends with an operand pushed",
         [](LedgerRig& r) {
             r.mover.LoadPrimary(r.intA);
             r.mover.PushPrimary(r.intA);
             r.mover.Ledger().ExpressionEnds(0);
         },
         kMsgLedgerLeftOnStack,
         {"expression", "'ia'"}},
        {"a stack count off from what was pushed",
         [](LedgerRig& r) {
             // The count is moved with no push behind it: -2 stands for 2 bytes pushed, while the
             // ledger saw 0.
             r.rig.state.RunningStackOffset = -2;
             r.mover.Ledger().ExpressionEnds(0);
         },
         kMsgLedgerCountDrift,
         {"says 2 bytes", "but 0 are"}},
        {"a jump to a label whose code runs at another depth",
         [](LedgerRig& r) {
             // The jump is noted at depth 0. Pushing ia adds 2 bytes, so the label is defined at
             // depth 2.
             r.mover.Writer().Line("jp %s", "later");
             r.mover.LoadPrimary(r.intA);
             r.mover.PushPrimary(r.intA);
             r.mover.Writer().DefineLabelHere("later");
         },
         kMsgLedgerJumpDepth,
         {"depth 0", "label later", "depth 2"}},
        {"a jump patched where the code runs at another depth",
         [](LedgerRig& r) {
             JumpFixup jump{};
             r.mover.Ledger().JumpEmitted(jump);
             r.mover.LoadPrimary(r.intA);
             r.mover.PushPrimary(r.intA);
             r.mover.Ledger().JumpPatched(jump, r.rig.emission.codeAddress);
         },
         kMsgLedgerJumpDepth,
         {"depth 0", "depth 2"}},
        {"a sequence that takes its left operand from HL while it is in A",
         [](LedgerRig& r) {
             r.mover.LoadPrimaryWidened(r.charC);
             // The right operand is loaded into DE as it should be, which leaves the left one as
             // the only operand out of place.
             MoveObject(r.mover, r.intB).Load(Reg::DE, false, false);
             ExpressionHandling handler(r.charC, r.intB);
             handler.resultType = kTypeChar;
             r.mover.Ledger().TakeOperands(handler, 1, 2);
         },
         kMsgLedgerMisplaced,
         {"'c'", " HL"}},
        {"a truth test taken from condition words set for another value",
         [](LedgerRig& r) {
             r.mover.LoadPrimary(r.intA);
             // The condition words are set while HL holds ia. Loading ib then changes HL but not
             // what they were set for, so the test of ib would answer for ia.
             r.mover.Emitters().MarkTruthValue();
             r.mover.LoadPrimary(r.intB);
             r.mover.Ledger().TruthTaken(r.intB);
         },
         kMsgLedgerStaleTruth,
         {"'ib'", "'ia'"}},
        {"a stored value not where its record says after the store",
         [](LedgerRig& r) {
             r.mover.LoadPrimary(r.intA);
             object destination = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStatic, true);
             r.mover.Ledger().StoreBegins(destination);
             // Overwrites the stored value between the start and the end of the store. The record
             // is then set to say the value is in the primary register, where ia no longer is.
             r.mover.Emitters().EmitFlagsToBool(true);
             destination.location = kLocPrimary;
             destination.lvalue = false;
             r.mover.Ledger().StoreEnds(destination);
         },
         kMsgLedgerMisplaced,
         {"value stored", "'ia'", " HL"}},
    };
    for (const BreakCase& c : cases) {
        // Each run gets a fresh rig, since the thrown error leaves records, stack and error list
        // as they were at the fault.
        for (const bool tarvex : {false, true}) {
            LedgerRig r(tarvex);
            EXPECT_THROW(c.faultySteps(r), xCCErrOvflo) << c.what;
            const std::vector<std::string> errors = r.rig.Errors();
            // An ASSERT, because errors[0] is read next and must exist.
            ASSERT_EQ(errors.size(), 1u) << c.what;
            const std::string& text = errors[0];
            EXPECT_NE(text.find(std::to_string(c.message) + ": Internal error"), std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find("at line 1"), std::string::npos) << c.what << ": " << text;
            for (const std::string& part : c.named) EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << text;
        }
    }
}

// The same overwrite with the kept operand pending, as the expression
// compiler leaves it: the load pushes it first, and it comes back from the
// stack as itself.
TEST(OperandLedger, AKeptOperandSpilledBeforeTheLoadIsQuiet) {
    for (const bool tarvex : {false, true}) {
        LedgerRig r(tarvex);
        // The block is a single macro argument: a comma outside parentheses in it would split it.
        // The guard lives to the end of the block, so la stays needed through the spill, the pop
        // and the final check that nothing is left pushed.
        EXPECT_NO_THROW({
            r.mover.LoadPrimary(r.longA);
            const LedgerLive keep(r.mover.Ledger(), r.longA);
            r.mover.SetPendingPrimary(r.longA, false);
            r.mover.LoadPrimary(r.longB);
            r.mover.TakePendingPrimary(r.longA);
            EXPECT_EQ(r.longA.location, kLocStack);
            MoveObject(r.mover, r.longA).Pop(Reg::None);
            r.mover.Ledger().ExpressionEnds(0);
        });
        EXPECT_TRUE(r.rig.Errors().empty());
    }
}

// After an error the code is not run, and the frame's own pushes and pops
// are no operands: the ledger looks away from both.
TEST(OperandLedger, LooksAwayAfterAnErrorAndWhilePaused) {
    for (const bool paused : {false, true}) {
        LedgerRig r(true);
        if (!paused) r.rig.reporter.ReportError("%s", "an earlier error");
        // LedgerPause can be neither copied nor moved, so it is built inside the optional. It
        // lasts to the end of the loop pass and so covers both loads.
        const std::optional<LedgerPause> look = paused ? std::optional<LedgerPause>(std::in_place, r.mover.Ledger())
                                                       : std::nullopt;
        r.mover.LoadPrimary(r.longA);
        // The same steps as the first break case, which throws when the ledger is watching.
        const LedgerLive keep(r.mover.Ledger(), r.longA);
        EXPECT_NO_THROW(r.mover.LoadPrimary(r.longB));
        // Asks for this one message, as the error list is not empty in the pass that reports an
        // earlier error.
        EXPECT_FALSE(r.rig.Reported(kMsgLedgerOverwritten));
    }
}

}  // namespace

#endif
