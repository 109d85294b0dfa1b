// Function prolog and epilog, through the inline assembler.
#include "cc_frame.h"

#include <gtest/gtest.h>

#include "cc_cgstate.h"
#include "cc_stab.h"
#include "transfer_fixture.h"
#include "z180_oracle.h"

namespace {

class StandInFrameServices : public FrameServices {
public:
    FunctionAttributeBytes& Attributes() override { return attributes; }
    std::vector<symbol*> Parameters() override { return parameters; }
    bool WatchCompileMode() override { return watch; }

    FunctionAttributeBytes attributes;
    std::vector<symbol*> parameters;
    bool watch = false;
};

// A rig with the frame routines and interrupt routines placed at known
// addresses, so that every call has concrete bytes.
struct FrameRig : AssembledTransferRig {
    explicit FrameRig(bool tarvex) : AssembledTransferRig(tarvex) {
        DefineRoutine("sspixffn_", 0x0201);
        DefineRoutine("rspixffn_", 0x0301);
        DefineRoutine("entint_", 0x0401);
        DefineRoutine("intr1", 0x0501);
    }
    std::string Prolog(int locals, int parameters) {
        const std::size_t before = Bytes().size();
        EmitFunctionProlog(links, frame, locals, parameters);
        return Since(before);
    }
    std::string Epilog(bool returnsValue) {
        const std::size_t before = Bytes().size();
        EmitFunctionEpilog(links, frame, returnsValue);
        return Since(before);
    }
    std::string Since(std::size_t before) {
        const std::vector<uint8_t> all = Bytes();
        return hex_text::Row(std::vector<uint8_t>(all.begin() + static_cast<long>(before), all.end()));
    }

    StandInFrameServices frame;
};

struct FrameRow {
    const char* name;
    bool tarvex;
    uint8_t attributes[3];
    int locals;
    bool returnsValue;
    const char* prolog;
    const char* epilog;
};

TEST(FunctionFrame, PrologAndEpilogBytes) {
    const FrameRow rows[] = {
        {"Z180 speed, 4 bytes", false, {0, 0, 0}, 4, false, "F5 F5", "F1 F1 C9"},
        {"Tarvex speed, 4 bytes", true, {0, 0, 0}, 4, false, "27 FC", "27 04 C9"},
        {"Z180 size, 10 bytes", false, {0, 0x10, 0}, 10, false, "D9 21 F6 FF CD 01 02", "D9 21 0A 00 C3 01 03"},
        {"Tarvex size, 10 bytes", true, {0, 0x10, 0}, 10, false, "D9 21 F6 FF CD 01 02",
         "D9 21 0A 00 CD 01 03 C9"},
        {"Z180 interrupt kind 1", false, {0, 0x01, 0}, 0, false, "F5 E5 CD 01 04 21 01 05 E5", "C9"},
        {"no frame", false, {0, 0, 0}, 0, false, "", "C9"},
    };
    for (const FrameRow& row : rows) {
        FrameRig r(row.tarvex);
        for (int i = 0; i < 3; ++i) r.frame.attributes.bytes[i] = row.attributes[i];
        EXPECT_EQ(r.Prolog(row.locals, 0), row.prolog) << row.name;
        EXPECT_EQ(r.Epilog(row.returnsValue), row.epilog) << row.name;
        EXPECT_TRUE(r.run.Messages().empty()) << row.name;
    }
}

// A speed function that returns a value keeps it in the alternate registers
// while HL releases the frame.
TEST(FunctionFrame, ReturnValueWrappedInExx) {
    FrameRig r(false);
    r.Prolog(40, 0);
    EXPECT_EQ(r.Epilog(true), "D9 21 28 00 39 F9 D9 C9");
}

TEST(FunctionFrame, IxFrameInline) {
    FrameRig r(false);
    r.rig.state.frame.ixWanted = 1;
    r.frame.attributes.bytes[1] = 0x08;
    EXPECT_EQ(hex_text::Row(AssembleZ180({" push ix", " ld ix, 0", " add ix, sp", " push af"}, 0x4000)),
              r.Prolog(2, 0));
    EXPECT_EQ(r.Epilog(false), "DD F9 DD E1 C9");
}

TEST(FunctionFrame, IxAttributeClearedWithoutIxFrame) {
    FrameRig r(false);
    r.frame.attributes.bytes[1] = 0x08;
    r.Prolog(0, 0);
    EXPECT_EQ(r.frame.attributes.bytes[1] & 0x08, 0);
}

TEST(FunctionFrame, RoutineTablesAreDataDriven) {
    struct Row {
        uint8_t bits;
        const char* prolog;
        const char* epilog;
    };
    const Row rows[] = {
        {16, "sspixffn_", "rspixffn_"}, {80, "sspixffn_", "rspixffn_"}, {65, "sspixff_", "rspixff_"},
        {22, "sspixfn_", "rspixfn_"},   {87, "sspixf_", "rspixf_"},     {25, "sspixrffw_", "rspixrff_"},
        {73, "sspixrff_", "rspixrff_"}, {95, "sspixrf_", "rspixrf_"},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(PrologRoutineName(row.bits), row.prolog) << int{row.bits};
        EXPECT_STREQ(EpilogRoutineName(row.bits), row.epilog) << int{row.bits};
    }
    EXPECT_EQ(PrologRoutineName(2), nullptr);
    EXPECT_EQ(EpilogRoutineName(2), nullptr);
}

// No table row has the bits 2: the prolog's routine call reports 655.
TEST(FunctionFrame, PrologWithoutRoutineReports655) {
    FrameRig r(false);
    FunctionProlog prolog(r.links, r.frame, 0, 0);
    r.rig.state.frame.routineBits = 2;
    const std::size_t before = r.Bytes().size();
    prolog.Finish();
    EXPECT_TRUE(r.rig.Reported(655));
    EXPECT_EQ(r.Bytes().size(), before);
}

TEST(FunctionFrame, EpilogWithoutRoutineReports656) {
    FrameRig r(false);
    r.rig.state.frame.routineBits = 2;
    r.Epilog(false);
    EXPECT_TRUE(r.rig.Reported(656));
}

// Stack checking selects the routine with bits 16, 4 and 2; on the Z180 the
// epilog calls it and returns.
TEST(FunctionFrame, StackCheckCallsTheRoutineThenReturns) {
    FrameRig r(false);
    r.DefineRoutine("sspixfn_", 0x0601);
    r.DefineRoutine("rspixfn_", 0x0701);
    r.frame.attributes.bytes[0] = 0x02;
    EXPECT_EQ(r.Prolog(4, 0), "D9 21 FC FF CD 01 06");
    EXPECT_EQ(r.Epilog(false), "D9 21 04 00 CD 01 07 C9");
}

// More than 6 parameter bytes are copied as a block; HL starts from 0.
TEST(FunctionFrame, InlineSaveOfManyRegisterParameters) {
    FrameRig r(false);
    r.rig.state.frame.parameterAreaOffset = 12;
    r.Prolog(0, 8);
    EXPECT_EQ(r.Bytes(), AssembleZ180({" exx", " ld hl, -8", " add hl, sp", " ld sp, hl", " exx", " ld hl, 0",
                                       " add hl, sp", " ld de, 4", " ld bc, 8", " ex de, hl", " ldir"},
                                      0x4000));
}

TEST(FunctionFrame, InlineSaveAndRestoreOfRegisterParameters) {
    FrameRig r(false);
    r.rig.parsing.ixFrame = true;
    symbol a{};
    a.name = "a";
    a.kind = 4;
    a.type = kTypeInt;
    a.value = 2;
    symbol b = a;
    b.name = "b";
    b.value = 4;
    r.frame.parameters = {&a, &b};
    r.rig.state.frame.ixWanted = 1;
    const std::string prolog = r.Prolog(0, 4);
    const std::string epilog = r.Epilog(false);
    // Each parameter is loaded and pushed in order; the epilog pops them in
    // the reverse order and stores each back.
    EXPECT_EQ(prolog, hex_text::Row(AssembleZ180({" push ix", " ld ix, 0", " add ix, sp", " ld hl, (2)", " push hl",
                                                  " ld hl, (4)", " push hl"})));
    EXPECT_EQ(epilog, hex_text::Row(AssembleZ180(
                          {" pop hl", " ld (4), hl", " pop hl", " ld (2), hl", " ld sp, ix", " pop ix", " ret"})));
    EXPECT_TRUE(r.run.Messages().empty());
    EXPECT_TRUE(r.rig.Errors().empty());
    EXPECT_EQ(r.rig.state.RunningStackOffset, 0);
}

}  // namespace

