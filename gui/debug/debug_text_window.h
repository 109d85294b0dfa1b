// The pane of every debugger window: a ring of rows (cTextCircular) that the
// debugger fills through DebugTextWindow. It keeps the caret the debugger
// last set, colours the execution row, and takes its font and colours from
// its own settings section whenever the palette changes.
#pragma once
#include <QEvent>

#include "debug_seams.h"
#include "text_circular.h"

// What every debugger window is made with.
struct DebugWindowParts {
    TextWindowsState& shared;
    const TextLookSource& look;  // the window's settings section
    Beeper& beeper;
    FunctionLookup& lookup;
    // The execution row's colours.
    COLORREF executionForeground;
    COLORREF executionBackground;
};

class cDebugTextWindow : public cTextCircular, public DebugTextWindow {
    Q_OBJECT
public:
    cDebugTextWindow(int rows, int columns, const DebugWindowParts& parts, int helpContext,
                     QWidget* parent = nullptr);

    // DebugTextWindow
    void AppendLine(const std::string& text) override { cTextCircular::AppendLine(text.c_str()); }
    void AppendLine(const char* text) override { cTextCircular::AppendLine(text); }
    void SetLine(int row, const std::string& text) override { cTextCircular::SetLine(row, text.c_str()); }
    void Clear() override { cTextCircular::Clear(); }
    void SetPainting(bool on) override;
    void GetCaret(int& line, int& column) override;
    void SetCaret(int line, int column) override;
    void RestoreStoredCaret() override;
    void ClearHighlights() override { Ring().ClearHighlights(true); }
    void HighlightRow(int row) override;
    void ClearCycleList() override {}
    void AddCycleCount(int) override {}

    // The text of a row as the window shows it.
    std::string RowText(int row);
    // The help context of the window (the help command of the help viewer).
    int HelpContext() const { return helpContext_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    int32_t storedCaret_ = 0;
    COLORREF executionForeground_;
    COLORREF executionBackground_;
    int helpContext_;
};
