// Jumps and calls to targets in reach of the code that jumps: the opcode,
// the 16-bit address (or a relative jump's displacement byte) and, for the
// Tarvex long forms, the page byte. The far forms that go through root
// stubs or bank switching belong to the code generator, which takes this
// class's place when it arrives.
#pragma once
#include <cstdint>

#include "cc_asmhost.h"

class PlainControlTransfer : public ControlTransfer {
public:
    PlainControlTransfer(AsmEmission& emission, AsmFixups& fixups) : emission_(emission), fixups_(fixups) {}

    JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override;
    void EmitCall(uint32_t target, uint8_t opcode, uint32_t* fieldAddress, symbol* callee) override;
    // A call of a run-time routine by name, resolved through the fixups.
    void CallRuntimeRoutine(const char* name) override;

private:
    void EmitAddress(uint32_t target, uint8_t opcode);

    AsmEmission& emission_;
    AsmFixups& fixups_;
};

inline constexpr uint8_t kOpcodeLjp = 0xC7;
inline constexpr uint8_t kOpcodeLcall = 0xCF;
inline constexpr uint8_t kOpcodeCall = 0xCD;
