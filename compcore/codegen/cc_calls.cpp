#include "cc_calls.h"

#include <cstdarg>
#include <cstdio>

#include "cc_cgstate.h"
#include "cc_move.h"
#include "cc_report.h"
#include "cc_stab.h"
#include "resources.h"

namespace {

// A relative jump has neither of the two top opcode bits set.
bool IsRelative(uint8_t opcode) { return (opcode & 0xC0) == 0; }
bool HasPageByte(uint8_t opcode) { return opcode == kOpcodeLjp || opcode == kOpcodeLcall; }
bool IsCall(uint8_t opcode) { return opcode == kOpcodeCall || opcode == kOpcodeLcall || (opcode & 0xC7) == kOpcodeCallCc; }
// JP cc: the inverse condition is one bit away.
bool IsConditionalJp(uint8_t opcode) { return (opcode & 0xC7) == kOpcodeJpCc; }
uint8_t Page(uint32_t address) { return static_cast<uint8_t>(address >> 16); }

// The opcode of condition c: JP forms for 0..7, JR forms only for 0..3.
uint8_t JpOpcode(int condition) { return static_cast<uint8_t>(kOpcodeJpCc | condition << 3); }
uint8_t JrOpcode(int condition) { return static_cast<uint8_t>(kOpcodeJrCc | condition << 3); }

template <class... Arguments>
void ReportCodeWarning(MessageReporter& reporter, MessageId number, const Arguments&... arguments) {
    reporter.ReportSeriousWarning("%s", FormatNumbered(number, arguments...).c_str());
}

}  // namespace

ControlTransfers::ControlTransfers(const CodeGenLinks& links, TransferServices& services, TransferParsing& parsing)
    : links_(links), services_(services), parsing_(parsing), mover_(links), writer_(mover_.Writer()) {}

bool ControlTransfers::InWindow(uint32_t address) const {
    return (address & 0xFFFF) >= links_.emission.XmemWindowStart();
}

void ControlTransfers::Word(uint32_t value) {
    Byte(static_cast<uint8_t>(value));
    Byte(static_cast<uint8_t>(value >> 8));
}

// Below the window, within the page the code runs in, or relative: the
// instruction reaches the target as it is.
bool ControlTransfers::IsPlain(uint32_t target, uint8_t opcode) const {
    if (IsRelative(opcode) || !InWindow(target)) return true;
    const uint32_t here = links_.emission.CodeAddress();
    return InWindow(here) && Page(here) == Page(target);
}

JumpFixup ControlTransfers::EmitPlain(uint32_t target, uint8_t opcode) {
    Byte(opcode);
    const uint32_t field = links_.emission.CodeAddress();
    if (IsRelative(opcode)) {
        Byte(static_cast<uint8_t>(target));
    } else {
        Word(target);
        if (HasPageByte(opcode)) Byte(Page(target));
    }
    return {opcode, field};
}

JumpFixup ControlTransfers::EmitJump(uint32_t target, uint8_t opcode, bool keepAf) {
    JumpFixup fixup;
    if (IsCall(opcode)) fixup = {opcode, EmitCall(target, opcode, nullptr)};
    else if (IsPlain(target, opcode)) fixup = EmitPlain(target, opcode);
    else if (links_.switches.TargetIsTarvex()) fixup = EmitTarvexFar(target, opcode);
    else fixup = EmitZ180Far(target, opcode, keepAf);
    // The depth the jump leaves at goes with it to its patch.
    mover_.Ledger().JumpEmitted(fixup);
    return fixup;
}

// From root code a conditional jump skips an LJP on the inverse condition;
// from another xmem page the jump goes to an LJP placed in root code.
JumpFixup ControlTransfers::EmitTarvexFar(uint32_t target, uint8_t opcode) {
    EmissionServices& e = links_.emission;
    if (opcode == kOpcodeLjp) return EmitPlain(target, kOpcodeLjp);
    const uint32_t here = e.CodeAddress();
    if (!InWindow(here)) {
        if (IsConditionalJp(opcode)) {
            Byte(opcode ^ 0x08);
            Word(e.Addr24Add(here, 3 + 4));
        }
        return EmitPlain(target, kOpcodeLjp);
    }
    const uint32_t stub = services_.RootCodeAddress();
    services_.SelectCodeCache(stub);
    const JumpFixup fixup = EmitPlain(target, kOpcodeLjp);
    services_.SelectCodeCache(here);
    EmitPlain(stub, opcode);
    return fixup;
}

