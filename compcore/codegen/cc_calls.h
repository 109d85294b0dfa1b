// How compiled code leaves the straight line: jumps and calls (also to
// addresses still unknown), conditional jumps after a comparison or a truth
// test, calls through a function pointer, library routines called on a
// condition, the "_switch" call followed by its case table, and assignment
// of whole structures by a block copy.
//
// When the target sits in the xmem window on a page other than the one the
// jumping code runs in, a plain instruction cannot reach it. The Tarvex then
// uses LJP/LCALL (address and page), and xmem code bound for another
// page jumps to an LJP put into root code. Lacking far instructions, the
// Z180 selects the bank through the MMU's common-bank register (port 0x38)
// in a short sequence placed in root code.
//
// The class keeps no state of its own (the pending jumps live in
// CodeGenState), so any number of them may be built over the same links. It
// also serves the inline assembler as its ControlTransfer.
#pragma once
#include <cstdint>
#include <vector>

#include "cc_asmhost.h"
#include "cc_cglinks.h"
#include "cc_cgwrite.h"
#include "cc_loadst.h"
#include "cc_object.h"
#include "message_ids.h"

// Jump and call opcodes.
inline constexpr uint8_t kOpcodeJr = 0x18;
inline constexpr uint8_t kOpcodeJpCc = 0xC2;  // | condition << 3
inline constexpr uint8_t kOpcodeJrCc = 0x20;  // | condition << 3
inline constexpr uint8_t kOpcodeCallCc = 0xC4;

// What control transfers need of emission beyond CodeGenLinks: moving
// between the root and xmem code caches, the stub directory, patching and
// the condition words.
class TransferServices {
public:
    virtual ~TransferServices() = default;
    // The current address of the root code cache.
    virtual uint32_t RootCodeAddress() = 0;
    // The root or xmem code cache, by the address, becomes the current code
    // cache, positioned at the address.
    virtual void SelectCodeCache(uint32_t address) = 0;
    // Moves the current code cache to the address (bytes after it are taken back).
    virtual void SetCodeAddress(uint32_t address) = 0;
    // Tarvex: the function behind a root entry stub; other addresses unchanged.
    virtual uint32_t RemapAddress(uint32_t address) = 0;
    virtual void PatchWord(uint32_t address, uint16_t value) = 0;
    // The condition words at the current code address: HL holds a 0/1 truth
    // value, and the flags hold the test of it (cc_conditions.h).
    virtual bool FlagsHoldTest() = 0;
    virtual bool HlHoldsTest() = 0;
    // Both words, for the code just emitted.
    virtual void MarkConditionWords() = 0;
};

// What they need of the parser: the function and expression being compiled.
class TransferParsing {
public:
    virtual ~TransferParsing() = default;
    // The function being compiled is placed in extended memory.
    virtual bool FunctionInXmem() = 0;
    // The root of the last expression was a comparison.
    virtual bool TopIsComparison() = 0;
    virtual void ClearTopIsComparison() = 0;
    // Reports a plain void value used as a value.
    virtual void CheckNotVoid(const object& operand) = 0;
};

// One case of a switch: its value and the address of its code.
struct SwitchCase {
    int16_t value = 0;
    uint32_t address = 0;
};

class ControlTransfers : public ControlTransfer {
public:
    ControlTransfers(const CodeGenLinks& links, TransferServices& services, TransferParsing& parsing);

    // A jump (or call) to the target; answers the fixup of its address field.
    JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override;
    // A call with the Tarvex far-call rules; answers the address of its address field.
    uint32_t EmitCall(uint32_t target, uint8_t opcode, symbol* callee);
    void EmitCall(uint32_t target, uint8_t opcode, uint32_t* fieldAddress, symbol* callee) override;
    void CallRuntimeRoutine(const char* name) override { mover_.CallRuntimeRoutine(name); }

    // The routine called when condition c (0..7) holds.
    void EmitConditionalCall(const char* name, int condition);
    // Flags and HL from the operand's truth value; the operand becomes an int value.
    void EmitTruthTest(object& operand);
    // Condition 0 jumps when the value is not zero, 1 when it is zero. With
    // shortAllowed the target is a displacement from the jump.
    void EmitConditionalJump(JumpFixup& out, object& operand, int32_t target, int condition, bool shortAllowed);
    void EmitIndirectCall(object& pointer);
    void PatchJump(const JumpFixup& fixup, uint32_t target);

    void EmitSwitchTable(const SwitchCase* cases, int count);
    void EmitStructCopy(object& source, object& destination, int size);

    OperandMover& Mover() { return mover_; }

private:
    static bool ValueInHl(const object& operand);
    bool InWindow(uint32_t address) const;
    bool IsPlain(uint32_t target, uint8_t opcode) const;
    JumpFixup EmitPlain(uint32_t target, uint8_t opcode);
    JumpFixup EmitTarvexFar(uint32_t target, uint8_t opcode);
    JumpFixup EmitZ180Far(uint32_t target, uint8_t opcode, bool keepAf);
    JumpFixup EmitBankSwitch(uint32_t target, bool keepAf);
    uint32_t EmitCallInstruction(uint32_t target, uint8_t opcode, bool reserveByte);
    void PatchFar(const JumpFixup& fixup, uint32_t target);
    void Byte(uint8_t byte) { links_.output.EmitCodeByte(byte); }
    void Word(uint32_t value);

    const CodeGenLinks& links_;
    TransferServices& services_;
    TransferParsing& parsing_;
    OperandMover mover_;
    CodeWriter& writer_;
};
