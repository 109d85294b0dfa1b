// The state of one binary operator being applied to two operand records, and
// the seam through which the target layer emits its code. The operator
// handler (checks, ordering, folding, commit) builds on ExpressionHandling;
// the code of each operator for the Z180 and the Tarvex comes through
// OperatorCodeEntry, so that the two halves can be built and tested apart.
#pragma once
#include <cstdint>

struct object;

// Progress of an operator (ExpressionHandling::state).
enum : int32_t {
    kStateInvalidOperands = 0,
    kStateDivisionByZero = 1,
    kStateDone = 2,
    kStateCodeNeeded = 3,
    kStateConvertResult = 4,
    kStateAddressFolded = 5,
    kStateSizeZero = 6,
};

class AbstractOps {};

class ExpressionHandling : public AbstractOps {
public:
    object* left = nullptr;   // receives the result; not owned
    object* right = nullptr;  // not owned
    int32_t resultType = 0;
    int32_t state = kStateDone;
    bool swapped = false;
    bool reversed = false;
    bool pointerDifference = false;
    bool truthValue = false;
};

// Emits the code of an operator in state CodeNeeded: the operands are
// handler.left and handler.right, the operation is done in
// handler.resultType, and the result ends in the primary register.
class OperatorCodeEntry {
public:
    virtual ~OperatorCodeEntry() = default;
    virtual void EmitOperatorCode(ExpressionHandling& handler, const char* operatorText) = 0;
};
