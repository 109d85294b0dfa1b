/*
 * Routes the loads, stores and pushes of operands through short-lived MoveObject operations, and
 * tracks the one operand whose value or address still waits in registers. SetPendingPrimary
 * records that operand. It later leaves either through TakePendingPrimary, when its consumer
 * claims it, or through one of the spills, which push it before its registers are overwritten. The
 * record lives in the shared code generation state, so a move started anywhere sees the same
 * pending operand. Run-time routines are resolved by name, first in the BIOS, then among the
 * program's symbols, and last as a reference to be filled in.
 */
#include "cc_loadst.h"

#include <string>

#include "cc_cgstate.h"
#include "cc_move.h"
#include "cc_pp.h"
#include "cc_report.h"
#include "cc_stab.h"

namespace {

constexpr std::size_t kRoutineNameLimit = 35;

// Routine names are written with '.' where the symbol has '_'.
std::string RoutineSymbolName(const char* name) {
    // The cut comes before the replacement, and both give the key used for every lookup here:
    // "I..F" is searched as "I__F", and a name of 40 characters by its first 35.
    std::string text(name);
    if (text.size() > kRoutineNameLimit) text.resize(kRoutineNameLimit);
    for (char& c : text)
        if (c == '.') c = '_';
    return text;
}

}  // namespace

// The templates receive this object as their HlGuard, so they can ask for HL through FreeHl while
// a move is under way. The links are held by reference and must outlive the mover.
OperandMover::OperandMover(const CodeGenLinks& links, const MoverCollaborators& with)
    : links_(links),
      queries_(links),
      templates_(links, this),
      emitters_(links),
      writer_(links),
      decoder_(with.decoder ? *with.decoder : noDecoder_),
      converter_(with.converter),
      ledger_(links) {}

// An operand pending by its address counts as occupying HL only if it is still an lvalue. Without
// a collision it stays pending and nothing is emitted.
void OperandMover::FreeHl() {
    const PendingPrimary& pending = links_.state.pending;
    if (!pending.operand) return;
    PrimaryRegister hl;
    hl.AddRegister(Reg::HL);
    ARegisterCollision collision(*pending.operand, hl, pending.addressFlag && pending.operand->lvalue, queries_,
                                 links_.reporter);
    if (collision.collision) SpillPendingPrimary();
}

void OperandMover::LoadPrimary(object& operand) { MoveObject(*this, operand).Load(Reg::None, false, false); }

void OperandMover::LoadAddressIntoHl(object& operand) { MoveObject(*this, operand).Load(Reg::HL, true, false); }

void OperandMover::LoadPrimaryWidened(object& operand) {
    const bool charInRegisters = operand.location == kLocPrimary && !operand.lvalue && operand.type == kTypeChar &&
                                 !operand.HasDeclaratorLevel();
    // A char outside A needs no code to become an int, only the new type; one held in A takes the
    // full load below.
    if (charInRegisters && !operand.charInA) {
        operand.type = kTypeInt;
        return;
    }
    MoveObject(*this, operand).Load(Reg::None, false, true);
}

void OperandMover::StorePrimary(object& destination) { MoveObject(*this, destination).StoreFromPrimary(); }

void OperandMover::StoreOperand(object& destination, object& value) { MoveObject(*this, destination).Store(value); }

void OperandMover::PushPrimary(object& operand, bool keepHl) {
    const bool throughDe = keepHl && operand.location == kLocPrimary && !operand.lvalue && operand.charInA;
    if (throughDe) MoveObject(*this, operand).Load(Reg::DE, false, false);
    MoveObject(*this, operand).Push(throughDe ? Reg::DE : Reg::None);
    // Pushing does not spill for the caller. Another operand still pending at this point is
    // reported as an error, which is why the spills clear the record before they push.
    const object* pending = links_.state.pending.operand;
    if (pending && pending != &operand) ReportCodeError(links_.reporter, kMsgPushNotInRegisters);
}

void OperandMover::LoadPairConstant(uint8_t pair, int16_t value) {
    object constant = MakeObject::FromShort(value);
    MoveObject(*this, constant).Load(pair, false, false);
}

