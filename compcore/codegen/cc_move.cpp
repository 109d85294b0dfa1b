/*
 * Emits the code that moves an operand between memory, stack and registers on Tarvex and the Z180,
 * and keeps the operand's record in step with it. Load chooses the registers, gets a waiting
 * operand out of their way and goes on to LoadAddress or ValueMove; Store tries StoreConstant
 * first, else loads the value and calls StoreFromPrimary. Moves by template end in TemplateMove,
 * which relies on kind_, registers_ and offset_ being set beforehand. The ledger is told what the
 * registers hold, and the look-back state lets a word just stored from HL be used again without a
 * load.
 */
#include "cc_move.h"

#include <algorithm>
#include <functional>

#include "cc_cgstate.h"
#include "cc_report.h"

namespace {

// Operands in these locations have an address that can be written into an instruction, so they can
// use direct mode or have their address loaded as an immediate word.
bool IsStaticLocation(uint8_t location) {
    return location == kLocStatic || location == kLocStaticLocal || location == 4 || location == kLocExtern;
}

// With a declarator level the operand is a pointer to, an array of or a function returning the
// structure, not the structure itself.
bool IsStructureValue(const object& o) { return o.type >= kTypeFirstTag && !o.HasDeclaratorLevel(); }

// A pointer's value is an address, and so is that of a function reached
// through a pointer (the callee of "(*f)()"): two bytes, whatever the type
// pointed to or returned.
bool HoldsAddressValue(const object& o) {
    const uint32_t top = OutermostLevel(o.typeChain);
    return top == kLevelPointer || top == kLevelFunction;
}

// Looks at the base type alone. A pointer to long would also pass, so StoreFromPrimary turns a
// pointer's type into void before it asks.
bool IsFourByteType(int32_t type) {
    return type == kTypeLong || type == kTypeUnsignedLong || type == kTypeFloat;
}

}  // namespace

CodeGenForObject::CodeGenForObject(OperandMover& mover, object& operand)
    : mover_(mover), links_(mover.Links()), operand_(operand), immediate_(mover.Links().output) {
    registers_.charInHl = true;
    // The template state is shared between movers, so the register an earlier one worked on is
    // cleared before this one selects its first template.
    links_.state.templates.currentRegister = Reg::None;
}

// Passes on whether the operand occupies HL, because an adjustment that goes through HL would
// destroy it.
void CodeGenForObject::AdjustStack(int n) {
    PrimaryRegister hl;
    hl.AddRegister(Reg::HL);
    ARegisterCollision occupies(operand_, hl, false, mover_.Queries(), links_.reporter);
    mover_.Emitters().AdjustStackPointer(n, occupies.collision);
}

// Once the expression has an error, loads, pushes, pops and stores return before they emit code or
// change the record.
bool MoveObject::Skip() const { return links_.reporter.ErrorInExpression != 0; }

void MoveObject::FlushTemplate() { mover_.Templates().FlushTemplate(); }

void MoveObject::EmitDisplacement(int bytesStillToMove) { mover_.Templates().EmitDisplacement(bytesStillToMove); }

// A plain operand in I/O space needs the prefix wherever it lies. With a declarator level it is
// needed when HL holds the address and a single level is left; fetching a pointer out of a
// variable gets no prefix.
bool MoveObject::IoPrefixApplies() const {
    if (!operand_.InIoSpace()) return false;
    if (!operand_.HasDeclaratorLevel()) return true;
    return operand_.location == kLocPrimary && operand_.lvalue && SecondLevel(operand_.typeChain) == kLevelNone;
}

void MoveObject::EmitIoPrefix() {
    // TemplateMove calls this at the start of each step, so a move made of several instructions
    // gets a prefix for each of them.
    if (links_.switches.TargetIsTarvex() && IoPrefixApplies()) links_.output.EmitCodeByte(operand_.ioi ? 0xD3 : 0xDB);
}

// The Z180 has no I/O prefix: its bytes D3 and DB are I/O instructions.
bool MoveObject::RefuseIoOnZ180() {
    if (links_.switches.TargetIsTarvex() || !IoPrefixApplies()) return false;
    ReportCodeError(links_.reporter, kMsgIoSpaceBlockCopyZ180);
    return true;
}

// Picks the addressing mode from the operand's location. For an operand on the stack the answer
// holds once its address has been popped into HL, and for a local that gets the through-HL mode
// the caller must first build the address with LoadAddress.
uint8_t MoveObject::ChooseMode() const {
    const OperandQueries& q = mover_.Queries();
    switch (operand_.location) {
        case kLocConstant: return kModeImmediate;
        case kLocStack: return kModeThroughHl;
        case kLocPrimary: return operand_.lvalue ? kModeThroughHl : kModeInRegisters;
        case kLocFrame:
            // A displacement of 0 means that IX does not reach the local, and the choices below
            // apply.
            if (q.IxDisplacement(operand_) != 0) return kModeIxIndexed;
            // On the Z180 a local of an IX frame that no displacement reaches
            // (or that is 4 bytes wide) is reached through its address in HL.
            if (!links_.switches.TargetIsTarvex())
                return links_.parsing.FunctionHasIxFrame() ? kModeThroughHl : kModeNotAddressable;
            // This mode is kept for words, and its offset is emitted as one byte: a local at 255
            // still fits, one at 256 goes through HL. A cofunction's locals are not addressed from
            // SP, so they go through HL too.
            if (q.OperandValueSize(operand_) == 2 && !links_.parsing.InCofunction() &&
                q.StackOffsetOfLocal(operand_) <= 255)
                return kModeSpRelative;
            return kModeThroughHl;
        default: return IsStaticLocation(operand_.location) ? kModeDirect : kModeNotAddressable;
    }
}

