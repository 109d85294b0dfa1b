// The nine bit built-ins, name(address, bit): one bit of a byte, read,
// cleared or set, where the byte lies in memory or in one of the two I/O
// spaces. A constant bit number becomes one bit instruction on the byte
// addressed by HL (with the I/O prefix byte on the Tarvex); any other bit
// number calls the library routine of the built-in's name with both
// arguments pushed.
#pragma once
#include <cstdint>

#include "cc_block.h"
#include "cc_exprhand.h"
#include "cc_loadst.h"
#include "cc_move.h"
#include "cc_object.h"
#include "cc_scan.h"
#include "message_ids.h"

// Operations and spaces of the built-ins.
enum : int { kBitTest = 0, kBitClear = 1, kBitSet = 2 };
enum : int { kSpaceMemory = 0, kSpaceInternalIo = 1, kSpaceExternalIo = 2 };

// The operator handler's entry, as the bit built-ins use it to step the
// address to the byte that holds a bit above 7.
class BinaryOperatorApplier {
public:
    virtual ~BinaryOperatorApplier() = default;
    virtual void ApplyBinaryOperator(const char* operatorText, object& left, object& right) = 0;
};

// The applier of the compiler: the operator handler, which folds constant
// operands and leaves any other result in the primary register.
class HandlerOperatorApplier final : public BinaryOperatorApplier {
public:
    explicit HandlerOperatorApplier(OperatorContext& context) : context_(context) {}
    void ApplyBinaryOperator(const char* operatorText, object& left, object& right) override {
        ::ApplyBinaryOperator(context_, operatorText, left, right);
    }

private:
    OperatorContext& context_;
};

// One bit instruction (test, clear, set) on an operand; only the address in
// HL is an operand mode the built-ins use.
class Z80BitOps : public MoveObject {
public:
    Z80BitOps(OperandMover& mover, int operation, object& operand, int bit, uint8_t mode);
};

class BitBuiltins {
public:
    BitBuiltins(OperandMover& mover, ScanState& scan, BlockBalance& brackets, BinaryOperatorApplier& operators)
        : mover_(mover), links_(mover.Links()), scan_(scan), brackets_(brackets), operators_(operators) {}

    // Compiles the argument list at the cursor; a test leaves 0 or 1 in HL.
    void CompileBitBuiltin(int operation, int space);

private:
    void ExpectCharacter(char expected);
    void CallLibraryRoutine(int operation, int space, object& bit, object& address);
    void InlineBit(int operation, int space, object& bit, object& address);
    void TestResultToHl();
    int StackBytes(const object& record) const;

    OperandMover& mover_;
    const CodeGenLinks& links_;
    ScanState& scan_;
    BlockBalance& brackets_;
    BinaryOperatorApplier& operators_;
};