// The bank-switching sequence runs in root code: from xmem code the jump
// first goes there. A conditional jump skips the rest on the inverse
// condition, in the cache it started in.
JumpFixup ControlTransfers::EmitZ180Far(uint32_t target, uint8_t opcode, bool keepAf) {
    EmissionServices& e = links_.emission;
    const uint32_t here = e.CodeAddress();
    const bool conditional = IsConditionalJp(opcode);
    const int sequenceLength = keepAf ? 10 : 8;
    if (!InWindow(here)) {
        if (conditional) {
            Byte(opcode ^ 0x08);
            Word(e.Addr24Add(here, 3 + sequenceLength));
        }
        return EmitBankSwitch(target, keepAf);
    }
    if (conditional) {
        Byte(opcode ^ 0x08);
        Word(e.Addr24Add(here, 3 + 3));
    }
    const uint32_t stub = services_.RootCodeAddress();
    EmitPlain(stub, kOpcodeJp);
    const uint32_t back = e.CodeAddress();
    services_.SelectCodeCache(stub);
    const JumpFixup fixup = EmitBankSwitch(target, keepAf);
    services_.SelectCodeCache(back);
    return fixup;
}

JumpFixup ControlTransfers::EmitBankSwitch(uint32_t target, bool keepAf) {
    if (keepAf) Byte(0xF5);  // push af
    Byte(0x3E);              // ld a, page
    Byte(Page(target));
    Byte(0xED);  // out0 (0x38), a
    Byte(0x39);
    Byte(0x38);
    if (keepAf) Byte(0xF1);  // pop af
    return EmitPlain(target, kOpcodeJp);
}

uint32_t ControlTransfers::EmitCallInstruction(uint32_t target, uint8_t opcode, bool reserveByte) {
    Byte(opcode);
    const uint32_t field = links_.emission.CodeAddress();
    Word(target);
    if (HasPageByte(opcode)) Byte(Page(target));
    else if (reserveByte) Byte(0x00);
    return field;
}

void ControlTransfers::EmitCall(uint32_t target, uint8_t opcode, uint32_t* fieldAddress, symbol* callee) {
    const uint32_t field = EmitCall(target, opcode, callee);
    if (fieldAddress) *fieldAddress = field;
}

// The Z180 reaches xmem functions through their root stubs: its calls are
// always the opcode and the 16-bit address.
uint32_t ControlTransfers::EmitCall(uint32_t target, uint8_t opcode, symbol* callee) {
    if (!links_.switches.TargetIsTarvex()) return EmitCallInstruction(target, opcode, false);
    const bool noBouncers = links_.switches.NoBouncers();
    const bool inXmemFunction = parsing_.FunctionInXmem();
    bool bracket = false;
    if (target != 0) {
        if (inXmemFunction && !InWindow(target)) {
            const uint32_t mapped = services_.RemapAddress(target);
            if (InWindow(mapped)) {
                target = mapped;
                bracket = !noBouncers;
            } else if (opcode == kOpcodeLcall) {
                ReportCodeWarning(links_.reporter, kMsgLcallWithoutMapping);
            }
        }
        if (InWindow(target) && (noBouncers || inXmemFunction)) opcode = kOpcodeLcall;
    }
    // A call whose callee is not yet placed keeps room for the page byte
    // that a later patch into LCALL needs, unless the callee is root-only.
    const bool reserve =
        noBouncers && opcode == kOpcodeCall && target == 0 && !(callee && callee->memoryClass == 0);
    if (bracket) writer_.Line("add sp, -2");
    const uint32_t field = EmitCallInstruction(target, opcode, reserve);
    if (bracket) writer_.Line("add sp, 2");
    return field;
}

