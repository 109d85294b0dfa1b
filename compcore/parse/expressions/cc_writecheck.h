// The run-time write check of a store through an address: before the right
// side is compiled, with the destination address in HL, the bit of the
// destination's 256-byte page is read from the write-check table, and
// `bound_e` is called when it is 0. A, DE and the flags change; HL holds the
// destination again afterwards.
#pragma once

class ControlTransfers;
class EmissionContext;
class ExpressionContext;
class OperandMover;
struct object;

struct StoreWriteCheckLinks {
    ExpressionContext& context;  // whether checks are wanted, and where the table lies
    OperandMover& mover;
    ControlTransfers& transfers;
    EmissionContext& emission;  // the table's physical address on the Tarvex
};

class StoreWriteCheck {
public:
    explicit StoreWriteCheck(const StoreWriteCheckLinks& links) : links_(links) {}

    // With the destination's address in HL: emits the check when the
    // function asks for checks and the table is placed.
    void CheckStoreTo(const object& destination);

private:
    bool Applies(const object& destination);
    void Emit();

    StoreWriteCheckLinks links_;
};
