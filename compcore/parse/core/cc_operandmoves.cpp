/*
 * Each function builds a short-lived code generation object over the caller's mover and makes one
 * call on it, so callers need only the header's forward declarations.
 */
#include "cc_operandmoves.h"

#include "cc_codegen.h"
#include "cc_bitops.h"  // the operator applier over the handlers
#include "cc_move.h"

void LoadIntoDe(OperandMover& mover, object& operand) { MoveObject(mover, operand).Load(Reg::DE, false, false); }

void PopIntoPrimary(OperandMover& mover, object& operand) { MoveObject(mover, operand).Pop(Reg::None); }

void AdjustStackAround(OperandMover& mover, object& operand, int bytes) {
    CodeGenForObject(mover, operand).AdjustStack(bytes);
}

void CompileMemoryBitBuiltin(OperandMover& mover, ScanState& scan, BlockBalance& blocks, OperatorContext& operators,
                             int operation) {
    // The applier is a local of its own, so it outlives the temporary BitBuiltins that works
    // through it.
    HandlerOperatorApplier applier(operators);
    BitBuiltins(mover, scan, blocks, applier).CompileBitBuiltin(operation, kSpaceMemory);
}
