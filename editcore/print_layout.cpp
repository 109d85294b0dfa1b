/*
 * Computes where printed text and its preview go, in integer arithmetic that rounds down.
 * LinesPerPage supplies the page capacity that PageCount, SelectionPages and PageLines take, and a
 * capacity of 0 means that no line fits. Text lines count from 0 and pages from 1. PreviewPager is
 * the only part with state: it keeps the first and last page shown in step with the second view.
 */
#include "print_layout.h"

#include <algorithm>
#include <cstdio>

#include "textpos.h"

namespace print_layout {

std::string ExpandTabsForPrint(std::string_view text, int tabWidth) {
    const int width = std::max(1, tabWidth);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\t') {
            out.push_back(c);
            continue;
        }
        const int column = static_cast<int>(out.size());
        // The result is between 1 and width: with width 4, a tab at column 2 gives 2 spaces and
        // one at column 8 gives 4.
        const int spaces = width - column % width;
        if (column + spaces >= kMaxPrintedChars) break;
        out.append(static_cast<size_t>(spaces), ' ');
    }
    return out;
}

int DeviceToScreen(int devicePixels, int screenDpi, int deviceDpi) {
    if (deviceDpi <= 0) return devicePixels;
    // The product is formed in 64 bits before dividing, so it cannot overflow: 2480 pixels at 300
    // dpi become 793 at 96 dpi.
    return static_cast<int>(static_cast<int64_t>(devicePixels) * screenDpi / deviceDpi);
}

// With height 1056, 96 dpi and the default margins, 96 * 354 / 1000 gives 33 units of margin. That
// leaves 1056 - 1 - 33 = 1022, or 63 lines of height 16.
int LinesPerPage(int pageHeight, int dpiY, const Margins& margins, int lineHeight) {
    const int height = lineHeight > 0 ? lineHeight : kFallbackLineHeight;
    const int64_t room =
        static_cast<int64_t>(pageHeight) - 1 -
        static_cast<int64_t>(dpiY) * (margins.top + margins.bottom) / 1000;
    if (room <= 0) return 0;
    return static_cast<int>(room / height);
}

int TextLeft(int dpiX, const Margins& margins) {
    return static_cast<int>(static_cast<int64_t>(dpiX) * margins.left / 1000);
}

int TextRightEdge(int pageWidth, int dpiX, const Margins& margins) {
    return pageWidth - static_cast<int>(static_cast<int64_t>(dpiX) * margins.right / 1000);
}

int CharsBeforeMargin(int pageWidth, int dpiX, const Margins& margins, int cellWidth) {
    if (cellWidth <= 0) return 0;
    const int room = TextRightEdge(pageWidth, dpiX, margins) - TextLeft(dpiX, margins);
    return room > 0 ? room / cellWidth : 0;
}

int LineTop(int dpiY, const Margins& margins, int n, int lineHeight) {
    return static_cast<int>(static_cast<int64_t>(dpiY) * margins.top / 1000) + n * lineHeight;
}

int PageCount(int lineCount, int linesPerPage) {
    // Checked before the empty text, so a page without room gives 0 even when there are no lines.
    if (linesPerPage <= 0) return 0;
    if (lineCount <= 0) return 1;
    return (lineCount + linesPerPage - 1) / linesPerPage;
}

LineSpan SelectionLines(int32_t anchor, int32_t end) {
    // Taking the smaller value as the start relies on packed positions comparing in text order.
    const int32_t start = std::min(anchor, end);
    const int32_t stop = std::max(anchor, end);
    LineSpan span{PositionLine(start), PositionLine(stop)};
    if (PositionIndex(stop) == 0 && span.last > span.first) --span.last;
    return span;
}

PageRange SelectionPages(int32_t anchor, int32_t end, int linesPerPage) {
    if (linesPerPage <= 0) return {};
    const LineSpan lines = SelectionLines(anchor, end);
    return {lines.first / linesPerPage + 1, lines.last / linesPerPage + 1};
}

