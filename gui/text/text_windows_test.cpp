/*
 * Drives the text editor and the output pane as real widgets, with sent mouse and key events,
 * scroll bar actions, the clipboard and screenshots. Results are read from the core, the scroll
 * bars or the painted pixels, so the tests cover the path from event to logic and back to the
 * screen. Text positions count lines and indexes from 0, while visible positions, scroll bars and
 * caret reports count from 1, which explains the many additions of 1. Focus and painting take
 * effect through the event loop, so tests run it before they look.
 */
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "cell_font.h"
#include "event_wait.h"
#include "screenshot.h"
#include "text_circular.h"
#include "gui/text/editor_test_support.h"
#include "recording_message_boxes.h"
#include "textdisplay_core_probe.h"

namespace {

class CountingBeeper final : public Beeper {
public:
    void Beep() override { ++beeps; }
    int beeps = 0;
};

TextLook TestLook() {
    TextLook look;
    look.font.faceName = "System";
    look.font.height = -14;
    return look;
}

// Runs the event loop until a timer started now for the given time has fired.
// Qt fires a thread's due timers in the order they fall due, so each timer
// still running that was due before it has fired by then, however slowly the
// loop ran.
void RunTimersDueWithin(int milliseconds) {
    QTimer later;
    later.setSingleShot(true);
    QEventLoop loop;
    QObject::connect(&later, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The nested loop keeps the window alive meanwhile: its own timers and repaints go on.
    later.start(milliseconds);
    loop.exec();
}

// An editor of the given lines, opened as the program opens a file, in a
// window with a line edit to take the focus away.
struct ViewerWindow {
    explicit ViewerWindow(const std::vector<std::string>& text, const TextLook& textLook = TestLook())
        : beeper(fixture.beeper), dialogs(fixture.viewerDialogs) {
        for (TextLook& section : fixture.looks.sections) section = textLook;
        auto* layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        // The editor gets the window as its parent and is destroyed with it. The looks must be
        // filled in before this call, so that it starts with the font under test.
        viewer = fixture.NewEditor("shown.c", text, &window);
        layout->addWidget(viewer);
        layout->addWidget(other);
        window.resize(480, 260);
        window.show();
        window.activateWindow();
        // Caret, focus reports and command enabling depend on the keyboard focus, so the
        // constructor waits until the window is really active.
        viewer->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QApplication::processEvents();
    }
    cTextDisplayCore& Core() { return viewer->Core(); }
    // The viewport point of a display column and line, a quarter or three
    // quarters into the cell.
    QPoint Point(int line, int column, bool rightHalf = false) const {
        const cTextDisplayCore& core = viewer->Core();
        const int x = core.OriginX() + core.CellWidth() * (column - 1) + core.CellWidth() * (rightHalf ? 3 : 1) / 4;
        return {x, TextDisplayCoreProbe::OriginY(core) + core.CellHeight() * (line - 1) + core.CellHeight() / 2};
    }
    std::string Line(int line) {
        cBufFile& buffer = viewer->Editor().File();
        // The text is copied while the line is locked, and the lock is given back even when there
        // is no text. A null line becomes a visible word, so a comparison fails readably instead
        // of crashing.
        const char* text = buffer.LockLine(line);
        std::string copy = text ? text : "<null>";
        buffer.UnlockLine(line, false);
        return copy;
    }

    // The fixture comes before the window, so the window and the editor inside it are destroyed
    // while the fixture's objects still exist.
    editor_test::EditorFixture fixture;
    editor_test::CountingBeeper& beeper;
    editor_test::NoViewerDialogs& dialogs;
    QWidget window;
    QLineEdit* other = nullptr;
    cTextEdit* viewer = nullptr;
};

void Send(QWidget* target, QEvent::Type type, QPoint at) {
    // Qt reports the buttons still down after the event, so a release of the left button carries
    // none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// What a window sees of a double click: press, release, double click, release.
void DoubleClick(QWidget* target, QPoint at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease})
        Send(target, type, at);
}

std::vector<std::string> Numbered(int count) {
    std::vector<std::string> lines;
    // The tab makes display columns and character indexes drift apart, so code that mixes them up
    // shows.
    for (int i = 0; i < count; ++i) lines.push_back("line " + std::to_string(i) + "\tvalue = " + std::to_string(i * 7));
    return lines;
}

// Every printable ASCII character, repeated, spans as many cells as it has
// characters in the font the window draws with, measured on its surface.
void ExpectTextKeepsCells(cTextViewer& viewer) {
    // Eighty copies make a small error add up: a total within 1 pixel means that each character is
    // within 1/80 pixel of the cell. Measuring on the viewport uses the resolution the text is
    // painted at.
    const QFontMetricsF metrics(viewer.viewport()->font(), viewer.viewport());
    const int cell = viewer.Core().CellWidth();
    for (char c = 0x20; c <= 0x7E; ++c)
        EXPECT_NEAR(metrics.horizontalAdvance(QString(80, QLatin1Char(c))), 80.0 * cell, 1.0)
            << "'" << c << "' in " << QFontInfo(viewer.viewport()->font()).family().toStdString();
}

TEST(TextViewerWidget, SetUpGivesAFixedCellAndTheBars) {
    ViewerWindow w(Numbered(100));
    const cTextDisplayCore& core = w.Core();
    EXPECT_GT(core.CellWidth(), 0);
    // The text starts half a cell in from the left edge; Point and GlyphSpans rely on this margin.
    EXPECT_EQ(core.OriginX(), core.CellWidth() / 2);
    EXPECT_EQ(w.viewer->horizontalScrollBar()->minimum(), 1);
    EXPECT_EQ(w.viewer->horizontalScrollBar()->maximum(), 1001);
    // The bar's highest value is the number of lines, so even the last line can be scrolled to the
    // top.
    EXPECT_EQ(w.viewer->verticalScrollBar()->maximum(), 100);
    ExpectTextKeepsCells(*w.viewer);
    const int lines = PositionLine(TextDisplayCoreProbe::VisibleLimit(core));
    // The window grows from 260 to 400 units in height, so more lines must become visible.
    w.window.resize(480, 400);
    QApplication::processEvents();
    EXPECT_GT(PositionLine(TextDisplayCoreProbe::VisibleLimit(core)), lines) << "the visible limit follows the size";
}

// The columns of ink of the first text line as the window paints it: the
// left and right edge of every glyph of "X X X ...".
std::vector<std::pair<int, int>> GlyphSpans(cTextViewer& viewer) {
    const QImage image = viewer.viewport()->grab().toImage();
    const cTextDisplayCore& core = viewer.Core();
    // The background colour is taken from the margin left of the text, at half the height of the
    // first line, where no glyph is painted.
    const QColor background = image.pixelColor(1, TextDisplayCoreProbe::OriginY(core) + core.CellHeight() / 2);
    std::vector<std::pair<int, int>> spans;
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        // Any difference from the background counts as ink here, smoothed edges included, so the
        // text needs a blank between its letters to give separate spans.
        for (int y = TextDisplayCoreProbe::OriginY(core); y < TextDisplayCoreProbe::OriginY(core) + core.CellHeight() && !ink; ++y)
            ink = image.pixelColor(x, y) != background;
        if (ink && !inside) spans.push_back({x, x});
        if (ink) spans.back().second = x;
        inside = ink;
    }
    return spans;
}