void ControlTransfers::EmitConditionalCall(const char* name, int condition) {
    if (condition < 0 || condition > 7) {
        ReportCodeError(links_.reporter, kMsgConditionIndexRange);
        return;
    }
    if (!links_.switches.TargetIsTarvex()) {
        const uint8_t opcode = static_cast<uint8_t>(kOpcodeCallCc | condition << 3);
        EmitCall(mover_.RuntimeRoutineAddress(name, kRefOpcodeHook, opcode), opcode, nullptr);
        return;
    }
    // The Tarvex has no conditional call: skip a plain call on the inverse.
    const int inverse = condition ^ 1;
    EmissionServices& e = links_.emission;
    if (condition < 4) {
        Byte(JrOpcode(inverse));
        Byte(3);
    } else {
        Byte(JpOpcode(inverse));
        Word(e.Addr24Add(e.CodeAddress(), 2 + 3));
    }
    // Library routines lie in root code: the plain call reaches them, and
    // no byte is reserved, so the skip above stays 3 bytes.
    EmitCallInstruction(mover_.RuntimeRoutineAddress(name, kRefOpcodeHook, kOpcodeCall), kOpcodeCall, false);
}

// The condition words speak of HL: they stand for the operand only while its
// value is there (a word or a char in HL, not a char in A or a 4-byte value).
bool ControlTransfers::ValueInHl(const object& operand) {
    if (operand.location != kLocPrimary || operand.lvalue) return false;
    if (operand.HasDeclaratorLevel()) return true;
    if (operand.type == kTypeChar) return !operand.charInA;
    return operand.type == kTypeInt || operand.type == kTypeUnsigned;
}

void ControlTransfers::EmitTruthTest(object& operand) {
    const bool inHl = ValueInHl(operand);
    if (inHl && services_.FlagsHoldTest()) {
        // Already a 0/1 with its flags; a cast may have retyped it (unsigned)(a < b),
        // but the test's own value is an int.
        mover_.Ledger().TruthTaken(operand);
        operand.type = kTypeInt;
        operand.typeChain = 0;
        return;
    }
    const bool tarvex = links_.switches.TargetIsTarvex();
    if (inHl && services_.HlHoldsTest()) {
        // HL is 0 or 1: the flags follow from it ("bool hl" has a Z180 substitute).
        mover_.Ledger().TruthTaken(operand);
        writer_.Line("bool hl");
    } else {
        mover_.LoadPrimaryWidened(operand);
        // The test leaves its 0/1 in HL, whatever the operand's width.
        PrimaryRegister result;
        result.AddRegister(Reg::HL);
        mover_.SpillPendingPrimaryFrom(result, operand);
        mover_.Ledger().Consume(operand);
        const int32_t type = OperandMover::OperandRegisterType(operand);
        const bool isLong = type == kTypeLong || type == kTypeUnsignedLong;
        if (tarvex) {
            if (type == kTypeChar) {
                writer_.Line("bool hl");
                writer_.Line("ld l, a");
            } else if (isLong || type == kTypeFloat) {
                if (type == kTypeFloat) writer_.Line("res 7, b");
                writer_.Line("ld h, b");
                writer_.Line("ld l, c");
                writer_.Line("or hl, de");
            }
        } else if (type == kTypeChar) {
            writer_.Line("or a");
        } else if (isLong) {
            writer_.Line("call long_0");
        } else if (type == kTypeFloat) {
            writer_.Line("call flt_0");
        } else {
            writer_.Line("ld a, h");
            writer_.Line("or l");
            mover_.Ledger().Scratch(Reg::A);
        }
        mover_.Emitters().EmitFlagsToBool(true);
    }
    operand.type = kTypeInt;
    operand.typeChain = 0;
    operand.charInA = false;
    mover_.Ledger().Produced(operand, "a truth value");
    mover_.Emitters().MarkTruthValue();
}

