/*
 * Checks how pending stubs, pooled literals and raw bytes reach the code caches, and how the
 * address directories map between a stub and its function. The fixture turns the fixups on and
 * binds root code at 0x4000, so expected addresses are plain offsets from there. A typical test
 * pushes functions or literals, flushes, and then reads back the recorded assembler lines, the
 * symbol's stub address, the fixup tables or the bytes in the cache. The last test leaves the
 * emitter alone and works on the directories directly.
 */
#include "cc_stubs.h"

#include <gtest/gtest.h>

#include "cc_addrdir.h"
#include "cc_reloc.h"
#include "cc_stab.h"
#include "emit_fixture.h"

namespace {

// Gives the stub writer and the fixup tables fixed answers. Only noBouncers is meant to vary; it
// starts true, so a flush writes stubs unless a test clears it.
class StubNeighbours : public FixupNeighbours {
public:
    bool NoBouncers() override { return noBouncers; }
    symbol* LookupGlobalSymbol(const char*) override { return nullptr; }
    bool ReadingProgramSource() override { return false; }
    bool FindLibraryDeclaration(const char*, LibraryDeclaration&) override { return false; }
    void PatchFarJump(const JumpFixup&, ADDR24, uint16_t) override {}
    bool noBouncers = true;
};

// Each generated line puts one byte, so that consecutive stubs have their
// own addresses.
class OneBytePerLine : public fake::LineRecorder {
public:
    // Keeps a reference to the caller's pointer, not a copy, because the context takes this
    // recorder at construction and so cannot exist yet. The pointer must name the right context
    // before the first line is emitted.
    explicit OneBytePerLine(EmissionContext*& emission) : emission_(emission) {}
    int EmitAsmText(const char* line) override {
        LineRecorder::EmitAsmText(line);
        emission_->EmitCodeByte(0x00);
        return 1;
    }

private:
    EmissionContext*& emission_;
};

class StubTest : public ::testing::Test {
protected:
    StubTest() {
        fixups.FixupsEnabled = 1;
        w.Bind(*w.emission.slots.RootCodeCache, "rc", 0x4000, 0x1000);
        w.emission.SelectCodeCache(0x4000);
    }
    symbol Function(const char* name, ADDR24 address) {
        symbol function{};
        function.name = name;
        function.address = address;
        return function;
    }