// The caret and the mouse measure with the font the window draws with: for
// the settings a new user has (a "Courier New" that this desktop may not
// have, no height) and for other fonts and sizes, the caret stands at the
// left edge of each glyph and a click on a glyph puts the caret beside it.
TEST(TextViewerWidget, CaretAndClicksLandOnTheGlyphsForAnyFont) {
    struct Case {
        const char* name;
        TextFontSetting font;
    };
    const std::vector<Case> cases = {
        {"a new user's settings", {"Courier New", 0, 400}},
        {"DejaVu Sans Mono 20 px", {"DejaVu Sans Mono", -20, 400}},
        {"DejaVu Sans Mono 11 px bold", {"DejaVu Sans Mono", -11, 700}},
        {"a proportional font falls back to one that keeps the cells", {"DejaVu Sans", -15, 400}},
        {"a face not installed", {"No Such Face Anywhere", -13, 400}},
        {"System 14 px", {"System", -14, 400}},
        {"System at the desktop's size", {"System", 0, 400}},
    };
    std::string line;
    // A space after each X keeps the spans apart and puts glyph k at index 2 * k, so the glyph
    // with index 7 is character 14.
    for (int i = 0; i < 30; ++i) line += "X ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLook look = TestLook();
        look.font = c.font;
        ViewerWindow w({line}, look);
        // The line is 60 cells long and must fit in the view, or fewer than 30 glyphs would be
        // painted.
        w.window.resize(1200, 200);
        QApplication::processEvents();
        ExpectTextKeepsCells(*w.viewer);
        const std::vector<std::pair<int, int>> spans = GlyphSpans(*w.viewer);
        ASSERT_EQ(spans.size(), 30u);
        const int cell = w.Core().CellWidth();
        // The first, an inner and the last glyph: an error in the cell width grows with the column
        // and shows most at the end.
        for (int k : {0, 7, 29}) {
            SCOPED_TRACE(k);
            const auto [left, right] = spans[static_cast<std::size_t>(k)];
            w.Core().SetCaret(PackPosition(0, 2 * k));
            QApplication::processEvents();
            // Where the caret is, as the window tells the input method.
            const int caret = w.viewer->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
            // The caret may stand left of the ink, but the whole glyph must lie within one cell
            // from it.
            EXPECT_LE(caret, left);
            EXPECT_GE(caret + cell, right) << "the glyph lies in the caret's cell";
            QTest::mouseClick(w.viewer->viewport(), Qt::LeftButton, {}, QPoint((left + right) / 2 - 1, w.Point(1, 1).y()));
            // The click lands near the middle of the glyph, where rounding decides between its two
            // sides, so the caret may come before or after it.
            const int index = PositionIndex(w.Core().GetCaret());
            EXPECT_TRUE(index == 2 * k || index == 2 * k + 1) << index;
        }
    }
}

