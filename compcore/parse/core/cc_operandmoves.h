// The few single operand moves the postfix level and the calls make beyond
// the mover's wrappers: an index into DE, a stacked value popped into the
// primary register, and the stack cleaned up around a value in registers.
#pragma once

class BlockBalance;
class OperandMover;
class ScanState;
struct OperatorContext;
struct object;

// The 16-bit value into DE.
void LoadIntoDe(OperandMover& mover, object& operand);
// The value on the stack (location 254) into the primary register.
void PopIntoPrimary(OperandMover& mover, object& operand);
// SP += bytes, keeping HL when the operand occupies it.
void AdjustStackAround(OperandMover& mover, object& operand, int bytes);

// Code generation's bit built-in on the argument list at the cursor, the
// byte in memory: operation 0 tests the bit, 1 clears it, 2 sets it.
void CompileMemoryBitBuiltin(OperandMover& mover, ScanState& scan, BlockBalance& blocks, OperatorContext& operators,
                             int operation);