    // The order of these members matters: each is built from ones declared above it.
    fake::EmitWorld w;
    AddressDirectories directories{w.emission};
    StubNeighbours neighbours;
    FixupTables fixups{w.emission, directories, w.diagnostics, w.reporter, neighbours};
    StubsAndLiterals stubs{w.emission, fixups, neighbours};
};

TEST_F(StubTest, AStubIsSevenGeneratedLinesEndingInALongJumpToTheFunction) {
    symbol function = Function("xf", MakeAddr24(0x10, 0xE000));
    fixups.ReferenceSymbol("xf", 0x4100, kFixGlobal | kFixViaStub);
    stubs.PushPendingStub(&function);
    stubs.FlushPendingStubsAndStrings();
    // The jump operand is printed in decimal: MakeAddr24(0x10, 0xE000) is 0x10E000, which is
    // 1105920.
    const std::vector<std::string> expected = {"pop de",  "ld a,xpc", "ld h, a",    "push hl",
                                               "inc sp", "push de",  "ljp 1105920"};
    EXPECT_EQ(w.lines.lines, expected);
    EXPECT_EQ(function.stubAddress, 0x4000u);
    EXPECT_EQ(fixups.FindGlobal("xf")->address, 0x4000u);
    w.lines.lines.clear();
    stubs.FlushPendingStubsAndStrings();
    EXPECT_TRUE(w.lines.lines.empty()) << "a stub is written once";
}

TEST_F(StubTest, WithoutNoBouncersNoStubIsWritten) {
    neighbours.noBouncers = false;  // always so on the Z180
    symbol function = Function("xf", MakeAddr24(0x10, 0xE000));
    stubs.PushPendingStub(&function);
    stubs.FlushPendingStubsAndStrings();
    EXPECT_TRUE(w.lines.lines.empty());
    // The first flush cleared the pending list although it wrote nothing, so allowing stubs again
    // must find no function left.
    neighbours.noBouncers = true;
    stubs.FlushPendingStubsAndStrings();
    EXPECT_TRUE(w.lines.lines.empty()) << "the stub was dropped, not kept for later";
}

TEST(StubTwice, AFunctionPushedTwiceEndsDefinedAtTheSecondStubWritten) {
    EmissionContext* emission = nullptr;
    fake::EmitWorld w;
    emission = &w.emission;
    OneBytePerLine lines(emission);
    EmissionContext context({.reporter = w.reporter, .scan = w.scan, .image = w.image, .target = w.image,
                             .lines = lines, .opcodeHook = w.opcodes, .retry = w.retry, .padding = w.padding,
                             .memory = w.memory});
    // From here the recorder puts its bytes into the new context instead of the world's own; this
    // has to happen before the flush, or the stub addresses would not advance.
    emission = &context;
    context.window = w.emission.window;
    context.TargetCpuWord = kCpuTarvex;
    OriginDirective& region = context.Regions().DeclareRegion("rc", 1, 0x4000, 0x1000, *context.slots.RootCodeCache);
    context.Regions().SelectOriginRegion(region);
    AddressDirectories directories{context};
    StubNeighbours neighbours;
    FixupTables fixups{context, directories, w.diagnostics, w.reporter, neighbours};
    fixups.FixupsEnabled = 1;
    StubsAndLiterals stubs{context, fixups, neighbours};

    symbol function{};
    function.name = "xf";
    function.address = MakeAddr24(0x10, 0xE000);
    stubs.PushPendingStub(&function);
    stubs.PushPendingStub(&function);
    stubs.FlushPendingStubsAndStrings();
    EXPECT_EQ(lines.lines.size(), 14u);
    // Seven lines of one byte each fill 0x4000 to 0x4006, so the second stub starts at 0x4007, and
    // both the global and the symbol end up there.
    EXPECT_EQ(fixups.FindGlobal("xf")->address, 0x4007u);
    EXPECT_EQ(function.stubAddress, 0x4007u);
    EXPECT_EQ(w.Count(kMsgGlobalDefinedTwice), 0);
}

TEST_F(StubTest, LiteralsAreWrittenInTextOrderEachAtItsLabelWithItsZero) {
    const uint8_t site[2] = {};
    stubs.EmitBytes(site, 2);  // the site of a reference to the longer text
    fixups.ReferenceSymbol("L2", 0x4000, kFixLocal);
    // Added in the reverse of text order on purpose: the pool sorts by text, so "ab" still has to
    // come out before "abc".
    stubs.AddLiteral("abc", "L2");
    stubs.AddLiteral("ab", "L1");
    stubs.FlushPendingStubsAndStrings();
    EmitCache& code = *w.emission.slots.ConstantsDestination;
    const char expected[] = "ab\0abc";
    // After the two site bytes, "ab" and its zero take 0x4002 to 0x4004 and "abc" starts at
    // 0x4005. The seventh byte compared is the zero that ends the array, which stands for the
    // terminator of "abc".
    for (int i = 0; i < 7; ++i) EXPECT_EQ(code.ReadByte(0x4002u + i), static_cast<uint8_t>(expected[i])) << i;
    EXPECT_EQ(fixups.FindLocal("L1"), nullptr);  // released once placed
    EXPECT_EQ(code.ReadByte(0x4000), 0x05);       // L2's site holds the address of "abc"
    EXPECT_EQ(code.ReadByte(0x4001), 0x40);
    EXPECT_EQ(stubs.LiteralCount(), 0u);
}

TEST_F(StubTest, FromExtendedMemoryTheStubsGoToRootCodeAndTheCacheComesBack) {
    w.Bind(*w.emission.slots.XmemCodeCache, "xc", MakeAddr24(0x10, 0xE000), 0x1000);
    // A position past the start of the cache, so that the last check shows the exact address was
    // restored and not just the cache.
    w.emission.SelectCodeCache(MakeAddr24(0x10, 0xE010));
    symbol function = Function("xf", MakeAddr24(0x10, 0xE000));
    stubs.PushPendingStub(&function);
    stubs.FlushPendingStubsAndStrings();
    EXPECT_EQ(function.stubAddress, 0x4000u);
    EXPECT_EQ(w.emission.slots.CurrentCodeCache, w.emission.slots.XmemCodeCache);
    EXPECT_EQ(w.emission.CurrentCodeAddress(), MakeAddr24(0x10, 0xE010));
}

TEST_F(StubTest, ByteEmitterPutsTheBytesInOrderAndNothingForNoCount) {
    const uint8_t bytes[] = {1, 2};
    stubs.EmitBytes(bytes, 0);
    stubs.EmitBytes(bytes, -1);
    EXPECT_EQ(w.emission.CurrentCodeAddress(), 0x4000u);
    stubs.EmitBytes(bytes, 2);
    EmitCache& code = *w.emission.slots.CurrentCodeCache;
    EXPECT_EQ(code.ReadByte(0x4000), 0x01);
    EXPECT_EQ(code.ReadByte(0x4001), 0x02);
    // Sets only the two truth fields; forgetting assigns a fresh structure, which puts the others
    // back to their defaults too.
    stubs.conditions = {1, 1};
    stubs.ForgetConditionFlags();
    EXPECT_EQ(stubs.conditions.flagsHoldTest, 0);
    EXPECT_EQ(stubs.conditions.hlHoldsTest, 0);
}

TEST_F(StubTest, DirectoriesSeeThroughStubsOnTheTarvexOnly) {
    directories.AddStub(0x4000, MakeAddr24(0x10, 0xE000));
    directories.AddStub(0x3000, MakeAddr24(0x11, 0xE000));
    directories.AddStub(0x4000, MakeAddr24(0x12, 0xE000));  // a key again takes the new value
    EXPECT_EQ(directories.RemapAddress(0x4000), MakeAddr24(0x12, 0xE000));
    EXPECT_EQ(directories.RemapAddress(0x3000), MakeAddr24(0x11, 0xE000));
    // Only the exact stub address is mapped; one byte further on, the address comes back
    // unchanged.
    EXPECT_EQ(directories.RemapAddress(0x3001), 0x3001u);
    EXPECT_EQ(directories.ReverseRemapAddress(MakeAddr24(0x11, 0xE000)), 0x3000u);
    // Each lookup works on one side of the window only.
    EXPECT_EQ(directories.RemapAddress(MakeAddr24(0x12, 0xE000)), MakeAddr24(0x12, 0xE000));
    EXPECT_EQ(directories.ReverseRemapAddress(0x4000), 0x4000u);

    // On this processor both lookups hand back their argument, although nothing has been removed
    // from the directories.
    w.emission.TargetCpuWord = kCpuZ180;
    EXPECT_EQ(directories.RemapAddress(0x4000), 0x4000u);
    EXPECT_EQ(directories.ReverseRemapAddress(MakeAddr24(0x11, 0xE000)), MakeAddr24(0x11, 0xE000));

    // Back on the Tarvex, the unchanged address below can only come from Clear, not from the
    // processor check.
    w.emission.TargetCpuWord = kCpuTarvex;
    directories.Clear();
    EXPECT_EQ(directories.RemapAddress(0x4000), 0x4000u);
}

}  // namespace