// Letters beyond ASCII, whose advance the font check does not cover, are
// drawn each in its own cell.
TEST(TextViewerWidget, LettersBeyondAsciiKeepToTheirCells) {
    std::string line;
    // The byte E9 is a letter in Latin-1, the encoding in which the window shows its bytes.
    for (int i = 0; i < 30; ++i) line += "\xE9 ";
    ViewerWindow w({line});
    w.window.resize(1200, 200);
    QApplication::processEvents();
    const std::vector<std::pair<int, int>> spans = GlyphSpans(*w.viewer);
    ASSERT_EQ(spans.size(), 30u);
    const int cell = w.Core().CellWidth();
    for (int k = 0; k < 30; ++k) {
        // With cells of 8 and an origin of 4, glyph 3 has its cell at 4 + 48 = 52, and its ink may
        // lie from 51 to 60.
        const int left = w.Core().OriginX() + 2 * k * cell;
        EXPECT_GE(spans[static_cast<std::size_t>(k)].first, left - 1) << k;
        EXPECT_LE(spans[static_cast<std::size_t>(k)].second, left + cell) << k;
    }
}

// The choice among installed families takes the first that measures as
// keeping the cells, whatever its fixed-pitch flag says, and keeps the size.
TEST(CellFont, TheFirstFamilyThatKeepsTheCellsIsTaken) {
    QWidget surface;
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPixelSize(15);
    // The base font is proportional, which makes the search below necessary.
    EXPECT_FALSE(KeepsCells(base, &surface));
    const QFont none = FirstCellFont(base, {"DejaVu Sans", "DejaVu Serif"}, &surface);
    EXPECT_EQ(none, base) << "no family keeps the cells: the base stays";
    // The list starts with a family that fails, so the right answer stands in the middle: the
    // search must pass over the first and stop at the second.
    const QFont chosen = FirstCellFont(base, {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}, &surface);
    EXPECT_EQ(QFontInfo(chosen).family(), "DejaVu Sans Mono");
    EXPECT_EQ(chosen.pixelSize(), 15);
    EXPECT_TRUE(KeepsCells(chosen, &surface));
    // Plain ASCII text keeps its cells as a run; a byte beyond ASCII or a tab makes the run unfit
    // for that.
    EXPECT_TRUE(CellSafeRun("int main() { return ~0; }"));
    EXPECT_FALSE(CellSafeRun("caf\xE9"));
    EXPECT_FALSE(CellSafeRun("a\tb"));
}