// The condition words of a comparison: pendingCondition[0] the zero-flag
// sense, [1] the carry-flag sense, [2] the bytes that turned the flags into
// a 0/1 value (negative: that many bytes back).
void ControlTransfers::EmitConditionalJump(JumpFixup& out, object& operand, int32_t target, int condition,
                                           bool shortAllowed) {
    EmissionServices& e = links_.emission;
    parsing_.CheckNotVoid(operand);
    int16_t zeroSense = operand.pendingCondition[0];
    int16_t carrySense = operand.pendingCondition[1];
    const int16_t takeBack = operand.pendingCondition[2] < 0 ? -operand.pendingCondition[2]
                                                             : operand.pendingCondition[2];
    int32_t displacement = target;
    if (takeBack != 0 && parsing_.TopIsComparison()) {
        // Without its 0/1 tail a positive-sense comparison leaves the
        // opposite zero flag.
        if (zeroSense > 0) condition ^= 1;
        services_.SetCodeAddress(e.Addr24Add(e.CodeAddress(), -takeBack));
        if (shortAllowed) displacement += takeBack;
        // Without its tail an inequality leaves HL nonzero exactly when it
        // holds, and the zero flag set from HL: the test below takes them.
        if (zeroSense == 0 && carrySense == 0) mover_.Emitters().MarkTruthValue();
    } else {
        // The words describe the flags at the comparison's own end; the code
        // since (a conversion, a "!", a value put in its place, another arm)
        // may have changed them. The truth test goes by what the condition
        // facts read back, which costs at most a repeated test.
        zeroSense = 0;
        carrySense = 0;
    }
    // Code after the jump runs on one path only: a value waiting in the
    // primary register is saved here, where both paths pass (a push keeps
    // the flags of a comparison).
    mover_.SpillPendingPrimaryOtherThan(operand);
    const bool valid = condition >= 0 && condition < 8;
    if (valid) {
        if (carrySense != 0) {
            condition = 2 + (condition ^ (carrySense < 0 ? 1 : 0));
        } else {
            if (zeroSense == 0) {
                const uint32_t before = e.CodeAddress();
                EmitTruthTest(operand);
                if (shortAllowed) displacement -= static_cast<int32_t>((e.CodeAddress() - before) & 0xFFFF);
            }
            if (zeroSense < 0) condition ^= 1;
        }
    } else {
        ReportCodeError(links_.reporter, kMsgConditionIndexRange);
    }
    e.ForgetConditionFlags();
    operand.pendingCondition[0] = operand.pendingCondition[1] = operand.pendingCondition[2] = 0;
    parsing_.ClearTopIsComparison();
    if (!valid) {
        out = {};
        return;
    }
    uint8_t opcode = JpOpcode(condition);
    uint32_t destination = static_cast<uint32_t>(target);
    if (shortAllowed) {
        if (displacement < 0 && displacement >= -128 && condition < 4) {
            opcode = JrOpcode(condition);
            destination = static_cast<uint32_t>(displacement) & 0xFF;
        } else {
            destination = e.Addr24Add(e.CodeAddress(), displacement + 2);
        }
    }
    out = EmitJump(destination, opcode, false);
}

// The return address goes where the pointer was pushed, and the pointer
// into HL or IY, from where the routine is entered.
void ControlTransfers::EmitIndirectCall(object& pointer) {
    const std::string back = writer_.NewLabel();
    if (pointer.location != kLocPrimary) {
        writer_.Line("ld hl, %s", back.c_str());
        mover_.Emitters().EmitSwapTop(kTypeVoid);
        writer_.Line("jp (hl)");
    } else {
        // HL is taken: the pointer goes to IY, the return address in its place.
        writer_.Line("pop iy");
        writer_.Line("ld de, %s", back.c_str());
        writer_.Line("push de");
        writer_.Line("jp (iy)");
    }
    writer_.DefineLabelHere(back);
    // The function may use every register, and its return takes the slot
    // that held the pointer.
    mover_.Ledger().Routine("");
    mover_.Ledger().HandOverStack(2);
}

