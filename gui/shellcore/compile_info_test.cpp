/*
 * Checks the dialog texts by filling a source by hand, building the whole map and looking up
 * single control ids. Message texts are compared through the same resource formatter the code
 * uses, so the tests hold whatever the wording is. The cases cover an untouched source, the time
 * and speed arithmetic, and the address rows with their sizes.
 */
#include "compile_info.h"

#include <gtest/gtest.h>

#include "resources.h"

namespace vl {
namespace {

std::string With(MessageId number, const std::string& value) { return FormatNumbered(number, value); }

TEST(CompileInfo, BeforeAnyCompileTheSpeedHasNoValue) {
    // An untouched source has equal start and end ticks, which takes the branch without a speed.
    const auto texts = CompileInfoTexts({});
    EXPECT_EQ(texts.at(130), GetResourceString(kMsgNoCompileYet));
    EXPECT_EQ(texts.at(129), With(kMsgSeconds, "0"));
    EXPECT_EQ(texts.at(134), "0");
    EXPECT_EQ(texts.at(135), "0");
}

TEST(CompileInfo, SecondsAndLinesPerMinute) {
    struct Case {
        uint32_t lines, milliseconds;
        const char* seconds;
        const char* perMinute;
    };
    // Row one: 1000 lines * 60000 / 2500 ms = 24000 a minute, and 2.5 seconds are cut to 2. In row
    // two the product is 6,000,000,000, above the 32-bit limit of 4,294,967,295.
    const Case cases[] = {
        {1000, 2500, "2", "24000"},
        {100000, 60000, "60", "100000"},  // past where 32 bits overflow
        {4000000, 1000, "1", "240000000"},
    };
    for (const Case& c : cases) {
        CompileInfoSource source;
        source.mmu.lineCount = c.lines;
        // A start other than zero makes a result taken from the end tick alone fail.
        source.mmu.startTick = 5000;
        source.mmu.endTick = 5000 + c.milliseconds;
        const auto texts = CompileInfoTexts(source);
        EXPECT_EQ(texts.at(128), With(kMsgLinesCompiled, std::to_string(c.lines)));
        EXPECT_EQ(texts.at(129), With(kMsgSeconds, c.seconds)) << c.lines;
        EXPECT_EQ(texts.at(130), With(kMsgLinesPerMinute, c.perMinute)) << c.lines;
    }
}

TEST(CompileInfo, MemoryRowsAndSizes) {
    CompileInfoSource source;
    source.window.SetWindowPage(0xE);
    source.mmu.rootCodeStart = 0x0000;
    source.mmu.rootCodeEnd = 0x1FFF;
    // Segment 0x72 adds 0x72000 to the offset: 0x72000 + 0xE000 = 0x80000, and the end at 0xE400
    // becomes 0x80400.
    source.mmu.xmemCodeStart = MakeAddr24(0x72, 0xE000);  // physical 0x80000
    source.mmu.xmemCodeEnd = MakeAddr24(0x72, 0xE400);
    source.mmu.watchCodeStart = 0xC000;
    source.mmu.watchCodeEnd = 0xC0FF;
    source.mmu.rootDataStart = 0xBFFF;  // top
    source.mmu.rootDataEnd = 0xB000;    // lowest
    source.boardType = 0x2a1;
    const auto texts = CompileInfoTexts(source);
    const std::map<int, std::string> expected{
        {101, "0000"},  {102, "1FFF"},  {103, "2000"},  {104, "80000"}, {105, "80400"}, {106, "00400"},
        {107, "C000"},  {108, "C0FF"},  {109, "0100"},  {110, "D000"},  {111, "DFFF"},  {112, "1000"},
        {113, "B000"},  {114, "BFFF"},  {115, "1000"},  {136, "0x02A1"},
    };
    // The id is printed on a mismatch, since the loop would otherwise not tell which control
    // differs.
    for (const auto& [id, text] : expected) EXPECT_EQ(texts.at(id), text) << id;
    EXPECT_EQ(texts.at(125), With(kMsgCodeBytes, std::to_string(0x400 + 0x1FFF + 2)));
    EXPECT_EQ(texts.at(126), With(kMsgRootDataBytes, "4096"));
}

}  // namespace
}  // namespace vl
