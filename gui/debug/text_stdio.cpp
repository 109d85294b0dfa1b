/*
 * Shows the program's standard output as a grid of fixed-size character cells and sends keyboard
 * input back. The terminal object holds the screen, the cursor and the input queue; painting reads
 * its cells at the offset given by the two scroll bars. Cell size comes from the widget's font, so
 * the font has to be set before any scroll range is worked out. A typed character is queued and
 * its new count is sent to the board, while arrow keys are only queued.
 */
#include "text_stdio.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "cell_font.h"
#include "xerr.h"

namespace {

// The red part sits in the lowest byte, so 0x00804020 becomes red 32, green 64 and blue 128.
QColor TerminalQColor(vl::TerminalColour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                  static_cast<int>(colour >> 16 & 0xFF));
}

}  // namespace

// Options and services are kept as references, so both must outlive the window.
cTextStdio::cTextStdio(const vl::StdioWindowOptions& options, vl::TerminalColour foreground,
                       vl::TerminalColour background, const TextFontSetting& font,
                       const DebugWindowServices& services, QWidget* parent)
    : QAbstractScrollArea(parent), options_(options), services_(services),
      terminal_(options, foreground, background, [] { QApplication::beep(); }) {
    setObjectName("cTextStdio");
    QFont base = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Height 0 keeps the system font's size, and a negative height counts by its magnitude: -13
    // and 13 both give 13 pixels.
    if (font.height != 0) base.setPixelSize(font.height < 0 ? -font.height : font.height);
    base.setStyleHint(QFont::TypeWriter);
    const QFont face = FirstCellFont(base, CellFontCandidates(font.faceName), viewport());
    // Both widgets need the same face: the cell size is measured with this widget's font, but the
    // painter starts with the viewport's.
    setFont(face);
    viewport()->setFont(face);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, TerminalQColor(background));
    viewport()->setPalette(palette);
    UpdateRange();
}

// Never below 1, because the scroll and paint code divides by the cell size.
int cTextStdio::CellWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M'))); }
int cTextStdio::CellHeight() const { return std::max(1, fontMetrics().height()); }

// The bars count whole rows and columns, not pixels. With 25 terminal rows and 10 visible the
// vertical range is 0 to 15, and it is 0 to 0 when everything fits.
void cTextStdio::UpdateRange() {
    const int visible = std::max(1, viewport()->height() / CellHeight());
    verticalScrollBar()->setRange(0, std::max(0, terminal_.Rows() - visible));
    verticalScrollBar()->setPageStep(visible);
    const int visibleColumns = std::max(1, viewport()->width() / CellWidth());
    horizontalScrollBar()->setRange(0, std::max(0, terminal_.Columns() - visibleColumns));
    horizontalScrollBar()->setPageStep(visibleColumns);
}

void cTextStdio::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateRange();
}

// Scrolls vertically by the least that brings the cursor's row into view. With 10 visible rows,
// the bar at 0 and the cursor in row 12, the bar moves to 3, which shows rows 3 to 12.
void cTextStdio::Follow() {
    const int visible = std::max(1, viewport()->height() / CellHeight());
    QScrollBar* bar = verticalScrollBar();
    const int row = terminal_.CursorRow();
    if (row < bar->value()) bar->setValue(row);
    if (row >= bar->value() + visible) bar->setValue(row - visible + 1);
    if (terminal_.TakeChanged()) viewport()->update();
}

void cTextStdio::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int width = CellWidth(), height = CellHeight();
    const int firstRow = verticalScrollBar()->value();
    const int firstColumn = horizontalScrollBar()->value();
    // One extra row and column cover a cell cut off at the edge; the loops still stop at the
    // terminal's own size.
    const int rows = viewport()->height() / height + 1;
    const int columns = viewport()->width() / width + 1;
    const int ascent = fontMetrics().ascent();
    for (int r = 0; r < rows && firstRow + r < terminal_.Rows(); ++r) {
        const int row = firstRow + r;
        for (int c = 0; c < columns && firstColumn + c < terminal_.Columns(); ++c) {
            const int column = firstColumn + c;
            const vl::StdioTerminal::Cell& cell = terminal_.At(row, column);
            const QRect box(c * width, r * height, width, height);
            painter.fillRect(box, TerminalQColor(cell.background));
            char shown = cell.character;
            // The cursor mark replaces the cell's character and takes its foreground colour. A
            // mark of 0 leaves the character as it is.
            if (row == terminal_.CursorRow() && column == terminal_.CursorColumn() && options_.cursor) shown = options_.cursor;
            if (shown != ' ') {
                painter.setPen(TerminalQColor(cell.foreground));
                // The y given to drawText is the baseline, hence the ascent added to the top of
                // the cell.
                painter.drawText(box.left(), box.top() + ascent, QString(QLatin1Char(shown)));
            }
        }
    }
}

// The character is dropped while run control reads standard input itself, or while an earlier call
// is still talking to the board; busy_ is set before queueing to catch that re-entry.
void cTextStdio::EvChar(uint8_t character) {
    if (services_.run.IsReadingStdioInput() || busy_) return;
    busy_ = true;
    terminal_.QueueChar(character);
    // The main window's guard gives a link failure its recovery: the link
    // closed, the BIOS to be reloaded, the error shown and edit mode.
    services_.guard([this] {
        // Polling is paused so that the timer does not fire during the request.
        services_.stopPollTimer();
        services_.requests.SendTargetStdioCharCount(static_cast<uint8_t>(terminal_.QueuedCount()));
        services_.startPollTimer();
    });
    busy_ = false;
}

void cTextStdio::EvKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier) return;
    switch (key) {
    case Qt::Key_Up: terminal_.QueueKey(vl::TerminalKey::Up); break;
    case Qt::Key_Down: terminal_.QueueKey(vl::TerminalKey::Down); break;
    case Qt::Key_Right: terminal_.QueueKey(vl::TerminalKey::Right); break;
    case Qt::Key_Left: terminal_.QueueKey(vl::TerminalKey::Left); break;
    default: break;
    }
}

bool cTextStdio::Command(int id) {
    if (id != vl::kCmHelp) return false;
    CmHelp();
    return true;
}

void cTextStdio::CmHelp() {
    services_.help(this, kHelpStdioWindow);
}

void cTextStdio::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_F1: CmHelp(); return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: EvKeyDown(event->key(), event->modifiers()); return;
    default: break;
    }
    const QByteArray text = event->text().toLatin1();
    // With Ctrl held only control codes pass, so Ctrl+C arrives as character 3. Keys without text,
    // such as Shift alone, go to the base class.
    if (text.size() == 1 && !(event->modifiers() & Qt::ControlModifier && text[0] >= 32)) {
        EvChar(static_cast<uint8_t>(text[0]));
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
