/*
 * Emits the code that opens and closes a function's stack frame, either inline or as a call to a
 * library routine. The prolog constructor runs its steps in order; each one emits code at once or,
 * when routine bits are set, only adds a bit. Finish then turns the collected bits into a routine
 * name and emits the call. The epilog is a separate object that reads the same frame record, so
 * the sizes and bits left by the prolog must stay unchanged until the epilog has run.
 */
#include "cc_frame.h"

#include <algorithm>

#include "cc_cgstate.h"
#include "cc_move.h"
#include "cc_stab.h"

namespace {

// A row with fewer than three combinations repeats a value to fill its places, as 25 does in the
// prolog table.
struct RoutineRow {
    uint8_t bits[3];
    const char* name;
};

// Each routine serves up to three combinations of routine bits.
constexpr RoutineRow kPrologRoutines[] = {
    {{16, 64, 80}, "sspixffn_"}, {{17, 65, 81}, "sspixff_"}, {{22, 70, 86}, "sspixfn_"},
    {{23, 71, 87}, "sspixf_"},   {{25, 25, 25}, "sspixrffw_"}, {{31, 79, 95}, "sspixrf_"},
    {{73, 89, 89}, "sspixrff_"},
};

// Not a mirror of the prolog table: 25, 73 and 89 share one routine here, while the prolog has a
// routine of its own for 25.
constexpr RoutineRow kEpilogRoutines[] = {
    {{16, 64, 80}, "rspixffn_"}, {{17, 65, 81}, "rspixff_"}, {{22, 70, 86}, "rspixfn_"},
    {{23, 71, 87}, "rspixf_"},   {{25, 73, 89}, "rspixrff_"}, {{31, 79, 95}, "rspixrf_"},
};

// The bits must match a listed value exactly; a subset is not enough. Null means no row fits, and
// both Finish methods report that as an error.
template <std::size_t N>
const char* FindRoutine(const RoutineRow (&rows)[N], uint8_t routineBits) {
    for (const RoutineRow& row : rows)
        if (std::find(std::begin(row.bits), std::end(row.bits), routineBits) != std::end(row.bits)) return row.name;
    return nullptr;
}

constexpr uint8_t kKindRegisterParameter = 4;
constexpr uint8_t kKindRegisterParameterAlt = 5;
constexpr uint8_t kOpcodeLdHl = 0x21;

}  // namespace

const char* PrologRoutineName(uint8_t routineBits) { return FindRoutine(kPrologRoutines, routineBits); }
const char* EpilogRoutineName(uint8_t routineBits) { return FindRoutine(kEpilogRoutines, routineBits); }

// The frame record is held by reference to the code generator's state and not copied, which is how
// the epilog finds what the prolog decided.
FrameCode::FrameCode(const CodeGenLinks& links, FrameServices& services)
    : links_(links), services_(services), frame_(links.state.frame), mover_(links) {}

// Parameters count only when their space is reserved with the locals; up to 6 bytes saved inline
// make their own room by being pushed. With 2 bytes of locals and 4 of parameters the size is 2,
// or 6 once the register parameter bit is set. The answer can therefore change while the prolog
// steps run.
int FrameCode::FrameSize() const {
    if ((frame_.routineBits & kFrameRegisterParameters) || frame_.parameterBytes > 6) return frame_.totalBytes;
    return frame_.localsBytes;
}

// HL carries the signed stack adjustment, negative for the prolog and positive for the epilog. DE
// and BC are loaded only if the routine handles the parameters: an area offset of 10 with 4 bytes
// gives DE = 6 and BC = 4.
void FrameCode::LoadRoutineRegisters(int16_t hl) {
    mover_.LoadHlConstant(hl);
    if (frame_.routineBits & kFrameRegisterParameters) {
        mover_.LoadDeConstant(static_cast<int16_t>(frame_.parameterAreaOffset - frame_.parameterBytes));
        mover_.LoadBcConstant(frame_.parameterBytes);
    }
}

