/*
 * Tests the parsing of origin directives, the binding of caches to regions, the overlap check and
 * the page lookup for root addresses. The fixture copies each directive line into a buffer, sets
 * the scan cursor on it and calls the parser, whose name and number readers here move that same
 * cursor. Results are read back from the region list, from the caches in the emission slots and
 * from the messages counted by the test world. State builds up within a test, so a directive may
 * name regions declared by the ones before it.
 */
#include "cc_origin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cc_direct.h"
#include "cc_stab.h"
#include "emit_fixture.h"
#include "emit_probe.h"
#include "xerr.h"

namespace {

// Names read straight from the scan cursor, never past the line's end.
class LineIdentifiers : public IdentifierScanner {
public:
    explicit LineIdentifiers(ScanState& scan) : scan_(scan) {}
    // Tests the characters on the way to the one asked for, so looking too far ahead gives 0
    // instead of reading beyond the buffer. On "ab", Peek(5) meets the terminator at index 2 and
    // returns 0.
    unsigned char Peek(std::size_t ahead) const override {
        for (std::size_t i = 0; i < ahead; ++i)
            if (!scan_.ScanCursor[i]) return 0;
        return static_cast<unsigned char>(scan_.ScanCursor[ahead]);
    }
    // Moves the cursor but not the column, whereas Consume moves both. Neither tests for the end
    // of the line, so the caller must have seen a character there first.
    void Skip() override { ++scan_.ScanCursor; }
    void Consume() override {
        ++scan_.ScanColumn;
        ++scan_.ScanCursor;
    }
    void SkipBlanks() override {
        while (*scan_.ScanCursor && scan_.IsBlank(*scan_.ScanCursor)) ++scan_.ScanCursor;
    }
    uint32_t ClassOf(unsigned char c) const override { return scan_.CharClassTable[c]; }

private:
    ScanState& scan_;
};

// The line has no macros.
class NoMacros : public DirectiveMacros {
public:
    // Leaves the line as it is and counts the call, which lets a test check that a directive is
    // expanded exactly once.
    void ExpandLine() override { ++expansions; }
    void ParseDefine() override {}
    void Undefine() override {}
    int expansions = 0;
};

// Numbers as C writes them; a name is fatal error 427.
class LineNumbers : public OriginNumberReader {
public:
    LineNumbers(ScanState& scan, MessageReporter& reporter) : scan_(scan), reporter_(reporter) {}
    // Leaves the cursor on the first character that is not part of the number, where the parser
    // goes on. Base 0 makes strtol read 0x10 as 16 and 4096 as decimal. Without digits the value
    // is 0 and the cursor stays put.
    int32_t ReadDirectiveValue() override {
        while (*scan_.ScanCursor == ' ') ++scan_.ScanCursor;
        if (scan_.HasClass(*scan_.ScanCursor, kIdentifierStart)) {
            reporter_.ReportFatalError("%s", GetResourceString(kMsgConstantExpected));
            return 0;
        }
        char* end = nullptr;
        const long value = std::strtol(scan_.ScanCursor, &end, 0);
        scan_.ScanCursor = end;
        return static_cast<int32_t>(value);
    }

private:
    ScanState& scan_;
    MessageReporter& reporter_;
};

class OriginTest : public ::testing::Test {
protected:
    // One directive line after its directive word.
    void Directive(int kind, EmitCache& cache, const std::string& rest) {
        // The text is copied into a member because the scan cursor points into the buffer, which
        // must live as long as the parser reads it. The next directive overwrites it.
        line_ = rest;
        w.scan.SetScanLine(line_.data());
        Regions().ParseOriginDirective(kind, cache, input_);
    }
    // The slot is read at each call, so after a cache switch the directive goes to whichever cache
    // the slot then holds.
    void Xcodorg(const std::string& rest) { Directive(kKindXmemCode, *w.emission.slots.XmemCodeCache, rest); }
    void Rcodorg(const std::string& rest) { Directive(kKindRootCode, *w.emission.slots.RootCodeCache, rest); }
    void Rvarorg(const std::string& rest) { Directive(kKindRootVariables, *w.emission.slots.RootVarCache, rest); }
    OriginRegions& Regions() { return w.emission.Regions(); }
    OriginDirective& Region(const char* name) {
        const int index = Regions().FindOriginRegion(name);
        EXPECT_GE(index, 0) << name;
        // An index of -1 turns into a huge size_t, for which at() throws, so a missing region ends
        // the test instead of giving a bad reference.
        return *Regions().List().at(static_cast<std::size_t>(index));
    }

