/*
 * Drives the emit caches against a scripted world in which the image, the assembler lines, the
 * retry and the page-switch routine are fakes that record what reaches them. Most tests bind a
 * cache to a region, put bytes until a buffer, a page or a region ends, and then compare the
 * recorded writes, lines and messages with addresses worked out by hand. EmitCacheProbe supplies
 * the counts that the caches do not publish. The last part runs one statement twice, once with
 * each way of copying a snapshot, and demands the same visible result from both.
 */
#include "cc_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "emit_fixture.h"
#include "emit_probe.h"
#include "xerr.h"

namespace {

using fake::EmitWorld;

// A world whose cache is bound to a fresh region.
class CacheTest : public ::testing::Test {
protected:
    // The region is declared for the cache's own kind and then selected, which puts the cache at
    // the region's fill point, so a test can put bytes at once. The reference is returned for
    // tests that set followOn or look at the fill point later.
    OriginDirective& Bind(EmitCache& cache, const char* name, ADDR24 start, int32_t size) {
        OriginDirective& region =
            w.emission.Regions().DeclareRegion(name, EmitCacheProbe::KindIndex(cache), start, size, cache);
        w.emission.Regions().SelectOriginRegion(region);
        return region;
    }
    EmitCache& Root() { return *w.emission.slots.RootCodeCache; }
    EmitCache& Xmem() { return *w.emission.slots.XmemCodeCache; }

