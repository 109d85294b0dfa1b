/*
 * Checks the start-up code byte for byte against a simulated layout world. The fixture places the
 * routines the code calls at distinct addresses. A typical test switches the processor or
 * settings, lays the memory map out, runs a write-mode build and compares the recorded image
 * writes and diagnostics with hand-computed ones. The order matters: the map fixes where the
 * parameter block lies, and write mode then has to keep to that place. Tests that loop over cases
 * build a fresh world for each, so that messages and writes do not carry over.
 */
#include "cc_startup.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "hex_text.h"
#include "layout_fixture.h"

namespace {

class StartupTest : public ::testing::Test {
protected:
    // Every routine gets its own address, so the operand after a CD opcode shows which one is
    // called: 0x0200 appears as 00 02, low byte first.
    StartupTest() {
        l.PlaceFunction("dkStartup", 0x0100);
        l.PlaceFunction("dkInitDebug", 0x0200);
        l.PlaceFunction("premain", 0x0300);
        l.PlaceFunction("__xexit", 0x0400);
        l.PlaceFunction("main", 0x0500);
        // The bytes run from 0x40 to 0x93 without wrapping, so a copy that is shifted or cut short
        // shows up in the comparison.
        for (int i = 0; i < StartupCode::kParameterBlockSize; ++i)
            l.environment.block[i] = static_cast<uint8_t>(0x40 + i);
        // Offsets 8 and 12 hold the same address unless a test says otherwise.
        for (int i = 0; i < 4; ++i) l.environment.block[12 + i] = l.environment.block[8 + i];
    }
    // Both settings are needed for the path through dkInitDebug and premain; with UseTarvex alone
    // the code calls main directly.
    void Tarvex() {
        l.UseTarvex();
        l.environment.assumeTarvex = true;
    }
    // Lays the map out and writes the start-up code; answers its result.
    int Write() {
        // This step already runs the size-mode build and records the code size and block offset in
        // the map. A symbol placed afterwards can lengthen the code but does not widen its room.
        l.builder.InitMemoryMap(0x1300);
        l.builder.ComputeMemoryMap(0xE000);
        return l.startup.BuildStartupCode(0, false);
    }
    std::vector<std::string> Messages() { return l.w.Messages(); }
    // The start-up code as the last write into the image holds it.
    std::vector<uint8_t> Written() const {
        // With a page map the last write is the map and not the code, so those tests index
        // Writes() themselves. An empty result means nothing was written; check the size before
        // reading from data().
        const auto& writes = l.w.image.Writes();
        return writes.empty() ? std::vector<uint8_t>{} : writes.back().bytes;
    }

