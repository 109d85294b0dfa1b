#include "debug_text_window.h"

#include "textpos.h"

cDebugTextWindow::cDebugTextWindow(int rows, int columns, const DebugWindowParts& parts, int helpContext,
                                   QWidget* parent)
    : cTextCircular(rows, columns, 0, parts.shared, parts.look, parts.beeper, parts.lookup, parent),
      executionForeground_(parts.executionForeground), executionBackground_(parts.executionBackground),
      helpContext_(helpContext) {
    SetupWithSettings();
}

void cDebugTextWindow::SetPainting(bool on) {
    viewport()->setUpdatesEnabled(on);
    if (on) viewport()->update();
}

void cDebugTextWindow::GetCaret(int& line, int& column) {
    const int32_t caret = Ring().GetCaret();
    line = PositionLine(caret);
    column = PositionIndex(caret);
}

void cDebugTextWindow::SetCaret(int line, int column) {
    storedCaret_ = PackPosition(line, column);
    Ring().SetCaret(storedCaret_);
}

void cDebugTextWindow::RestoreStoredCaret() { Ring().SetCaret(storedCaret_); }

void cDebugTextWindow::HighlightRow(int row) {
    Ring().AddHighlight(PackPosition(row, 0), PackPosition(row + 1, 0), executionBackground_, executionForeground_,
                        true);
}

std::string cDebugTextWindow::RowText(int row) {
    if (row < 0 || row >= Ring().LineCount()) return {};
    const char* text = Ring().LockLine(row);
    std::string copy = text ? text : "";
    Ring().UnlockLine(row);
    return copy;
}

void cDebugTextWindow::changeEvent(QEvent* event) {
    cTextCircular::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) ApplySettings();
}
