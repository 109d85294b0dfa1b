/*
 * Exercises processor selection through a fake layout world: choosing a target must change the
 * configuration word, the TARGETCPU macro, the tables and the answer of DataLowLimit together.
 * That layout answer also serves as evidence of which configuration is in force, since the same
 * setup gives different limits on the two processors. Cases set the selection inputs by hand
 * before asking, so the order of selection, inputs and query matters. The last case turns to the
 * bios and program code mode flags and the root code slot that goes with them.
 */
#include "cc_target.h"

#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace {

class TargetTest : public ::testing::Test {
protected:
    const char* TargetCpuMacro() { return l.macros.GetMacroText("TARGETCPU"); }
    // Which configuration answers the layout questions: with the root
    // variables in a region below 0xE000, the Tarvex's lowest data address is
    // the region's far end, the Z180's (RAM layout) the root code address.
    bool TarvexLayoutAnswers() {
        // The region starts at 0xDFFF and runs downwards for 0x1000 bytes, so its far end is
        // 0xDFFF - 0x1000 + 1 = 0xD000, the value compared below.
        l.w.Bind(*l.w.emission.slots.RootVarCache, "rv", 0xDFFF, 0x1000);
        l.selection.inputs.OutputKind = 0;
        return l.selection.DataLowLimit() == 0xD000;
    }
    fake::LayoutWorld l;
};

TEST_F(TargetTest, SelectionSetsWordConfigurationMacroAndTables) {
    struct Case {
        int argument;
        int32_t word;
        const char* macro;
    } cases[] = {{kSelectTarvex, kCpuTarvex, "K77"}, {kSelectZ180, kCpuZ180, "Z180"}};
    for (const Case& c : cases) {
        // Clearing the log inside the loop lets each pass check its own three table calls and
        // their order.
        l.tables.calls.clear();
        l.selection.SelectTargetCpu(c.argument);
        EXPECT_EQ(l.w.emission.TargetCpuWord, c.word);
        ASSERT_NE(TargetCpuMacro(), nullptr);
        EXPECT_STREQ(TargetCpuMacro(), c.macro);
        const std::string n = std::to_string(c.word);
        EXPECT_EQ(l.tables.calls, (std::vector<std::string>{"set" + n, "dis" + n, "len" + n}));
    }
    // The loop ended on the Z180, so the Tarvex answer must fail here before the reselection
    // brings it back.
    EXPECT_FALSE(TarvexLayoutAnswers());
    l.selection.SelectTargetCpu(kSelectTarvex);
    EXPECT_TRUE(TarvexLayoutAnswers());
}

TEST_F(TargetTest, AnyOtherArgumentChangesNothing) {
    l.selection.SelectTargetCpu(kSelectTarvex);
    l.tables.calls.clear();
    l.selection.SelectTargetCpu(2);
    l.selection.SelectTargetCpu(-1);
    EXPECT_EQ(l.w.emission.TargetCpuWord, kCpuTarvex);
    EXPECT_STREQ(TargetCpuMacro(), "K77");
    EXPECT_TRUE(l.tables.calls.empty());
    EXPECT_TRUE(TarvexLayoutAnswers());
}

TEST_F(TargetTest, Z180DataLowLimitUnderTheRomLayoutIsTheBoundaryAboveTheRootCode) {
    l.selection.SelectTargetCpu(kSelectZ180);
    l.selection.inputs = {1, 0xD000};
    // The code address is rounded up to a multiple of 0x1000: 0x2345 gives 0x3000, while 0xE100 is
    // held at 0xE000 instead of reaching 0xF000.
    struct Case {
        ADDR24 code;
        uint16_t limit;
    } cases[] = {{0x2345, 0x3000}, {0xE100, 0xE000}};
    for (const Case& c : cases) {
        l.w.emission.slots.RootCodeCache->SetAddress(c.code);
        EXPECT_EQ(l.selection.DataLowLimit(), c.limit) << std::hex << c.code;
    }
    l.selection.inputs.OutputKind = 0;  // the RAM layout: the root code address itself
    EXPECT_EQ(l.selection.DataLowLimit(), 0xE100);
}

TEST_F(TargetTest, TarvexDataLowLimitIsTheFarEndOfTheRootVariableRegion) {
    l.selection.SelectTargetCpu(kSelectTarvex);
    l.w.Bind(*l.w.emission.slots.RootVarCache, "rv", 0xDFFF, 0x1000);
    EXPECT_EQ(l.selection.DataLowLimit(), 0xD000);
    EXPECT_TRUE(l.w.Messages().empty());
}

TEST_F(TargetTest, TarvexDataLowLimitOnThePlaceholderWarnsOnce) {
    l.selection.SelectTargetCpu(kSelectTarvex);
    l.selection.DataLowLimit();
    l.selection.DataLowLimit();
    EXPECT_EQ(l.w.Count(2120), 1);
}

TEST_F(TargetTest, ConstantsStayWithTheCodeOnBothProcessors) {
    CurrentConfigurationSeam seam;
    seam.Connect(l.selection);
    for (int cpu : {kSelectTarvex, kSelectZ180}) {
        l.selection.SelectTargetCpu(cpu);
        for (uint8_t kind : {0, 1}) {
            l.selection.inputs.OutputKind = kind;
            EXPECT_FALSE(l.selection.SeparateConstants());
            EXPECT_FALSE(seam.SeparateConstants());
        }
    }
}

TEST_F(TargetTest, BeginBiosCodeSetsTheFlagInstallsTheBiosSetAndDefinesBioscode) {
    BiosCodeSwitch bios(l.w.emission, l.macros);
    EXPECT_EQ(bios.BiosCodeMode, 0);
    EXPECT_EQ(bios.ProgramCodeMode, 1);
    // Emptying the slot first makes the later comparison prove that BeginBiosCode filled it,
    // whatever the fixture had put there.
    l.w.emission.slots.RootCodeCache = nullptr;
    bios.BeginBiosCode();
    EXPECT_EQ(bios.BiosCodeMode, 1);
    EXPECT_EQ(l.w.emission.slots.RootCodeCache, &l.w.emission.BiosSet().rootCode);
    ASSERT_NE(l.macros.GetMacroText("BIOSCODE"), nullptr);
    EXPECT_STREQ(l.macros.GetMacroText("BIOSCODE"), "");
    // Ending program code clears its own flag and must leave the bios flag raised.
    bios.EndProgramCode();
    EXPECT_EQ(bios.ProgramCodeMode, 0);
    EXPECT_EQ(bios.BiosCodeMode, 1);
}

}  // namespace
