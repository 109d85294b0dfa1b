#include "cc_instr.h"

#include <algorithm>
#include <cstdlib>

#include "cc_cgstate.h"

void InstructionEmitters::EmitReturn(bool interrupt) {
    if (interrupt) {
        writer_.Line("reti");
        return;
    }
    const bool inWindow = (links_.emission.CodeAddress() & 0xFFFF) >= links_.emission.XmemWindowStart();
    writer_.Line(links_.switches.TargetIsTarvex() && inWindow ? "lret" : "ret");
}

void InstructionEmitters::EmitIxFrameEnter(int locals) {
    writer_.Line("push ix");
    writer_.Line("ld ix, 0");
    writer_.Line("add ix, sp");
    AdjustStackPointer(-locals, true);
}

void InstructionEmitters::EmitIxFrameLeave() {
    writer_.Line("ld sp, ix");
    writer_.Line("pop ix");
}

// On the Z180 a few pushes or pops of AF are cheaper than going through HL.
// The cost is counted in instructions when compiling for size and in tens of
// clock cycles otherwise; keeping HL costs the other way two "exx" more.
bool InstructionEmitters::AdjustByPushesOrPops(int n, bool hlLive) {
    if (links_.switches.TargetIsTarvex() || n % 2 != 0) return false;
    int cost = std::abs(n) / 2;
    int limit;
    if (links_.parsing.CompiledForSize()) {
        limit = hlLive ? 7 : 5;
    } else {
        cost *= 10;
        limit = hlLive ? 26 : 20;
    }
    if (cost > limit) return false;
    for (int i = 0; i < std::abs(n) / 2; ++i) writer_.Line(n < 0 ? "push af" : "pop af");
    return true;
}

void InstructionEmitters::AdjustStackPointer(int n, bool hlLive) {
    if (n == 0) return;
    const int total = n;
    const bool byPushesOrPops = AdjustByPushesOrPops(n, hlLive);
    bool throughHl = false;
    if (!byPushesOrPops) {
        if (links_.switches.TargetIsTarvex()) {
            while (n != 0 && std::abs(n) <= 381) {
                const int step = std::clamp(n, -128, 127);
                writer_.Line("add sp, %d", step);
                n -= step;
            }
        }
        if (n != 0) {
            throughHl = true;
            if (hlLive) writer_.Line("exx");
            writer_.Line("ld hl, %d", n);
            writer_.Line("add hl, sp");
            writer_.Line("ld sp, hl");
            if (hlLive) writer_.Line("exx");
        }
    }
    // Pops of AF drop the bytes into A; the way through HL loses HL unless it is kept.
    ledger_.AdjustStack(total, byPushesOrPops && total > 0, throughHl && !hlLive);
}

// On the Tarvex the save pushes the one-byte interrupt priority; the Z180
// substitute pushes AF with the enable state and disables interrupts at
// every level. The count of saved bytes is not part of the running stack
// offset.
void InstructionEmitters::EmitIpset(int level) {
    if (level < 0 || level > 3) {
        ReportCodeError(links_.reporter, kMsgInterruptLevelRange);
        return;
    }
    writer_.Line("push ip");
    writer_.Line("ipset %d", level);
    // The Z180's save goes through A.
    if (!links_.switches.TargetIsTarvex()) ledger_.Scratch(Reg::A);
    links_.state.InterruptSaveBytes -= links_.switches.TargetIsTarvex() ? 1 : 2;
}

void InstructionEmitters::EmitIpres() {
    writer_.Line("pop ip");
    if (!links_.switches.TargetIsTarvex()) ledger_.Scratch(Reg::A);
    links_.state.InterruptSaveBytes += links_.switches.TargetIsTarvex() ? 1 : 2;
}

void InstructionEmitters::EmitBlockCopy(const object& operand, int count) {
    // The copy moves HL and DE along and counts BC down.
    for (uint8_t pair : {Reg::HL, Reg::DE, Reg::BC}) ledger_.Scratch(pair);
    if (OperandQueries::OperandAccessClass(operand) == kAccessShared) {
        writer_.Line("call doldir_s");
        return;
    }
    if (operand.InIoSpace()) {
        // On the Z180 the two prefix bytes are I/O instructions of their own.
        if (!links_.switches.TargetIsTarvex()) {
            ReportCodeError(links_.reporter, kMsgIoSpaceBlockCopyZ180);
            return;
        }
        writer_.Byte(operand.ioi ? 0xD3 : 0xDB);
    }
    if (!links_.switches.DataWaitsUsed() || operand.InIoSpace()) {
        writer_.Line("ldir");
    } else if (count == 0 || count >= 26) {
        writer_.Line("call ldir_func");
    } else {
        const std::string loop = writer_.NewLabel();
        writer_.DefineLabelHere(loop);
        writer_.Line("ldi");
        writer_.Line("jp lo, %s", loop.c_str());
    }
}

void InstructionEmitters::EmitSwapTop(int32_t type) {
    const int size = type == kTypeVoid ? 2 : operands_.TypeSize(type);
    if (size == 2) writer_.Line("ex (sp), hl");
    else if (size == 4) writer_.Line("call swap4_");
    else ReportCodeError(links_.reporter, kMsgInvalidSwapSize);
    if (size == 2 || size == 4) ledger_.SwapTop(size);
}

void InstructionEmitters::EmitWidenAToHl() {
    writer_.Line("ld l, a");
    templates_.EmitTemplate(TemplateEmitter::LoadCell(false, Reg::H, 0).main);
    templates_.EmitConstantByte(0);
    ledger_.Copy(Reg::HL, Reg::A);
}

void InstructionEmitters::EmitCopyHlToBc() {
    writer_.Line("ld b, h");
    writer_.Line("ld c, l");
    ledger_.Copy(Reg::BC, Reg::HL);
}

void InstructionEmitters::EmitCopyBcToHl() {
    writer_.Line("ld h, b");
    writer_.Line("ld l, c");
    ledger_.Copy(Reg::HL, Reg::BC);
}

void InstructionEmitters::EmitSubHlDe() {
    writer_.Line("or a");
    writer_.Line("sbc hl, de");
}

bool InstructionEmitters::PushPopLine(const char* verb, uint8_t reg) {
    static constexpr const char* kPairNames[] = {"bc", "de", "hl", "af", "ix", "iy"};
    if (reg < Reg::BC || reg > Reg::IY) {
        ReportCodeError(links_.reporter, kMsgInvalidPushPopRegister);
        return false;
    }
    writer_.Line("%s %s", verb, kPairNames[reg - Reg::BC]);
    return true;
}

void InstructionEmitters::EmitPush(uint8_t reg) {
    if (!PushPopLine("push", reg)) return;
    links_.state.RunningStackOffset -= 2;
    ledger_.Push(reg);
}

void InstructionEmitters::EmitPop(uint8_t reg) {
    if (!PushPopLine("pop", reg)) return;
    links_.state.RunningStackOffset += 2;
    ledger_.Pop(reg);
}

void InstructionEmitters::EmitFlagsToBool(bool onZero) {
    ledger_.Scratch(Reg::HL);
    if (links_.switches.TargetIsTarvex()) {
        writer_.Line("bool hl");
        return;
    }
    const std::string done = writer_.NewLabel();
    templates_.EmitTemplate(TemplateEmitter::LoadCell(false, Reg::HL, 0).main);
    templates_.EmitConstantWord(0);
    writer_.Line("%s %s", onZero ? "jr z," : "jr nz,", done.c_str());
    writer_.Line("inc hl");
    writer_.DefineLabelHere(done);
}
