/*
 * Connects the text logic behind Core() to a Qt scroll area. Qt's key, mouse, focus, scroll and
 * resize events become plain calls on the core, and the core answers through the TextSurface
 * methods, which mark areas for redrawing, set the scroll bars and place a caret that this class
 * draws itself. paintEvent then asks the core for fills and text runs and draws them on a grid of
 * whole-pixel cells. Core() is virtual, so Setup or SetupWithSettings must wait until the derived
 * object has built its core.
 */
#include "text_display.h"

#include <QApplication>
#include <algorithm>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <new>

#include "cell_font.h"
#include "wait_cursor.h"
#include "xerr.h"

void QtBeeper::Beep() { QApplication::beep(); }

// A COLORREF keeps red in the lowest byte, then green, then blue: 0x0000FF is pure red and becomes
// QColor(255, 0, 0).
QColor ToQColor(COLORREF color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// The inverse of ToQColor; alpha is dropped.
COLORREF ToColorRef(const QColor& color) {
    return static_cast<COLORREF>(color.red()) | (static_cast<COLORREF>(color.green()) << 8) |
           (static_cast<COLORREF>(color.blue()) << 16);
}

namespace {

constexpr int kSelectionTimerMs = 50;
// Length of one phase: the caret is on for 530 ms, then off for 530 ms.
constexpr int kBlinkMs = 530;

COLORREF Resolve(const TextColorSetting& setting, COLORREF fallback) {
    return setting.useDefault ? fallback : setting.color;
}

}  // namespace

// Translates Qt's slider actions to the scroll codes of the core; an action without a counterpart
// becomes kScrollEnd.
int ScrollCodeOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return kScrollLineUp;
    case QAbstractSlider::SliderSingleStepAdd: return kScrollLineDown;
    case QAbstractSlider::SliderPageStepSub: return kScrollPageUp;
    case QAbstractSlider::SliderPageStepAdd: return kScrollPageDown;
    case QAbstractSlider::SliderMove: return kScrollThumbTrack;
    case QAbstractSlider::SliderToMinimum: return kScrollTop;
    case QAbstractSlider::SliderToMaximum: return kScrollBottom;
    default: return kScrollEnd;
    }
}

cTextDisplay::cTextDisplay(TextWindowsState& shared, const TextLookSource& look, Beeper& beeper,
                           FunctionLookup& lookup, QWidget* parent)
    : QAbstractScrollArea(parent), shared_(shared), look_(look), beeper_(beeper), lookup_(lookup) {
    // Qt neither clears nor fills the viewport before a paint event, so what the core returns from
    // Paint has to cover the whole area asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Bars that came and went would change the viewport's size, and with it the rows and columns
    // that fit.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Starting ranges only; the setup methods and the core replace them.
    verticalScrollBar()->setRange(1, 2);
    horizontalScrollBar()->setRange(0, 100);
    selectionTimer_.setInterval(kSelectionTimerMs);
    // No move events come while the mouse rests, so the timer repeats the last known position.
    // Core() is called at each tick, not here, where the derived class does not exist yet.
    connect(&selectionTimer_, &QTimer::timeout, this, [this] { Core().SelectionTimer(lastMouse_.x(), lastMouse_.y()); });
    blinkTimer_.setInterval(kBlinkMs);
    connect(&blinkTimer_, &QTimer::timeout, this, [this] {
        blinkOn_ = !blinkOn_;
        UpdateCaretArea();
    });
    // actionTriggered comes while the bar still has its old value and only the slider position has
    // moved, so the core can settle the final position itself.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollAction(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollAction(Qt::Horizontal, action); });
}

// The derived part is already destroyed here, and in cTextCircular the core with it, so receivers
// may use the pointer only to tell which window went.
cTextDisplay::~cTextDisplay() { Q_EMIT textWindowDestroyed(this); }

// Takes text and background from the palette and only font and selection colours from the
// settings. Selection colours left at their default are the two swapped, which shows selected text
// inverted.
void cTextDisplay::Setup() {
    cTextDisplayCore& core = Core();
    core.SetMonochrome(viewport()->depth() == 1);
    const TextLook look = look_.EditorLook();
    const COLORREF text = ToColorRef(palette().color(QPalette::Text));
    const COLORREF background = ToColorRef(palette().color(QPalette::Base));
    core.SetColorValues(text, background, Resolve(look.selectionForeground, background),
                        Resolve(look.selectionBackground, text));
    SetFont(look.font);
    core.SetCaretShape(true, false);
    horizontalScrollBar()->setRange(1, 1001);
    core.Resize(viewport()->width(), viewport()->height());
    core.UpdateScrollRange();
}