// A char waiting in A goes to the stack before anything moves into the
// registers, whichever they are: A is the scratch register of the moves
// through HL or IX, of inline sequences and of the routines, none of which
// say so. It goes through DE when the operand moved is in HL already.
void MoveObject::PreventCollision(const PrimaryRegister& target) {
    // Must run before the first instruction that writes to the target, since a spill has to find
    // the waiting value intact. The operand being moved cannot collide with itself, so it is
    // passed over.
    const PendingPrimary& pending = links_.state.pending;
    if (!pending.operand || pending.operand == &operand_) return;
    const object& waiting = *pending.operand;
    if (waiting.location == kLocPrimary && !waiting.lvalue && waiting.charInA) {
        mover_.SpillPendingPrimary(mover_.OccupiesHl(operand_));
        return;
    }
    // An address in HL counts as occupying it when both the pending entry and the operand's record
    // say that an address is there.
    const bool addressCounts = pending.addressFlag && pending.operand->lvalue;
    ARegisterCollision collision(*pending.operand, target, addressCounts, mover_.Queries(), links_.reporter);
    if (collision.collision || PendingLoadOverwrites(*pending.operand, target))
        mover_.SpillPendingPrimaryBeside(operand_);
}

// A pending 4-byte value still in memory (or behind an address in HL) is
// loaded into BC:DE only when it is spilled; a value moved into DE or BC
// before that would be overwritten by that load, so the pending value goes to
// the stack first.
bool MoveObject::PendingLoadOverwrites(const object& pending, const PrimaryRegister& target) const {
    const bool notYetLoaded =
        (pending.location != kLocPrimary && pending.location != kLocStack) || pending.lvalue;
    // A pointer to long is a word itself, so its base type must not make it count as four bytes.
    if (!notYetLoaded || pending.HasDeclaratorLevel()) return false;
    const bool fourBytes =
        pending.type == kTypeLong || pending.type == kTypeUnsignedLong || pending.type == kTypeFloat;
    // A waiting long in a static variable collides with a move into DE or BC, but not with one
    // into HL, which its load into BC:DE leaves alone.
    return fourBytes && (target.Contains(Reg::DE) || target.Contains(Reg::BC));
}

// Brings the operand's value, or its address if wanted, into registers. Reg::None lets the type
// choose the registers, and byteAllowed lets a char go to A instead of being widened into HL.
// Afterwards the location is primary, and lvalue tells whether the registers hold the object's
// address or a value. The early returns leave the operand where it was.
void MoveObject::Load(uint8_t reg, bool addressWanted, bool byteAllowed) {
    if (Skip() || operand_.constantOnly) return;
    if (operand_.location == kLocPrimary && operand_.lvalue) {
        // A structure is used through its address; a pointer member of one
        // (a structure type with a declarator level) is fetched like any
        // other pointer.
        if (operand_.noLoad || addressWanted || IsStructureValue(operand_)) return;
    } else if (operand_.noLoad) {
        return;
    }
    if (IsStructureValue(operand_) && !addressWanted) {
        ReportCodeError(links_.reporter, kMsgStructureValue);
        return;
    }
    bool decayed = false;
    if (OutermostLevel(operand_.typeChain) == kLevelArray) {
        if (addressWanted) {
            ReportCodeError(links_.reporter, kMsgArrayAddress);
            ReportCodeError(links_.reporter, kMsgArrayValueAddress);
            return;
        }
        // An array becomes a pointer to its first element: the first dimension is dropped, the
        // outermost level is rewritten as a pointer, and loading the address yields the value.
        if (operand_.dimensions) ++operand_.dimensions;
        operand_.typeChain = (operand_.typeChain & ~kLevelKindMask) | kLevelPointer;
        decayed = true;
        addressWanted = true;
    }
    const int32_t savedType = operand_.type;
    if (!addressWanted) {
        // Void stands in for the real type, so that the registers chosen are those of a 16-bit
        // address. The real type is put back after the move.
        if (HoldsAddressValue(operand_)) operand_.type = kTypeVoid;
        else if (operand_.type == kTypeVoid && !operand_.HasDeclaratorLevel()) return;
    }

    if (addressWanted || reg != Reg::None) {
        if (reg == Reg::None) {
            registers_.SetForType(kTypeVoid, Reg::HL, links_.reporter);
        } else {
            registers_.SetRegister(reg);
            holdsCharInA_ = reg == Reg::A;
        }
    } else if (operand_.type == kTypeChar && !operand_.HasDeclaratorLevel()) {
        // A pushed char fills a whole word: it is popped into HL, never A.
        const bool intoA = byteAllowed && operand_.location != kLocStack;
        // Settled before SetForType runs, so that the register chosen and the flag agree.
        registers_.charInHl = !intoA;
        holdsCharInA_ = intoA;
        registers_.SetForType(kTypeChar, Reg::HL, links_.reporter);
    } else {
        registers_.SetForType(operand_.type, Reg::HL, links_.reporter);
    }

    // The set is final here and no byte of this move is out yet, the one point where a waiting
    // operand can be saved from it.
    PreventCollision(registers_);

    OperandLedger& ledger = mover_.Ledger();
    if (addressWanted) {
        LoadAddress(registers_.NextRegister());
        // The address of a decayed array is the value itself. In the other cases the registers
        // hold the address of an object still to be read or written.
        operand_.lvalue = !decayed;
    } else {
        // Noted before the move because lvalue and location are overwritten after it, while the
        // ledger call at the end depends on where the value came from.
        const bool wasInRegisters = operand_.location == kLocPrimary && !operand_.lvalue;
        const bool fromStack = operand_.location == kLocStack;
        // Read through its own address: what HL held is used up.
        if (operand_.location == kLocPrimary && operand_.lvalue) ledger.Consume(operand_);
        ValueMove();
        // A value fetched from memory lands where the set says; one already in
        // registers was reshaped, which keeps the flag right itself.
        if (!wasInRegisters && savedType == kTypeChar && !operand_.HasDeclaratorLevel())
            operand_.charInA = registers_.Contains(Reg::A);
        operand_.type = savedType;
        operand_.lvalue = false;
        if (fromStack) ledger.Popped(operand_, registers_);
        else if (wasInRegisters) ledger.Expect(operand_, registers_);
        else ledger.Loaded(operand_, registers_);
    }
    operand_.location = kLocPrimary;
}

