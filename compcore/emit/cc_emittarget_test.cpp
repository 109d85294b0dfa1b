/*
 * Feeds source text with origin lines through the front end and checks what reaches the parser,
 * the region table and the cache slots. The same program runs for two CPUs: one carries the origin
 * lines out, the other passes them on as text.
 */
#include "cc_emittarget.h"

#include <gtest/gtest.h>

#include "emit_frontend_fixture.h"

namespace {

using Compiler = fake::FrontEndEmission;

// The segment is given as a macro, so the origin line works only if macros are expanded before its
// numbers are read. The first origin line declares the region, the second activates it.
const char* const kProgram =
    "#define XSEG 0x10\n"
    "#xcodorg xc1 XSEG 0xE000 0x2000\n"
    "#xcodorg xc1 apply\n"
    "int x;\n";

TEST(EmissionTarget, OnTheTarvexAnOriginLineBindsItsCache) {
    Compiler compiler(kProgram);
    compiler.emission.window.SetWindowPage(14);
    // The CPU has to be set before the lines are pulled, as the directives are handled during that
    // reading.
    compiler.emission.TargetCpuWord = kCpuTarvex;
    EXPECT_EQ(compiler.ParserLines(), std::vector<std::string>{"int x;"});
    EmitCache& xmem = *compiler.emission.slots.XmemCodeCache;
    ASSERT_NE(xmem.Region(), nullptr);
    EXPECT_EQ(xmem.Region()->name, "xc1");
    EXPECT_EQ(xmem.CurrentAddress(), MakeAddr24(0x10, 0xE000));
    EXPECT_EQ(compiler.frontEnd.diagnostics.list.entryCount, 0);
}

TEST(EmissionTarget, OnTheZ180AnOriginLineReachesTheParserAsText) {
    Compiler compiler(kProgram);
    compiler.emission.TargetCpuWord = kCpuZ180;
    const std::vector<std::string> lines = compiler.ParserLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("#xcodorg xc1 0x10 0xE000 0x2000"), std::string::npos) << lines[0];
    EXPECT_TRUE(compiler.emission.Regions().List().empty());
}

TEST(EmissionTarget, SlotsAnswerForTheirCaches) {
    Compiler compiler("");
    EmissionDirectiveTarget& target = compiler.target;
    compiler.emission.window.SetWindowPage(14);
    compiler.emission.slots.RootCodeCache->SetAddress(0x4000);
    EXPECT_EQ(target.CacheAddress(CacheSlot::RootCode), 0x4000u);
    EXPECT_TRUE(target.CacheOnPlaceholderRegion(CacheSlot::RootCode));
    EXPECT_EQ(target.XmemWindowStart(), 0xE000);
    // One byte past 0xEFFF steps the page and returns to the start of the window: 5:0xEFFF becomes
    // 6:0xE000.
    EXPECT_EQ(target.Addr24Add(MakeAddr24(5, 0xEFFF), 1), MakeAddr24(6, 0xE000));
    target.SelectCodeCache(MakeAddr24(5, 0xE000));
    EXPECT_EQ(compiler.emission.slots.CurrentCodeCache, compiler.emission.slots.XmemCodeCache);
}

}  // namespace
