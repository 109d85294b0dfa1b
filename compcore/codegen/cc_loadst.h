// Loads, stores and the pending primary operand. The operator code and the
// expression and statement compilers never move an operand themselves: they
// call the short wrappers here, each a single MoveObject operation. Here too
// lives the operand whose value waits in the primary register, and the calls
// of run-time routines by name.
#pragma once
#include <cstdint>

#include "cc_cglinks.h"
#include "cc_cgwrite.h"
#include "cc_instr.h"
#include "cc_asmhost.h"  // kOpcodeCall
#include "cc_ledger.h"
#include "cc_object.h"
#include "cc_operand.h"
#include "cc_regs.h"
#include "cc_templ.h"
#include "message_ids.h"

// Fixup flags of an address field.
enum : uint16_t {
    kRefOpcodeHook = 0x0100,
    kRefFieldAt2 = 0x0800,
    kRefFieldAt3 = 0x1000,
};

// The optional collaborators of the operand moves: without a decoder no
// instruction may be passed over by the HL look-back; without a converter a
// stored pointer keeps its form.
struct MoverCollaborators {
    InstructionDecoder* decoder = nullptr;
    OperandConverter* converter = nullptr;
};

class OperandMover : private HlGuard {
public:
    explicit OperandMover(const CodeGenLinks& links, const MoverCollaborators& with = {});

    // Move wrappers.
    void LoadPrimary(object& operand);
    void LoadAddressIntoHl(object& operand);
    void LoadPrimaryWidened(object& operand);
    void StorePrimary(object& destination);
    void StoreOperand(object& destination, object& value);
    // With `keepHl`, a char held in A is pushed through DE, so that HL (the
    // other operand, or an address still to be read) survives.
    void PushPrimary(object& operand, bool keepHl = false);
    void LoadHlConstant(int16_t value);
    void LoadDeConstant(int16_t value);
    void LoadBcConstant(int16_t value);
    void DiscardStackBytes(int n);
    // Pushes a 16-bit constant: loaded into HL, then pushed.
    void PushIntConstant(int16_t value);
    static int32_t OperandRegisterType(const object& operand);
    // A slot the expression pushed (a frame operand at the running stack)
    // made reachable by the moves: on the Z180 in a function without an IX
    // frame no template reaches it, so its address goes into HL and the
    // operand then stands for what lies there.
    void ReachStackSlot(object& slot);

    // The pending primary operand.
    // The operand in registers becomes the pending one; an operand pending
    // before it is spilled, keeping HL when the new one is there.
    void SetPendingPrimary(object& operand, bool addressFlag);
    // Whether the operand (an address held counting) occupies HL.
    bool OccupiesHl(const object& operand) const;
    void SpillPendingPrimary(bool keepHl = false);
    // The same beside an operand being moved or converted: when that is a
    // char held in A, a spill that loads the pending value first keeps A
    // around the load on the Z180, whose loads through HL or IX pass
    // through A.
    void SpillPendingPrimaryBeside(const object& moving, bool keepHl = false);
    // Spills the pending operand, unless it is `operand`: before code that
    // only one path of a branch runs, so that both paths find it on the stack.
    // A char `operand` holds in A, about to be tested, is kept around the spill.
    void SpillPendingPrimaryOtherThan(const object& operand);
    // Spills the pending operand, unless it is `operand`, when it occupies a
    // register of the set: before code that writes those registers without
    // loading anything into them (inline sequences, routines called by text).
    // A char `operand` holds in A is kept around the spill.
    void SpillPendingPrimaryFrom(const PrimaryRegister& written, const object& operand);
    object* TakePendingPrimary(object& operand);

    // Run-time routines by name.
    uint32_t RuntimeRoutineReference(const char* name, uint16_t flags, uint8_t opcode);
    uint32_t RuntimeRoutineAddress(const char* name, uint16_t flags, uint8_t opcode);
    uint32_t CallRuntimeRoutine(const char* name);
    void JumpToRuntimeRoutine(const char* name);
    static int AddressFieldOffset(bool instruction, uint16_t flags);

    // A label defined, or a jump patched, at the address: code after it can be
    // reached without passing the store the HL look-back remembers.
    void CodeReachableAt(uint32_t address);

    const CodeGenLinks& Links() const { return links_; }
    OperandQueries& Queries() { return queries_; }
    TemplateEmitter& Templates() { return templates_; }
    InstructionEmitters& Emitters() { return emitters_; }
    CodeWriter& Writer() { return writer_; }
    InstructionDecoder& Decoder() { return decoder_; }
    OperandConverter* Converter() { return converter_; }
    OperandLedger& Ledger() { return ledger_; }

private:
    void FreeHl() override;
    void LoadPairConstant(uint8_t pair, int16_t value);

    const CodeGenLinks& links_;
    OperandQueries queries_;
    TemplateEmitter templates_;
    InstructionEmitters emitters_;
    CodeWriter writer_;
    NoPassableInstructions noDecoder_;
    InstructionDecoder& decoder_;
    OperandConverter* const converter_;
    OperandLedger ledger_;
};