// The copy to BC leaves HL as it was, but the exchange puts the old DE into HL, so HL must not be
// relied on after a move to DE.
void MoveObject::MoveHlTo(uint8_t reg) {
    switch (reg) {
        case Reg::BC: mover_.Emitters().EmitCopyHlToBc(); break;
        case Reg::DE: mover_.Emitters().EmitExDeHl(); break;
        case Reg::HL: break;
        default: ReportCodeError(links_.reporter, kMsgWordInvalidRegister); break;
    }
}

// Puts the operand's address into reg, or into HL when none is named. A static address is one
// immediate load, a local's is computed in HL and then moved, and an address on the stack is
// popped. The store methods call this directly, without Load's checks.
void MoveObject::LoadAddress(uint8_t reg) {
    if (reg == Reg::None) reg = Reg::HL;
    OperandQueries& q = mover_.Queries();
    TemplateEmitter& t = mover_.Templates();
    switch (operand_.location) {
        case kLocFrame: {
            PrimaryRegister hl;
            hl.AddRegister(Reg::HL);
            // HL is the work register here even when the address is wanted in BC or DE, a use that
            // Load's own collision check does not cover.
            PreventCollision(hl);
            t.EmitTemplate(TemplateEmitter::LoadCell(false, Reg::HL, 0).main);
            // The offset is loaded first and the base added to it: a local at stack offset 6 with
            // offset_ 2 gives HL = 8 plus the frame base.
            t.EmitConstantWord(static_cast<uint16_t>(q.StackOffsetOfLocal(operand_) + offset_));
            mover_.Ledger().Scratch(Reg::HL);
            if (links_.parsing.InCofunction()) {
                // The cofunction's frame base is kept at IX+0.
                mover_.Emitters().EmitPush(Reg::DE);
                for (uint8_t b : {0xDD, 0x5E, 0x00, 0xDD, 0x56, 0x01}) links_.output.EmitCodeByte(b);
                mover_.Emitters().EmitAddHlDe();
                mover_.Emitters().EmitPop(Reg::DE);
            } else {
                mover_.Emitters().EmitAddHlSp();
            }
            MoveHlTo(reg);
            mover_.Ledger().Loaded(operand_, reg);
            return;
        }
        case kLocStack:
            mover_.Emitters().EmitPop(reg);
            mover_.Ledger().Popped(operand_, reg);
            return;
        case kLocPrimary: return;
        case kLocConstant: ReportCodeError(links_.reporter, kMsgAddressOfConstantMove); return;
        default: break;
    }
    if (!IsStaticLocation(operand_.location)) {
        ReportCodeError(links_.reporter, kMsgAddressInvalidLocation);
        return;
    }
    PrimaryRegister target;
    target.SetRegister(reg);
    // Checked here as well because the stores come straight to this method, without passing
    // through Load.
    PreventCollision(target);
    if (!t.SelectLoadTemplate(reg, kModeImmediate)) return;
    // The whole address is kept for RememberHlStore; the instruction takes its low 16 bits.
    lastAddress_ = q.OperandAddress(operand_, offset_, 0);
    t.EmitConstantWord(static_cast<uint16_t>(lastAddress_));
    mover_.Ledger().Loaded(operand_, reg);
}

// Push and Pop both choose their registers here. An address, a pointer or a void operand takes one
// pair, HL unless another is named; other values take the set of their type, or the register
// named.
void MoveObject::SetPushPopSet(uint8_t reg) {
    const bool address = operand_.lvalue || HoldsAddressValue(operand_) || operand_.type == kTypeVoid;
    if (address) {
        registers_.SetForType(kTypeVoid, reg == Reg::None ? Reg::HL : reg, links_.reporter);
    } else if (reg == Reg::None) {
        registers_.charInHl = !operand_.charInA;
        registers_.SetForType(operand_.type, Reg::HL, links_.reporter);
    } else {
        registers_.SetRegister(reg);
    }
}