// Unlike Setup, takes the text and background colours from the settings too.
void cTextDisplay::SetupWithSettings() {
    horizontalScrollBar()->setRange(1, 1001);
    ApplySettings();
    Core().Resize(viewport()->width(), viewport()->height());
}

void cTextDisplay::TabWidthChanged() {
    cTextDisplayCore& core = Core();
    core.UpdateScrollRange();
    viewport()->update();
    // The caret keeps its position in the text, but behind a tab that position now lies at another
    // x, so it is set again.
    core.SetCaret(core.GetCaret());
}

// allWidgets covers hidden windows and nested children too, so none of them keeps the old tab
// layout.
void RelayOutEveryTextWindow() {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = qobject_cast<cTextDisplay*>(widget)) window->TabWidthChanged();
}

void cTextDisplay::ApplySettings() {
    const TextLook look = look_.EditorLook();
    SetColors(look.foreground, look.background, look.selectionForeground, look.selectionBackground);
    SetFont(look.font);
}

// Builds the font, then measures the cell, and last tells the core. The sign of the height does
// not matter: -16 and 16 both give 16 pixels. With height 0 the desktop font's point size is used,
// or 10 if that font is sized in pixels and reports no point size.
void cTextDisplay::SetFont(const TextFontSetting& setting) {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont base(fixed);
    // No height: the size of the desktop's fixed font, stated on the font
    // itself, so that measuring and drawing cannot resolve it differently.
    if (setting.height != 0)
        base.setPixelSize(setting.height < 0 ? -setting.height : setting.height);
    else
        base.setPointSizeF(fixed.pointSizeF() > 0 ? fixed.pointSizeF() : 10.0);
    // Weight 0 means normal, 400; others are held within 100 to 900, so 1000 becomes 900.
    base.setWeight(static_cast<QFont::Weight>(setting.weight == 0 ? 400 : std::clamp(setting.weight, 100, 900)));
    base.setStyleHint(QFont::TypeWriter);
    QFont font = FirstCellFont(base, CellFontCandidates(setting.faceName), viewport());
    // Measured on the window's own surface, with the font it draws with: the
    // cell is a whole number of pixels, and glyphs whose advance has a
    // fraction are spaced to it, so that text keeps to the cell grid. A font
    // that does not keep the cells (no installed font does) is drawn cell by
    // cell instead.
    cellsKept_ = KeepsCells(font, viewport());
    const int cellWidth = CellWidthOf(font, viewport());
    if (cellsKept_) {
        // The average over four letters. An advance of 7.8 in a cell of 8 gives a spacing of 0.2,
        // so a long run does not drift off the grid.
        const qreal advance = QFontMetricsF(font, viewport()).horizontalAdvance(QStringLiteral("AAAA")) / 4;
        font.setLetterSpacing(QFont::AbsoluteSpacing, cellWidth - advance);
    }
    font_ = font;
    viewport()->setFont(font_);
    // Measured again from font_, after the spacing was set.
    Core().SetCell(cellWidth, QFontMetrics(font_, viewport()).height());
    // The viewport has not changed, but with another cell size it holds a different number of rows
    // and columns.
    Core().Resize(viewport()->width(), viewport()->height());
}

// The selection colours fall back to the resolved text and background, so a user's own colours are
// inverted as well.
void cTextDisplay::SetColors(const TextColorSetting& text, const TextColorSetting& background,
                             const TextColorSetting& selectionText, const TextColorSetting& selectionBackground) {
    const COLORREF textColor = Resolve(text, ToColorRef(palette().color(QPalette::Text)));
    const COLORREF backgroundColor = Resolve(background, ToColorRef(palette().color(QPalette::Base)));
    Core().SetColorValues(textColor, backgroundColor, Resolve(selectionText, backgroundColor),
                          Resolve(selectionBackground, textColor));
}