void OperandMover::LoadHlConstant(int16_t value) {
    // The spill must come first, because the constant overwrites HL, where the pending value may
    // be.
    SpillPendingPrimary();
    LoadPairConstant(Reg::HL, value);
    links_.emission.ForgetConditionFlags();
}

void OperandMover::PushIntConstant(int16_t value) {
    // One object goes through both moves, so the push acts on the operand as the load left it.
    object constant = MakeObject::FromShort(value);
    MoveObject(*this, constant).Load(Reg::HL, false, false);
    MoveObject(*this, constant).Push(Reg::None);
}

void OperandMover::LoadDeConstant(int16_t value) { LoadPairConstant(Reg::DE, value); }

void OperandMover::LoadBcConstant(int16_t value) { LoadPairConstant(Reg::BC, value); }

void OperandMover::DiscardStackBytes(int n) {
    emitters_.AdjustStackPointer(n, true);
    // The running offset rises by the bytes released: from 0, discarding 4 leaves it at 4. It has
    // to follow each change of SP, or operands addressed from the running stack would be
    // misplaced.
    links_.state.RunningStackOffset = static_cast<int16_t>(links_.state.RunningStackOffset + n);
}

int32_t OperandMover::OperandRegisterType(const object& operand) {
    return operand.HasDeclaratorLevel() ? kTypeUnsigned : operand.type;
}

void OperandMover::ReachStackSlot(object& slot) {
    if (slot.location != kLocFrame || links_.switches.TargetIsTarvex() || links_.parsing.FunctionHasIxFrame()) return;
    LoadAddressIntoHl(slot);
}

// An operand outside the primary register is ignored and leaves the earlier record alone. Only a
// pointer is kept, so the object must stay alive until it is taken or spilled. Setting the same
// operand again merely updates the flag.
void OperandMover::SetPendingPrimary(object& operand, bool addressFlag) {
    if (operand.location != kLocPrimary) return;
    PendingPrimary& pending = links_.state.pending;
    if (pending.operand && pending.operand != &operand) SpillPendingPrimaryBeside(operand, OccupiesHl(operand));
    pending.operand = &operand;
    pending.addressFlag = addressFlag;
}

bool OperandMover::OccupiesHl(const object& operand) const {
    PrimaryRegister hl;
    hl.AddRegister(Reg::HL);
    return ARegisterCollision(operand, hl, true, queries_, links_.reporter).collision;
}

void OperandMover::SpillPendingPrimary(bool keepHl) {
    PendingPrimary& pending = links_.state.pending;
    object* operand = pending.operand;
    if (!operand) return;
    // The record is cleared before any move starts; otherwise the load below could ask for HL,
    // find this operand still pending and spill it again. Meanwhile the spilling field names it.
    pending.operand = nullptr;
    pending.spilling = operand;
    // With HL to be kept, a char in A skips the load, since PushPrimary carries it through DE.
    if (!(keepHl && operand->charInA)) MoveObject(*this, *operand).Load(Reg::None, pending.addressFlag, false);
    PushPrimary(*operand, keepHl);
    pending.spilling = nullptr;
}

void OperandMover::SpillPendingPrimaryBeside(const object& moving, bool keepHl) {
    PendingPrimary& pending = links_.state.pending;
    object* operand = pending.operand;
    if (!operand) return;
    const bool charInA = moving.location == kLocPrimary && !moving.lvalue && moving.charInA;
    const bool valueInRegisters = operand->location == kLocPrimary && !operand->lvalue;
    // The plain spill will do unless a char in A is at risk: on the Tarvex, with the pending value
    // already in registers, or when only its address is to be pushed, A needs no saving.
    if (!charInA || links_.switches.TargetIsTarvex() || valueInRegisters || pending.addressFlag) {
        SpillPendingPrimary(keepHl);
        return;
    }
    pending.operand = nullptr;
    pending.spilling = operand;
    Emitters().EmitPush(Reg::AF);
    MoveObject(*this, *operand).Load(Reg::None, false, false);
    // AF is restored before the operand is pushed. The other way round, the pop would take the
    // operand's bytes instead of the saved A.
    Emitters().EmitPop(Reg::AF);
    PushPrimary(*operand, false);
    pending.spilling = nullptr;
}

