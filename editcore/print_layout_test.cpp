#include "print_layout.h"

#include <gtest/gtest.h>

#include "textpos.h"

namespace print_layout {
namespace {

constexpr int kScreenDpi = 96;
constexpr int kLineHeight = 16;  // the test font: 14 high with 2 of leading

TEST(PrintLayoutTest, LetterPagesAtPrinterResolutionGiveLinesPerPage) {
    // Letter at 600 dpi is 5100 x 6600 device pixels, 816 x 1056 on a 96-dpi screen.
    // The margins take 96 * 354 / 1000 = 33 units of the height.
    const int portraitHeight = DeviceToScreen(6600, kScreenDpi, 600);
    const int landscapeHeight = DeviceToScreen(5100, kScreenDpi, 600);
    EXPECT_EQ(portraitHeight, 1056);
    EXPECT_EQ(landscapeHeight, 816);
    EXPECT_EQ(LinesPerPage(portraitHeight, kScreenDpi, Margins{}, kLineHeight), (1055 - 33) / 16);
    EXPECT_EQ(LinesPerPage(landscapeHeight, kScreenDpi, Margins{}, kLineHeight), (815 - 33) / 16);
}

TEST(PrintLayoutTest, LinesPerPageEdges) {
    EXPECT_EQ(LinesPerPage(20, kScreenDpi, Margins{}, kLineHeight), 0);  // margins eat the page
    EXPECT_EQ(LinesPerPage(0, kScreenDpi, Margins{}, kLineHeight), 0);
    // No metrics: lines of 10 units.
    EXPECT_EQ(LinesPerPage(1056, kScreenDpi, Margins{}, 0), 102);
}

TEST(PrintLayoutTest, PageCountRoundsUpWithoutAnEmptyLastPage) {
    constexpr int L = 60;
    struct Case {
        int lines;
        int pages;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {L - 1, 1}, {L, 1}, {L + 1, 2}, {2 * L, 2}, {2 * L + 10, 3}};
    for (const Case& c : cases) EXPECT_EQ(PageCount(c.lines, L), c.pages) << c.lines << " lines";
    EXPECT_EQ(PageCount(10, 0), 0);
}

TEST(PrintLayoutTest, SelectionPagesInEitherDirection) {
    constexpr int L = 60;
    const int32_t top = PackPosition(L + 10, 0);
    const int32_t bottom = PackPosition(2 * L + 10, 0);
    EXPECT_EQ(SelectionPages(top, bottom, L), (PageRange{2, 3}));
    EXPECT_EQ(SelectionPages(bottom, top, L), (PageRange{2, 3}));
    // Ending at the start of the first line of a page leaves that page out.
    EXPECT_EQ(SelectionPages(PackPosition(70, 3), PackPosition(120, 0), L), (PageRange{2, 2}));
    EXPECT_EQ(SelectionPages(PackPosition(70, 3), PackPosition(120, 1), L), (PageRange{2, 3}));
}

TEST(PrintLayoutTest, SelectionLinesDropTheEndLineOnlyAtIndexZero) {
    EXPECT_EQ(SelectionLines(PackPosition(5, 2), PackPosition(9, 0)), (LineSpan{5, 8}));
    EXPECT_EQ(SelectionLines(PackPosition(9, 0), PackPosition(5, 2)), (LineSpan{5, 8}));
    EXPECT_EQ(SelectionLines(PackPosition(5, 2), PackPosition(9, 4)), (LineSpan{5, 9}));
    // A selection inside one line keeps it even when it starts at index 0.
    EXPECT_EQ(SelectionLines(PackPosition(7, 0), PackPosition(7, 0)), (LineSpan{7, 7}));
}

TEST(PrintLayoutTest, PageLinesOfASelectionStartAtTheTopAndStopAtItsEnd) {
    constexpr int L = 60;
    const LineSpan selection = SelectionLines(PackPosition(L + 10, 0), PackPosition(2 * L + 10, 0));
    const std::vector<int> second = PageLines(2, L, 3 * L, &selection);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), L + 10);
    EXPECT_EQ(second.back(), 2 * L - 1);
    EXPECT_EQ(second.size(), 50u);
    const std::vector<int> third = PageLines(3, L, 3 * L, &selection);
    ASSERT_EQ(third.size(), 10u);
    EXPECT_EQ(third.front(), 2 * L);
    EXPECT_EQ(third.back(), 2 * L + 9);
}

TEST(PrintLayoutTest, PageLinesEndWithTheText) {
    const std::vector<int> last = PageLines(3, 60, 130, nullptr);
    ASSERT_EQ(last.size(), 10u);
    EXPECT_EQ(last.front(), 120);
    EXPECT_EQ(last.back(), 129);
    EXPECT_TRUE(PageLines(4, 60, 130, nullptr).empty());
    EXPECT_TRUE(PageLines(0, 60, 130, nullptr).empty());
}