// True means the id belongs to this window, even if the command failed and the user was told;
// false leaves it to others.
bool cTextDisplay::Command(int id) {
    // A failed command is told to the user; it never leaves the event loop.
    try {
        switch (id) {
        case vl::kCmEditCut: Cut(); return true;
        case vl::kCmEditCopy: Copy(); return true;
        case vl::kCmEditPaste: Paste(); return true;
        case vl::kCmFunctionLookup: {
            // A lookup that can work with a window is wrapped so that it also learns which one
            // asked. The wrapper lives on the stack, so it is valid only during the
            // CmFunctionLookup call.
            auto* windowLookup = dynamic_cast<WindowFunctionLookup*>(&lookup_);
            if (!windowLookup) {
                Core().CmFunctionLookup(lookup_);
                return true;
            }
            // The word and caret from the logic, the window from here.
            struct FromThisWindow final : FunctionLookup {
                FromThisWindow(WindowFunctionLookup& target, cTextDisplay& window) : target_(target), window_(window) {}
                void Lookup(const std::string* word, int lookupOnly, int32_t caret) override {
                    target_.LookupIn(window_, word, lookupOnly, caret);
                }
                WindowFunctionLookup& target_;
                cTextDisplay& window_;
            } bound(*windowLookup, *this);
            Core().CmFunctionLookup(bound);
            return true;
        }
        default: return false;
        }
    } catch (xErr& error) {
        error.ShowError(Core().Boxes());
        return true;
    }
}

// Must name the same ids as the switch in Command.
bool cTextDisplay::HandlesCommand(int id) const {
    return id == vl::kCmEditCut || id == vl::kCmEditCopy || id == vl::kCmEditPaste || id == vl::kCmFunctionLookup;
}

bool cTextDisplay::CommandEnabled(int id) const {
    switch (id) {
    case vl::kCmEditCut:
    case vl::kCmEditCopy: return Core().HasSelection();
    // Reads the clipboard at each call, so the answer follows changes made by other programs.
    case vl::kCmEditPaste: return !ClipboardText().empty();
    case vl::kCmFunctionLookup: return true;
    default: return false;
    }
}

// Takes a function rather than a string, so that building the text also happens under the wait
// cursor and inside the try block.
void cTextDisplay::PutOnClipboard(const std::function<std::string()>& text) {
    vl::WaitCursorScope busy;
    try {
        const std::string copy = text();
        // The length is passed along, so a zero byte does not end the text early.
        QApplication::clipboard()->setText(QString::fromLatin1(copy.data(), static_cast<qsizetype>(copy.size())));
    } catch (const std::bad_alloc&) {
        // Command catches xErr and not the standard exceptions, so bad_alloc is turned into the
        // program's own error.
        THROW_AT(xNoMem);
    }
}

std::string cTextDisplay::ClipboardText() const {
    const QByteArray bytes = QApplication::clipboard()->text().toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// ---------------------------------------------------------------- painting

void cTextDisplay::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setFont(font_);
    const QFontMetrics metrics(font_, viewport());
    const QRect area = event->rect();
    // QRect's right() and bottom() are the last pixels inside, while Paint gets the edges just
    // past them: an area 80 wide at x 0 has right() 79 and passes 80.
    for (const PaintOp& op : Core().Paint(area.left(), area.top(), area.right() + 1, area.bottom() + 1)) {
        if (op.kind == PaintOp::Fill) {
            painter.fillRect(QRect(op.x, op.y, op.width, op.height), ToQColor(op.color));
            continue;
        }
        const int width = Core().CellWidth() * static_cast<int>(op.text.size());
        // Fills whole cells first, as glyphs cover only part of them: five characters in cells of
        // 8 fill 40 pixels.
        painter.fillRect(QRect(op.x, op.y, width, op.height), ToQColor(op.background));
        painter.setPen(ToQColor(op.color));
        const QString text = QString::fromLatin1(op.text.data(), static_cast<qsizetype>(op.text.size()));
        // drawText places text by its baseline, while the core gives the top of the row.
        const int baseline = op.y + metrics.ascent();
        // A run is drawn in one call only if font and characters both keep the grid; otherwise
        // each character is put at the start of its own cell.
        if (cellsKept_ && CellSafeRun(op.text)) {
            painter.drawText(op.x, baseline, text);
            continue;
        }
        for (qsizetype i = 0; i < text.size(); ++i)
            painter.drawText(op.x + Core().CellWidth() * static_cast<int>(i), baseline, QString(text[i]));
    }
    // Drawn last, so that it lies over the text of this same paint event.
    if (CaretVisible() && blinkOn_ && caretRect_.intersects(area)) {
        if (caretGrey_) {
            painter.fillRect(caretRect_, Qt::gray);
        } else {
            // XOR with white inverts the pixels below, so the caret shows on any colour and the
            // character under it stays readable.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(caretRect_, Qt::white);
        }
    }
}

