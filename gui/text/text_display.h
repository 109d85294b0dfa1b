// cTextDisplay: the widget of every text window. One custom-painted scroll
// area (opaque viewport, own caret, fixed-pitch font) over the logic of
// cTextDisplayCore, which a subclass owns and gives through Core(). The widget
// draws what the logic answers and forwards keys, mouse, focus, scroll bars
// and the selection timer to it.
#pragma once
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QPageLayout>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <string>

#include "command_table.h"
#include "print_layout.h"
#include "textdisplay_core.h"
#include "textstate.h"

// Where a text window's beeps go (QApplication::beep in the program).
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void Beep() = 0;
};

class QtBeeper final : public Beeper {
public:
    void Beep() override;
};

class cTextDisplay;

// A function lookup that is also told which window the command came from.
class WindowFunctionLookup : public FunctionLookup {
public:
    virtual void LookupIn(cTextDisplay& window, const std::string* word, int lookupOnly, int32_t caret) = 0;
};

// The compiler's character classes, whose identifier characters are the word characters.
CharClassMasks DefaultWordClasses();

QColor ToQColor(COLORREF color);
COLORREF ToColorRef(const QColor& color);
// A scroll bar's action (QAbstractSlider::SliderAction) as the scroll code
// the windows' logic takes.
int ScrollCodeOf(int action);

class QPainter;
struct PrintPageFrame;

// Every text window of the program (editors, output windows, the function
// dialogs' panes) lays its text out again with the shared tab width.
void RelayOutEveryTextWindow();

class cTextDisplay : public QAbstractScrollArea, protected TextSurface, public vl::WindowCommands {
    Q_OBJECT
public:
    cTextDisplay(TextWindowsState& shared, const TextLookSource& look, Beeper& beeper, FunctionLookup& lookup,
                 QWidget* parent = nullptr);
    ~cTextDisplay() override;

    virtual cTextDisplayCore& Core() = 0;
    const cTextDisplayCore& Core() const { return const_cast<cTextDisplay*>(this)->Core(); }

    // Set-up of the window kinds that keep the base's: palette colours with
    // the selection settings, the editor font, a narrow caret, the bars.
    void Setup();
    // Set-up of the kinds with settings of their own: their ApplySettings.
    void SetupWithSettings();

    virtual void ApplySettings();
    virtual void Copy() { beeper_.Beep(); }
    virtual void Cut() { beeper_.Beep(); }
    virtual void Paste() { beeper_.Beep(); }
    virtual void Undo() { beeper_.Beep(); }
    virtual void Redo() { beeper_.Beep(); }

    // Runs a command of the window; false when it is not one of its own.
    bool Command(int id) override;
    // Whether the window answers the command itself (then it runs in this
    // window when it is the active one), and whether it is enabled now.
    bool HandlesCommand(int id) const override;
    bool CommandEnabled(int id) const override;

    // The shared tab width changed: the text is drawn again with it, and the
    // caret is put back where it is, laid out with the new stops.
    void TabWidthChanged();

    void SetFont(const TextFontSetting& font);
    void SetColors(const TextColorSetting& text, const TextColorSetting& background,
                   const TextColorSetting& selectionText, const TextColorSetting& selectionBackground);
    bool CaretVisible() const { return caretShown_ && hideCount_ == 0 && hasFocus(); }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // --- printing (text_print.cpp; the commands in print_command.h, the preview in print_preview.h)
    // The window's copy of the printer's page layout, taken by each print command.
    QPageLayout printerSetup;
    // The window's font on paper and the height of a printed line, in screen units.
    QFont PrintFont() const;
    int PrintLineHeight() const;
    // Lines that fit on a page of the frame; kept as the window's lines per page.
    int MeasurePage(const PrintPageFrame& frame);
    // Pages the whole text takes (measuring the page first).
    int PrintPages(const PrintPageFrame& frame);
    // Draws page `page` (from 1) of the text, or of the lines of `selection`,
    // on a painter over the printer's device pixels. Answers the lines drawn.
    int PrintPage(QPainter& painter, int page, const PrintPageFrame& frame,
                  const print_layout::LineSpan* selection = nullptr);

Q_SIGNALS:
    // The caret report: focused with the caret's display line and column, or (false, 0, 0).
    void caretReport(bool focused, int line, int column);
    // Sent by the destructor so that windows keeping a pointer forget this one.
    void textWindowDestroyed(cTextDisplay* window);

protected:
    Beeper& Beeps() { return beeper_; }
    TextWindowsState& Shared() { return shared_; }
    const TextLookSource& Look() const { return look_; }
    // Puts the text made by `text` on the clipboard (Latin-1, every byte
    // kept); running out of memory raises xNoMem.
    void PutOnClipboard(const std::function<std::string()>& text);
    std::string ClipboardText() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The window's own keys (true when the event was one).
    bool WindowKey(const QKeyEvent& event);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int, int) override {}

    // TextSurface
    void InvalidateRect(int x, int y, int width, int height) override;
    void InvalidateAll() override;
    void ScrollPixels(int dx, int dy) override;
    void SetVerticalRange(int maximum) override;
    void SetVerticalPosition(int position) override;
    void SetHorizontalPosition(int position) override;
    bool HasFocus() const override { return hasFocus(); }
    bool IsShown() const override { return isVisible(); }
    void CreateCaret(int width, int height, bool grey) override;
    void DestroyCaret() override;
    void MoveCaret(int x, int y) override;
    void HideCaret() override;
    void ShowCaret() override;
    void ReportCaret(bool focused, int line, int column) override { Q_EMIT caretReport(focused, line, column); }
    void StartSelectionTimer() override { selectionTimer_.start(); }
    void StopSelectionTimer() override { selectionTimer_.stop(); }
    void Beep() override { beeper_.Beep(); }

private:
    void OnScrollAction(Qt::Orientation orientation, int action);
    void UpdateCaretArea();

    TextWindowsState& shared_;
    const TextLookSource& look_;
    Beeper& beeper_;
    FunctionLookup& lookup_;
    QFont font_;
    // The font advances every printable ASCII character by one cell.
    bool cellsKept_ = false;
    QTimer selectionTimer_;
    QTimer blinkTimer_;
    QPoint lastMouse_;
    QRect caretRect_;
    bool caretExists_ = false;
    bool caretGrey_ = false;
    bool caretShown_ = false;
    bool blinkOn_ = true;
    int hideCount_ = 0;
};

// Whether the keyboard focus is in the widget or one of its children, as the
// user sees it: while a menu holds the focus (opened by the mouse or by Alt
// and a letter), a widget inside the active MDI child window counts as
// focused; outside an MDI area, the focus its window had counts.
bool FocusInsideWidget(const QWidget& widget);
