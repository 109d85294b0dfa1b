// What the logic of a text window asks of the screen. The widget implements
// it; unit tests record the calls. Pixel coordinates are 32-bit.
#pragma once
#include <cstdint>
#include <string>

class TextSurface {
public:
    virtual ~TextSurface() = default;
    virtual void InvalidateRect(int x, int y, int width, int height) = 0;  // repaint later, no erase
    virtual void InvalidateAll() = 0;
    virtual void ScrollPixels(int dx, int dy) = 0;  // move the shown pixels, repaint the uncovered strip
    virtual void SetVerticalRange(int maximum) = 0;  // 1 .. maximum
    virtual void SetVerticalPosition(int position) = 0;
    virtual void SetHorizontalPosition(int position) = 0;
    virtual bool HasFocus() const = 0;
    virtual bool IsShown() const = 0;
    virtual void CreateCaret(int width, int height, bool grey) = 0;
    virtual void DestroyCaret() = 0;
    virtual void MoveCaret(int x, int y) = 0;
    virtual void HideCaret() = 0;  // counted: each hide needs a show
    virtual void ShowCaret() = 0;
    // Focused: the caret's display line and column; on focus loss (false, 0, 0).
    virtual void ReportCaret(bool focused, int line, int column) = 0;
    virtual void StartSelectionTimer() = 0;  // every 50 ms while a mouse selection runs
    virtual void StopSelectionTimer() = 0;
    virtual void Beep() = 0;
};

// Where the function-lookup command sends the word at the caret (the
// function help dialogs in the program).
class FunctionLookup {
public:
    virtual ~FunctionLookup() = default;
    // word is null when there is no word at the caret.
    virtual void Lookup(const std::string* word, int lookupOnly, int32_t caret) = 0;
};
