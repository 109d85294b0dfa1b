/*
 * Writes a jump or call as its opcode followed by the target, low byte first, through the emission
 * interface. The address of the target field is read between the two, so that the caller or the
 * fixups can find the field again.
 */
#include "cc_jump.h"

namespace {

// A relative jump has neither of the two top opcode bits set.
bool IsRelative(uint8_t opcode) { return (opcode & 0xC0) == 0; }
bool HasPageByte(uint8_t opcode) { return opcode == kOpcodeLjp || opcode == kOpcodeLcall; }

}  // namespace

void PlainControlTransfer::EmitAddress(uint32_t target, uint8_t opcode) {
    emission_.EmitCodeByte(static_cast<uint8_t>(target));
    emission_.EmitCodeByte(static_cast<uint8_t>(target >> 8));
    if (HasPageByte(opcode)) emission_.EmitCodeByte(static_cast<uint8_t>(target >> 16));
}

JumpFixup PlainControlTransfer::EmitJump(uint32_t target, uint8_t opcode, bool) {
    emission_.EmitCodeByte(opcode);
    const uint32_t field = emission_.CurrentCodeAddress();
    // The low byte goes out unchanged, so for a relative jump such as 0x18 the caller must pass a
    // displacement, not an address.
    if (IsRelative(opcode))
        emission_.EmitCodeByte(static_cast<uint8_t>(target));
    else
        EmitAddress(target, opcode);
    return {opcode, field};
}

void PlainControlTransfer::EmitCall(uint32_t target, uint8_t opcode, uint32_t* fieldAddress, symbol*) {
    emission_.EmitCodeByte(opcode);
    if (fieldAddress) *fieldAddress = emission_.CurrentCodeAddress();
    EmitAddress(target, opcode);
}

void PlainControlTransfer::CallRuntimeRoutine(const char* name) {
    emission_.EmitCodeByte(kOpcodeCall);
    const uint32_t field = emission_.CurrentCodeAddress();
    // Must come before EmitAddress, which writes the value returned here.
    const uint32_t target = fixups_.ReferenceSymbol(name, field, kFixGlobal, 0, 0, nullptr);
    EmitAddress(target, kOpcodeCall);
}
