// The run-time write check of a store through an address: before the right
// side is compiled, with the destination address in HL, the bit of the
// destination's 256-byte page is read from the write-check table, and
// `bound_e` is called when it is 0. A, DE and the flags change; HL holds the
// destination again afterwards.
#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_expr.h"

namespace {
constexpr int kConditionNoCarry = 2;
}

bool ExpressionCompiler::WriteCheckApplies(const object& destination) {
    ExpressionContext& context = links_.context;
    // An address from an index within known bounds needs no check; without a
    // placed table there is nothing to read.
    return destination.reservedWord == 0 && context.WriteChecksWanted() && context.WriteCheckTable() != 0;
}

void ExpressionCompiler::EmitWriteCheck() {
    OperandMover& mover = links_.mover;
    CodeWriter& writer = mover.Writer();
    const ADDR24 table = links_.context.WriteCheckTable();
    if (!mover.Links().switches.TargetIsTarvex()) {
        // The table lies in root data memory: its logical address reads it.
        writer.Line("ex de, hl");
        writer.Line("ld h, %u", static_cast<unsigned>((table >> 8) & 0xFF));
        writer.Line("ld l, d");
        writer.Line("ld a, (hl)");
        writer.Line("rra");
        writer.Line("ex de, hl");
        links_.transfers.EmitConditionalCall("bound_e", kConditionNoCarry);
        return;
    }
    const uint32_t physical = links_.trial.emission.window.Addr24ToPhysical(table);
    writer.Line("ex de, hl");
    if ((physical >> 8) & 0xFF)
        writer.Line("ld h, %u", static_cast<unsigned>((physical >> 8) & 0xFF));
    else
        writer.Line("bool hl");
    writer.Line("ld l, d");
    if (physical >= 0xFFFF)
        writer.Line("ld a, %u", static_cast<unsigned>((physical >> 16) & 0xFF));
    else
        writer.Line("xor a");
    writer.Line("ldp hl, (hl)");
    writer.Line("rr hl");
    writer.Line("ex de, hl");
    const std::string checked = writer.NewLabel();
    writer.Line("jr c, %s", checked.c_str());
    mover.CallRuntimeRoutine("bound_e");
    writer.DefineLabelHere(checked);
}