TEST(PrintLayoutTest, ChosenPageRangeIsClamped) {
    struct Case {
        PageRange chosen;
        PageRange clamped;
    };
    const Case cases[] = {
        {{2, 3}, {2, 3}}, {{0, 999}, {1, 5}}, {{-4, 2}, {1, 2}}, {{7, 9}, {5, 5}}, {{4, 2}, {2, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampPageRange(c.chosen, 1, 5), c.clamped) << c.chosen.first << ".." << c.chosen.last;
}

TEST(PrintLayoutTest, ExpandTabsForPrint) {
    struct Case {
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {"abc\td", "abc   d"},  // a tab at a stop gives a full width
        {"ab\td", "ab d"},
        {"\tx", "   x"},
        {"a\t\tb", "a     b"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandTabsForPrint(c.text, 3), c.printed) << c.text;
}

TEST(PrintLayoutTest, ExpandTabsCutsTheLineBeforeATabThatReachesTheLimit) {
    // 250 letters and a tab: the tab would run to column 252, fine; a second
    // tab would reach 255 and ends the printed text before itself.
    const std::string head(250, 'x');
    const std::string printed = ExpandTabsForPrint(head + "\ty\tzzz", 3);
    EXPECT_EQ(printed, head + "  y");
    EXPECT_LT(printed.size(), 255u);
    // Exactly at the limit is already too long.
    const std::string edge(252, 'x');
    EXPECT_EQ(ExpandTabsForPrint(edge + "\tq", 3), edge);
}

TEST(PrintLayoutTest, CharsBeforeTheRightMargin) {
    // 816 wide at 96 dpi: text from 17 to 816 - 15 = 801.
    EXPECT_EQ(TextLeft(kScreenDpi, Margins{}), 17);
    EXPECT_EQ(TextRightEdge(816, kScreenDpi, Margins{}), 801);
    EXPECT_EQ(CharsBeforeMargin(816, kScreenDpi, Margins{}, 8), 98);
    EXPECT_EQ(CharsBeforeMargin(30, kScreenDpi, Margins{}, 8), 0);
    EXPECT_EQ(LineTop(kScreenDpi, Margins{}, 2, kLineHeight), 16 + 32);
}

TEST(PrintLayoutTest, PreviewPageFitsTheClientKeepingTheShape) {
    // Portrait page in a wide client: the height fills the client.
    const Rect wide = PreviewPageRect(1000, 600, 5100, 6600);
    EXPECT_EQ(wide, (Rect{15, 15, 570 * 73 / 100, 570}));
    // Portrait page in a tall narrow client: the width fills it.
    const Rect tall = PreviewPageRect(400, 900, 5100, 6600);
    EXPECT_EQ(tall, (Rect{15, 15, 370, 370 * 122 / 100}));
    EXPECT_EQ(SecondPreviewPageRect(wide), (Rect{15 + wide.width + 30, 15, wide.width, wide.height}));
}

TEST(PrintLayoutTest, PreviewOfAOnePageTextShowsAnEmptySecondPage) {
    PreviewPager pager(1, false);
    EXPECT_FALSE(pager.CanPrevious());
    EXPECT_FALSE(pager.CanNext());
    pager.ShowTwoPages();
    EXPECT_TRUE(pager.TwoPages());
    EXPECT_EQ(pager.FromPage(), 1);
    EXPECT_EQ(pager.SecondViewPage(), 0);
    EXPECT_EQ(pager.PageText(), "Page 1");
}

TEST(PrintLayoutTest, PreviewWalksAFivePageText) {
    PreviewPager pager(5, false);
    EXPECT_FALSE(pager.CanPrevious());
    pager.ShowTwoPages();
    EXPECT_EQ(pager.PageText(), "Page 1 - 2");
    pager.Next();
    EXPECT_EQ(pager.PageText(), "Page 2 - 3");
    EXPECT_EQ(pager.SecondViewPage(), 3);
    EXPECT_TRUE(pager.CanPrevious());
    pager.Next();
    pager.Next();
    EXPECT_EQ(pager.PageText(), "Page 4 - 5");
    EXPECT_FALSE(pager.CanNext());
    pager.Next();
    EXPECT_EQ(pager.PageText(), "Page 4 - 5");
    pager.OnePage();
    EXPECT_FALSE(pager.TwoPages());
    EXPECT_EQ(pager.PageText(), "Page 4");
    EXPECT_TRUE(pager.CanNext());
}

TEST(PrintLayoutTest, TwoPagesOnTheLastPageShowsItOnTheRight) {
    PreviewPager pager(3, false);
    pager.Next();
    pager.Next();
    pager.ShowTwoPages();
    EXPECT_EQ(pager.PageText(), "Page 2 - 3");
    EXPECT_EQ(pager.SecondViewPage(), 3);
}

TEST(PrintLayoutTest, LandscapeDisablesTwoPages) {
    PreviewPager pager(4, true);
    EXPECT_FALSE(pager.CanTwoPages());
    pager.ShowTwoPages();
    EXPECT_FALSE(pager.TwoPages());
}

}  // namespace
}  // namespace print_layout