    EmitWorld w;
};

TEST_F(CacheTest, TheByteAfterAFullBufferFlushesItAndStaysBuffered) {
    EmitCache& root = Root();
    Bind(root, "rc", 0x1000, 0x8000);
    // 4096 is the root cache's whole capacity, so these bytes fill the buffer exactly. The write
    // waits for the next byte, which moves the window from 0x1000 to 0x1000 + 4096 = 0x2000.
    for (int i = 0; i < 4096; ++i) root.PutByte(static_cast<uint8_t>(i));
    EXPECT_TRUE(w.image.Writes().empty());
    root.PutByte(0xAA);
    ASSERT_EQ(w.image.Writes().size(), 1u);
    EXPECT_EQ(w.image.Writes()[0].address, 0x1000u);
    EXPECT_EQ(w.image.Writes()[0].bytes.size(), 4096u);
    EXPECT_EQ(root.WindowStart(), 0x2000u);
    EXPECT_EQ(EmitCacheProbe::UsedLength(root), 1);
    EXPECT_EQ(root.CurrentAddress(), 0x2001u);
    EXPECT_EQ(root.ReadByte(0x2000), 0xAA);
}

TEST_F(CacheTest, FlushingAnEmptyCacheWritesNothingAndKeepsTheWindow) {
    EmitCache& root = Root();
    Bind(root, "rc", 0x1000, 0x8000);
    // False tells the caller that there was nothing to write; the window may then not move, or
    // later bytes would land at the wrong address.
    EXPECT_FALSE(root.Flush());
    EXPECT_TRUE(w.image.Writes().empty());
    EXPECT_EQ(root.WindowStart(), 0x1000u);
}

TEST_F(CacheTest, PatchesGoToTheBufferInsideTheWindowAndToTheImageBelowIt) {
    EmitCache& root = Root();
    Bind(root, "rc", 0x1000, 0x8000);
    // The flush sends 0x1000 to 0x1003 to the image and starts a new window at 0x1004, so the next
    // four bytes are buffered as 0x1004 to 0x1007. One patch below falls on each side of that
    // border.
    root.PutRepeated(0x11, 4);
    root.Flush();
    root.PutRepeated(0x22, 4);
    // Forgets the write made by the flush, so that the patch is the first one counted.
    w.image.ClearWrites();

    root.PutByteAt(0x1001, 0x99);  // already flushed
    ASSERT_EQ(w.image.Writes().size(), 1u);
    EXPECT_EQ(w.image.Writes()[0].address, 0x1001u);
    EXPECT_EQ(w.image.Writes()[0].bytes, std::vector<uint8_t>{0x99});

    root.PutByteAt(0x1005, 0x77);  // still buffered
    EXPECT_EQ(w.image.Writes().size(), 1u);
    EXPECT_EQ(root.ReadByte(0x1005), 0x77);
    EXPECT_EQ(root.ReadByte(0x1001), 0x99);  // read back from the image
    // Shows that the patch changed the buffered byte itself: the flush carries 0x77 to the image,
    // not the 0x22 put there first.
    root.Flush();
    EXPECT_EQ(w.image.ByteAt(0x1005), 0x77);
}

TEST_F(CacheTest, AnUnstartedCacheRefusesPatchesAndReads) {
    EmitCache& root = Root();
    // No region is bound and no address is set, so neither the patch nor the read has a window to
    // work in. Each reports the message once, which makes two, and the read answers 0.
    root.PutByteAt(0x1000, 1);
    EXPECT_EQ(root.ReadByte(0x1000), 0);
    EXPECT_EQ(w.Count(kMsgUninitializedCache), 2);
    EXPECT_TRUE(w.image.Writes().empty());
}

TEST_F(CacheTest, TheCurrentAddressHoldsNoByteYet) {
    EmitCache& root = Root();
    Bind(root, "rc", 0x1000, 0x8000);
    root.PutByte(5);
    // One byte at 0x1000 makes 0x1001 the current address, the place of the next byte. Reading
    // there is reported and answers 0.
    EXPECT_EQ(root.ReadByte(0x1001), 0);
    EXPECT_EQ(w.Count(kMsgReadBeyondCurrentAddress), 1);
    root.PutByteAt(0x1001, 7);  // not buffered: goes to the image
    EXPECT_EQ(EmitCacheProbe::UsedLength(root), 1);
    ASSERT_EQ(w.image.Writes().size(), 1u);
    EXPECT_EQ(w.image.Writes()[0].address, 0x1001u);
}

TEST_F(CacheTest, AnUnboundCacheWarnsOncePerArmingButTheNullCacheNever) {
    EmitCache& root = Root();
    // An address without a region is enough to start the cache, so the missing region is the only
    // thing left to complain about.
    root.SetAddress(0x1000);
    root.PutByte(1);
    root.PutByte(2);
    EXPECT_EQ(w.Count(kMsgNoRegion), 1);
    EXPECT_NE(w.Messages()[0].find("#rcodorg"), std::string::npos);
    EXPECT_EQ(EmitCacheProbe::UsedLength(root), 2);  // the bytes are taken all the same
    // The first warning disarms itself, which is why the second byte was silent; arming again
    // allows exactly one more.
    root.ArmRegionWarning();
    root.PutByte(3);
    EXPECT_EQ(w.Count(kMsgNoRegion), 2);

    EmitCache& null = w.emission.NullCacheObject();
    null.SetAddress(0);
    null.ArmRegionWarning();
    null.PutByte(1);
    EXPECT_EQ(w.Count(kMsgNoRegion), 2);
}

TEST_F(CacheTest, PutByteWrapsTheLogicalPartAndKeepsThePage) {
    EmitCache& xmem = Xmem();
    // The page sits above the 16-bit logical part. Adding 1 to 0xFFFF carries nothing into it, so
    // the result is page 0x10 with logical 0x0000, not page 0x11.
    Bind(xmem, "xc", MakeAddr24(0x10, 0xFFFF), 0x10);
    EXPECT_EQ(xmem.PutByte(1), MakeAddr24(0x10, 0x0000));
}

TEST_F(CacheTest, ACountOfZeroPutsNothing) {
    EmitCache& root = Root();
    Bind(root, "rc", 0x1000, 0x8000);
    const uint8_t bytes[] = {1};
    root.PutBytes(bytes, 0);
    root.PutRepeated(1, 0);
    // The address is still the region's start, so a zero count is accepted by both calls without
    // putting a first byte.
    EXPECT_EQ(root.CurrentAddress(), 0x1000u);
}

TEST_F(CacheTest, ACacheMayBeAssignedItself) {
    EmitCache& root = Root();
    Bind(root, "rc", 0x1000, 0x8000);
    root.PutRepeated(0x5A, 3);
    // Copying onto itself must not empty or release the buffer before it has been read; the three
    // bytes and their count have to survive.
    root.CopyFrom(root);
    EXPECT_EQ(EmitCacheProbe::UsedLength(root), 3);
    EXPECT_EQ(root.ReadByte(0x1002), 0x5A);

    // The copy starts with room for only 512 bytes and has to take over the source's capacity of
    // 4096 along with its region, its position and its bytes.
    RootCache copy(w.emission, 512);
    copy.CopyFrom(root);
    EXPECT_EQ(EmitCacheProbe::Capacity(copy), 4096);
    EXPECT_EQ(copy.Region(), root.Region());
    EXPECT_EQ(copy.CurrentAddress(), 0x1003u);
    EXPECT_EQ(copy.ReadByte(0x1001), 0x5A);
}

TEST_F(CacheTest, TheMarginIsTheLast128BytesOfTheRegion) {
    EmitCache& root = Root();
    Bind(root, "rc", 0x4000, 0x1000);
    // The region ends before 0x5000. From 0x4F7F, 128 bytes on is 0x4FFF, still inside; from
    // 0x4F80 it is 0x5000, the first address outside. With a margin of 0 the same place still has
    // room.
    root.SetAddress(0x4F7F);
    EXPECT_FALSE(root.WouldOverflow(kRegionMargin));
    root.SetAddress(0x4F80);
    EXPECT_TRUE(root.WouldOverflow(kRegionMargin));
    EXPECT_FALSE(root.WouldOverflow(0));
}

TEST_F(CacheTest, AnUnboundCacheIsMeasuredAgainstThePlaceholder) {
    EmitCache& root = Root();
    // With no region bound, CurrentRegion answers a placeholder rather than nothing, so the room
    // check needs no special case. The placeholder still has room at 0xFFFF but not at physical
    // 0x1E000.
    EXPECT_EQ(root.CurrentRegion().name, "$nullorg");
    root.SetAddress(0xFFFF);
    EXPECT_FALSE(root.WouldOverflow(0));
    root.SetAddress(MakeAddr24(0x10, 0xE000));  // physical 0x1E000
    EXPECT_TRUE(root.WouldOverflow(0));
}

// A cache of every class in a 16-byte region that runs over its end.
TEST_F(CacheTest, AFullRegionWithoutFollowOnEndsTheCompilationWithTheClassMessage) {
    struct Case {
        const char* name;
        std::unique_ptr<EmitCache> cache;
        ADDR24 start;
        int message;
    };
    // Each class reports its own message, though watch and null share one. The variables region is
    // given by its top address, 0xDFFF, because that cache fills downward.
    Case cases[] = {
        {"root", std::make_unique<RootCache>(w.emission, 64), 0x4000, kMsgRootCodeFull},
        {"xmem", std::make_unique<XmemCache>(w.emission, 64), MakeAddr24(0x10, 0xE000), kMsgXmemCodeFull},
        {"watch", std::make_unique<WatchCache>(w.emission, 64), 0x5000, kMsgCodeFull},
        {"null", std::make_unique<NullCache>(w.emission, 64), 0x5800, kMsgCodeFull},
        {"constants", std::make_unique<ConstantCache>(w.emission, 64), 0x6000, kMsgConstantsFull},
        {"variables", std::make_unique<VariableCache>(w.emission, 64), 0xDFFF, kMsgVariablesFull},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.diagnostics.FatalStop = 0;
        // Two cases use the same message, so the test compares the count with the one before the
        // case instead of expecting 1.
        const int before = w.Count(c.message);
        Bind(*c.cache, c.name, c.start, 16);
        // Fifteen of sixteen bytes lie within the 128-byte margin already, but without a follow-on
        // region the margin does not matter and CheckRoom stays quiet. Two more bytes make 17, one
        // past the end.
        c.cache->PutRepeated(0, 15);
        c.cache->CheckRoom();  // the last byte is still free
        c.cache->PutRepeated(0, 2);
        EXPECT_THROW(c.cache->CheckRoom(), xCCErrOvflo);
        EXPECT_EQ(w.Count(c.message), before + 1);
    }
}

TEST_F(CacheTest, ARootRegionEndsWithAJumpToWhereItsFollowOnGoesOn) {
    EmitCache& root = Root();
    OriginDirective& first = Bind(root, "r1", 0x4000, 0x100);
    OriginDirective& second = w.emission.Regions().DeclareRegion("r2", 1, 0x6000, 0x1000, root);
    first.followOn = &second;
    // The region ends at 0x4100, so its margin begins at 0x4080. 0x90 bytes bring the cache to
    // 0x4090, inside the margin, and the room check switches while there is still space for the
    // jump.
    root.PutRepeated(0, 0x90);
    root.CheckRoom();
    // 24576 is 0x6000, the follow-on region's start. The fake only records the line and puts no
    // bytes, which is why the first region's fill point below stays at 0x4090.
    EXPECT_EQ(w.lines.lines, std::vector<std::string>{"jp 24576"});
    EXPECT_EQ(root.Region(), &second);
    EXPECT_EQ(root.CurrentAddress(), 0x6000u);
    EXPECT_EQ(first.currentAddress, 0x4090u);
    EXPECT_EQ(w.image.Writes().back().address, 0x4000u);

    // Back in the first region, then over its end once more: the follow-on
    // region goes on where it was left.
    root.PutRepeated(0, 0x100);
    // The first region is still at 0x4090, inside its margin, so the check jumps again. The second
    // had been filled by 0x100 bytes, hence the target 0x6100, which is 24832.
    w.emission.Regions().SelectOriginRegion(first);
    root.CheckRoom();
    EXPECT_EQ(w.lines.lines.back(), "jp 24832");
    EXPECT_EQ(root.CurrentAddress(), 0x6100u);
}

TEST_F(CacheTest, ARegionUsedBeyondItsEndIsReportedAndStillSwitched) {
    EmitCache& root = Root();
    OriginDirective& first = Bind(root, "r1", 0x4000, 0x100);
    OriginDirective& second = w.emission.Regions().DeclareRegion("r2", 1, 0x6000, 0x1000, root);
    first.followOn = &second;
    // One byte more than the region's 0x100, so the cache stands at 0x4101. The overrun is
    // reported, but unlike in a region without a follow-on nothing is thrown.
    root.PutRepeated(0, 0x101);
    root.CheckRoom();
    EXPECT_EQ(w.Count(kMsgRegionUsedBeyondEnd), 1);
    EXPECT_EQ(root.Region(), &second);
}

TEST_F(CacheTest, AtTheSavedDepthTheStateIsRestoredBeforeTheSwitchAndTheStatementRestarts) {
    EmitCache& root = Root();
    OriginDirective& first = Bind(root, "r1", 0x4000, 0x100);
    OriginDirective& second = w.emission.Regions().DeclareRegion("r2", 1, 0x6000, 0x1000, root);
    first.followOn = &second;
    root.PutRepeated(0, 0x90);
    // Makes the retry answer that the statement can be started again from its saved state.
    // CheckRoom then restores once, switches the region and leaves by the Restart exception, so
    // the statement's code is made anew in the second region.
    w.retry.atSavedDepth = true;
    EXPECT_THROW(root.CheckRoom(), fake::ScriptedRetry::Restart);
    EXPECT_EQ(w.retry.restores, 1);
    EXPECT_EQ(root.Region(), &second);
}

TEST_F(CacheTest, ACStatementInsideAssemblyIsNeitherCheckedNorCrossed) {
    EmitCache& xmem = Xmem();
    Bind(xmem, "xc", MakeAddr24(0x10, 0xE000), 0x10);
    // 0x20 bytes in a region of 0x10 would end the compilation in another source mode, and the
    // 0x2000 bytes asked of CrossPage would pass the page's end. In this mode both calls must
    // leave everything as it is.
    xmem.PutRepeated(0, 0x20);
    w.scan.SourceMode = kSourceCInAsm;
    xmem.CheckRoom();
    EXPECT_FALSE(xmem.CrossPage(0x2000, true));
    EXPECT_TRUE(w.Messages().empty());
    EXPECT_TRUE(w.lines.lines.empty());
}

TEST_F(CacheTest, TarvexCodeCrossesToTheNextPageWithALongJump) {
    EmitCache& xmem = Xmem();
    Bind(xmem, "xc", MakeAddr24(0x10, 0xE000), 0x10000);
    xmem.SetAddress(MakeAddr24(0x10, 0xEFFF));
    EXPECT_FALSE(xmem.CrossPage(0, true));
    xmem.SetAddress(MakeAddr24(0x10, 0xF000));
    // From page 0x10, 0xF000 on, code must go on under the next page. The same physical byte is
    // 0xE000 under page 0x11, and the long jump takes four bytes, so its target is 0xE004. The
    // line shows it as one number: 0x11E004 is 1171460.
    EXPECT_TRUE(xmem.CrossPage(0, true));
    EXPECT_EQ(xmem.CurrentAddress(), MakeAddr24(0x11, 0xE004));
    EXPECT_EQ(w.lines.lines, std::vector<std::string>{"ljp 1171460"});

    xmem.SetAddress(MakeAddr24(0x10, 0xEFFE));
    // 0xEFFE alone is below the border, but with the 4 bytes asked for it reaches 0xF002, so the
    // page is crossed now. That place is 0xE002 under page 0x11; false as the second argument
    // means no jump is added.
    EXPECT_TRUE(xmem.CrossPage(4, false));
    EXPECT_EQ(xmem.CurrentAddress(), MakeAddr24(0x11, 0xE002));
    EXPECT_EQ(w.lines.lines.size(), 1u);
}

// Z180 code runs on past the page's end; "ld a, page" and the call of the
// BIOS's page-switch routine move the window on, and the code goes on at the
// next physical byte, 0x1000 lower under the new page.
TEST_F(CacheTest, Z180CodeCrossesToTheNextPageThroughThePageSwitchRoutine) {
    w.emission.TargetCpuWord = kCpuZ180;
    w.memory.pageSwitchRoutine = 0x0234;
    EmitCache& xmem = Xmem();
    Bind(xmem, "xc", MakeAddr24(0x10, 0xE000), 0x10000);
    xmem.SetAddress(MakeAddr24(0x10, 0xEFFF));
    EXPECT_FALSE(xmem.CrossPage(0, true));
    xmem.SetAddress(MakeAddr24(0x10, 0xF002));
    EXPECT_TRUE(xmem.CrossPage(0, true));
    // The load and the call take five bytes, from 0xF002 up to 0xF007. Less 0x1000 that is 0xE007
    // under page 0x11, and the physical comparison proves that both name the same byte.
    EXPECT_EQ(xmem.CurrentAddress(), MakeAddr24(0x11, 0xE007));
    EXPECT_EQ(w.emission.window.Addr24ToPhysical(xmem.CurrentAddress()),
              w.emission.window.Addr24ToPhysical(MakeAddr24(0x10, 0xF007)));
    ASSERT_FALSE(w.image.Writes().empty());
    // The switching code is written under the old page, since the processor is still running there
    // when it executes it: 0x3E 0x11 loads the new page, 0xCD 0x34 0x02 calls 0x0234, low byte
    // first.
    EXPECT_EQ(w.image.Writes().back().address, MakeAddr24(0x10, 0xF002));
    EXPECT_EQ(w.image.Writes().back().bytes, (std::vector<uint8_t>{0x3E, 0x11, 0xCD, 0x34, 0x02}));
    EXPECT_TRUE(w.Messages().empty());

    // A function placed there starts at the same physical byte, no bytes lost.
    xmem.SetAddress(MakeAddr24(0x11, 0xF010));
    EXPECT_TRUE(xmem.CrossPage(0, false));
    EXPECT_EQ(xmem.CurrentAddress(), MakeAddr24(0x12, 0xE010));
}

// The window cannot switch its own page: a full Z180 xmem region jumps to a
// stub in root code that sets the bank base and jumps into the follow-on.
TEST_F(CacheTest, AFullZ180XmemRegionGoesOnThroughABankSwitchInRootCode) {
    w.emission.TargetCpuWord = kCpuZ180;
    EmitCache& root = Root();
    Bind(root, "rc", 0x1200, 0x1000);
    EmitCache& xmem = Xmem();
    OriginDirective& first = Bind(xmem, "x1", MakeAddr24(0x10, 0xE000), 0x100);
    OriginDirective& second = w.emission.Regions().DeclareRegion("x2", EmitCacheProbe::KindIndex(xmem),
                                                                 MakeAddr24(0x92, 0xE000), 0x1000, xmem);
    first.followOn = &second;
    xmem.PutRepeated(0, 0x90);
    xmem.CheckRoom();
    // Both the jump and the stub are put as bytes rather than assembled from text, so no generated
    // line may appear.
    EXPECT_TRUE(w.lines.lines.empty());
    EXPECT_EQ(xmem.Region(), &second);
    EXPECT_EQ(xmem.CurrentAddress(), MakeAddr24(0x92, 0xE000));
    // The stub is ten bytes long and starts where root code stood, at 0x1200. It saves and
    // restores AF around loading page 0x92, then jumps to logical 0xE000.
    EXPECT_EQ(root.CurrentAddress(), 0x120Au);
    root.Flush();
    std::map<ADDR24, std::vector<uint8_t>> writes;
    // Keyed by address, so the test does not depend on whether root or xmem bytes were written
    // first.
    for (const auto& write : w.image.Writes()) writes[write.address] = write.bytes;
    EXPECT_EQ(writes[0x1200],
              (std::vector<uint8_t>{0xF5, 0x3E, 0x92, 0xED, 0x39, 0x38, 0xF1, 0xC3, 0x00, 0xE0}));
    const std::vector<uint8_t>& xmemBytes = writes[MakeAddr24(0x10, 0xE000)];
    // The 0x90 bytes put above and the three-byte jump to the stub at 0x1200.
    ASSERT_EQ(xmemBytes.size(), 0x93u);
    EXPECT_EQ(std::vector<uint8_t>(xmemBytes.end() - 3, xmemBytes.end()), (std::vector<uint8_t>{0xC3, 0x00, 0x12}));
}

TEST_F(CacheTest, WithoutAPageSwitchRoutineTheFirstZ180CrossingIsAnErrorAndNoCallIsMade) {
    w.emission.TargetCpuWord = kCpuZ180;
    EmitCache& xmem = Xmem();
    Bind(xmem, "xc", MakeAddr24(0x10, 0xE000), 0x10000);
    xmem.SetAddress(MakeAddr24(0x10, 0xF000));
    // With no routine to call, the crossing still moves to the same physical byte under the next
    // page but adds no bytes: 0xF000 becomes 0xE000. The second crossing does likewise, and the
    // context's pageSwitchMissingReported keeps it from reporting again.
    EXPECT_TRUE(xmem.CrossPage(0, true));
    xmem.SetAddress(MakeAddr24(0x11, 0xF000));
    EXPECT_TRUE(xmem.CrossPage(0, true));
    EXPECT_EQ(w.Count(kMsgNoPageSwitchRoutine), 1);
    EXPECT_NE(w.Messages().front().find(kPageSwitchRoutineName), std::string::npos);
    EXPECT_EQ(xmem.CurrentAddress(), MakeAddr24(0x12, 0xE000));
    EXPECT_TRUE(w.image.Writes().empty());
}

TEST_F(CacheTest, TheRoomCheckOfAnXmemCacheCrossesThePage) {
    EmitCache& xmem = Xmem();
    Bind(xmem, "xc", MakeAddr24(0x10, 0xE000), 0x10000);
    xmem.SetAddress(MakeAddr24(0x10, 0xF000));
    // The region has plenty of room left; it is the page border at 0xF000 that CheckRoom acts on
    // here, with the same four-byte jump as a direct CrossPage call.
    xmem.CheckRoom();
    EXPECT_EQ(xmem.CurrentAddress(), MakeAddr24(0x11, 0xE004));
}

TEST_F(CacheTest, CodeBytesAreNotedForTheFixupsBeforeTheyArePut) {
    EmitCache& root = Root();
    Bind(root, "rc", 0x1000, 0x100);
    root.PutByte(0xC3);
    // A patch is noted as well as a put, under the address it changes, so one address can appear
    // twice with different bytes, the later one being current.
    root.PutByteAt(0x1000, 0xCD);
    w.emission.BiosSet().constants.SetAddress(0x2000);
    w.emission.BiosSet().constants.PutByte(0x55);  // data bytes are not
    ASSERT_EQ(w.opcodes.noted.size(), 2u);
    EXPECT_EQ(w.opcodes.noted[0], std::make_pair(ADDR24{0x1000}, uint8_t{0xC3}));
    EXPECT_EQ(w.opcodes.noted[1], std::make_pair(ADDR24{0x1000}, uint8_t{0xCD}));
}

}  // namespace

