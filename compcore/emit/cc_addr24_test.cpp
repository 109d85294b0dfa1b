/*
 * Checks the conversions, arithmetic and comparisons of Addr24Window against addresses worked out
 * by hand. A window address stands for its page times 0x1000 plus its logical part, a root address
 * for its logical part alone, and the expected values follow from that. The tests share no state,
 * and those that need the board's layout take it from BoardWindow.
 */
#include "cc_addr24.h"

#include <gtest/gtest.h>

namespace {

Addr24Window BoardWindow() {
    Addr24Window window;
    window.SetWindowPage(14);  // window at 0xE000
    return window;
}

TEST(Addr24, PhysicalAddressesOfRootAndWindowAddresses) {
    const Addr24Window w = BoardWindow();
    EXPECT_EQ(w.XmemWindowStart, 0xE000u);
    // 5 * 0x1000 + 0xE123 = 0x13123. In the next check 0x1234 lies below the window, so page 5
    // adds nothing.
    EXPECT_EQ(w.Addr24ToPhysical(MakeAddr24(5, 0xE123)), 0x13123u);
    EXPECT_EQ(w.Addr24ToPhysical(MakeAddr24(5, 0x1234)), 0x01234u);
    EXPECT_EQ(w.PhysicalToAddr24(0x13123), MakeAddr24(5, 0xE123));
}

TEST(Addr24, EveryPhysicalAddressGetsWindowFormAndComesBack) {
    const Addr24Window w = BoardWindow();
    const ADDR24 low = w.PhysicalToAddr24(0x01234);
    // Page 0xF3 reaches low memory by wrapping: 0xF3000 + 0xE234 = 0x101234, of which 20 bits
    // leave 0x01234.
    EXPECT_EQ(low, MakeAddr24(0xF3, 0xE234));
    EXPECT_EQ(w.Addr24ToPhysical(low), 0x01234u);
}

TEST(Addr24, AddingCrossesPagesInTheWindowAndWrapsInRoot) {
    const Addr24Window w = BoardWindow();
    // 5:EFFF is physical 0x13FFF, and the byte after it, 0x14000, is 6:E000.
    EXPECT_EQ(w.Addr24Add(MakeAddr24(5, 0xEFFF), 1), MakeAddr24(6, 0xE000));
    EXPECT_EQ(w.Addr24Add(MakeAddr24(0, 0x1000), -0x1001), MakeAddr24(0, 0xFFFF));
    // A root address keeps whatever its upper bytes held.
    EXPECT_EQ(w.Addr24Add(0x7F031000u, 2), 0x7F031002u);
}

// Code runs on past its page's end under the same page: moving along it
// keeps the page while the logical part stays in the window.
TEST(Addr24, MovingAlongCodeKeepsThePageWithinTheWindow) {
    const Addr24Window w = BoardWindow();
    struct Case {
        ADDR24 from;
        int32_t count;
        ADDR24 expected;
    } cases[] = {
        {MakeAddr24(5, 0xEFFF), 1, MakeAddr24(5, 0xF000)},   // Addr24Add gives page 6, 0xE000
        {MakeAddr24(5, 0xF010), -0x20, MakeAddr24(5, 0xEFF0)},
        {MakeAddr24(5, 0xE005), -6, MakeAddr24(4, 0xEFFF)},  // below the window: as Addr24Add
        {MakeAddr24(5, 0xFFFF), 1, MakeAddr24(7, 0xE000)},   // past 64 KB: as Addr24Add
        {MakeAddr24(0, 0x1000), -0x1001, MakeAddr24(0, 0xFFFF)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.Addr24AddInCode(c.from, c.count), c.expected) << std::hex << c.from << " " << c.count;
        // Both forms must name the same byte: 5:F000 and 6:E000 are both physical 0x14000.
        EXPECT_EQ(w.Addr24ToPhysical(w.Addr24AddInCode(c.from, c.count)),
                  w.Addr24ToPhysical(w.Addr24Add(c.from, c.count)));
    }
}

TEST(Addr24, EqualityDependsOnTheFirstAddress) {
    const Addr24Window w = BoardWindow();
    // The first address is a root address, so the pages 0 and 7 are not compared; in the next
    // check it is a window address and they are.
    EXPECT_TRUE(w.Addr24Equal(MakeAddr24(0, 0x1234), MakeAddr24(7, 0x1234)));
    EXPECT_FALSE(w.Addr24Equal(MakeAddr24(0, 0xE000), MakeAddr24(1, 0xE000)));
    EXPECT_TRUE(w.Addr24Equal(0x0105E000u, 0x0205E000u));  // top byte ignored
    EXPECT_TRUE(w.Addr24Equal(0xAB001234u, 0x00001234u));
}

TEST(Addr24, OrderAndDistanceArePhysical) {
    const Addr24Window w = BoardWindow();
    const ADDR24 highPageLowLogical = MakeAddr24(6, 0xE000);  // 0x14000
    const ADDR24 lowPageHighLogical = MakeAddr24(5, 0xEFFF);  // 0x13FFF
    EXPECT_TRUE(w.Addr24Less(lowPageHighLogical, highPageLowLogical));
    EXPECT_FALSE(w.Addr24Less(highPageLowLogical, lowPageHighLogical));
    // The distance is the first address minus the second: 0x14000 - 0x13FFF = 1, although the
    // logical parts are in the opposite order.
    EXPECT_EQ(w.Addr24Distance(highPageLowLogical, lowPageHighLogical), 1);
    EXPECT_EQ(w.Addr24Distance(lowPageHighLogical, highPageLowLogical), -1);
}

TEST(Addr24, BeforeTheFirstCompilationEveryAddressIsAWindowAddress) {
    const Addr24Window w;
    // Even logical 0x0010 has its page counted here: 2 * 0x1000 + 0x10 = 0x2010.
    EXPECT_EQ(w.Addr24ToPhysical(MakeAddr24(2, 0x0010)), 0x02010u);
}

TEST(Addr24, PackedBytesAreLogicalLowFirstThenPage) {
    const uint8_t packed[3] = {0x34, 0x12, 0x05};
    EXPECT_EQ(Addr24FromBytes(packed), MakeAddr24(5, 0x1234));
    // The top byte, 0x12, shows up in neither part.
    EXPECT_EQ(Addr24Offset(0x12345678u), 0x5678);
    EXPECT_EQ(Addr24Page(0x12345678u), 0x34);
}

}  // namespace