TEST(TextViewerWidget, ClicksPlaceTheCaretAndDoubleClicksSelectWords) {
    ViewerWindow w({"alpha beta    gamma"});
    QTest::mouseClick(w.viewer->viewport(), Qt::LeftButton, {}, w.Point(1, 2, true));
    EXPECT_EQ(w.Core().GetCaret(), PackPosition(0, 2)) << "the right half of a character puts the caret after it";
    EXPECT_FALSE(TextDisplayCoreProbe::MouseSelecting(w.Core()));

    // The word "beta" has the indexes 6 to 9. Column 8 is its 'e'. Column 11 is the blank right
    // after it, which still selects the word. Column 13 is a blank further on, with blanks on both
    // sides, and selects nothing.
    struct Click {
        int column;
        bool selects;
    };
    for (const Click& c : {Click{8, true}, Click{11, true}, Click{13, false}}) {
        // Clearing first makes sure that a selection seen below comes from this double click and
        // not from the one before.
        w.Core().ClearSelection();
        DoubleClick(w.viewer->viewport(), w.Point(1, c.column));
        EXPECT_EQ(w.Core().HasSelection(), c.selects) << c.column;
        if (c.selects) {
            EXPECT_EQ(w.Core().SelectionStart(), PackPosition(0, 6)) << c.column;
            EXPECT_EQ(w.Core().GetCaret(), PackPosition(0, 10)) << c.column;
        }
        // The second release must end the press that the double click began, or later mouse moves
        // would go on selecting.
        EXPECT_FALSE(TextDisplayCoreProbe::ButtonDown(w.Core()));
    }
}

TEST(TextViewerWidget, HoldingTheButtonBelowTheViewScrollsUntilRelease) {
    ViewerWindow w(Numbered(200));
    QWidget* port = w.viewer->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, w.Point(1, 3));
    // The pointer is placed 40 units below the view and a single move is sent, so the scrolling
    // that follows comes from the timer and not from further mouse events.
    const QPoint below(w.Point(1, 3).x(), port->height() + 40);
    QMouseEvent move(QEvent::MouseMove, below, port->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    EXPECT_TRUE(LoopUntil([&] { return PositionLine(w.Core().FirstVisible()) > 5; }));
    // The selection grows along with the view while the button is held.
    EXPECT_GT(w.Core().SelectionEnd(), PackPosition(5, 0));
    QTest::mouseRelease(port, Qt::LeftButton, {}, below);
    const int32_t first = w.Core().FirstVisible();
    RunTimersDueWithin(200);  // several periods of the scrolling timer
    EXPECT_EQ(w.Core().FirstVisible(), first) << "release stops the scrolling";
    EXPECT_EQ(w.viewer->verticalScrollBar()->value(), PositionLine(first));
}

