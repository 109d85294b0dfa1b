// The condition words as a fact about the machine. Code that leaves a 0/1
// truth value in HL with the zero flag set from it marks the words at the
// address where it ends. Further on the words hold only as far as the code
// emitted since allows: HL still holds the 0/1 value while every instruction
// since left HL alone, and the flags still test it while every instruction
// left both HL and the flags alone. Each question reads those instructions
// back (the disassembler names them), so no emitter, routine call or
// conversion has to remember to clear the words: a load into HL, a call, an
// "or a" ends the fact by what it is. A place that other code jumps to
// (a label, a jump patched to the current address) ends it too; so does a
// code cache moved in between (code taken back, a trial dropped).
#pragma once
#include <string_view>

#include "cc_emit.h"
#include "cc_stubs.h"

// What one instruction, as the disassembler writes it ("push  hl",
// "ld    hl,(8000)"), leaves of a truth value in HL and of the flags.
struct TruthKept {
    bool hl = false;
    bool flags = false;
};
TruthKept TruthKeptBy(std::string_view instruction);

class ConditionFacts {
public:
    ConditionFacts(EmissionContext& emission, ConditionWords& words) : emission_(emission), words_(words) {}

    // Both words, at the current code address.
    void Mark();
    void Forget() { words_ = {}; }

    bool FlagsHoldTest() { return Held().flags; }
    bool HlHoldsTest() { return Held().hl; }

private:
    // What of the words still holds at the current code address.
    TruthKept Held();

    EmissionContext& emission_;
    ConditionWords& words_;
};