// Moves the value from its registers to the stack. The set is pushed from the last entry to the
// first, the reverse of the order in which Pop and ValueMove pop it. With two entries, entry 1
// goes first and entry 0 ends on top.
void MoveObject::Push(uint8_t reg) {
    if (Skip() || operand_.constantOnly) return;
    if (operand_.location != kLocPrimary) {
        ReportCodeError(links_.reporter, kMsgPushNotInRegisters);
        return;
    }
    // Pushes work on register pairs, so a char in A is widened into HL first. The record becomes
    // int, and a later Pop then takes a whole word into a pair.
    if (operand_.charInA && !operand_.lvalue && !operand_.HasDeclaratorLevel()) {
        mover_.Emitters().EmitWidenAToHl();
        operand_.charInA = false;
        operand_.type = kTypeInt;
    }
    SetPushPopSet(reg);
    mover_.Ledger().Expect(operand_, registers_);
    for (int i = registers_.Count() - 1; i >= 0; --i) mover_.Emitters().EmitPush(registers_.Entry(i).code);
    operand_.location = kLocStack;
}

// Expects the operand on top of the stack, since the pops take whatever lies there. Later pushes
// must have been popped already.
void MoveObject::Pop(uint8_t reg) {
    if (Skip() || operand_.constantOnly) return;
    if (operand_.location != kLocStack) {
        ReportCodeError(links_.reporter, kMsgPopNotOnStack);
        return;
    }
    SetPushPopSet(reg);
    for (int i = 0; i < registers_.Count(); ++i) mover_.Emitters().EmitPop(registers_.Entry(i).code);
    mover_.Ledger().Popped(operand_, registers_);
    operand_.location = kLocPrimary;
}

// Loads a 4-byte operand with a call if that is required or shorter, and returns false when the
// caller must emit the load inline. Shared operands use the routine whatever the optimization;
// others only when compiling for size and outside I/O space. Constants and values on the stack
// have no address to pass and are refused.
bool MoveObject::LoadLongByRoutine() {
    const bool inMemory = IsStaticLocation(operand_.location) || operand_.location == kLocFrame ||
                          (operand_.location == kLocPrimary && operand_.lvalue);
    if (!inMemory) return false;
    const char* routine = nullptr;
    if (OperandQueries::OperandAccessClass(operand_) == kAccessShared) routine = "llong_s";
    else if (links_.parsing.CompiledForSize() && !operand_.InIoSpace()) routine = "llong_";
    if (!routine) return false;
    // The routine takes the address in HL. If the operand's record says it is there already,
    // nothing is emitted for it.
    if (!(operand_.location == kLocPrimary && operand_.lvalue)) LoadAddress(Reg::HL);
    mover_.CallRuntimeRoutine(routine);
    return true;
}

// Gets the value into registers_, trying in turn a pop, the look-back, a runtime routine and
// templates. A value in registers already goes to Reshape. Load has chosen the set and cleared
// collisions before this runs.
void MoveObject::ValueMove() {
    OperandQueries& q = mover_.Queries();
    if (operand_.location != kLocPrimary || operand_.lvalue) {
        if (operand_.location == kLocStack) {
            for (int i = 0; i < registers_.Count(); ++i) mover_.Emitters().EmitPop(registers_.Entry(i).code);
            return;
        }
        kind_ = ChooseMode();
        if (kind_ == kModeNotAddressable) {
            ReportCodeError(links_.reporter, kMsgNotAddressableHere);
            return;
        }
        if (kind_ != kModeInRegisters) {
            // A pointer is loaded as type void, whose own size is 0: its
            // value is a 16-bit address.
            const int size = operand_.HasDeclaratorLevel() ? 2 : q.OperandValueSize(operand_);
            const bool widen = operand_.type == kTypeChar && !registers_.Contains(Reg::A);
            // The look-back comes before anything is emitted: if HL still holds the word last
            // stored to this place, the load costs no code.
            if (registers_.Count() == 1 && registers_.Current() == Reg::HL && !widen && LookBackApplies(size) &&
                LookBackCovers())
                return;
            if (size == 4 && LoadLongByRoutine()) return;
            if (kind_ == kModeImmediate && !immediatePrepared_) {
                // A widened char constant is made unsigned first, so -1 is loaded as 0x00FF and
                // not as 0xFFFF.
                const object constant = widen ? MakeObject::FromUnsigned(static_cast<uint8_t>(operand_.value)) : operand_;
                immediate_.PrepareFromConstant(constant, links_.reporter);
                immediatePrepared_ = true;
            }
            // The template reads through HL, so a local's address must be built there first. An
            // operand whose address came in HL needs nothing more.
            if (kind_ == kModeThroughHl && operand_.location == kLocFrame) LoadAddress(Reg::HL);
            if (!TemplateMove(Direction::Load, widen ? 2 : size)) return;
            // A char loaded into a pair (as two bytes) gets a clear high byte,
            // whichever pair it is.
            const bool onePair = registers_.Count() == 1 &&
                                 (registers_.Contains(Reg::HL) || registers_.Contains(Reg::DE) ||
                                  registers_.Contains(Reg::BC));
            // Immediates are left out, because their high byte became zero when the constant was
            // prepared.
            if (kind_ != kModeImmediate && size < registers_.TotalSize() && onePair) {
                mover_.Templates().EmitTemplate(TemplateEmitter::LoadCell(false, registers_.High(), 0).main);
                mover_.Templates().EmitConstantByte(0);
            }
            return;
        }
    }
    Reshape();
}