TEST(TextViewerWidget, KeysMoveTheCaretAndSelect) {
    ViewerWindow w(Numbered(100));
    QTest::keyClick(w.viewer, Qt::Key_Right, Qt::ShiftModifier);
    // Shift with an arrow key starts the selection at the old caret; the plain arrow below drops
    // it again.
    EXPECT_EQ(w.Core().SelectionStart(), 0);
    EXPECT_EQ(w.Core().SelectionEnd(), PackPosition(0, 1));
    QTest::keyClick(w.viewer, Qt::Key_Right);
    EXPECT_FALSE(w.Core().HasSelection());
    QTest::keyClick(w.viewer, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(PositionLine(w.Core().GetCaret()), 99);
    EXPECT_EQ(w.viewer->verticalScrollBar()->value(), PositionLine(w.Core().FirstVisible()));
    QTest::keyClick(w.viewer, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.Core().GetCaret(), 0);
    // The top of the text is visible position 1, 1 while the caret there is 0, 0.
    EXPECT_EQ(w.Core().FirstVisible(), PackPosition(1, 1));

    const int visible = PositionLine(TextDisplayCoreProbe::VisibleLimit(w.Core())) - 1;  // the bottom visible line
    for (int i = 1; i < visible; ++i) QTest::keyClick(w.viewer, Qt::Key_Down);
    EXPECT_EQ(PositionLine(w.Core().GetCaret()) + 1, PositionLine(TextDisplayCoreProbe::VisibleLimit(w.Core())) - 3);
}

TEST(TextViewerWidget, PageAndCtrlKeysKeepTheCaretInView) {
    ViewerWindow w(Numbered(100));
    cTextDisplayCore& core = w.Core();
    // Starting near the top makes the page up hit the start of the text, so both the view and the
    // caret have to be held there.
    core.Scroll(kScrollThumbPosition, 4);
    core.SetCaret(PackPosition(6, 2));
    const int page = PositionLine(TextDisplayCoreProbe::VisibleLimit(core)) - PositionLine(core.FirstVisible()) - 2;
    QTest::keyClick(w.viewer, Qt::Key_PageUp);
    EXPECT_EQ(PositionLine(core.FirstVisible()), 1);
    EXPECT_EQ(core.GetCaret(), PackPosition(std::max(6 - page, 0), 2));
    for (int i = 0; i < 5; ++i) {
        // Ctrl with an arrow scrolls the view by itself; the caret is moved along only when it
        // would leave the view at the top.
        QTest::keyClick(w.viewer, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_GE(PositionLine(core.GetCaret()) + 1, PositionLine(core.FirstVisible())) << i;
    }
    // The same at the other edge: the caret is put near the bottom, and scrolling up has to push
    // it ahead of the limit.
    core.SetCaret(PackPosition(PositionLine(TextDisplayCoreProbe::VisibleLimit(core)) - 4, 0));
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(w.viewer, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_LE(PositionLine(core.GetCaret()) + 1, PositionLine(TextDisplayCoreProbe::VisibleLimit(core)) - 2) << i;
    }
    EXPECT_EQ(w.viewer->verticalScrollBar()->value(), PositionLine(core.FirstVisible()));
}

TEST(TextViewerWidget, ScrollBarActionsScrollTheView) {
    ViewerWindow w(Numbered(100));
    QScrollBar* bar = w.viewer->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(PositionLine(w.Core().FirstVisible()), 2);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(PositionLine(w.Core().FirstVisible()), 100);
    EXPECT_EQ(bar->value(), 100);
    QScrollBar* across = w.viewer->horizontalScrollBar();
    // The view already stands at column 1, so stepping left must leave it there.
    for (int i = 0; i < 3; ++i) across->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(PositionIndex(w.Core().FirstVisible()), 1);
    across->triggerAction(QAbstractSlider::SliderToMaximum);
    // The bar goes up to 1001, but the first visible column stops at 1000 or before.
    EXPECT_LE(PositionIndex(w.Core().FirstVisible()), 1000);
}

TEST(TextViewerWidget, FocusReportsTheCaretAndLosingItClearsTheSelection) {
    ViewerWindow w({"some text here", "more"});
    QSignalSpy reports(w.viewer, &cTextDisplay::caretReport);
    w.Core().SetSelection(PackPosition(0, 1), PackPosition(0, 4));
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), (QList<QVariant>{true, 1, 5}));
    // With this flag the selection outlives the loss of focus; without it, further down, the same
    // step clears it.
    w.Core().keepSelection = true;
    w.other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(w.Core().HasSelection());
    EXPECT_EQ(reports.last(), (QList<QVariant>{false, 0, 0}));
    w.viewer->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(reports.last(), (QList<QVariant>{true, 1, 5}));
    EXPECT_TRUE(w.viewer->CaretVisible());
    w.Core().keepSelection = false;
    w.other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(w.Core().HasSelection());
    EXPECT_FALSE(w.viewer->CaretVisible());
}

TEST(TextViewerWidget, ClipboardCarriesLineFeedsAndPasteSplitsLines) {
    ViewerWindow w({"line one", "line two", "line three", "line four"});
    w.Core().SetSelection(PackPosition(1, 3), PackPosition(3, 5));
    ASSERT_TRUE(w.viewer->Command(vl::kCmEditCopy));
    // The pieces of the three lines are joined by plain line feeds, without one at the end.
    EXPECT_EQ(QApplication::clipboard()->text(), "e two\nline three\nline ");
    QApplication::clipboard()->setText(QString::fromLatin1("A\r\nB\xe9"));
    w.Core().ClearSelection();
    w.Core().SetCaret(PackPosition(0, 4));
    ASSERT_TRUE(w.viewer->Command(vl::kCmEditPaste));
    // The pasted CR LF splits "line one" at index 4. Its head takes the A, the second line starts
    // with the two pasted letters, and the caret stands behind them.
    EXPECT_EQ(w.Core().GetCaret(), PackPosition(1, 2));
    EXPECT_EQ(w.Line(0), "lineA");
    EXPECT_EQ(w.Line(1), "B\xe9 one") << "every byte round-trips as Latin-1";
}

