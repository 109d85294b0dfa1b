/*
 * Emits the code that looks up a store's destination page in the write-check table. CheckStoreTo
 * lets Applies decide, then Emit writes one of two sequences: the Tarvex reads the table by
 * physical address, the other target by logical address. Both park the destination in DE and swap
 * it back before bound_e can run, which therefore finds it in HL.
 */
#include "cc_writecheck.h"

#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_expr.h"

namespace {
constexpr int kConditionNoCarry = 2;
}

void StoreWriteCheck::CheckStoreTo(const object& destination) {
    if (Applies(destination)) Emit();
}

bool StoreWriteCheck::Applies(const object& destination) {
    ExpressionContext& context = links_.context;
    // An address from an index within known bounds needs no check; without a
    // placed table there is nothing to read.
    return destination.reservedWord == 0 && context.WriteChecksWanted() && context.WriteCheckTable() != 0;
}

void StoreWriteCheck::Emit() {
    OperandMover& mover = links_.mover;
    CodeWriter& writer = mover.Writer();
    const ADDR24 table = links_.context.WriteCheckTable();
    if (!mover.Links().switches.TargetIsTarvex()) {
        // The table lies in root data memory: its logical address reads it.
        writer.Line("ex de, hl");
        // L takes the page number, so the table must start on a 256-byte boundary: table 0x1F00
        // and destination 0x8123 read 0x1F81.
        writer.Line("ld h, %u", static_cast<unsigned>((table >> 8) & 0xFF));
        writer.Line("ld l, d");
        writer.Line("ld a, (hl)");
        writer.Line("rra");
        // The exchange leaves the flags alone, so the carry from rra still holds at the call.
        writer.Line("ex de, hl");
        links_.transfers.EmitConditionalCall("bound_e", kConditionNoCarry);
        return;
    }
    // Physical address 0x12300 gives 0x23 in H and 1 in A.
    const uint32_t physical = links_.emission.window.Addr24ToPhysical(table);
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