// Moves a value that is in registers already to the register asked for. A char is in A or in L, as
// charInA says; a word is taken from HL. No memory is read.
void MoveObject::Reshape() {
    CodeWriter& w = mover_.Writer();
    const uint8_t target = registers_.Current();
    const bool plainChar = operand_.type == kTypeChar && !operand_.HasDeclaratorLevel();
    if (plainChar && operand_.charInA) {
        switch (target) {
            case Reg::A: return;
            case Reg::BC: w.Line("ld c, a"); w.Line("ld b, 0"); break;
            case Reg::DE: w.Line("ld e, a"); w.Line("ld d, 0"); break;
            case Reg::HL: w.Line("ld l, a"); w.Line("ld h, 0"); break;
            default: ReportCodeError(links_.reporter, kMsgWidenInvalidRegister); return;
        }
        // The record must drop charInA along with the move, or a later push or store would look
        // for the char in A again.
        mover_.Ledger().Copy(target, Reg::A);
        operand_.charInA = false;
        return;
    }
    if (plainChar && target == Reg::A) {
        // The low byte of HL is the char, so taking L is enough.
        mover_.Emitters().EmitLdAL();
        operand_.charInA = true;
        return;
    }
    const int size = operand_.type == kTypeVoid || operand_.HasDeclaratorLevel() ? 2
                                                                                 : mover_.Queries().TypeSize(operand_.type);
    if (plainChar || size == 2) {
        MoveHlTo(target);
        return;
    }
    // A 4-byte value has one home, BC:DE, so there is nowhere to move it.
    if (size == 4) return;
    ReportCodeError(links_.reporter, kMsgValueMoveInvalidType);
}

// Tells how many bytes one instruction moves in the current mode, with 0 for a mode that cannot do
// the move. Through HL or IX, a word goes in one step on Tarvex when HL alone is the register; a
// Z180 needs two steps of one byte.
int MoveObject::StepSize(Direction direction) const {
    if (direction == Direction::StoreImmediateByte)
        return kind_ == kModeThroughHl || kind_ == kModeIxIndexed ? 1 : 0;
    switch (kind_) {
        case kModeImmediate:
        case kModeDirect:
        case kModeSpRelative: return 2;
        case kModeThroughHl:
        case kModeIxIndexed:
            return links_.switches.TargetIsTarvex() && registers_.Current() == Reg::HL && registers_.Count() == 1 ? 2 : 1;
        default: return 0;
    }
}

bool MoveObject::EmitModeOperands(int step) {
    OperandQueries& q = mover_.Queries();
    TemplateEmitter& t = mover_.Templates();
    switch (kind_) {
        // The size comes from the template selected last, so the selection has to come before this
        // call.
        case kModeImmediate: immediate_.EmitBytes(links_.state.templates.lastImmediateSize); break;
        case kModeDirect: {
            const uint32_t address = q.OperandAddress(operand_, offset_ + displacement_, 0);
            // Keeps the address of the object's first byte. Later steps have a higher address,
            // which would be wrong for RememberHlStore.
            if (displacement_ == 0) lastAddress_ = address;
            t.EmitConstantWord(static_cast<uint16_t>(address));
            break;
        }
        case kModeIxIndexed:
            // Cut to one byte, the width of the field in the instruction. A local at IX-4 gets
            // 0xFC.
            t.EmitConstantByte(static_cast<uint8_t>(q.IxDisplacement(operand_) + offset_ + displacement_));
            break;
        case kModeSpRelative:
            t.EmitConstantByte(static_cast<uint8_t>(q.StackOffsetOfLocal(operand_) + offset_ + displacement_));
            break;
        default: break;
    }
    // Moves on to the bytes of the next step: a long stored directly in two steps uses
    // displacements 0 and 2.
    displacement_ = static_cast<int16_t>(displacement_ + step);
    return true;
}