void FrameCode::SaveRegisterParametersInline(bool restore) {
    if (services_.WatchCompileMode() || frame_.parameterBytes == 0) return;
    CodeWriter& writer = mover_.Writer();
    if (frame_.parameterBytes > 6) {
        // HL = SP, DE = the parameters' home, BC = their size; the save
        // copies from the stack into the home, the restore back.
        mover_.LoadHlConstant(0);
        writer.Line("add hl, sp");
        mover_.LoadDeConstant(static_cast<int16_t>(frame_.parameterAreaOffset - frame_.parameterBytes));
        mover_.LoadBcConstant(frame_.parameterBytes);
        // The block copy runs from HL to DE. After this exchange the save reads at the constant
        // address and writes at the stack pointer; the restore does without it and copies the
        // other way. With an area offset of 12 and 8 bytes, the save copies 8 bytes from address 4
        // to the stack.
        if (!restore) writer.Line("ex de, hl");
        mover_.Emitters().EmitBlockCopy(MakeObject::FromLong(0), 0);
        return;
    }
    std::vector<symbol*> registers;
    // Takes parameters in declaration order until their bytes are used up. A long or float counts
    // 4 and anything else 2, since a push moves a whole word: a long and an int use up 6 bytes.
    int remaining = frame_.parameterBytes;
    for (symbol* parameter : services_.Parameters()) {
        if (remaining <= 0) break;
        if (parameter->kind != kKindRegisterParameter && parameter->kind != kKindRegisterParameterAlt) continue;
        registers.push_back(parameter);
        object value = MakeObject::FromSymbol(*parameter);
        const int32_t type = OperandMover::OperandRegisterType(value);
        remaining -= (type == kTypeLong || type == kTypeUnsignedLong || type == kTypeFloat) ? 4 : 2;
    }
    // The restore pops in the reverse order of the pushes.
    if (restore) std::reverse(registers.begin(), registers.end());
    for (symbol* parameter : registers) {
        object value = MakeObject::FromSymbol(*parameter);
        if (restore) {
            const int32_t type = value.HasDeclaratorLevel() ? kTypeVoid : value.type;
            object popped = MakeObject::FromTypeAndLocation(type, 0, kLocStack, false);
            mover_.LoadPrimary(popped);
            mover_.StorePrimary(value);
        } else {
            mover_.LoadPrimary(value);
            mover_.PushPrimary(value);
        }
        // These pushes and pops are not operands of an expression, so the running offset is put
        // back to 0 after each one and does not drift.
        links_.state.RunningStackOffset = 0;
    }
}

// ---- prolog ----

FunctionProlog::FunctionProlog(const CodeGenLinks& links, FrameServices& services, int localsBytes,
                               int parameterBytes)
    : FrameCode(links, services) {
    // The record outlives one function, so sizes and bits are set afresh before the first call of
    // FrameSize, which reads them.
    FunctionAttributeBytes& attributes = services_.Attributes();
    frame_.parameterBytes = static_cast<int16_t>(parameterBytes);
    frame_.localsBytes = static_cast<int16_t>(localsBytes);
    frame_.totalBytes = static_cast<int16_t>(localsBytes + parameterBytes);
    frame_.routineBits = 0;
    frame_.deferredBits = 0;
    // For size alone, a routine is used only if there is a frame to build. With no locals and 4
    // parameter bytes FrameSize is still 0 here, so without IX or stepping the code stays inline.
    if (attributes.ForSize() && (attributes.Step() || frame_.ixWanted || FrameSize() != 0))
        frame_.routineBits |= kFrameRoutine;
    if (attributes.Step()) frame_.routineBits |= kFrameStep;
    if (attributes.StackCheck()) frame_.routineBits |= kFrameStackCheck;

    const int interrupt = attributes.InterruptKind();
    if (interrupt != 0) {
        EmitInterruptEntry(interrupt);
        FourthUnnamedStep();
    }
    if (frame_.ixWanted) {
        IxFrame();
    } else {
        attributes.ClearIxFrame();
        if (frame_.totalBytes != 0) ReserveFrame();
    }
    // Must follow the IX step, because the choice between routine, deferred and inline saving
    // depends on the IX bit set there.
    if (frame_.parameterBytes != 0) SaveRegisterParameters();
    if (attributes.StackCheck()) {
        FirstUnnamedStep();
        SecondUnnamedStep();
    }
    if (attributes.Step()) ThirdUnnamedStep();
}

// The interrupt routine's address stays on the stack: the function's
// return goes there, and that routine ends the interrupt by its kind.
void FunctionProlog::EmitInterruptEntry(int kind) {
    CodeWriter& writer = mover_.Writer();
    writer.Line("push af");
    writer.Line("push hl");
    mover_.CallRuntimeRoutine("entint_");
    // Any kind other than 1 and 3 takes intr2.
    const char* routine = kind == 1 ? "intr1" : kind == 3 ? "intr3" : "intr2";
    const uint32_t address = mover_.RuntimeRoutineAddress(routine, kRefOpcodeHook, kOpcodeLdHl);
    // Written as bytes, the address low byte first: 0x0501 becomes 21 01 05.
    writer.Byte(kOpcodeLdHl);
    writer.Byte(static_cast<uint8_t>(address));
    writer.Byte(static_cast<uint8_t>(address >> 8));
    writer.Line("push hl");
}

// With a routine chosen, the step only notes the IX frame, turning 16 into 17; the routine builds
// it later.
void FunctionProlog::IxFrame() {
    if (frame_.routineBits) frame_.routineBits |= kFrameIx;
    else mover_.Emitters().EmitIxFrameEnter(FrameSize());
}

void FunctionProlog::ReserveFrame() {
    if (!frame_.routineBits) mover_.Emitters().AdjustStackPointer(-FrameSize(), true);
}

// With an IX frame the routine saves the parameters itself, as when 17 becomes 25. A routine
// without IX leaves them to inline code after its call, noted in the deferred bits.
void FunctionProlog::SaveRegisterParameters() {
    if (frame_.routineBits & kFrameIx) frame_.routineBits |= kFrameRegisterParameters;
    else if (frame_.routineBits) frame_.deferredBits |= kFrameRegisterParameters;
    else SaveRegisterParametersInline(false);
}

