// The small instruction emitters: fixed sequences that code generation
// writes as assembly lines (returns, frame set-up, stack adjustment, pushes
// and pops, block copies, interrupt-state saves) or as a few bytes.
#pragma once
#include <cstdint>

#include "cc_cglinks.h"
#include "cc_cgwrite.h"
#include "cc_ledger.h"
#include "cc_object.h"
#include "cc_operand.h"
#include "cc_templ.h"
#include "message_ids.h"

class InstructionEmitters {
public:
    explicit InstructionEmitters(const CodeGenLinks& links)
        : links_(links), writer_(links), operands_(links), templates_(links), ledger_(links) {}

    void EmitReturn(bool interrupt);
    void EmitIxFrameEnter(int locals);
    void EmitIxFrameLeave();
    // SP += n, keeping HL when it is live.
    void AdjustStackPointer(int n, bool hlLive);
    void EmitIpset(int level);
    void EmitIpres();
    void EmitAddHlSp() { writer_.Line("add hl, sp"); }
    // HL, DE and BC already set for a block copy of count bytes.
    void EmitBlockCopy(const object& operand, int count);
    void EmitSwapTop(int32_t type);
    void EmitExDeHl() {
        writer_.Line("ex de, hl");
        ledger_.ExchangeDeHl();
    }
    void EmitWidenAToHl();
    void EmitLdAL() {
        writer_.Line("ld a, l");
        ledger_.Copy(Reg::A, Reg::HL);
    }
    // "ld b, h", "ld c, l" and back: a word kept in BC while HL is busy.
    void EmitCopyHlToBc();
    void EmitCopyBcToHl();
    void EmitAddHlHl() { writer_.Line("add hl, hl"); }
    void EmitAddHlDe() { writer_.Line("add hl, de"); }
    void EmitSubHlDe();
    // BC, DE, HL, AF, IX, IY; the running stack offset follows.
    void EmitPush(uint8_t reg);
    void EmitPop(uint8_t reg);
    // HL = 0 or 1 from the zero flag.
    void EmitFlagsToBool(bool onZero);
    // The code just emitted left a 0/1 truth value in HL and the zero flag
    // set from it: the condition words say so from here on, and the ledger
    // notes which value they were made for.
    void MarkTruthValue() {
        links_.emission.MarkConditionFlags();
        ledger_.TruthMade();
    }

private:
    bool PushPopLine(const char* verb, uint8_t reg);
    bool AdjustByPushesOrPops(int n, bool hlLive);

    const CodeGenLinks& links_;
    CodeWriter writer_;
    OperandQueries operands_;
    TemplateEmitter templates_;
    OperandLedger ledger_;
};