namespace snapshot_test {

// What a cache shows after a statement's snapshot was taken, the statement
// put and patched bytes, and the snapshot was put back: every byte its
// window reads, its counts, and the image after it is flushed.
struct Seen {
    std::vector<int> reads;
    int used = 0;
    ADDR24 windowStart = 0;
    ADDR24 current = 0;
    // Holds 64 physical bytes around the region's start: index 0 lies 32 below it and index 32 is
    // the start itself, so caches that fill downward are covered too.
    std::vector<int> image;
    bool operator==(const Seen&) const = default;
};

enum class Kind { Root, Xmem, Constants, Variables };

// Variables leaves the switch and is built by the last return, so the function returns a cache on
// every path.
std::unique_ptr<EmitCache> MakeCache(Kind kind, EmissionContext& emission, int16_t capacity) {
    switch (kind) {
        case Kind::Root: return std::make_unique<RootCache>(emission, capacity);
        case Kind::Xmem: return std::make_unique<XmemCache>(emission, capacity);
        case Kind::Constants: return std::make_unique<ConstantCache>(emission, capacity);
        case Kind::Variables: break;
    }
    return std::make_unique<VariableCache>(emission, capacity);
}

ADDR24 StartOf(Kind kind) {
    switch (kind) {
        case Kind::Root: return 0x4000;
        case Kind::Xmem: return MakeAddr24(0x10, 0xE000);
        case Kind::Constants: return 0x6000;
        case Kind::Variables: break;
    }
    return 0xDFFF;
}

// With `gap`, the cache first stands at a position whose window is longer
// than its buffered bytes (as putting back a saved position leaves it), so
// bytes it never put in the current window can be read.
Seen RunStatementWithSnapshot(Kind kind, void (EmitCache::*copy)(const EmitCache&), bool gap) {
    fake::EmitWorld world;
    std::unique_ptr<EmitCache> cache = MakeCache(kind, world.emission, 256);
    // Much smaller than the cache's 256 bytes, so copying also has to cope with a target of
    // another capacity.
    std::unique_ptr<EmitCache> snapshot = MakeCache(kind, world.emission, 32);
    const ADDR24 start = StartOf(kind);
    world.Bind(*cache, "r", start, 0x1000);
    if (gap) {
        cache->PutRepeated(0x11, 8);
        cache->RestorePosition(cache->SavePosition());
    }
    cache->PutRepeated(0x22, 5);  // buffered when the statement begins

    ((*snapshot).*copy)(*cache);
    // Moves the window past the bytes the snapshot remembers and lets the statement reuse the
    // buffer, so putting the snapshot back has to restore both the window and the contents.
    cache->Flush();
    cache->PutRepeated(0x33, 20);  // the statement's bytes
    const Addr24Window& window = world.emission.window;
    // Patches a byte two places into the current window, in the direction the cache fills, so the
    // patch falls on one of the statement's own bytes.
    cache->PutByteAt(window.Addr24Add(cache->WindowStart(), cache->FillsUpward() ? 2 : -2), 0x44);
    ((*cache).*copy)(*snapshot);

    Seen seen;
    seen.used = EmitCacheProbe::UsedLength(*cache);
    seen.windowStart = cache->WindowStart();
    seen.current = cache->CurrentAddress();
    // A cache that fills downward has its current address below the window's start. Ordering the
    // two lets one upward loop read the window of either kind.
    const ADDR24 low = window.Addr24Less(seen.current, seen.windowStart) ? seen.current : seen.windowStart;
    const ADDR24 high = low == seen.current ? seen.windowStart : seen.current;
    for (ADDR24 a = low; window.Addr24Less(a, high); a = window.Addr24Add(a, 1)) seen.reads.push_back(cache->ReadByte(a));
    // Comes after the reads and counts, because a flush empties the buffer and moves the window
    // they describe.
    cache->Flush();
    for (int i = -32; i < 32; ++i) seen.image.push_back(world.image.ByteAt(window.Addr24ToPhysical(start) + i));
    return seen;
}

// The retry's snapshot copies only the used bytes of an upward cache whose
// window holds no more; what the cache shows afterwards is what a whole
// copy leaves, for every kind of cache and also when the window is longer.
TEST(CacheSnapshot, CopyingTheUsedBytesLeavesWhatAWholeCopyLeaves) {
    for (Kind kind : {Kind::Root, Kind::Xmem, Kind::Constants, Kind::Variables}) {
        for (bool gap : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << (gap ? " with gap" : ""));
            const Seen whole = RunStatementWithSnapshot(kind, &EmitCache::CopyFrom, gap);
            const Seen used = RunStatementWithSnapshot(kind, &EmitCache::CopyStateFrom, gap);
            EXPECT_EQ(used, whole);
            // Equal results could both be wrong, so the plain upward cases are also checked
            // against fixed values. Variables fill the other way, and the gap adds earlier bytes,
            // so neither fits these numbers.
            if (kind != Kind::Variables && !gap) {
                // The buffered bytes are back, and written again by the flush.
                EXPECT_EQ(whole.used, 5);
                EXPECT_EQ(whole.reads, std::vector<int>(5, 0x22));
                EXPECT_EQ(std::vector<int>(whole.image.begin() + 32, whole.image.begin() + 37), std::vector<int>(5, 0x22));
                // Index 37 is the byte after the five restored ones, where the statement's first
                // 0x33 was buffered. It stays 0 because putting the snapshot back dropped that
                // byte before it was flushed.
                EXPECT_EQ(whole.image[37], 0);
            }
        }
    }
}

}  // namespace snapshot_test