    // Must stay the first member: the readers and input_ below are built with references to its
    // scan state and reporter.
    fake::EmitWorld w;
    LineIdentifiers names_{w.scan};
    NoMacros macros_;
    LineNumbers numbers_{w.scan, w.reporter};
    OriginDirectiveInput input_{.scan = w.scan, .names = names_, .macros = macros_, .numbers = numbers_,
                                .reporter = w.reporter};
    std::string line_;
};

TEST_F(OriginTest, ANewRegionIsDeclaredUnboundAndApplyBindsItsCacheAtTheStart) {
    Xcodorg("xc1 0x10 0xE000 0x2000");
    OriginDirective& xc1 = Region("xc1");
    EXPECT_EQ(xc1.kind, kKindXmemCode);
    EXPECT_EQ(xc1.start, MakeAddr24(0x10, 0xE000));
    EXPECT_EQ(xc1.size, 0x2000);
    EXPECT_EQ(macros_.expansions, 1);
    EmitCache& xmem = *w.emission.slots.XmemCodeCache;
    EXPECT_EQ(xmem.Region(), nullptr);

    // With the region declared, the name and the action word are enough; no numbers follow.
    Xcodorg("xc1 apply");
    EXPECT_EQ(xmem.Region(), &xc1);
    EXPECT_EQ(xmem.CurrentAddress(), MakeAddr24(0x10, 0xE000));
    EXPECT_TRUE(w.Messages().empty());
}

TEST_F(OriginTest, ResumeGoesOnWhereTheRegionWasLeftAndApplyStartsItAgain) {
    Rcodorg("r1 0 0x4000 0x1000 apply");
    Rcodorg("r2 0 0x6000 0x1000 apply");
    EmitCache& root = *w.emission.slots.RootCodeCache;
    // Fills r2 from 0x6000 to 0x6010. That address must be stored when r1 takes over the cache, or
    // the later resume of r2 could not find it.
    root.PutRepeated(0, 0x10);
    Rcodorg("r1 resume");
    // r1 was applied but got no bytes, so resuming it gives its start; after 0x20 bytes it resumes
    // at 0x4020.
    EXPECT_EQ(root.CurrentAddress(), 0x4000u);
    root.PutRepeated(0, 0x20);
    Rcodorg("r2 resume");
    EXPECT_EQ(root.CurrentAddress(), 0x6010u);
    Rcodorg("r1 resume");
    EXPECT_EQ(root.CurrentAddress(), 0x4020u);
    EXPECT_EQ(Region("r2").currentAddress, 0x6010u);
}

TEST_F(OriginTest, FollowsLinksTheRegionsAndASecondFollowerReplacesTheLink) {
    Xcodorg("xc1 0x10 0xE000 0x2000");
    Xcodorg("xc2 0x12 0xE000 0x1000 follows xc1 splitbin");
    // The link is stored in the region being followed, not in the one whose directive has the
    // word.
    EXPECT_EQ(Region("xc1").followOn, &Region("xc2"));
    EXPECT_EQ(Region("xc2").splitbin, 1);
    EXPECT_EQ(Regions().SplitCount(), 1);
    EXPECT_TRUE(w.Messages().empty());

    Xcodorg("xc3 0x14 0xE000 0x1000 follows xc1");
    // The second follower is reported, yet the link moves on to xc3, so the newest one counts.
    EXPECT_EQ(w.Count(kMsgSecondFollower), 1);
    EXPECT_EQ(Region("xc1").followOn, &Region("xc3"));
}

TEST_F(OriginTest, ADebugWordOnADataRegionIsReportedAfterTheRegionIsDeclared) {
    Rvarorg("rv 0 0xDFFF 0x1000 debug");
    EXPECT_EQ(w.Count(kMsgRegionDebugModeNotCode), 1);
    // The message does not stop the mode from being stored in the region.
    EXPECT_EQ(Region("rv").debugMode, kDebugModeDebug);
}

TEST_F(OriginTest, ASecondDeclarationKeepsTheFirst) {
    Rcodorg("r1 0 0x4000 0x1000");
    // Start and size both differ from the first line, so the checks below would show it if either
    // had been overwritten.
    Rcodorg("r1 0 0x8000 0x100");
    EXPECT_EQ(w.Count(kMsgRegionDeclaredTwice), 1);
    EXPECT_EQ(Region("r1").start, 0x4000u);
    EXPECT_EQ(Region("r1").size, 0x1000);
    EXPECT_EQ(Regions().List().size(), 1u);
}

TEST_F(OriginTest, EachFaultOfTheLineHasItsMessage) {
    struct Case {
        const char* line;
        int message;
    } cases[] = {
        {"", kMsgOriginWithoutName},
        {"nowhere resume", kMsgRegionNotDeclared},
        {"r1 go", kMsgRegionNeedsActivation},
        {"r1 resume now", kMsgTextAfterOrigin},
        {"r2 0 0x5000 0x10 follows", kMsgFollowsWithoutName},
        {"r3 0 0x5100 0x10 follows nowhere", kMsgRegionNotDeclared},
        {"r4 0 0x5200 0xFFFFF", kMsgRegionTooLarge},
        {"r5 0 0x5300 0", kMsgRegionSizeZero},
    };
    // Declares r1 so that the "r1" lines get as far as their action word instead of failing as
    // unknown regions.
    Rcodorg("r1 0 0x4000 0x100");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Counts are compared with those before the line because kMsgRegionNotDeclared is expected
        // from two of the cases.
        const int before = w.Count(c.message);
        Rcodorg(c.line);
        EXPECT_EQ(w.Count(c.message), before + 1);
    }
    // Index 1 is the message of the second case, the empty line having given the first.
    EXPECT_NE(w.Messages()[1].find("nowhere"), std::string::npos);
    EXPECT_EQ(Region("r4").size, 0xFFFFF);  // a size warned about is kept
}