    fake::LayoutWorld l;
};

// The 1980 epoch lies 315532800 seconds after 1970, which leaves 631152000 (0x259E9D80). An offset
// of -3600 west adds 3600 and gives 0x259EAB90; daylight saving adds another 3600.
TEST_F(StartupTest, TimeStampIsLocalSecondsSince1980) {
    // 2000-01-01 00:00 UTC, one hour east of UTC.
    UtcTime time{946684800, -3600, false};
    EXPECT_EQ(StartupTimeStamp(time), 0x259EAB90u);
    time.daylightSaving = true;
    EXPECT_EQ(StartupTimeStamp(time), 0x259EB9A0u);
}

TEST_F(StartupTest, TarvexAssumedCodeWithTheBlockAndStamp) {
    Tarvex();
    l.environment.includeTimeStamp = true;
    l.clock.time = {946684800, -3600, false};
    // 20 code bytes, 84 block bytes, 2 CRC bytes and 4 stamp bytes make 110. The block therefore
    // starts at 20 and the CRC field at 104.
    EXPECT_EQ(l.startup.BuildStartupCode(0, true), 110);
    EXPECT_EQ(l.startup.StartupCodeSize, 20);
    ASSERT_EQ(Write(), 1);
    const std::vector<uint8_t> bytes = Written();
    ASSERT_EQ(bytes.size(), 110u);
    EXPECT_EQ(hex_text::Row(bytes.data(), 20), "CD 00 01 21 21 07 E5 CD 00 02 CD 00 03 21 00 00 E5 CD 00 04");
    EXPECT_EQ(hex_text::Row(bytes.data() + 20, 84), hex_text::Row(l.environment.block.data(), 84));
    // The CRC field is written as zero, and the stamp 0x259EAB90 follows with its low byte first.
    EXPECT_EQ(hex_text::Row(bytes.data() + 104, 6), "00 00 90 AB 9E 25");
    // One write, at the start-up area.
    ASSERT_EQ(l.w.image.Writes().size(), 1u);
    EXPECT_EQ(l.w.image.Writes()[0].address, 0x1400u);
    EXPECT_EQ(l.map.CrcFieldAddress, 0x1400 + 104);
    EXPECT_EQ(l.map.TimeStampAddress, 0x1400 + 106);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(StartupTest, WithoutTheTimeStampSettingTheStampIsAllOnes) {
    Tarvex();
    ASSERT_EQ(Write(), 1);
    EXPECT_EQ(hex_text::Row(Written().data() + 104, 6), "00 00 FF FF FF FF");
}

// The heap set-up adds 17 bytes to the 110: 6 store zero in alloc_h, 8 push the heap's end and
// start, and 3 call bfree. The stack takes 0xDF30 to 0xDFFF, so a heap of 0x100 bytes covers
// 0xDE30 to 0xDF2F.
TEST_F(StartupTest, AllocHAndAHeapAddTheHeapSetUp) {
    Tarvex();
    l.PlaceVariable("alloc_h", 0x9000);
    l.PlaceFunction("bfree", 0x0600);
    l.record.heap = 0x100;
    ASSERT_EQ(Write(), 1);
    ASSERT_EQ(Written().size(), 127u);
    // Heap area end DF2F, start DE30 below the 0xD0-byte stack.
    EXPECT_EQ(hex_text::Row(Written().data() + 3, 17), "21 00 00 22 00 90 21 2F DF E5 21 30 DE E5 CD 00 06");
    // Without a heap only the 6 bytes that clear alloc_h remain, so the size is 110 + 6.
    l.record.heap = 0;  // alloc_h alone
    EXPECT_EQ(l.startup.BuildStartupCode(0, true), 116);
}

TEST_F(StartupTest, AHeapWithoutBfreeIs748) {
    Tarvex();
    l.PlaceVariable("alloc_h", 0x9000);
    l.record.heap = 0x100;
    // Size mode counts the bfree call although its address is unknown. The layout thus gets the
    // full length, and the error is left to write mode.
    EXPECT_EQ(l.startup.BuildStartupCode(0, true), 127);  // size mode reports nothing
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Write(), 0);
    EXPECT_EQ(l.w.Count(748), 1);
    EXPECT_TRUE(l.w.image.Writes().empty());
}

// One call to main replaces the two calls to dkInitDebug and premain, which saves 3 bytes: 17 of
// code and 90 of tail make 107.
TEST_F(StartupTest, NotAssumedCallsMain) {
    l.UseTarvex();
    ASSERT_EQ(Write(), 1);
    ASSERT_EQ(Written().size(), 107u);
    EXPECT_EQ(hex_text::Row(Written().data(), 17), "CD 00 01 21 21 07 E5 CD 00 05 21 00 00 E5 CD 00 04");
}

// Each case leaves out one routine that its path needs. The premain and dkInitDebug cases must
// assume the Tarvex, because the other path does not call them. A missing main has its own number,
// 745, while the 744 text must name the symbol.
TEST_F(StartupTest, MissingSymbolsStopTheWrite) {
    struct Case {
        const char* missing;
        int number;
        bool assume;
    } cases[] = {{"premain", 744, true}, {"dkInitDebug", 744, true}, {"__xexit", 744, false},
                 {"dkStartup", 744, false}, {"main", 745, false}};
    for (const Case& c : cases) {
        fake::LayoutWorld fresh;
        for (const char* name : {"dkStartup", "dkInitDebug", "premain", "__xexit", "main"})
            if (std::string(name) != c.missing) fresh.PlaceFunction(name, 0x0100);
        fresh.UseTarvex();
        fresh.environment.assumeTarvex = c.assume;
        fresh.builder.InitMemoryMap(0x1300);
        EXPECT_GT(fresh.startup.BuildStartupCode(0, true), 1) << c.missing;  // size mode never fails
        fresh.builder.ComputeMemoryMap(0xE000);
        EXPECT_EQ(fresh.startup.BuildStartupCode(0, false), 0) << c.missing;
        EXPECT_EQ(fresh.w.Count(c.number), 1) << c.missing;
        if (c.number == 744) {
            ASSERT_EQ(fresh.w.Messages().size(), 1u);
            EXPECT_NE(fresh.w.Messages()[0].find(c.missing), std::string::npos);
        }
        EXPECT_TRUE(fresh.w.image.Writes().empty()) << c.missing;
    }
}

TEST_F(StartupTest, AMainThatIsOnlyDeclaredIs745) {
    l.UseTarvex();
    // Address 0 stands for a function that was declared but not placed, so it counts as missing
    // just as an absent symbol does.
    l.PlaceFunction("main", 0);
    EXPECT_EQ(Write(), 0);
    EXPECT_EQ(l.w.Count(745), 1);
    EXPECT_TRUE(l.w.image.Writes().empty());
}

// Both modes answer 1 here, so in size mode a 1 means that nothing was built. No map is laid out
// first, since no bytes need a place.
TEST_F(StartupTest, KillAllOrNoBiosBuildsNothing) {
    Tarvex();
    l.environment.killAll = true;
    EXPECT_EQ(l.startup.BuildStartupCode(0, true), 1);
    EXPECT_EQ(l.startup.BuildStartupCode(0, false), 1);
    l.environment.killAll = false;
    l.environment.includeBios = false;
    EXPECT_EQ(l.startup.BuildStartupCode(0, true), 1);
    EXPECT_EQ(l.startup.BuildStartupCode(0, false), 1);
    EXPECT_TRUE(l.w.image.Writes().empty());
}

TEST_F(StartupTest, AnEntryInTheWindowIs746UnlessNoBouncers) {
    l.UseTarvex();
    l.PlaceFunction("main", MakeAddr24(0x12, 0xE100));
    EXPECT_EQ(Write(), 0);
    EXPECT_EQ(l.w.Count(746), 1);
    l.environment.noBouncers = true;
    // This build reuses the map that Write laid out; only the setting has changed, and the same
    // entry address is now accepted.
    EXPECT_EQ(l.startup.BuildStartupCode(0, false), 1);
}

// The return type does not matter for a function, and a name known only to the BIOS is found too.
// A variable, an unplaced function and an unknown name each answer 0 and report 744.
TEST_F(StartupTest, StartupSymbolsAreFunctionsOrGlobalLabelsThatArePlaced) {
    l.symbols.DeclareSymbol("label", 3, 2, 0, kKindStatic, nullptr, 0)->address = 0x0700;  // "label::"
    l.PlaceFunction("voidFunction", 0x0710)->type = 0;
    l.PlaceVariable("variable", 0x0720);
    l.PlaceFunction("declared", 0);
    l.bios.values["biosOne"] = 0x0730;
    EXPECT_EQ(l.startup.LookupStartupSymbol("label"), 0x0700);
    EXPECT_EQ(l.startup.LookupStartupSymbol("voidFunction"), 0x0710);
    EXPECT_EQ(l.startup.LookupStartupSymbol("biosOne"), 0x0730);
    EXPECT_TRUE(Messages().empty());
    for (const char* name : {"variable", "declared", "nothing"}) EXPECT_EQ(l.startup.LookupStartupSymbol(name), 0);
    EXPECT_EQ(l.w.Count(744), 3);
}

TEST_F(StartupTest, TheBlockOffsetQueryLeavesTheLastBuildAndTheMapAlone) {
    Tarvex();
    ASSERT_EQ(Write(), 1);
    const uint16_t stamp = l.map.TimeStampAddress, crc = l.map.CrcFieldAddress;
    l.PlaceVariable("alloc_h", 0x0700);  // 6 more bytes before the block now
    // The query sees the new alloc_h and answers 20 + 6, while StartupCodeSize keeps the 20 of the
    // last real build.
    EXPECT_EQ(l.startup.ParameterBlockOffset(), 26);
    EXPECT_EQ(l.startup.StartupCodeSize, 20);
    EXPECT_EQ(l.w.image.Writes().size(), 1u);
    EXPECT_EQ(l.map.TimeStampAddress, stamp);
    EXPECT_EQ(l.map.CrcFieldAddress, crc);
    l.environment.includeBios = false;
    EXPECT_EQ(l.startup.ParameterBlockOffset(), 0);
}

// The first 24 bytes load the interrupt register with 0x14, the page of the vector table, pass
// values to dkStartup, set the stack pointer to 0xE000 and enable interrupts. The 14 bytes from
// the push to the exit call match the Tarvex path. The code starts at 0x1500 because the table
// fills the page at 0x1400.
TEST_F(StartupTest, Z180CodeSetsUpTheBoardBeforeMain) {
    l.UseZ180();
    l.record = {.heap = 0, .astk = 0xD0, .free = 0, .rams = 0x80};
    l.environment.outputKind = 1;
    l.map.ProgramCodeLimit = 0x8000;
    ASSERT_EQ(Write(), 1);
    // Vector table 0x1400; stack area DF30-DFFF; b = 0x80 - 2.
    ASSERT_EQ(Written().size(), 128u);
    EXPECT_EQ(hex_text::Row(Written().data(), 38),
              "3E 14 ED 47 21 01 00 E5 EB 21 00 80 E5 06 7E 0E ED CD 00 01 31 00 E0 FB "
              "21 21 07 E5 CD 00 05 21 00 00 E5 CD 00 04");
    EXPECT_EQ(l.w.image.Writes()[0].address, 0x1500u);
}

// Changing byte 12 makes the addresses at offsets 8 and 12 differ, which asks for the restart
// vector. Its 11 bytes store C3 11 08, a jump to _b_all at 0x0811, at vrst30 (0x0060), and raise
// the size from 128 to 139.
TEST_F(StartupTest, Z180RestartVectorBlockWhenTheBlockAddressesDiffer) {
    l.UseZ180();
    l.environment.block[12] ^= 1;
    l.PlaceFunction("_b_all", 0x0811);
    l.PlaceVariable("vrst30", 0x0060);
    l.builder.InitMemoryMap(0x1300);
    EXPECT_EQ(l.map.StartupCodeSize, 139);
    ASSERT_EQ(Write(), 1);
    EXPECT_EQ(hex_text::Row(Written().data() + 24, 11), "21 60 00 36 C3 23 36 11 23 36 08");
}

// The block laid out before a compile shows the xmem code of the compile
// before it; the room for the restart vector is kept whenever the BIOS gives
// its names, so the block stays where the map put it either way.
TEST_F(StartupTest, Z180KeepsRoomForTheRestartVectorWhenTheBiosGivesItsNames) {
    l.UseZ180();
    l.PlaceFunction("_b_all", 0x0811);
    l.PlaceVariable("vrst30", 0x0060);
    l.builder.InitMemoryMap(0x1300);
    EXPECT_EQ(l.map.StartupCodeSize, 139);
    // 38 bytes of code plus 11 reserved for the restart vector put the block at 49, although the
    // two block addresses are still equal here.
    EXPECT_EQ(l.map.ParameterBlockOffset, 49);
    l.builder.ComputeMemoryMap(0xE000);

    // No xmem code after all: the code before the block is padded.
    ASSERT_EQ(l.startup.BuildStartupCode(0, false), 1);
    ASSERT_EQ(Written().size(), 139u);
    EXPECT_EQ(hex_text::Row(Written().data() + 24, 14), "21 21 07 E5 CD 00 05 21 00 00 E5 CD 00 04");
    EXPECT_EQ(hex_text::Row(Written().data() + 38, 11), "00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Written()[49], 0x40);  // the block's first byte
    EXPECT_EQ(l.map.CrcFieldAddress, 0x1500 + 49 + 84);

    // Xmem code: the restart vector fills the room.
    l.environment.block[12] ^= 1;
    // The same map serves both builds: the code now takes exactly 49 bytes, so no padding is left
    // and the block does not move.
    ASSERT_EQ(l.startup.BuildStartupCode(0, false), 1);
    ASSERT_EQ(Written().size(), 139u);
    EXPECT_EQ(hex_text::Row(Written().data() + 24, 11), "21 60 00 36 C3 23 36 11 23 36 08");
}

// Code that no longer fits before the block would run into the program's
// first bytes: the write stops with 747 and writes nothing.
TEST_F(StartupTest, CodeThatOutgrewItsRoomIs747) {
    Tarvex();
    l.builder.InitMemoryMap(0x1300);
    l.builder.ComputeMemoryMap(0xE000);
    // The code before the block grows from 20 to 26 bytes, but the map left room for 20.
    l.PlaceVariable("alloc_h", 0x0700);  // defined after the map was laid out
    EXPECT_EQ(l.startup.BuildStartupCode(0, false), 0);
    EXPECT_EQ(l.w.Count(747), 1);
    EXPECT_TRUE(l.w.image.Writes().empty());
}

// The case names the symbol that is present, and the message must speak of the other one. Setting
// byte 12 makes the block addresses differ, so that both symbols are required.
TEST_F(StartupTest, Z180RestartVectorBlockNeedsBothSymbols) {
    struct Case {
        const char* present;
        const char* text;
    } cases[] = {{"vrst30", "No Universal Bouncer"}, {"_b_all", "No RST30 Jump Vec"}};
    for (const Case& c : cases) {
        fake::LayoutWorld fresh;
        for (const char* name : {"dkStartup", "__xexit", "main"}) fresh.PlaceFunction(name, 0x0100);
        fresh.PlaceFunction(c.present, 0x0200);
        fresh.UseZ180();
        fresh.environment.block[12] = 1;
        fresh.builder.InitMemoryMap(0x1300);
        fresh.builder.ComputeMemoryMap(0xE000);
        EXPECT_EQ(fresh.startup.BuildStartupCode(0, false), 0);
        ASSERT_EQ(fresh.w.Messages().size(), 1u);
        EXPECT_NE(fresh.w.Messages()[0].find(c.text), std::string::npos);
    }
}

// The pages of the root variables and of the stack, one byte a page.
std::vector<int> MarkedPages(const RecordingImage& image, uint32_t table) {
    std::vector<int> pages;
    for (int page = 0; page < 256; ++page)
        if (image.ByteAt(table + page) == 1) pages.push_back(page);
    return pages;
}

std::vector<int> Range(int low, int high) {
    std::vector<int> pages;
    for (int page = low; page <= high; ++page) pages.push_back(page);
    return pages;
}

// The root variables fill downward from 0xCFFF. With 0x1000 bytes they end at 0xC000, page 0xC0;
// one byte more reaches 0xBFFF and marks page 0xBF too. The stack bounds in block words 36 and 38
// add pages 0xD0 to 0xDF.
TEST_F(StartupTest, PageMapMarksTheRootVariablesAndTheStack) {
    struct Case {
        int32_t size;
        int lowPage;
    } cases[] = {{0x1000, 0xC0}, {0x1001, 0xBF}};
    for (const Case& c : cases) {
        fake::LayoutWorld fresh;
        for (const char* name : {"dkStartup", "dkInitDebug", "premain", "__xexit", "main"})
            fresh.PlaceFunction(name, 0x0100);
        fresh.UseTarvex();
        fresh.environment.pointerCheck = true;
        fresh.environment.pageMap = 0x1F00;
        fresh.environment.SetBlockWord(36, 0xD000);
        fresh.environment.SetBlockWord(38, 0xDFFF);
        fresh.w.Bind(*fresh.w.emission.slots.RootVarCache, "rv", 0xCFFF, c.size);
        fresh.builder.InitMemoryMap(0x1300);
        fresh.builder.ComputeMemoryMap(0xE000);
        ASSERT_EQ(fresh.startup.BuildStartupCode(0, false), 1);
        ASSERT_EQ(fresh.w.image.Writes().size(), 2u);
        EXPECT_EQ(fresh.w.image.Writes()[1].address, 0x1F00u);
        EXPECT_EQ(MarkedPages(fresh.w.image, 0x1F00), Range(c.lowPage, 0xDF)) << std::hex << c.size;
    }
}

TEST_F(StartupTest, WithoutPointerCheckingNoPageMapIsWritten) {
    Tarvex();
    l.environment.pageMap = 0x1F00;
    ASSERT_EQ(Write(), 1);
    EXPECT_EQ(l.w.image.Writes().size(), 1u);
}

TEST_F(StartupTest, Z180PageMapLiesInRootDataBelowTheVariableTop) {
    l.UseZ180();
    l.environment.pointerCheck = true;
    l.environment.SetBlockWord(36, 0xD000);
    l.environment.SetBlockWord(38, 0xDFFF);
    l.w.Bind(*l.w.emission.slots.RootVarCache, "rv", 0xD000, 0x1000);
    // The table must be reserved before any variable. From a top of 0xD000, the highest aligned
    // 256-byte block that fits is 0xCF00 to 0xCFFF, and later variables are placed below it.
    l.environment.pageMap = l.startup.ReserveZ180PageMap();
    EXPECT_EQ(l.environment.pageMap, 0xCF00u);
    const ADDR24 firstVariable = l.w.emission.ReserveRootVariableSpace(2);
    EXPECT_LT(Addr24Offset(firstVariable) + 1, 0xCF00);
    ASSERT_EQ(Write(), 1);
    ASSERT_EQ(l.w.image.Writes().size(), 2u);
    EXPECT_EQ(l.w.image.Writes()[1].address, 0xCF00u);
    EXPECT_EQ(MarkedPages(l.w.image, 0xCF00), Range(0xC0, 0xDF));
    for (const RecordingImage::Write& write : l.w.image.Writes()) EXPECT_NE(write.address, 0u);
}

// A page map address of 0 means that none was reserved, so the build still succeeds but writes
// only the start-up code.
TEST_F(StartupTest, WithoutAReservedTableThePageMapIsNeverWrittenAtZero) {
    l.UseZ180();
    l.environment.pointerCheck = true;
    ASSERT_EQ(Write(), 1);
    ASSERT_EQ(l.w.image.Writes().size(), 1u);
    EXPECT_NE(l.w.image.Writes()[0].address, 0u);
}

}  // namespace
