// Page arithmetic of printed text windows, free of any drawing: how many lines
// fit on a page, how many pages a text needs, which pages a selection covers,
// which lines land on a page, how tabs expand on paper, how many characters
// fit before the right margin, and how large a page looks in the preview.
// The renderer lays pages out in the window's screen units; the sizes passed
// here are in those units.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace print_layout {

// A printed line is cut to fewer characters than this.
constexpr int kMaxPrintedChars = 255;
// Line height used when the font's metrics are not available.
constexpr int kFallbackLineHeight = 10;

// Page margins in thousandths of an inch.
struct Margins {
    int left = 183;
    int top = 171;
    int right = 165;
    int bottom = 183;
    bool operator==(const Margins&) const = default;
};

// Replaces each tab by spaces up to the next multiple of `tabWidth`, counted
// from column 0 of `text`; a tab at a multiple gives a full width. The text
// ends before the first tab whose expansion would make it kMaxPrintedChars
// characters or longer. Text without tabs is returned as it stands.
std::string ExpandTabsForPrint(std::string_view text, int tabWidth);

// Converts a length in printer device pixels to screen units.
int DeviceToScreen(int devicePixels, int screenDpi, int deviceDpi);

// Lines that fit between the top and bottom margins of a page `pageHeight`
// units high; 0 when not even one fits.
int LinesPerPage(int pageHeight, int dpiY, const Margins& margins, int lineHeight);

// x of the printed text and its right edge, in screen units.
int TextLeft(int dpiX, const Margins& margins);
int TextRightEdge(int pageWidth, int dpiX, const Margins& margins);
// Whole character cells between the left and right margins (at least 0).
int CharsBeforeMargin(int pageWidth, int dpiX, const Margins& margins, int cellWidth);
// y of the n-th line drawn on a page.
int LineTop(int dpiY, const Margins& margins, int n, int lineHeight);

// Pages needed for `lineCount` lines: rounded up, at least 1; 0 when no line
// fits on a page.
int PageCount(int lineCount, int linesPerPage);

struct PageRange {
    int first = 1;
    int last = 1;
    bool operator==(const PageRange&) const = default;
};

// A selection between two packed positions, in either order, reduced to the
// lines it prints: a selection ending at byte index 0 leaves its end line out
// (unless that would leave no line at all).
struct LineSpan {
    int first = 0;
    int last = -1;  // inclusive; last < first means no line
    bool Contains(int line) const { return line >= first && line <= last; }
    bool operator==(const LineSpan&) const = default;
};
LineSpan SelectionLines(int32_t anchor, int32_t end);

// Pages holding the lines of a selection.
PageRange SelectionPages(int32_t anchor, int32_t end, int linesPerPage);

// Puts a chosen range into minimum..maximum and in order.
PageRange ClampPageRange(PageRange chosen, int minimum, int maximum);

// Lines printed on page `page` (from 1), top to bottom: the page's share of
// the text, less those outside `selection` when one is given (they take no
// room). Stops at the first line past the text.
std::vector<int> PageLines(int page, int linesPerPage, int lineCount,
                           const LineSpan* selection = nullptr);

// A rectangle in the preview's client area.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// Distance of the first page view from the client's edges, and the gap
// between the two page views.
constexpr int kPreviewEdge = 15;
constexpr int kPreviewGap = 30;

// The first page view for a client of the given size and a page extent
// (device pixels): it fills the client's height when the page is the
// narrower shape, else its width, keeping the page's proportions.
Rect PreviewPageRect(int clientWidth, int clientHeight, int extentWidth, int extentHeight);
// The second page view beside the first.
Rect SecondPreviewPageRect(const Rect& first);

// The page numbers of the preview's one or two page views and its commands.
class PreviewPager {
public:
    explicit PreviewPager(int maximumPage, bool landscape);

    int FromPage() const { return from_; }
    bool TwoPages() const { return twoPages_; }
    // Page shown in view 2; 0 is an empty page.
    int SecondViewPage() const { return secondView_; }

    bool CanPrevious() const { return from_ != 1; }
    bool CanNext() const { return to_ != maximum_; }
    bool CanTwoPages() const { return !landscape_; }

    void Previous();
    void Next();
    void OnePage();
    void ShowTwoPages();
    // "Page 1" or "Page 1 - 2".
    std::string PageText() const;

private:
    int from_ = 1;
    int to_ = 1;
    int maximum_ = 1;
    int secondView_ = 0;
    bool twoPages_ = false;
    bool landscape_ = false;
};

}  // namespace print_layout