namespace {

// Two int register parameters, for the routine paths below.
struct TwoParameters {
    TwoParameters() {
        a.name = "a";
        a.kind = 4;
        a.type = kTypeInt;
        a.value = 2;
        b = a;
        b.name = "b";
        b.value = 4;
    }
    symbol a{};
    symbol b{};
};

// With an IX frame the frame routine saves the register parameters itself
// (routine bits 16 + 8 + 1): DE and BC tell it where and how many.
TEST(FunctionFrame, FrameRoutineSavesRegisterParameters) {
    FrameRig r(false);
    r.DefineRoutine("sspixrffw_", 0x0801);
    r.DefineRoutine("rspixrff_", 0x0901);
    TwoParameters p;
    r.frame.parameters = {&p.a, &p.b};
    r.frame.attributes.bytes[1] = 0x10 | 0x08;
    r.rig.state.frame.ixWanted = 1;
    r.rig.state.frame.parameterAreaOffset = 10;
    // Frame size with the routine's parameter bit: locals + parameters = 6.
    EXPECT_EQ(r.Prolog(2, 4), "D9 21 FA FF 11 06 00 01 04 00 CD 01 08");
    EXPECT_EQ(r.rig.state.frame.routineBits, 25);
    EXPECT_EQ(r.Epilog(false), "D9 21 06 00 11 06 00 01 04 00 C3 01 09");
}

// Without an IX frame the routine leaves the parameters to inline code
// after its call (deferred bit 8), and the epilog restores them first.
TEST(FunctionFrame, DeferredInlineSaveAfterTheRoutine) {
    FrameRig r(false);
    TwoParameters p;
    r.frame.parameters = {&p.a, &p.b};
    r.frame.attributes.bytes[1] = 0x10;
    EXPECT_EQ(r.Prolog(2, 4), hex_text::Row(AssembleZ180({" exx", " ld hl, -2", " call 0x0201", " ld hl, (2)",
                                                          " push hl", " ld hl, (4)", " push hl"})));
    EXPECT_EQ(r.rig.state.frame.deferredBits, 8);
    EXPECT_EQ(r.Epilog(false), hex_text::Row(AssembleZ180({" exx", " pop hl", " ld (4), hl", " pop hl", " ld (2), hl",
                                                           " ld hl, 2", " jp 0x0301"})));
}

}  // namespace
