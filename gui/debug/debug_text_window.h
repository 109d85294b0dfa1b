// The pane of every debugger window: a ring of rows (cTextCircular) that the
// debugger fills through DebugTextWindow. It keeps the caret the debugger
// last set, colours the execution row, and takes its font and colours from
// its own settings section whenever the palette changes.
#pragma once
#include <QEvent>
#include <functional>

#include "debug_seams.h"
#include "text_circular.h"

// What every debugger window is made with.
struct DebugWindowParts {
    TextWindowsState& shared;
    const TextLookSource& look;  // the window's settings section
    Beeper& beeper;
    FunctionLookup& lookup;
    vl::MessageBoxes& boxes;
    // The execution row's colours.
    COLORREF executionForeground;
    COLORREF executionBackground;
    // The shell's help at a context, over the owner.
    std::function<void(QWidget* owner, uint32_t context)> help;
};

class cDebugTextWindow : public cTextCircular, public DebugTextWindow {
    Q_OBJECT
public:
    cDebugTextWindow(int rows, int columns, const DebugWindowParts& parts, int helpContext,
                     QWidget* parent = nullptr);

    // DebugTextWindow
    // Appending brings the newest row into view; the caret stays there when
    // the debugger puts it back after a fill.
    void AppendLine(const std::string& text) override { AppendLine(text.c_str()); }
    void AppendLine(const char* text) override {
        cTextCircular::AppendLine(text);
        storedCaret_ = Ring().GetCaret();
    }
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
    // The shell's help, for the window's dialogs too.
    const std::function<void(QWidget*, uint32_t)>& Help() const { return help_; }
    // The help command shows the window's help page; F1 in the window does too.
    void CmHelp();
    bool Command(int id) override;
    bool HandlesCommand(int id) const override;
    bool CommandEnabled(int id) const override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int32_t storedCaret_ = 0;
    COLORREF executionForeground_;
    COLORREF executionBackground_;
    int helpContext_;
    std::function<void(QWidget*, uint32_t)> help_;
};
