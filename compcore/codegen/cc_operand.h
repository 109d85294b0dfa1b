// The questions every code generation step asks of an operand record: its
// sizes and type codes, its names, where it lives, and its target address.
#pragma once
#include <cstdint>
#include <string>

#include "cc_cglinks.h"
#include "cc_object.h"
#include "message_ids.h"

// Fixup flags that the address of an operand passes to ReferenceSymbol.
enum : uint16_t {
    kRefLocal = 0x0001,
    kRefGlobal = 0x0002,
    kRefQueryOnly = 0x0040,
    kRefViaStub = 0x0400,
    kRefNoPatch = 0x4000,
};

class OperandQueries {
public:
    explicit OperandQueries(const CodeGenLinks& links) : links_(links) {}

    int TypeSize(int32_t type) const;
    int OperandValueSize(const object& operand) const;
    // Mode 0: a pointer or array is a 16-bit address; 1: the size of what it
    // points to; 2: the value's own size.
    int OperandSize(const object& operand, int mode) const;
    int32_t OperandTypeCode(const object& operand, int mode) const;
    std::string OperandTypeText(const object& operand) const;
    const char* OperandName(const object& operand) const;
    static uint8_t OperandAccessClass(const object& operand);
    bool IsFunctionOperand(const object& operand) const;
    static bool IsFunctionPointer(const object& operand);
    static bool HasStaticStorage(const object& operand, int location);
    bool IsAddressKnown(const object& operand) const;
    // An integer constant's value converted to its type; see the definition.
    static int64_t ConstantValueOfItsType(const object& operand);
    // Whether a constant operand is the number, an integer constant in its type.
    static bool ConstantEquals(const object& operand, double number);
    int IxDisplacement(const object& operand) const;
    int StackOffsetOfLocal(const object& operand) const;
    // How far above the stack pointer the point lies that locals' and
    // parameters' offsets count from, at the code being compiled now.
    int FrameOffsetFromStack() const;
    // The ADDR24 of the operand plus the offset; an address not yet known is
    // a placeholder with a patch site at the current code address.
    uint32_t OperandAddress(const object& operand, int32_t offset, uint16_t flags) const;

private:
    uint32_t FunctionAddress(const object& operand, uint16_t& flags) const;
    uint16_t InWatchMode(uint16_t flags) const;
    bool NoBouncersInForce() const;

    const CodeGenLinks& links_;
};
