// Test helpers of the text-window logic: a surface that records what the
// logic asks of the screen, a character class table, and a pane over plain
// strings.
#pragma once
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "textdisplay_core.h"

namespace textcore_test {

// Scrolls are kept in this type too, with the offsets in x and y and a zero size. The defaulted
// equality lets a test compare a whole recorded list at once.
struct Rect {
    int x, y, width, height;
    bool operator==(const Rect&) const = default;
};

struct Report {
    bool focused;
    int line, column;
    bool operator==(const Report&) const = default;
};

// Repaint, scroll and caret reports pile up in call order, while positions, the range and the
// timer flag keep just the latest value.
class RecordingSurface final : public TextSurface {
public:
    void InvalidateRect(int x, int y, int width, int height) override { rects.push_back({x, y, width, height}); }
    void InvalidateAll() override { ++wholeInvalidations; }
    void ScrollPixels(int dx, int dy) override { scrolls.push_back({dx, dy, 0, 0}); }
    void SetVerticalRange(int maximum) override { verticalMaximum = maximum; }
    void SetVerticalPosition(int position) override { verticalPosition = position; }
    void SetHorizontalPosition(int position) override { horizontalPosition = position; }
    bool HasFocus() const override { return focused; }
    bool IsShown() const override { return true; }
    void CreateCaret(int, int, bool) override {}
    void DestroyCaret() override {}
    void MoveCaret(int x, int y) override { caretX = x, caretY = y; }
    void HideCaret() override { ++hidden; }
    // Hides nest: after two HideCaret calls one show leaves hidden at 1. A show with no hide
    // before it leaves the count at 0 instead of going negative.
    void ShowCaret() override {
        if (hidden > 0) --hidden;
    }
    void ReportCaret(bool isFocused, int line, int column) override { reports.push_back({isFocused, line, column}); }
    void StartSelectionTimer() override { timer = true; }
    void StopSelectionTimer() override { timer = false; }
    void Beep() override { ++beeps; }

    // Drops the recorded calls between two steps of a test. The scroll positions, caret place,
    // hide count, timer, focus and beeps stay as they were.
    void Forget() {
        rects.clear();
        scrolls.clear();
        reports.clear();
        wholeInvalidations = 0;
    }

    std::vector<Rect> rects;
    std::vector<Rect> scrolls;
    std::vector<Report> reports;
    int wholeInvalidations = 0;
    int verticalMaximum = 0;
    int verticalPosition = 0;
    int horizontalPosition = 0;
    // Set by the test and answered by HasFocus; ReportCaret does not change it.
    bool focused = false;
    int caretX = 0, caretY = 0;
    int hidden = 0;
    bool timer = false;
    int beeps = 0;
};

// Letters, digits and the underscore are word characters; bytes 0x81..0x9F
// lead a two-byte character (for the double-byte paths).
inline const std::array<uint32_t, 256>& WordClasses() {
    // Built on the first call and then shared, so the returned reference stays valid for later
    // panes.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> classes{};
        for (int c = 0; c < 256; ++c) {
            // The c < 128 check keeps the upper half independent of the C locale.
            if (c < 128 && std::isalpha(c)) classes[c] = kClassLetter;
            if (c < 128 && std::isdigit(c)) classes[c] = kClassDigit;
        }
        classes['_'] = kClassUnderscore;
        // 0x80 and the bytes from 0xA0 up keep class 0.
        for (int c = 0x81; c <= 0x9F; ++c) classes[c] = kClassLeadByte;
        return classes;
    }();
    return table;
}

// A pane whose lines are plain strings; null outside them.
class StringPane final : public cTextDisplayCore {
public:
    StringPane(TextSurface& surface, TextWindowsState& state, vl::MessageBoxes& boxes, std::vector<std::string> text)
        : cTextDisplayCore(surface, state, WordClasses(), boxes), lines(std::move(text)) {}
    // The pointer goes stale when that string is changed or the vector reallocates. With two
    // lines, 0 and 1 give text, -1 and 2 give null.
    const char* LockLine(int line) override {
        return line >= 0 && line < static_cast<int>(lines.size()) ? lines[line].c_str() : nullptr;
    }
    int LineCount() override { return static_cast<int>(lines.size()); }
    std::vector<std::string> lines;
};

}  // namespace textcore_test
