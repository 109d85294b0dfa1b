/*
 * Checks the calls through which bytes, addresses and reservations enter an emission context. The
 * tests bind regions to caches by hand, put bytes there and read them back from the cache, so they
 * see what a cache holds before a flush; where it matters, the image's list of writes is checked
 * to be empty. The fixture's world supplies the context and the services it is linked to. Two
 * tests build a second context, because the services are handed over at construction and cannot be
 * exchanged in the fixture's.
 */
#include "cc_emit.h"

#include <gtest/gtest.h>

#include "emit_fixture.h"
#include "emit_probe.h"
#include "xerr.h"

namespace {

class EntryPointTest : public ::testing::Test {
protected:
    // Declares the region with the kind that belongs to the cache, then selects it. Selection
    // binds the cache and restarts it there, so bytes put next land from the start of the region
    // on.
    OriginDirective& Bind(EmitCache& cache, const char* name, ADDR24 start, int32_t size) {
        OriginDirective& region =
            w.emission.Regions().DeclareRegion(name, EmitCacheProbe::KindIndex(cache), start, size, cache);
        w.emission.Regions().SelectOriginRegion(region);
        return region;
    }
    CacheSlots& Slots() { return w.emission.slots; }

    fake::EmitWorld w;
};

TEST_F(EntryPointTest, AWordIsPatchedLowByteFirstIntoTheRootCodeCache) {
    Bind(*Slots().RootCodeCache, "rc", 0x1200, 0x100);
    // The 0x40 filler bytes take up 0x1200 to 0x123F, so both bytes of the word at 0x1234 fall on
    // bytes the cache already holds.
    Slots().RootCodeCache->PutRepeated(0, 0x40);
    w.emission.PatchWord(0x1234, 0x1F2E);
    EXPECT_EQ(Slots().RootCodeCache->ReadByte(0x1234), 0x2E);
    EXPECT_EQ(Slots().RootCodeCache->ReadByte(0x1235), 0x1F);
    EXPECT_TRUE(w.image.Writes().empty());
}

TEST_F(EntryPointTest, WhileAWatchFrameIsBuiltRootPatchesGoToTheWatchCodeCache) {
    Bind(*Slots().RootCodeCache, "rc", 0x1200, 0x100);
    // Both caches cover the same addresses, so only the flag set below can decide which of them
    // takes the patch. The root byte must keep its filler value 0.
    Bind(*Slots().WatchCodeCache, "wc", 0x1200, 0x100);
    Slots().RootCodeCache->PutRepeated(0, 0x40);
    Slots().WatchCodeCache->PutRepeated(0, 0x40);
    w.emission.SetMemoryLinesActive(true);
    w.emission.PatchByte(0x1210, 0x99);
    EXPECT_EQ(Slots().WatchCodeCache->ReadByte(0x1210), 0x99);
    EXPECT_EQ(Slots().RootCodeCache->ReadByte(0x1210), 0x00);
}

TEST_F(EntryPointTest, AnXmemPatchGoesToTheCacheWhoseRegionHoldsTheAddress) {
    // This cache lives on the test's stack while the slots belong to the fixture, which is why the
    // slot is emptied again at the end of the test.
    XmemCache nodebug(w.emission, 4096);
    Slots().NodebugXmemCache = &nodebug;
    Bind(nodebug, "xn", MakeAddr24(0x20, 0xE000), 0x1000);
    Bind(*Slots().XmemCodeCache, "xc", MakeAddr24(0x10, 0xE000), 0x1000);
    nodebug.PutRepeated(0, 0x10);
    Slots().XmemCodeCache->PutRepeated(0, 0x10);

    w.emission.PatchByte(MakeAddr24(0x20, 0xE004), 0x44);
    EXPECT_EQ(nodebug.ReadByte(MakeAddr24(0x20, 0xE004)), 0x44);
    w.emission.PatchByte(MakeAddr24(0x10, 0xE004), 0x55);  // below the nodebug region
    EXPECT_EQ(Slots().XmemCodeCache->ReadByte(MakeAddr24(0x10, 0xE004)), 0x55);
    EXPECT_EQ(nodebug.ReadByte(MakeAddr24(0x20, 0xE004)), 0x44);
    Slots().NodebugXmemCache = nullptr;
}

TEST_F(EntryPointTest, SelectingAWindowAddressMakesTheXmemCacheCurrent) {
    // Offset 0xE100 lies in the window, so the extended-memory cache becomes current and constants
    // follow the code there. Address 0x4000 lies below the window and brings the root cache back.
    EmitCache* current = w.emission.SelectCodeCache(MakeAddr24(0x10, 0xE100));
    EXPECT_EQ(current, Slots().XmemCodeCache);
    EXPECT_EQ(Slots().CurrentCodeCache, Slots().XmemCodeCache);
    EXPECT_EQ(Slots().ConstantsDestination, Slots().XmemCodeCache);
    EXPECT_EQ(Slots().XmemCodeCache->CurrentAddress(), MakeAddr24(0x10, 0xE100));
    EXPECT_EQ(w.emission.CurrentCodeAddress(), MakeAddr24(0x10, 0xE100));

    EXPECT_EQ(w.emission.SelectCodeCache(0x4000), Slots().RootCodeCache);
    EXPECT_EQ(w.emission.CurrentCodeAddress(), 0x4000u);
}

TEST_F(EntryPointTest, ConstantsGoToTheirOwnCacheWhenTheConfigurationSeparatesThem) {
    struct Separate : MemoryConfigurationSeam {
        bool SeparateConstants() override { return true; }
        uint16_t DataLowLimit() override { return 0; }
    } separate;
    // Only the memory configuration differs from the fixture's context; the other services are
    // shared with it.
    EmissionContext emission({.reporter = w.reporter, .scan = w.scan, .image = w.image, .target = w.image,
                              .lines = w.lines, .opcodeHook = w.opcodes, .retry = w.retry, .padding = w.padding,
                              .memory = separate});
    emission.SelectCodeCache(0x4000);
    EXPECT_EQ(emission.slots.ConstantsDestination, emission.slots.ConstantsCache);
}

TEST_F(EntryPointTest, AWatchCompileWritesToTheNullCache) {
    w.reporter.WatchCompileMode = 1;
    EXPECT_EQ(w.emission.SelectCodeCache(0x4000), &w.emission.NullCacheObject());
    // The null cache still follows the address, so code that asks for the current address gets
    // 0x4000.
    EXPECT_EQ(w.emission.NullCacheObject().CurrentAddress(), 0x4000u);
}

TEST_F(EntryPointTest, CacheSetsAreSelectedAndCopiedOnTheTarvexOnly) {
    Bind(*Slots().RootCodeCache, "rc", 0x4000, 0x1000);
    Slots().RootCodeCache->PutRepeated(0x77, 3);
    // A copy of the slot pointers, taken to show that the first request leaves the root slot on
    // the same cache.
    const CacheSlots before = Slots();
    w.emission.SelectCacheSet(2);
    EXPECT_EQ(Slots().RootCodeCache, before.RootCodeCache);
    EXPECT_FALSE(EmitCacheProbe::SpareSet(w.emission).rootCode.Started());

    w.emission.TargetCpuWord = kCpuZ180;
    w.emission.SelectCacheSet(1);
    EXPECT_FALSE(EmitCacheProbe::SpareSet(w.emission).rootCode.Started());

    w.emission.TargetCpuWord = kCpuTarvex;
    w.emission.SelectCacheSet(1);
    EXPECT_EQ(Slots().RootCodeCache, &w.emission.BiosSet().rootCode);
    CacheSet& spare = EmitCacheProbe::SpareSet(w.emission);
    // Three bytes put from 0x4000 leave the address at 0x4003. Finding that address and the byte
    // 0x77 in the spare set shows that contents and position were both copied.
    EXPECT_EQ(spare.rootCode.CurrentAddress(), 0x4003u);
    EXPECT_EQ(spare.rootCode.ReadByte(0x4001), 0x77);
}

TEST_F(EntryPointTest, RootVariablesAreReservedDownwardAboveTheDataLowLimit) {
    EmitCache& variables = *Slots().RootVarCache;
    // Variables fill downward, so the start is the highest address and the region covers 0x8000 to
    // 0x8FFF.
    Bind(variables, "rv", 0x8FFF, 0x1000);
    EXPECT_EQ(w.emission.ReserveRootVariableSpace(0), 0x8FFFu);
    EXPECT_EQ(EmitCacheProbe::UsedLength(variables), 0);
    // Each reservation lowers the address by its size: 0x8FFF - 0x10 = 0x8FEF, then 0x8FEF - 0xFEF
    // = 0x8000. One more byte would end at 0x7FFF; it is refused and the address stays at 0x8000.
    EXPECT_EQ(w.emission.ReserveRootVariableSpace(0x10), 0x8FEFu);
    EXPECT_EQ(w.emission.ReserveRootVariableSpace(0xFEF), 0x8000u);  // down to the limit exactly
    EXPECT_THROW(w.emission.ReserveRootVariableSpace(1), xCCErrOvflo);
    EXPECT_EQ(w.Count(kMsgRootVariablesPastLimit), 1);
    EXPECT_EQ(variables.CurrentAddress(), 0x8000u);
    EXPECT_TRUE(w.image.Writes().empty());  // variable bytes are never written
}

TEST_F(EntryPointTest, ACodeByteGetsItsPaddingFirstWhenTheAssemblerAsks) {
    struct PadOnce : IoPrefixPadding {
        // The count is touched only for opcode 0x7E, so the first 0x7E asks for padding and later
        // ones do not.
        bool NeedsIoPrefixPadding(uint8_t opcode) override { return opcode == 0x7E && !done++; }
        int done = 0;
    } pad;
    EmissionContext emission({.reporter = w.reporter, .scan = w.scan, .image = w.image, .target = w.image,
                              .lines = w.lines, .opcodeHook = w.opcodes, .retry = w.retry, .padding = pad,
                              .memory = w.memory});
    // The new context has a window of its own, so the fixture's settings are copied before a
    // region is declared.
    emission.window = w.emission.window;
    OriginDirective& region =
        emission.Regions().DeclareRegion("rc", 1, 0x4000, 0x100, *emission.slots.RootCodeCache);
    emission.Regions().SelectOriginRegion(region);
    emission.EmitCodeByte(0x7E);
    emission.EmitCodeByte(0x7E);
    EmitCache& root = *emission.slots.RootCodeCache;
    // Two opcode bytes give three bytes of code, 00 7E 7E: the padding byte goes in front of the
    // first opcode only.
    EXPECT_EQ(EmitCacheProbe::UsedLength(root), 3);
    EXPECT_EQ(root.ReadByte(0x4000), 0x00);
    EXPECT_EQ(root.ReadByte(0x4001), 0x7E);
    EXPECT_EQ(root.ReadByte(0x4002), 0x7E);
}

}  // namespace
