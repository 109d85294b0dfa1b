/*
 * Checks the memory map that the builder works out in two steps. InitMemoryMap takes the end of
 * the root code, or 0 when none is given, and settles sizes and offsets; ComputeMemoryMap takes
 * the data top and places the areas. The tests change settings in the shared world l, run the
 * builder and read l.map, so processor and environment must be set before the call that depends on
 * them. The area ends checked here are inclusive.
 */
#include "cc_memmap.h"

#include <gtest/gtest.h>

#include "emit_probe.h"
#include "layout_fixture.h"

namespace {

class MemoryMapTest : public ::testing::Test {
protected:
    MemoryMapTest() {
        // Start-up symbols for the size of the code; the BIOS is included.
        l.environment.includeBios = true;
    }
    // Google Test builds a new fixture for each test, so settings changed here do not leak into
    // the next test.
    fake::LayoutWorld l;
};

TEST_F(MemoryMapTest, RootCodeEndRoundsUpToAPageAndOneMore) {
    // 0x1300 is on a page boundary already and still gains a page, 0x1301 goes up to 0x1400 and
    // then to 0x1500, and 0x1234 goes to 0x1300 and then to 0x1400.
    struct Case {
        uint16_t given, end;
    } cases[] = {{0x1300, 0x1400}, {0x1301, 0x1500}, {0x1234, 0x1400}};
    for (const Case& c : cases) {
        l.builder.InitMemoryMap(c.given);
        EXPECT_EQ(l.map.RootCodeEnd, c.end) << std::hex << c.given;
    }
    EXPECT_EQ(l.record.logx, 14);
    EXPECT_EQ(l.record.logr, 2);
}

TEST_F(MemoryMapTest, WithoutARootCodeEndTheBiosRootCodeCacheTellsIt) {
    l.w.emission.BiosSet().rootCode.SetAddress(0x1A35);
    l.w.emission.slots.RootCodeCache = &EmitCacheProbe::SpareSet(l.w.emission).rootCode;  // not the one asked
    l.builder.InitMemoryMap(0);
    // The cache address is taken as it stands, without the page rounding that a given end gets.
    EXPECT_EQ(l.map.RootCodeEnd, 0x1A35);
}

TEST_F(MemoryMapTest, PointerCheckReserveFollowsThePtrSetting) {
    l.record.ptr = 1;
    l.builder.InitMemoryMap(0x1300);
    EXPECT_EQ(l.map.PointerCheckReserve, 0x100);
    // The second run on the same map shows that the reserve is written back to 0, not merely left
    // alone.
    l.record.ptr = 0;
    l.builder.InitMemoryMap(0x1300);
    EXPECT_EQ(l.map.PointerCheckReserve, 0);
}

TEST_F(MemoryMapTest, TarvexStartupAreaFollowsTheRootCode) {
    l.UseTarvex();
    l.environment.assumeTarvex = true;
    l.builder.InitMemoryMap(0x1300);
    EXPECT_EQ(l.map.StartupCodeSize, 110);
    l.builder.ComputeMemoryMap(0xE000);
    // The area starts at the rounded root code end. Its 110 bytes are 0x6E, so the last one is at
    // 0x146D.
    EXPECT_EQ(l.map.StartupAreaStart, 0x1400);
    EXPECT_EQ(l.map.StartupAreaEnd, 0x146D);
    EXPECT_EQ(l.map.AfterStartupArea, 0x146E);
    EXPECT_EQ(l.map.BiosCodeEnd, 0x13FFu);
}

TEST_F(MemoryMapTest, Z180StartupAreaFollowsTheVectorTable) {
    l.UseZ180();
    l.builder.InitMemoryMap(0x1300);
    EXPECT_EQ(l.map.StartupCodeSize, 128);
    l.builder.ComputeMemoryMap(0xE000);
    EXPECT_EQ(l.map.VectorTableStart, 0x1400);
    // The vector table takes the page from 0x1400 to 0x14FF, which moves the start-up area up to
    // 0x1500; 128 bytes then end at 0x157F.
    EXPECT_EQ(l.map.StartupAreaStart, 0x1500);
    EXPECT_EQ(l.map.StartupAreaEnd, 0x157F);
    EXPECT_EQ(l.map.AfterStartupArea, 0x1580);
}

TEST_F(MemoryMapTest, TheParameterBlockLiesAfterTheStartupCodeInItsArea) {
    struct Case {
        bool tarvex;
        uint16_t offset, block;
    } cases[] = {{true, 20, 0x1400 + 20}, {false, 38, 0x1500 + 38}};
    for (const Case& c : cases) {
        if (c.tarvex) l.UseTarvex();
        else l.UseZ180();
        l.environment.assumeTarvex = c.tarvex;
        l.builder.InitMemoryMap(0x1300);
        l.builder.ComputeMemoryMap(0xE000);
        EXPECT_EQ(l.map.ParameterBlockOffset, c.offset) << c.tarvex;
        EXPECT_EQ(l.map.StartupAreaStart, StartupAreaStartFor(c.tarvex, 0x1400, l.w.emission.window));
        const ParameterBlockPlace place = ParameterBlockPlaceOf(l.map);
        EXPECT_EQ(place.block, c.block) << c.tarvex;
        // The 84-byte block, the CRC field, then the stamp that ends the area.
        EXPECT_EQ(place.timeStamp, c.block + 86) << c.tarvex;
        // For Tarvex 20 + 86 + 4 = 110 and for the Z180 38 + 86 + 4 = 128, the two start-up code
        // sizes, so block and stamp exactly reach the end.
        EXPECT_EQ(place.timeStamp + 4, l.map.AfterStartupArea) << c.tarvex;
    }
}

TEST_F(MemoryMapTest, WithoutStartupCodeTheBlockOffsetIsZero) {
    l.UseTarvex();
    l.environment.assumeTarvex = true;
    l.builder.InitMemoryMap(0x1300);
    // The first run must leave a nonzero offset, or the 0 expected below would prove nothing.
    ASSERT_EQ(l.map.ParameterBlockOffset, 20);
    l.environment.includeBios = false;
    l.builder.InitMemoryMap(0x1300);
    EXPECT_EQ(l.map.StartupCodeSize, 1);
    EXPECT_EQ(l.map.ParameterBlockOffset, 0);
}

TEST_F(MemoryMapTest, AreasGoDownFromTheGivenDataTop) {
    l.UseTarvex();
    l.record = {.heap = 0, .astk = 0xD0, .free = 0};
    l.builder.InitMemoryMap(0x1300);
    l.builder.ComputeMemoryMap(0xE000);
    // The given top is exclusive: 0xE000 makes 0xDFFF the last data byte.
    EXPECT_EQ(l.map.GivenDataTop, 0xDFFF);
    EXPECT_EQ(l.map.DataTop, 0xDFFF);
    EXPECT_EQ(l.map.CommonDataEnd, 0xDFFF);
    EXPECT_EQ(l.map.FreeAreaStart, 0xE000);
    EXPECT_EQ(l.map.StackAreaEnd, 0xDFFF);
    EXPECT_EQ(l.map.StackAreaStart, 0xDF30);
    EXPECT_EQ(l.map.HeapAreaEnd, 0xDF2F);
    // An empty heap has its start one above its end. The empty free area likewise starts just past
    // the data top.
    EXPECT_EQ(l.map.HeapAreaStart, 0xDF30);
    EXPECT_EQ(l.map.BelowHeap, 0xDF2F);
}

TEST_F(MemoryMapTest, WithoutADataTopTheRootVariableCacheGivesItOnBothProcessors) {
    l.w.emission.slots.RootVarCache->SetAddress(0xCFFF);
    for (int cpu : {kCpuTarvex, kCpuZ180}) {
        l.w.emission.TargetCpuWord = cpu;
        // A fresh map in each pass keeps the first processor's results from satisfying the checks
        // for the second.
        l.map = MemoryMap{};
        l.record = {.heap = 0x100, .astk = 0x200, .free = 0x10};
        l.builder.InitMemoryMap(0x1300);
        l.builder.ComputeMemoryMap(0);
        EXPECT_EQ(l.map.DefaultDataTop, 0xCFFF);
        EXPECT_EQ(l.map.DataTop, 0xCFFF);
        EXPECT_EQ(l.map.CommonDataEnd, 0xCFFF);
        // Counting down from 0xD000, 0x10 free bytes give 0xCFF0, 0x200 of stack 0xCDF0 and 0x100
        // of heap 0xCCF0.
        EXPECT_EQ(l.map.FreeAreaStart, 0xCFF0);
        EXPECT_EQ(l.map.StackAreaStart, 0xCDF0);
        EXPECT_EQ(l.map.HeapAreaStart, 0xCCF0);
    }
}

TEST_F(MemoryMapTest, SumsWrapAt16Bits) {
    l.record = {.heap = 0, .astk = 0x10, .free = 0};
    l.builder.InitMemoryMap(0x1300);
    l.builder.ComputeMemoryMap(0x0008);
    // 0x0008 - 0x10 is -8, which is 0xFFF8 in 16 bits.
    EXPECT_EQ(l.map.StackAreaStart, 0xFFF8);
    EXPECT_EQ(l.map.BelowHeap, 0xFFF7);
}

TEST_F(MemoryMapTest, BiosCodeEndIsKeptUnlessTheSerialLinkToAFlashBoardOrUnset) {
    l.UseTarvex();
    l.builder.InitMemoryMap(0x1300);
    struct Case {
        uint8_t flash;
        bool tcp;
        uint32_t end;
    } cases[] = {{1, false, 0x8000}, {0, true, 0x8000}, {0, false, 0x13FF}};
    for (const Case& c : cases) {
        // Set again in each pass, since ComputeMemoryMap may overwrite it, as the last case
        // expects.
        l.map.BiosCodeEnd = 0x8000;
        l.board.flashIdFlag = c.flash;
        l.board.useTcp = c.tcp;
        l.builder.ComputeMemoryMap(0xE000);
        EXPECT_EQ(l.map.BiosCodeEnd, c.end) << int(c.flash) << c.tcp;
    }
}

}  // namespace