void cTextDisplay::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The viewport's size, not the widget's, because the scroll bars take no part in the text
    // area.
    Core().Resize(viewport()->width(), viewport()->height());
}

// ---------------------------------------------------------------- input

// The clipboard keys of this desktop beside the menu's Ctrl+X/C/V
// (Shift+Del, Ctrl+Ins, Shift+Ins), and Ctrl+A: the window's own keys, no
// command of the menu has them.
bool cTextDisplay::WindowKey(const QKeyEvent& event) {
    // Other modifier bits are masked out; the keypad bit would otherwise make the comparisons fail
    // for Ins and Del on the keypad.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int command = 0;
    if (modifiers == Qt::ShiftModifier && event.key() == Qt::Key_Delete) command = vl::kCmEditCut;
    if (modifiers == Qt::ControlModifier && event.key() == Qt::Key_Insert) command = vl::kCmEditCopy;
    if (modifiers == Qt::ShiftModifier && event.key() == Qt::Key_Insert) command = vl::kCmEditPaste;
    if (command != 0) {
        // The key counts as handled even when the command is disabled, so it does not travel on to
        // the parent.
        if (CommandEnabled(command)) Command(command);
        return true;
    }
    if (modifiers == Qt::ControlModifier && event.key() == Qt::Key_A) {
        // An empty text gives row 0 instead of -1. With three lines, the last five long, the
        // selection runs from (0, 0) to (2, 5).
        const int last = std::max(Core().LineCount() - 1, 0);
        Core().SetSelection(PackPosition(0, 0), PackPosition(last, Core().LineLength(last)));
        return true;
    }
    return false;
}

void cTextDisplay::keyPressEvent(QKeyEvent* event) {
    if (WindowKey(*event)) return;
    TextKey key;
    switch (event->key()) {
    case Qt::Key_PageUp: key = TextKey::PageUp; break;
    case Qt::Key_PageDown: key = TextKey::PageDown; break;
    case Qt::Key_End: key = TextKey::End; break;
    case Qt::Key_Home: key = TextKey::Home; break;
    case Qt::Key_Left: key = TextKey::Left; break;
    case Qt::Key_Right: key = TextKey::Right; break;
    case Qt::Key_Up: key = TextKey::Up; break;
    case Qt::Key_Down: key = TextKey::Down; break;
    // An ignored event goes on to the parent widget, so keys without a meaning here are not
    // swallowed.
    default: event->ignore(); return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (!Core().KeyDown(key, ctrl, shift)) event->ignore();
}

void cTextDisplay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    // Kept for the selection timer, which reports this place until the mouse moves again.
    lastMouse_ = event->position().toPoint();
    Core().MouseDown(lastMouse_.x(), lastMouse_.y(), event->modifiers() & Qt::ShiftModifier);
}

void cTextDisplay::mouseMoveEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    // The button is not checked here, so the core itself has to know whether a selection is being
    // dragged.
    Core().MouseMove(lastMouse_.x(), lastMouse_.y());
}

void cTextDisplay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    Core().MouseUp();
}

// Qt sends this in place of the second press, so the core sees MouseDown, MouseUp, DoubleClick and
// then another MouseUp.
void cTextDisplay::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    lastMouse_ = event->position().toPoint();
    Core().DoubleClick(lastMouse_.x(), lastMouse_.y());
}

void cTextDisplay::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Starts in the visible phase, so the caret appears at once and not up to 530 ms later.
    blinkOn_ = true;
    blinkTimer_.start();
    // After a menu closes, this comes without a FocusOut before it, since focusOutEvent holds that
    // one back; the core must bear two in a row.
    Core().FocusIn();
}

void cTextDisplay::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // A menu opening (the menu bar, a pop-up) only borrows the focus: the
    // selection stays for the command chosen there (Edit > Copy).
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::MenuBarFocusReason) return;
    blinkTimer_.stop();
    Core().FocusOut();
}

void cTextDisplay::OnScrollAction(Qt::Orientation orientation, int action) {
    // sliderPosition() is where the action wants the bar to go, value() where it still stands. The
    // horizontal bar reports its far end as kScrollEnd, because kScrollBottom is passed on for the
    // vertical one only.
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const int code = ScrollCodeOf(action);
    if (orientation == Qt::Vertical)
        Core().Scroll(code, bar->sliderPosition());
    else
        Core().HorizontalScroll(code == kScrollBottom ? kScrollEnd : code, bar->sliderPosition());
    // The logic set the bar; the action must not move it again.
    bar->setSliderPosition(bar->value());
}