void OperandMover::SpillPendingPrimaryOtherThan(const object& operand) {
    const PendingPrimary& pending = links_.state.pending;
    if (pending.operand && pending.operand != &operand) SpillPendingPrimaryBeside(operand);
}

void OperandMover::SpillPendingPrimaryFrom(const PrimaryRegister& written, const object& operand) {
    const PendingPrimary& pending = links_.state.pending;
    if (!pending.operand || pending.operand == &operand) return;
    // An operand known by its address occupies HL only: its value is still in memory.
    ARegisterCollision occupies(*pending.operand, written, false, queries_, links_.reporter);
    if (occupies.collision) SpillPendingPrimaryBeside(operand);
}

// Returns whatever was pending but clears the record only if it is the given operand, so the
// caller can compare the result to learn whether its operand was still waiting.
object* OperandMover::TakePendingPrimary(object& operand) {
    PendingPrimary& pending = links_.state.pending;
    object* current = pending.operand;
    if (current == &operand) pending.operand = nullptr;
    return current;
}

int OperandMover::AddressFieldOffset(bool instruction, uint16_t flags) {
    if (instruction) return 1;
    // If both flags are set, the offset 3 wins.
    if (flags & kRefFieldAt3) return 3;
    if (flags & kRefFieldAt2) return 2;
    return 1;
}

uint32_t OperandMover::RuntimeRoutineReference(const char* name, uint16_t flags, uint8_t opcode) {
    const std::string symbolName = RoutineSymbolName(name);
    if (symbol* routine = links_.symbols.LookupGlobalSymbol(symbolName.c_str()); routine && routine->address)
        return routine->address;
    EmissionServices& e = links_.emission;
    // The site is worked out from the current code address, so this has to run before the
    // instruction is emitted: a call at 0x4100 has its address field at 0x4101.
    const uint32_t site = e.Addr24Add(e.CodeAddress(), AddressFieldOffset(false, flags));
    // The global flag is added, not or-ed, so callers must not pass it in already.
    return e.ReferenceSymbol(symbolName.c_str(), site, static_cast<uint16_t>(flags + kRefGlobal), 0, opcode);
}

uint32_t OperandMover::RuntimeRoutineAddress(const char* name, uint16_t flags, uint8_t opcode) {
    const int32_t bios = links_.bios.LookupBiosSymbol(RoutineSymbolName(name).c_str(), 0);
    // A BIOS result whose low 16 bits are zero counts as not found, and the search goes on among
    // the program's symbols.
    if (bios & 0xFFFF) return static_cast<uint32_t>(bios);
    return RuntimeRoutineReference(name, flags, opcode);
}

uint32_t OperandMover::CallRuntimeRoutine(const char* name) {
    // Spilling emits code, so it has to precede the address lookup, which may record a fixup site
    // at the current code address.
    SpillPendingPrimary();
    const uint32_t target = RuntimeRoutineAddress(name, kRefOpcodeHook, kOpcodeCall);
    symbol* routine = links_.symbols.LookupGlobalSymbol(RoutineSymbolName(name).c_str());
    const uint32_t field = links_.emission.EmitCall(target, kOpcodeCall, routine);
    ledger_.Routine(name);
    return field;
}

// Unlike the call, this spills nothing, so an operand still pending stays in its registers across
// the jump.
void OperandMover::JumpToRuntimeRoutine(const char* name) {
    links_.emission.EmitJump(RuntimeRoutineAddress(name, kRefOpcodeHook, 0), kOpcodeJp, false);
}

void OperandMover::CodeReachableAt(uint32_t address) {
    // An address other than the current one leaves the look-back as it is. At the current one, a
    // jump may arrive with something else in HL, so the remembered store no longer tells what HL
    // holds.
    if (address != links_.emission.CodeAddress()) return;
    links_.state.lookBack.enabled = false;
    links_.state.lookBack.mode = kModeNotAddressable;
}