TEST_F(OriginTest, ANameWhereANumberBelongsEndsTheCompilation) {
    EXPECT_THROW(Rcodorg("r1 0 start 0x100"), xCCErrOvflo);
    EXPECT_EQ(w.Count(kMsgConstantExpected), 1);
}

TEST_F(OriginTest, OverlapsAreReportedLogicallyThenPhysically) {
    Rcodorg("low 0 0x0000 0x1000");
    Rcodorg("high 0 0x0800 0x1000");
    Regions().CheckOriginOverlaps();
    // low covers 0x0000-0x0FFF and high 0x0800-0x17FF, so they meet at 0x800. One pair gives two
    // messages, one from each pass; the assertion stops the test before missing texts are indexed.
    ASSERT_EQ(w.Count(kMsgRegionsOverlap), 2);
    const std::vector<std::string> texts = w.Messages();
    EXPECT_NE(texts[0].find("low and high"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("logical address 0x800"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("physical address 0x800"), std::string::npos) << texts[1];
}

TEST_F(OriginTest, RegionsSharingOneByteOrApartAreNotReported) {
    Rcodorg("a 0 0x0000 0x1000");
    // a ends at 0x0FFF, exactly where b starts. A single shared byte is tolerated.
    Rcodorg("b 0 0x0FFF 0x1000");
    Rcodorg("c 0 0x3000 0x100");
    Xcodorg("x1 0x10 0xE000 0x1000");
    Xcodorg("x2 0x11 0xE000 0x1000");  // same logical window, other pages
    Regions().CheckOriginOverlaps();
    EXPECT_EQ(w.Count(kMsgRegionsOverlap), 0);
}

TEST_F(OriginTest, DownwardRegionsAreCheckedByTheirLowEnd) {
    Rvarorg("vars 0 0xDFFF 0x1000");  // 0xD000-0xDFFF
    Rcodorg("code 0 0xC000 0x1002");  // 0xC000-0xD001
    // The low end of vars is 0xDFFF - 0x1000 + 1 = 0xD000. The code region reaches 0xD001, so two
    // bytes are shared, one more than is tolerated, and both passes report it.
    Regions().CheckOriginOverlaps();
    EXPECT_EQ(w.Count(kMsgRegionsOverlap), 2);
}

TEST_F(OriginTest, AfterAResetEveryCacheAnswersThePlaceholder) {
    Rcodorg("r1 0 0x4000 0x1000 apply");
    Xcodorg("x1 0x10 0xE000 0x1000 apply");
    w.emission.SelectCacheSet(1);  // copies bound to the regions too
    Regions().ResetOriginRegions();
    EXPECT_TRUE(Regions().List().empty());
    // With no region bound, CurrentRegion gives the placeholder, recognised here by its name.
    for (EmitCache* cache : w.emission.AllCaches()) EXPECT_EQ(cache->CurrentRegion().name, "$nullorg");
    EmitCache& root = *w.emission.slots.RootCodeCache;
    // Armed before the write, so that the byte put without a region brings the message.
    root.ArmRegionWarning();
    root.PutByte(0);
    EXPECT_EQ(w.Count(kMsgNoRegion), 1);
}

TEST_F(OriginTest, RootAddressesTakeThePageOfTheRootVariableRegion) {
    EXPECT_EQ(Regions().RootAddressToAddr24(0xC800), MakeAddr24(0, 0xC800));  // unbound
    Rvarorg("rv 2 0xCFFF 0x1000 apply");  // fills down: 0xC000-0xCFFF
    EXPECT_EQ(Regions().RootAddressToAddr24(0xC800), MakeAddr24(2, 0xC800));
    // Tests both edges: 0xC000 is the lowest byte of the region and takes its page, while 0xD000
    // lies one past the top and gets page 0.
    EXPECT_EQ(Regions().RootAddressToAddr24(0xC000), MakeAddr24(2, 0xC000));
    EXPECT_EQ(Regions().RootAddressToAddr24(0xD000), MakeAddr24(0, 0xD000));
}

TEST_F(OriginTest, DebugAndNodebugRegionsGetCachesOfTheirOwnAndTheSwitchPicksOne) {
    Xcodorg("xd 0x10 0xE000 0x1000 debug");
    Xcodorg("xn 0x20 0xE000 0x1000 nodebug");
    CacheSlots& slots = w.emission.slots;
    ASSERT_NE(slots.DebugXmemCache, nullptr);
    ASSERT_NE(slots.NodebugXmemCache, nullptr);
    EXPECT_EQ(Region("xd").cache, slots.DebugXmemCache);
    EXPECT_EQ(Region("xn").debugMode, kDebugModeNodebug);
    EXPECT_EQ(EmitCacheProbe::Capacity(*slots.DebugXmemCache), 4096);

    // The switch changes which cache the slot points to. That cache then stands at the start of
    // its own region, as neither has been filled yet.
    w.emission.SwitchDebugXmemCache(false);
    EXPECT_EQ(slots.XmemCodeCache, slots.NodebugXmemCache);
    EXPECT_EQ(slots.XmemCodeCache->CurrentAddress(), MakeAddr24(0x20, 0xE000));
    w.emission.SwitchDebugXmemCache(true);
    EXPECT_EQ(slots.XmemCodeCache, slots.DebugXmemCache);
    EXPECT_EQ(slots.XmemCodeCache->Region(), &Region("xd"));
}

// Bytes kept clear in a region (the pointer check's page map) are passed by
// every cache that starts filling the region below their end later: here
// the debug region's own cache; a region without them starts as it stands.
TEST_F(OriginTest, ACacheStartingInARegionGoesOnPastTheBytesKeptClear) {
    Xcodorg("xd 0x10 0xE000 0x1000 apply debug");
    Xcodorg("xn 0x20 0xE000 0x1000 nodebug");
    // Called after xd was applied, so the move past the kept bytes is seen when the switch binds
    // the debug cache. It then starts at 0xE100, while the region on page 0x20 is unaffected.
    Regions().KeepClear(MakeAddr24(0x10, 0xE000), MakeAddr24(0x10, 0xE100));
    CacheSlots& slots = w.emission.slots;
    w.emission.SwitchDebugXmemCache(true);
    EXPECT_EQ(slots.XmemCodeCache->CurrentAddress(), MakeAddr24(0x10, 0xE100));
    w.emission.SwitchDebugXmemCache(false);
    EXPECT_EQ(slots.XmemCodeCache->CurrentAddress(), MakeAddr24(0x20, 0xE000));
}

// A region filled downward starts at its top even with kept bytes there:
// moved past them, its cache would start above the region.
TEST_F(OriginTest, ACacheFillingDownwardStartsAtItsTopWhateverIsKeptClear) {
    Regions().KeepClear(MakeAddr24(0, 0xCF00), MakeAddr24(0, 0xD000));
    Rvarorg("rv 0 0xCFFF 0x1000 apply");
    EXPECT_EQ(w.emission.slots.RootVarCache->CurrentAddress(), MakeAddr24(0, 0xCFFF));
}

TEST_F(OriginTest, ResumeThenDebugLeavesTheDirectiveCacheBound) {
    // The resume is carried out before the debug word is read: the directive's own cache is bound
    // to the region, and only then does the region's cache field change to the debug cache.
    Xcodorg("xc 0x10 0xE000 0x1000 resume debug");
    EXPECT_EQ(w.emission.slots.XmemCodeCache->Region(), &Region("xc"));
    EXPECT_EQ(Region("xc").cache, w.emission.slots.DebugXmemCache);
}

}  // namespace