// Moves the given number of bytes between registers_ and the operand, one instruction per step. It
// returns false after a reported error, or when no template fits; the callers then skip what would
// depend on a finished move.
bool MoveObject::TemplateMove(Direction direction, int bytes) {
    int step = StepSize(direction);
    if (step == 0) {
        ReportCodeError(links_.reporter, kMsgNoStepSize);
        return false;
    }
    if (RefuseIoOnZ180()) return false;
    // A single byte in a mode that moves words is one step of 1; without this the loop would count
    // and move two.
    step = std::min(step, bytes);
    TemplateEmitter& t = mover_.Templates();
    bool lowThroughA = false;
    displacement_ = 0;
    for (int remaining = bytes; remaining > 0;) {
        EmitIoPrefix();
        uint8_t reg = direction == Direction::StoreImmediateByte ? Reg::None : registers_.NextPart(step);
        // While bytes are still to come, HL may be the address being read through, and loading L
        // would break it. On the Z180 a word read through HL goes low byte to A, high byte to H,
        // and L gets its byte from A after the last step.
        if (direction == Direction::Load && reg == Reg::L && remaining > step) {
            reg = Reg::A;
            lowThroughA = true;
            mover_.Ledger().Scratch(Reg::A);
        }
        const bool zeroFromTruthValue = direction == Direction::Load && kind_ == kModeImmediate && step == 2 &&
                                        remaining == bytes && reg == Reg::HL && links_.state.truthValueInHl &&
                                        immediate_.Value() == 0;
        if (zeroFromTruthValue) {
            // HL holds 0 or 1 already: making it 0 needs no immediate.
            mover_.Writer().Line("bool hl");
            // H is 0 for both truth values, so copying it into L clears the whole pair.
            mover_.Writer().Line("ld l, h");
            links_.state.truthValueInHl = false;
            // The prepared immediate bytes are not needed by this sequence and must not be emitted
            // with a later one. The displacement still advances, as EmitModeOperands would have
            // done.
            immediate_.Discard();
            displacement_ = static_cast<int16_t>(displacement_ + step);
        } else {
            bool selected = direction == Direction::Load    ? t.SelectLoadTemplate(reg, kind_)
                            : direction == Direction::Store ? t.SelectStoreTemplate(reg, kind_)
                                                            : t.SelectImmediateByteStoreTemplate(1, kind_);
            if (!selected) return false;
            EmitModeOperands(step);
            // With IX the displacement byte has just gone out, and the immediate byte has to
            // follow it in the instruction.
            if (direction == Direction::StoreImmediateByte)
                immediate_.EmitBytes(links_.state.templates.lastImmediateSize);
        }
        remaining -= step;
        // The count of bytes left goes to the template emitter, which gets 0 after the last step.
        EmitDisplacement(remaining);
    }
    FlushTemplate();
    // Comes after the flush, when no further byte has to be read through HL.
    if (lowThroughA) mover_.Writer().Line("ld l, a");
    // Steps through HL move it along the object.
    if (kind_ == kModeThroughHl && bytes > step) mover_.Ledger().Scratch(Reg::HL);
    return true;
}

// Only a word that HL holds whole, in memory, can stand for a later load:
// a char keeps only L, and a port may read back something else than was
// written.
bool MoveObject::LookBackApplies(int size) const {
    return size == 2 && (kind_ == kModeDirect || kind_ == kModeSpRelative) && !operand_.InIoSpace();
}

// Tells whether HL still holds the word that this operand would load. The code emitted since the
// remembered store is first decoded up to the current address, then mode and place are compared. A
// true result makes ValueMove emit nothing, so in doubt it answers false.
bool MoveObject::LookBackCovers() {
    LookBack& lb = links_.state.lookBack;
    if (!lb.enabled) return false;
    EmissionServices& e = links_.emission;
    const uint32_t end = e.CodeAddress();
    // The scan point is kept between calls, so instructions decoded once are not decoded again.
    // The walk must land exactly on the current address, which it does if it starts at an
    // instruction boundary.
    while (lb.scanPoint != end) {
        if (!e.InCurrentCodeCache(lb.scanPoint)) {
            // Code that can no longer be read back, or decoded below, may have changed HL, so the
            // look-back is switched off.
            lb.enabled = false;
            return false;
        }
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = e.ReadCodeByte(e.Addr24Add(lb.scanPoint, i));
        int length = 0;
        if (!mover_.Decoder().DisassembleInstruction(lb.scanPoint, bytes, length) || length <= 0) {
            lb.enabled = false;
            return false;
        }
        lb.scanPoint = e.Addr24Add(lb.scanPoint, length);
    }
    // The same place reached in another mode does not match, since just one of address and stack
    // offset is meaningful for each mode.
    if (kind_ != lb.mode) return false;
    if (kind_ == kModeDirect) {
        // A placeholder address says nothing about which variable it stands for.
        const uint32_t address = mover_.Queries().OperandAddress(operand_, offset_, kRefNoPatch);
        return address != 0 && address == lb.address;
    }
    return mover_.Queries().StackOffsetOfLocal(operand_) + offset_ == lb.spOffset;
}

// Call it right after the store, because the scan starts at the current code address and must miss
// nothing emitted afterwards. Address and stack offset are both noted, and the mode says which one
// counts.
void MoveObject::RememberHlStore() {
    LookBack& lb = links_.state.lookBack;
    lb.mode = kind_;
    lb.address = lastAddress_;
    lb.spOffset = mover_.Queries().StackOffsetOfLocal(operand_) + offset_;
    lb.scanPoint = links_.emission.CodeAddress();
}

// Names the routine that stores BC:DE at the address in HL, or returns null when the store is to
// be inline. Shared and protected operands get theirs whatever the optimization.
const char* MoveObject::LongStoreRoutine() const {
    switch (OperandQueries::OperandAccessClass(operand_)) {
        case kAccessShared: return "slong_s";
        case kAccessProtected: return "slong_ss";
        default: break;
    }
    return links_.parsing.CompiledForSize() && !operand_.InIoSpace() ? "slong_" : nullptr;
}

