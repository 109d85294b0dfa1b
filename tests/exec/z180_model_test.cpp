// The board model's reload timers: their counting, their flags and the
// interrupts they raise.
#include <gtest/gtest.h>

#include "z180_model.h"

namespace {

constexpr uint8_t kTcr = 0x10;
constexpr uint16_t kCode = 0x0100;  // the model's memory is zero: nops from here on

struct Timer {
    int number;
    uint8_t tmdr, rldr, downCount, interruptOn, flag, vector;
};
const Timer kTimers[] = {
    {0, 0x0C, 0x0E, 0x01, 0x10, 0x40, 0x04},
    {1, 0x14, 0x16, 0x02, 0x20, 0x80, 0x06},
};

void StartTimer(Z180Model& model, const Timer& timer, uint16_t count, uint16_t reload, uint8_t tcr) {
    model.SetInternalIo(timer.tmdr, static_cast<uint8_t>(count));
    model.SetInternalIo(timer.tmdr + 1, static_cast<uint8_t>(count >> 8));
    model.SetInternalIo(timer.rldr, static_cast<uint8_t>(reload));
    model.SetInternalIo(timer.rldr + 1, static_cast<uint8_t>(reload >> 8));
    model.SetInternalIo(kTcr, tcr);
}

// Steps over nops (4 clocks each) until the timer's flag is up; the clocks taken.
int ClocksUntilFlag(Z180Model& model, const Timer& timer) {
    for (int clocks = 4; clocks < 100'000; clocks += 4) {
        model.Step();
        if (model.InternalIo(kTcr) & timer.flag) return clocks;
    }
    return -1;
}

void RunAt(Z180Model& model, uint16_t address, const std::vector<uint8_t>& code) {
    for (std::size_t i = 0; i < code.size(); ++i) model.Poke(static_cast<uint16_t>(address + i), code[i]);
    model.Set(regPC, address);
}

class ReloadTimer : public testing::TestWithParam<Timer> {};

TEST_P(ReloadTimer, CountsEveryTwentyClocksAndStartsAgainFromItsReloadValue) {
    const Timer timer = GetParam();
    Z180Model model;
    model.Set(regPC, kCode);
    StartTimer(model, timer, 4, 9, timer.downCount);
    EXPECT_EQ(ClocksUntilFlag(model, timer), 4 * 20);
    // The flag stays up until the program clears it; the count goes on.
    model.Step();
    EXPECT_TRUE(model.InternalIo(kTcr) & timer.flag);
    EXPECT_EQ(model.InternalIo(timer.tmdr), 0);
    StartTimer(model, timer, 0, 9, timer.downCount);  // the flag survives a write of TCR
    EXPECT_TRUE(model.InternalIo(kTcr) & timer.flag);
}

TEST_P(ReloadTimer, AStoppedTimerKeepsItsCount) {
    const Timer timer = GetParam();
    Z180Model model;
    model.Set(regPC, kCode);
    StartTimer(model, timer, 3, 3, static_cast<uint8_t>(timer.interruptOn));
    for (int i = 0; i < 100; ++i) model.Step();
    EXPECT_EQ(model.InternalIo(timer.tmdr), 3);
    EXPECT_FALSE(model.InternalIo(kTcr) & timer.flag);
}

TEST_P(ReloadTimer, ReadingTcrAndThenTheCountClearsTheFlag) {
    const Timer timer = GetParam();
    Z180Model model;
    model.Set(regPC, kCode);
    StartTimer(model, timer, 1, 0x7FFF, timer.downCount);
    ASSERT_GT(ClocksUntilFlag(model, timer), 0);
    // in0 a, (tmdr) alone leaves it; in0 a, (TCR) then in0 a, (tmdr + 1) clears it.
    RunAt(model, 0x0200, {0xED, 0x38, timer.tmdr});
    model.Step();
    EXPECT_TRUE(model.InternalIo(kTcr) & timer.flag);
    RunAt(model, 0x0200, {0xED, 0x38, kTcr, 0xED, 0x38, static_cast<uint8_t>(timer.tmdr + 1)});
    model.Step();
    EXPECT_NE(model.A() & timer.flag, 0);
    EXPECT_TRUE(model.InternalIo(kTcr) & timer.flag);
    model.Step();
    EXPECT_FALSE(model.InternalIo(kTcr) & timer.flag);
}

// The vector table at 0x1240 (I = 0x12, IL = 0x40); each slot names a handler of its own.
void SetVectors(Z180Model& model) {
    model.Set(regI, 0x12);
    model.SetInternalIo(0x33, 0x40);
    for (int slot = 0; slot < 9; ++slot) model.PokeWord(static_cast<uint16_t>(0x1240 + 2 * slot), static_cast<uint16_t>(0x3000 + slot));
}

TEST_P(ReloadTimer, ItsFlagInterruptsThroughItsSlotInAnyInterruptMode) {
    const Timer timer = GetParam();
    for (int mode = 0; mode <= 2; ++mode) {
        Z180Model model;
        SetVectors(model);
        model.Set(regSP, 0x8000);
        model.Set(regIM, static_cast<uint16_t>(mode));
        model.Set(regIFF1, 1);
        model.Set(regIFF2, 1);
        model.Set(regPC, kCode);
        StartTimer(model, timer, 5, 5, static_cast<uint8_t>(timer.downCount | timer.interruptOn));
        int steps = 0;
        while (model.Get(regPC) < 0x3000 && steps < 1000) {
            model.Step();
            ++steps;
        }
        EXPECT_EQ(model.Get(regPC), 0x3000 + timer.vector / 2) << "mode " << mode;
        EXPECT_EQ(model.Get(regIFF1), 0);
        EXPECT_EQ(model.Get(regIM), mode);
        // The interrupted address is on the stack.
        EXPECT_EQ(model.Get(regSP), 0x7FFE);
        EXPECT_EQ(model.PeekWord(0x7FFE), kCode + 25);  // five counts: 25 nops
    }
}

TEST_P(ReloadTimer, NoInterruptWhileInterruptsAreOffOrItsInterruptBitIsClear) {
    const Timer timer = GetParam();
    for (bool enabled : {false, true}) {
        Z180Model model;
        SetVectors(model);
        model.Set(regSP, 0x8000);
        model.Set(regIFF1, enabled ? 1 : 0);
        model.Set(regPC, kCode);
        const uint8_t tcr = static_cast<uint8_t>(timer.downCount | (enabled ? 0 : timer.interruptOn));
        StartTimer(model, timer, 2, 2, tcr);
        for (int i = 0; i < 200; ++i) model.Step();
        EXPECT_EQ(model.Get(regPC), kCode + 200) << enabled;
        EXPECT_TRUE(model.InternalIo(kTcr) & timer.flag);
    }
}

INSTANTIATE_TEST_SUITE_P(Timers, ReloadTimer, testing::ValuesIn(kTimers),
                         [](const testing::TestParamInfo<Timer>& info) { return "Timer" + std::to_string(info.param.number); });

TEST(ReloadTimers, TimerZeroGoesFirstWhenBothAreUp) {
    Z180Model model;
    SetVectors(model);
    model.Set(regSP, 0x8000);
    model.Set(regPC, kCode);
    StartTimer(model, kTimers[0], 3, 3, 0x03 | 0x30);
    StartTimer(model, kTimers[1], 3, 3, 0x03 | 0x30);
    for (int i = 0; i < 40; ++i) model.Step();  // both flags up, interrupts off
    ASSERT_EQ(model.InternalIo(kTcr) & 0xC0, 0xC0);
    model.Set(regIFF1, 1);
    model.Step();
    EXPECT_EQ(model.Get(regPC), 0x3002);
}

}  // namespace