PageRange ClampPageRange(PageRange chosen, int minimum, int maximum) {
    // std::clamp needs its lower bound to be no greater than its upper one, so a maximum below the
    // minimum is raised to it.
    const int high = std::max(minimum, maximum);
    PageRange range{std::clamp(chosen.first, minimum, high), std::clamp(chosen.last, minimum, high)};
    if (range.last < range.first) std::swap(range.first, range.last);
    return range;
}

std::vector<int> PageLines(int page, int linesPerPage, int lineCount, const LineSpan* selection) {
    std::vector<int> lines;
    if (page < 1 || linesPerPage <= 0) return lines;
    const int64_t top = static_cast<int64_t>(page - 1) * linesPerPage;
    for (int i = 0; i < linesPerPage; ++i) {
        const int64_t line = top + i;
        if (line >= lineCount) break;
        // Skipped lines still use up the page's share, so a selection keeps the page numbers of
        // the whole text.
        if (selection && !selection->Contains(static_cast<int>(line))) continue;
        lines.push_back(static_cast<int>(line));
    }
    return lines;
}

Rect PreviewPageRect(int clientWidth, int clientHeight, int extentWidth, int extentHeight) {
    Rect rect{kPreviewEdge, kPreviewEdge, 0, 0};
    if (extentWidth <= 0 || extentHeight <= 0) return rect;
    const int64_t ratio = static_cast<int64_t>(std::min(extentWidth, extentHeight)) * 100 /
                          std::max(extentWidth, extentHeight);
    // For a 2480 x 3508 page ratio is 70. A client of 800 x 500 has 500 < 560, so the height is
    // fixed first at 500 - 30 = 470; percent is then 67 and the width 314. The factor 95 makes the
    // derived side slightly shorter than the true proportion.
    if (clientHeight < ratio * clientWidth / 100) {
        rect.height = std::max(0, clientHeight - 2 * kPreviewEdge);
        const int64_t percent = static_cast<int64_t>(extentWidth) * 95 / extentHeight;
        rect.width = static_cast<int>(rect.height * percent / 100);
    } else {
        rect.width = std::max(0, clientWidth - 2 * kPreviewEdge);
        const int64_t percent = static_cast<int64_t>(extentHeight) * 95 / extentWidth;
        rect.height = static_cast<int>(rect.width * percent / 100);
    }
    return rect;
}

Rect SecondPreviewPageRect(const Rect& first) {
    return {first.x + first.width + kPreviewGap, first.y, first.width, first.height};
}

PreviewPager::PreviewPager(int maximumPage, bool landscape)
    : maximum_(std::max(1, maximumPage)), landscape_(landscape) {}

void PreviewPager::Previous() {
    if (from_ <= 1) return;
    --from_;
    --to_;
    if (twoPages_) secondView_ = to_;
}

void PreviewPager::Next() {
    // Both views advance by one page, so 1 - 2 of three pages becomes 2 - 3 and then stops.
    if (to_ >= maximum_) return;
    ++from_;
    ++to_;
    if (twoPages_) secondView_ = to_;
}

void PreviewPager::OnePage() {
    if (!twoPages_) return;
    twoPages_ = false;
    secondView_ = 0;
    to_ = from_;
}

void PreviewPager::ShowTwoPages() {
    if (twoPages_ || !CanTwoPages()) return;
    twoPages_ = true;
    const int p = from_;
    // On page 3 of 5 the views show 3 and 4. On page 5 they step back to 4 and 5, and a
    // single-page text leaves the second view empty.
    if (p != maximum_) {
        to_ = p + 1;
        secondView_ = to_;
    } else if (p < 2) {
        secondView_ = 0;
    } else {
        from_ = p - 1;
        to_ = p;
        secondView_ = p;
    }
}

std::string PreviewPager::PageText() const {
    char text[32];
    // Two views of a single-page text have from_ equal to to_, and so show one number.
    if (twoPages_ && from_ != to_)
        std::snprintf(text, sizeof text, "Page %d - %d", from_, to_);
    else
        std::snprintf(text, sizeof text, "Page %d", from_);
    return text;
}

}  // namespace print_layout