// ---------------------------------------------------------------- TextSurface

void cTextDisplay::InvalidateRect(int x, int y, int width, int height) {
    if (width > 0 && height > 0) viewport()->update(QRect(x, y, width, height));
}

void cTextDisplay::InvalidateAll() { viewport()->update(); }

void cTextDisplay::ScrollPixels(int dx, int dy) {
    viewport()->scroll(dx, dy);
}

void cTextDisplay::SetVerticalRange(int maximum) {
    // Without the blocker the scroll area would answer a changed value by updating the whole
    // viewport; the core decides what is redrawn.
    QSignalBlocker block(verticalScrollBar());
    // Qt raises a maximum below the minimum, so 0 gives the range 1 to 1.
    verticalScrollBar()->setRange(1, maximum);
}

void cTextDisplay::SetVerticalPosition(int position) {
    QSignalBlocker block(verticalScrollBar());
    verticalScrollBar()->setValue(position);
}

void cTextDisplay::SetHorizontalPosition(int position) {
    QSignalBlocker block(horizontalScrollBar());
    horizontalScrollBar()->setValue(position);
}

void cTextDisplay::CreateCaret(int width, int height, bool grey) {
    UpdateCaretArea();
    caretExists_ = true;
    caretGrey_ = grey;
    caretRect_.setSize(QSize(width, height));
    // The count restarts at 1 whatever it was before, so a new caret needs one ShowCaret to bring
    // it to 0.
    hideCount_ = 1;
    caretShown_ = true;
}

void cTextDisplay::DestroyCaret() {
    // Must come before caretExists_ is cleared, since UpdateCaretArea does nothing without a caret
    // and the old picture would stay.
    UpdateCaretArea();
    caretExists_ = false;
    caretShown_ = false;
}

void cTextDisplay::MoveCaret(int x, int y) {
    // Marks the old place for redrawing; the second call marks the new one.
    UpdateCaretArea();
    caretRect_.moveTo(x, y);
    UpdateCaretArea();
}

void cTextDisplay::HideCaret() {
    // Calls nest: after two of these, two ShowCaret calls are needed to reach 0 again.
    ++hideCount_;
    UpdateCaretArea();
}

void cTextDisplay::ShowCaret() {
    // Stops at 0, so a surplus ShowCaret does not cancel a later HideCaret.
    if (hideCount_ > 0) --hideCount_;
    blinkOn_ = true;
    UpdateCaretArea();
}

void cTextDisplay::UpdateCaretArea() {
    if (caretExists_) viewport()->update(caretRect_);
}

QVariant cTextDisplay::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Lets an input method open its window beside the caret.
    if (query == Qt::ImCursorRectangle) return caretRect_;
    return QAbstractScrollArea::inputMethodQuery(query);
}

namespace {

bool IsMenu(const QWidget* widget) { return qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget); }

// Where the user works while a menu has borrowed the focus (the menu bar
// after Alt, an open menu, however it was opened): in the active child
// window of the MDI area, or else in the window's own focus widget.
const QWidget* FocusBehindMenus(const QWidget& widget) {
    const QWidget* child = &widget;
    while (child && !qobject_cast<const QMdiSubWindow*>(child)) child = child->parentWidget();
    if (auto* frame = qobject_cast<const QMdiSubWindow*>(child)) {
        const QMdiArea* area = frame->mdiArea();
        // In a child window that is not active nothing has the focus, whatever its widgets
        // remember.
        if (!area || area->activeSubWindow() != frame) return nullptr;
        // Stands for the whole content of the active child; the inner widget that last had the
        // focus is not looked up.
        return frame->widget() ? frame->widget() : frame;
    }
    const QWidget* focus = widget.window()->focusWidget();
    // The menu bar can itself be the window's focus widget, and then there is no answer. A null
    // focus passes through, as IsMenu is false for it.
    return IsMenu(focus) ? nullptr : focus;
}

}  // namespace

// Tells whether the user works in the widget or in something inside it. While a pop-up is open or
// a menu has the focus, the place behind the menu counts instead. The widget is compared
// separately because isAncestorOf is false for the widget itself.
bool FocusInsideWidget(const QWidget& widget) {
    const QWidget* focus = QApplication::focusWidget();
    if (QApplication::activePopupWidget() || IsMenu(focus)) focus = FocusBehindMenus(widget);
    return focus && (focus == &widget || widget.isAncestorOf(focus));
}
