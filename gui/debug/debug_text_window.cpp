/*
 * Ties a debugger window's rows to the caret, the execution row's colours, the help page and the
 * settings. The debugger's calls arrive through DebugTextWindow and act on the ring behind Ring(),
 * while Qt's events and the shell's commands go on to cTextCircular unless the help page answers
 * them.
 */
#include "debug_text_window.h"

#include <QKeyEvent>

#include "required_link.h"
#include "textpos.h"

cDebugTextWindow::cDebugTextWindow(int rows, int columns, const DebugWindowParts& parts, int helpContext,
                                   QWidget* parent)
    : cTextCircular(rows, columns, 0, parts.shared, parts.look, parts.beeper, parts.lookup, parts.boxes, parent),
      executionForeground_(parts.executionForeground), executionBackground_(parts.executionBackground),
      helpContext_(helpContext), help_(parts.help) {
    // CmHelp calls help_ without a test of its own, so an empty link has to be refused here.
    vl::RequireLink(help_, "cDebugTextWindow", "help");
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

// The position is stored as well as set, so that RestoreStoredCaret can return to it after the
// ring's caret has moved.
void cDebugTextWindow::SetCaret(int line, int column) {
    storedCaret_ = PackPosition(line, column);
    Ring().SetCaret(storedCaret_);
}

void cDebugTextWindow::RestoreStoredCaret() { Ring().SetCaret(storedCaret_); }

// The mark ends at column 0 of the next row and so needs no row length: row 5 is marked from (5,
// 0) to (6, 0).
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

void cDebugTextWindow::CmHelp() {
    if (helpContext_ != 0) help_(this, static_cast<uint32_t>(helpContext_));
}

bool cDebugTextWindow::Command(int id) {
    // Context 0 means no help page, and the command goes to the base class. HandlesCommand and
    // CommandEnabled make the same test and must change with this one.
    if (id == vl::kCmHelp && helpContext_ != 0) {
        CmHelp();
        return true;
    }
    return cTextCircular::Command(id);
}

bool cDebugTextWindow::HandlesCommand(int id) const {
    return (id == vl::kCmHelp && helpContext_ != 0) || cTextCircular::HandlesCommand(id);
}

bool cDebugTextWindow::CommandEnabled(int id) const {
    if (id == vl::kCmHelp && helpContext_ != 0) return true;
    return cTextCircular::CommandEnabled(id);
}

void cDebugTextWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && helpContext_ != 0) {
        CmHelp();
        return;
    }
    cTextCircular::keyPressEvent(event);
}