void ControlTransfers::PatchJump(const JumpFixup& fixup, uint32_t target) {
    mover_.Ledger().JumpPatched(fixup, target);
    // Code that jumps here arrives with flags and HL of its own.
    if (target == links_.emission.CodeAddress()) links_.emission.ForgetConditionFlags();
    const bool plainCall = !links_.switches.TargetIsTarvex() && IsCall(fixup.opcode);
    const bool samePage = InWindow(fixup.address) && Page(fixup.address) == Page(target);
    if (!InWindow(target) || plainCall || samePage) {
        services_.PatchWord(fixup.address, static_cast<uint16_t>(target));
        return;
    }
    PatchFar(fixup, target);
}

// The instruction is written again in its place, never longer than it was:
// a 3-byte jump that cannot reach the target goes through a new root stub,
// a Tarvex CALL becomes LCALL only where its fourth byte was reserved.
void ControlTransfers::PatchFar(const JumpFixup& fixup, uint32_t target) {
    EmissionServices& e = links_.emission;
    const uint32_t current = e.CodeAddress();
    uint32_t root = services_.RootCodeAddress();
    const uint32_t xmem = e.XmemCodeAddress();
    const uint32_t start = e.Addr24Add(fixup.address, -1);
    services_.SelectCodeCache(fixup.address);
    const uint8_t opcode = fixup.opcode ? fixup.opcode : e.ReadCodeByte(start);
    if (IsCall(opcode) && opcode != kOpcodeLcall && !links_.switches.NoBouncers()) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%06X", target & 0xFFFFFF);
        ReportCodeError(links_.reporter, kMsgRootOnlyInXmem, text);
    } else {
        services_.SelectCodeCache(start);
        if (IsCall(opcode)) {
            EmitCallInstruction(target, kOpcodeLcall, false);
        } else if (opcode == kOpcodeLjp) {
            EmitPlain(target, kOpcodeLjp);
        } else {
            EmitPlain(root, opcode);
            services_.SelectCodeCache(root);
            EmitJump(target, kOpcodeJp, false);
            root = services_.RootCodeAddress();
        }
    }
    // Both code caches go back where they were, the root one past a new stub.
    if (InWindow(xmem)) services_.SelectCodeCache(xmem);
    services_.SelectCodeCache(root);
    if (InWindow(current)) services_.SelectCodeCache(current);
}

void ControlTransfers::EmitSwitchTable(const SwitchCase* cases, int count) {
    if (count <= 0) return;
    mover_.LoadBcConstant(static_cast<int16_t>(count));
    const std::string table = writer_.NewLabel();
    writer_.Line("ld de, %s", table.c_str());
    mover_.CallRuntimeRoutine("_switch");
    writer_.DefineLabelHere(table);
    for (int i = 0; i < count; ++i) {
        Word(static_cast<uint16_t>(cases[i].value));
        Word(cases[i].address);
        Byte(Page(cases[i].address));
    }
}

// Whichever operand holds its address in HL stays pending while the
// destination's address is loaded into DE: a load that goes through HL (a
// local's address, a pointer fetched through HL) pushes it first, and the
// source's address is then popped from there.
void ControlTransfers::EmitStructCopy(object& source, object& destination, int size) {
    if (source.location == kLocPrimary)
        mover_.SetPendingPrimary(source, true);
    else if (destination.location != kLocStack)
        mover_.SetPendingPrimary(destination, true);
    if (OutermostLevel(destination.typeChain) == kLevelPointer)
        MoveObject(mover_, destination).Load(Reg::DE, false, false);
    else
        MoveObject(mover_, destination).LoadAddress(Reg::DE);
    mover_.TakePendingPrimary(destination);
    mover_.TakePendingPrimary(source);
    MoveObject(mover_, source).LoadAddress(Reg::HL);
    mover_.Emitters().EmitPush(Reg::DE);
    mover_.LoadBcConstant(static_cast<int16_t>(size));
    if (source.InIoSpace()) {
        ReportCodeError(links_.reporter, kMsgBlockCopyFromIo);
    } else {
        object target = destination;
        if (source.accessClass == kAccessShared) target.accessClass = kAccessShared;
        else if (target.accessClass != kAccessShared) target.accessClass |= source.accessClass;
        mover_.Emitters().EmitBlockCopy(target, size);
    }
    mover_.Emitters().EmitPop(Reg::HL);
}