// Stores a value held in registers at an address that was computed earlier and, as a rule, waits
// on the stack. Each path therefore has to free a register for that address before popping it.
void MoveObject::StoreThroughAddress(int size) {
    InstructionEmitters& emit = mover_.Emitters();
    CodeWriter& w = mover_.Writer();
    // A 4-byte value in BC:DE leaves HL free: its address may have stayed there.
    const bool addressInHl = size == 4 && operand_.location == kLocPrimary && operand_.lvalue;
    if (operand_.location != kLocStack && !addressInHl) {
        ReportCodeError(links_.reporter, kMsgAddressStoreInvalidType);
        return;
    }
    kind_ = kModeThroughHl;
    if (operand_.type == kTypeChar && !operand_.HasDeclaratorLevel()) {
        StoreByteFromA([&] { emit.EmitPop(Reg::HL); });
        return;
    }
    if (size == 4) {
        if (!addressInHl) emit.EmitPop(Reg::HL);
        if (const char* routine = LongStoreRoutine()) mover_.CallRuntimeRoutine(routine);
        else TemplateMove(Direction::Store, 4);
        return;
    }
    if (size != 2) {
        ReportCodeError(links_.reporter, kMsgAddressStoreInvalidType);
        return;
    }
    if (links_.parsing.CompiledForSize()) {
        StoreWordFromBc([&] { emit.EmitPop(Reg::HL); });
        return;
    }
    if (operand_.InIoSpace()) {
        ReportCodeError(links_.reporter, kMsgIncompatibleOperands);
        return;
    }
    // IY takes the address so that the word can stay in HL, where the record will say it is.
    emit.EmitPop(Reg::IY);
    w.Line("ld (iy+0), hl");
}

void MoveObject::StoreIntoFrame(int size) {
    kind_ = ChooseMode();
    if (kind_ == kModeNotAddressable) {
        ReportCodeError(links_.reporter, kMsgNotAddressableHere);
        return;
    }
    if (kind_ == kModeIxIndexed || kind_ == kModeSpRelative) {
        // LookBackApplies turns down the IX mode, so of the two modes here it is the
        // stack-relative word store that gets remembered.
        if (TemplateMove(Direction::Store, size) && LookBackApplies(size) && registers_.Contains(Reg::HL))
            RememberHlStore();
        return;
    }
    // Through HL: the value moves out of HL first; a 4-byte value in BC:DE
    // leaves HL free for the address.
    if (size == 4) {
        LoadAddress(Reg::HL);
        TemplateMove(Direction::Store, 4);
        return;
    }
    if (size == 1) StoreByteFromA([&] { LoadAddress(Reg::HL); });
    else StoreWordFromBc([&] { LoadAddress(Reg::HL); });
}

// A char stored through HL goes from A, and stays there: the record says so.
void MoveObject::StoreByteFromA(const std::function<void()>& addressIntoHl) {
    // The char has to leave L before the address is put into HL.
    if (!operand_.charInA) mover_.Emitters().EmitLdAL();
    operand_.charInA = true;
    addressIntoHl();
    registers_.SetRegister(Reg::A);
    TemplateMove(Direction::Store, 1);
}

// A word stored through HL goes from BC while HL holds the address; the value
// comes back into HL, where the record says it is. A 4-byte operand waiting
// in BC:DE goes to the stack first.
void MoveObject::StoreWordFromBc(const std::function<void()>& addressIntoHl) {
    PrimaryRegister bc;
    bc.AddRegister(Reg::BC);
    PreventCollision(bc);
    // The copy comes before addressIntoHl, which overwrites HL; the copy back at the end restores
    // the value for further use in the expression.
    mover_.Emitters().EmitCopyHlToBc();
    addressIntoHl();
    registers_.SetRegister(Reg::BC);
    if (!TemplateMove(Direction::Store, 2)) return;
    mover_.Emitters().EmitCopyBcToHl();
}

// Stores the value in the primary registers into the place operand_ describes, then makes operand_
// describe that value, so that an assignment can itself be used as an operand. The caller must
// have set operand_.charInA to match the value.
void MoveObject::StoreFromPrimary() {
    if (Skip()) return;
    // The request to skip holds for one store: both flags are cleared, and the next call emits
    // code again.
    if (operand_.skipStore) {
        operand_.noLoad = false;
        operand_.skipStore = false;
        return;
    }
    const int32_t savedType = operand_.type;
    const bool pointer = OutermostLevel(operand_.typeChain) == kLevelPointer;
    // A pointer is stored as a plain word whatever it points to. The saved type returns once the
    // store is out.
    if (pointer) operand_.type = kTypeVoid;
    registers_.charInHl = !operand_.charInA;
    registers_.SetForType(operand_.type, Reg::HL, links_.reporter);
    const int size = operand_.type == kTypeVoid ? 2 : mover_.Queries().TypeSize(operand_.type);
    mover_.Ledger().StoreBegins(operand_);

    if (IsStaticLocation(operand_.location)) {
        kind_ = kModeDirect;
        // The range test relies on the numeric order of the type constants from char to unsigned.
        if ((operand_.type >= kTypeChar && operand_.type <= kTypeUnsigned) || operand_.type == kTypeVoid) {
            if (TemplateMove(Direction::Store, size) && LookBackApplies(size) && registers_.Contains(Reg::HL))
                RememberHlStore();
        } else if (IsFourByteType(operand_.type)) {
            if (const char* routine = LongStoreRoutine()) {
                // The value is in BC:DE, which leaves HL free to carry the address to the routine.
                LoadAddress(Reg::HL);
                mover_.CallRuntimeRoutine(routine);
            } else {
                TemplateMove(Direction::Store, 4);
            }
        } else {
            ReportCodeError(links_.reporter, kMsgStaticStoreInvalidType);
        }
        links_.emission.ForgetConditionFlags();
    } else if (operand_.location == kLocStack || operand_.location == kLocPrimary) {
        StoreThroughAddress(size);
    } else if (operand_.location == kLocFrame) {
        StoreIntoFrame(size);
    } else {
        ReportCodeError(links_.reporter,
                        IsFourByteType(operand_.type) ? kMsgLongStoreInvalidLocation : kMsgAddressStoreInvalidType);
    }

    operand_.type = savedType;
    operand_.location = kLocPrimary;
    operand_.lvalue = false;
    mover_.Ledger().StoreEnds(operand_);
    if (pointer && mover_.Converter())
        mover_.Converter()->ConvertOperand(operand_, operand_, operand_.type, true, 1);
}