void FunctionProlog::Finish() {
    if (frame_.routineBits == 0) return;
    const char* routine = PrologRoutineName(frame_.routineBits);
    if (!routine) {
        ReportCodeError(links_.reporter, kMsgNoPrologRoutine);
        return;
    }
    // Switches to the alternate registers, so the constants for the routine do not overwrite the
    // main HL, DE and BC.
    mover_.Writer().Line("exx");
    LoadRoutineRegisters(static_cast<int16_t>(-FrameSize()));
    mover_.CallRuntimeRoutine(routine);
    // Has to come after the call: the values are pushed below the frame that the routine has just
    // reserved.
    if (frame_.deferredBits & kFrameRegisterParameters) SaveRegisterParametersInline(false);
}

// ---- epilog ----

FunctionEpilog::FunctionEpilog(const CodeGenLinks& links, FrameServices& services, bool returnsValue)
    : FrameCode(links, services) {
    const FunctionAttributeBytes& attributes = services_.Attributes();
    // The alternate registers keep the return value while HL serves the frame,
    // and while the inline restore of register variables uses HL, DE and BC.
    const bool frameUsesRegisters = (!frame_.ixWanted && FrameSize() != 0) || frame_.parameterBytes != 0;
    // A routine always needs the exchange, whether or not a value is returned, because its
    // arguments are loaded into HL, DE and BC.
    frame_.returnValueSave = frame_.routineBits != 0 || (returnsValue && frameUsesRegisters) ? 1 : 0;
    if (frame_.returnValueSave) mover_.Writer().Line("exx");
    if (attributes.Step()) ThirdUnnamedStep();
    if (attributes.StackCheck()) {
        FirstUnnamedStep();
        SecondUnnamedStep();
    }
    // Undoes the prolog from the inside out: the parameters were saved last and lie at the stack
    // pointer, so they must be taken off before the frame is released.
    if (frame_.parameterBytes != 0) RestoreRegisterParameters();
    if (frame_.ixWanted) IxFrame();
    else if (frame_.totalBytes != 0) ReleaseFrame();
    if (attributes.InterruptKind() != 0) FourthUnnamedStep();
}

void FunctionEpilog::IxFrame() {
    if (!frame_.routineBits) mover_.Emitters().EmitIxFrameLeave();
}

void FunctionEpilog::ReleaseFrame() {
    if (!frame_.routineBits) mover_.Emitters().AdjustStackPointer(FrameSize(), false);
}

void FunctionEpilog::RestoreRegisterParameters() {
    if (!frame_.routineBits) SaveRegisterParametersInline(true);
}

void FunctionEpilog::Finish() {
    InstructionEmitters& emitters = mover_.Emitters();
    if (frame_.routineBits == 0) {
        // Brings the return value back into the main registers before the return.
        if (frame_.returnValueSave) mover_.Writer().Line("exx");
        emitters.EmitReturn(false);
        return;
    }
    const char* routine = EpilogRoutineName(frame_.routineBits);
    if (!routine) {
        ReportCodeError(links_.reporter, kMsgNoEpilogRoutine);
        return;
    }
    // Comes before the routine's registers are loaded, since the pops go through HL and would
    // destroy the frame size in it.
    if (frame_.deferredBits & kFrameRegisterParameters) SaveRegisterParametersInline(true);
    LoadRoutineRegisters(static_cast<int16_t>(FrameSize()));
    const FunctionAttributeBytes& attributes = services_.Attributes();
    // On this target the routine is called and comes back, so a return must follow: lret for a
    // function in xmem, otherwise the ordinary one. Elsewhere only the stack check routines are
    // called that way.
    if (links_.switches.TargetIsTarvex()) {
        mover_.CallRuntimeRoutine(routine);
        if (attributes.InXmem()) mover_.Writer().Line("lret");
        else emitters.EmitReturn(false);
    } else if (attributes.StackCheck()) {
        mover_.CallRuntimeRoutine(routine);
        emitters.EmitReturn(false);
    } else {
        // The routine returns to the function's caller.
        mover_.JumpToRuntimeRoutine(routine);
    }
}

// The frame's own pushes and pops are no operands: the ledger starts after
// the prolog, and the epilog is where the body's account must be closed.
void EmitFunctionProlog(const CodeGenLinks& links, FrameServices& services, int localsBytes, int parameterBytes) {
    const LedgerPause frame{OperandLedger(links)};
    // The constructor emits the inline steps and Finish the routine call, both while the pause is
    // in force.
    FunctionProlog(links, services, localsBytes, parameterBytes).Finish();
}

void EmitFunctionEpilog(const CodeGenLinks& links, FrameServices& services, bool returnsValue) {
    OperandLedger ledger(links);
    // Must run before the pause begins, so that the body's account is closed while the ledger is
    // still counting.
    ledger.FrameLeaves();
    const LedgerPause frame(ledger);
    FunctionEpilog(links, services, returnsValue).Finish();
}