TEST(TextViewerWidget, CommandsAndTheirEnabler) {
    ViewerWindow w(Numbered(10));
    EXPECT_TRUE(w.viewer->CommandEnabled(vl::kCmGotoLine));
    w.dialogs.gotoText = "5";
    EXPECT_TRUE(w.viewer->Command(vl::kCmGotoLine));
    EXPECT_EQ(w.Core().GetCaret(), PackPosition(4, 0));
    w.viewer->Command(vl::kCmFunctionLookup);
    EXPECT_EQ(w.beeper.beeps, 1) << "no function help: a beep";
    // Printing is not a command of the pane itself, so it answers false and leaves the id to
    // others.
    EXPECT_FALSE(w.viewer->Command(vl::kCmFilePrint));
    w.other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(w.viewer->CommandEnabled(vl::kCmEditFindNext));
}

TEST(TextViewerWidget, DestructionIsAnnounced) {
    ViewerWindow w({"x"});
    QSignalSpy destroyed(w.viewer, &cTextDisplay::textWindowDestroyed);
    // Deleting a child takes it out of its parent in Qt, so the window does not delete it again.
    delete w.viewer;
    EXPECT_EQ(destroyed.count(), 1);
}

TEST(TextViewerWidget, Screenshot) {
    ViewerWindow w({"/* a viewer with tabs */", "int\tmain(void)", "{", "\tint\tcount = 0;",
                    "\tfor (;;) {", "\t\tcount++;", "\t}", "}"});
    // The highlight covers the word "main", and the selection below runs across a tab, so the
    // picture shows both over expanded text.
    w.Core().AddHighlight(PackPosition(1, 4), PackPosition(1, 8), 0x80FFFF, 0x000080, true);
    w.Core().SetSelection(PackPosition(3, 1), PackPosition(3, 8));
    QApplication::processEvents();
    EXPECT_TRUE(w.viewer->CaretVisible());
    EXPECT_SCREENSHOT(w.window, "text_viewer");
}

// The pane is made from the members before it, so it is declared last. Their order counts among
// themselves too: the lookup needs the beeper.
struct OutputWindow {
    OutputWindow(int rows, int columns, int minimum)
        : look(TestLook()), lookup(beeper), pane(rows, columns, minimum, state, look, beeper, lookup, boxes) {
        pane.resize(420, 200);
        pane.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }
    TextWindowsState state;
    FixedTextLook look;
    CountingBeeper beeper;
    BeepingFunctionLookup lookup;
    vl::RecordingMessageBoxes boxes;
    cTextCircular pane;
};

TEST(TextCircularWidget, AppendingKeepsTheNewestRowInView) {
    OutputWindow w(100, 40, 0);
    for (int i = 0; i < 150; ++i) w.pane.AppendLine(("output row " + std::to_string(i)).c_str());
    EXPECT_EQ(w.pane.Ring().LineCount(), 101);
    const int32_t caret = w.pane.Core().GetCaret();
    EXPECT_EQ(caret, PackPosition(99, 0));
    EXPECT_LT(PositionLine(caret) + 1, PositionLine(TextDisplayCoreProbe::VisibleLimit(w.pane.Core())));
    EXPECT_EQ(w.pane.verticalScrollBar()->maximum(), 101);
    w.pane.Undo();
    // The output pane has nothing to undo and answers with a beep.
    EXPECT_EQ(w.beeper.beeps, 1);
}

TEST(TextCircularWidget, CopyPutsTheSelectionOnTheClipboard) {
    OutputWindow w(10, 20, 0);
    for (const char* row : {"row zero", "row one", "row two"}) w.pane.AppendLine(row);
    w.pane.Core().SetSelection(PackPosition(0, 4), PackPosition(2, 3));
    w.pane.Command(vl::kCmEditCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), "zero\nrow one\nrow");
    w.pane.Core().ClearSelection();
    // Without a selection this pane puts empty text on the clipboard, where cTextViewer::Copy
    // leaves the clipboard as it is.
    w.pane.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}

TEST(TextCircularWidget, Screenshot) {
    OutputWindow w(100, 60, 0);
    for (int i = 0; i < 12; ++i)
        w.pane.AppendLine(("file.c(" + std::to_string(10 + i) + "): message number " + std::to_string(i)).c_str());
    // Ending at index 0 of the next line makes the highlight cover the whole row 4.
    w.pane.Core().AddHighlight(PackPosition(4, 0), PackPosition(5, 0), 0x00FFFF, 0x000000, true);
    QApplication::processEvents();
    EXPECT_SCREENSHOT(w.pane, "output_pane");
}

}  // namespace