// Tries to store a constant without taking it through the usual registers. True means the store is
// finished or an error was reported; false sends Store on to load the value and store it from
// there. An int constant for a static variable, for example, returns false and goes through HL.
bool MoveObject::StoreConstant(object& value, int size) {
    // The store uses up an address held in HL.
    if (operand_.location == kLocPrimary) mover_.Ledger().Consume(operand_);
    immediate_.PrepareFromConstant(value, links_.reporter);
    immediatePrepared_ = true;
    kind_ = ChooseMode();
    const bool isStatic = IsStaticLocation(operand_.location);
    // A char needs no register for its value: one instruction carries both the address mode and
    // the immediate byte.
    if (size == 1 && (kind_ == kModeThroughHl || kind_ == kModeIxIndexed)) {
        if (kind_ == kModeThroughHl) LoadAddress(Reg::HL);
        TemplateMove(Direction::StoreImmediateByte, 1);
        return true;
    }
    if (size == 2 && kind_ == kModeThroughHl && operand_.location == kLocPrimary) {
        // The address is still in HL: the word goes there byte by byte.
        TemplateMove(Direction::StoreImmediateByte, 2);
        return true;
    }
    if (size == 2 && kind_ == kModeThroughHl && operand_.location == kLocStack) {
        if (operand_.InIoSpace()) {
            ReportCodeError(links_.reporter, kMsgIncompatibleOperands);
            return true;
        }
        // The address is still on the stack, so the constant can take HL and IY receives the
        // address afterwards.
        MoveObject(mover_, value).Load(Reg::HL, false, false);
        mover_.Emitters().EmitPop(Reg::IY);
        mover_.Writer().Line("ld (iy+0), hl");
        return true;
    }
    if (size == 4 && isStatic) {
        const bool tarvex = links_.switches.TargetIsTarvex();
        const uint8_t access = OperandQueries::OperandAccessClass(operand_);
        const char* routine = nullptr;
        if (access == kAccessShared) routine = tarvex ? "slong_s" : "st4_s";
        else if (access == kAccessProtected) routine = tarvex ? "slong_ss" : "st4_ss";
        else if (links_.parsing.CompiledForSize() && !operand_.InIoSpace()) routine = tarvex ? "slong_" : "st4_";
        // Without a routine the general path is used: the value goes to BC:DE and StoreFromPrimary
        // emits the store.
        if (!routine) return false;
        // The Tarvex routines take the value in BC:DE, the Z180 ones inline after the call.
        if (tarvex) MoveObject(mover_, value).Load(Reg::None, false, false);
        LoadAddress(Reg::HL);
        mover_.CallRuntimeRoutine(routine);
        // The four bytes are data the routine expects right behind the call, so nothing may be
        // emitted in between.
        if (!tarvex) immediate_.EmitBytes(4);
        return true;
    }
    if (size != 1 && size != 2 && size != 4) {
        ReportCodeError(links_.reporter, kMsgStoreInvalidSize);
        // Returns true although nothing was stored, so that Store does not go on with a size that
        // has been refused.
        return true;
    }
    return false;
}

// Assigns value to the operand. Both records may change: value becomes loaded, and operand_ ends
// up describing the stored value in registers, unless StoreConstant did the work.
void MoveObject::Store(object& value) {
    if (Skip()) return;
    const int size = operand_.HasDeclaratorLevel() || operand_.type == kTypeVoid
                         ? 2
                         : mover_.Queries().OperandValueSize(operand_);
    if (value.location == kLocConstant && StoreConstant(value, size)) {
        links_.emission.ForgetConditionFlags();
        return;
    }
    // A may receive the value only if the destination is one byte wide. A char assigned to an int
    // is thus loaded into HL with a clear high byte.
    MoveObject(mover_, value).Load(Reg::None, false, size == 1);
    // StoreFromPrimary chooses between A and HL by the destination's own flag, so it must be told
    // where the load left the char.
    operand_.charInA = value.charInA;
    StoreFromPrimary();
    // Done on the constant path too, so that no later test relies on condition flags known before
    // the store.
    links_.emission.ForgetConditionFlags();
}
