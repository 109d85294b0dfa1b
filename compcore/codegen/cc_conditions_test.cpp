// The condition words hold as far as the code emitted since they were set
// allows: read back from the real code cache through the disassembler.
#include "cc_conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_calls.h"
#include "cc_cgwrite.h"
#include "realemit_fixture.h"

namespace {

TEST(TruthKeptBy, WhatEachInstructionLeaves) {
    struct Row {
        const char* instruction;
        bool hl;
        bool flags;
    };
    const Row rows[] = {
        {"push  hl", true, true},     {"push  af", true, true},   {"pop   de", true, true},
        {"pop   ix", true, true},     {"pop   hl", false, true},  {"pop   af", true, false},
        {"ld    a,l", true, true},    {"ld    (8000),hl", true, true}, {"ld    e,(ix+02)", true, true},
        {"ld    hl,1234", false, true}, {"ld    l,a", false, true}, {"ld    h,00", false, true},
        {"ld    hl,(sp+02)", false, true}, {"ld    a,i", true, false}, {"ld    a,eir", true, false},
        {"ex    de,hl", false, false}, {"or    a", false, false},  {"call  1234", false, false},
        {"inc   hl", false, false},   {"jr    z,4010", false, false}, {"altd  ld    hl,0000", false, false},
        {"???", false, false},
    };
    for (const Row& row : rows) {
        const TruthKept kept = TruthKeptBy(row.instruction);
        EXPECT_EQ(kept.hl, row.hl) << row.instruction;
        EXPECT_EQ(kept.flags, row.flags) << row.instruction;
    }
}

// Words set, then lines of code: what the words still say at the end.
TEST(ConditionFacts, HoldWhileTheCodeSinceKeepsHlAndTheFlags) {
    struct Row {
        bool tarvex;
        std::vector<const char*> after;
        bool hl;
        bool flags;
    };
    const Row rows[] = {
        {true, {}, true, true},
        {false, {"push de", "pop bc", "ld a, l"}, true, true},
        {true, {"push hl", "pop af"}, true, false},
        {false, {"ld hl, 5"}, false, false},
        {true, {"push de", "ex de, hl"}, false, false},
        {false, {"call 0x1234"}, false, false},
        {true, {"or a"}, false, false},
        {false, {"ld a, i"}, true, false},
    };
    for (const Row& row : rows) {
        RealEmitWorld w(row.tarvex ? kCpuTarvex : kCpuZ180);
        w.Assemble(" ld hl, 1");
        w.MarkConditionWords();
        for (const char* line : row.after) CodeWriter(w.links).Line("%s", line);
        const std::string name = std::string(row.tarvex ? "Tarvex:" : "Z180:") + (row.after.empty() ? "" : row.after.back());
        EXPECT_EQ(w.transferServices.HlHoldsTest(), row.hl) << name;
        EXPECT_EQ(w.transferServices.FlagsHoldTest(), row.flags) << name;
        EXPECT_TRUE(w.Messages().empty()) << name;
    }
}

// A place other code jumps to, or code taken back under the mark, ends them.
TEST(ConditionFacts, EndAtAJoinAndWhenCodeIsTakenBack) {
    {
        RealEmitWorld w(kCpuTarvex);
        w.MarkConditionWords();
        CodeWriter(w.links).DefineLabelHere("joined");
        EXPECT_FALSE(w.transferServices.HlHoldsTest());
    }
    {
        RealEmitWorld w(kCpuZ180);
        const JumpFixup jump = w.transfers.EmitJump(0, kOpcodeJp, false);
        w.MarkConditionWords();
        w.transfers.PatchJump(jump, w.Here());
        EXPECT_FALSE(w.transferServices.FlagsHoldTest());
    }
    {
        // Taken back past the mark and written again: the bytes there are new.
        RealEmitWorld w(kCpuTarvex);
        w.Assemble(" ld hl, 1\n push de");
        w.MarkConditionWords();
        w.emission.slots.CurrentCodeCache->SetAddress(w.Origin());
        w.Assemble(" ld de, 1\n push hl");
        EXPECT_FALSE(w.transferServices.HlHoldsTest());
    }
    {
        // Set again after the code: they hold from there.
        RealEmitWorld w(kCpuZ180);
        w.MarkConditionWords();
        w.Assemble(" ld hl, 0");
        w.MarkConditionWords();
        w.Assemble(" push hl");
        EXPECT_TRUE(w.transferServices.FlagsHoldTest());
    }
}

}  // namespace
