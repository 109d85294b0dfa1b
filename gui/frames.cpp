/*
 * Carries MDI child frames from creation to close. A frame wraps a client widget, takes its place
 * from a saved record or a computed default, and runs commands itself or passes them to the
 * client. On a close, closeEvent asks CanClose and, once Qt accepts the event, FinishClose calls
 * the virtual ForgetFrame and tells the host; a frame destroyed without a close does the same work
 * from its destructors, with finished_ keeping it to one run. Edit frames also share a list in
 * order of activation, which feeds the search by file name. The host and that list are held by
 * reference and must outlive the frames.
 */
#include "frames.h"

#include <algorithm>
#include <utility>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <cstdio>

#include "icon_lookup.h"
#include "resources.h"
#include "status_panes.h"
// The text windows' header uses Qt's keyword macros, which the shell turns off.
#define signals Q_SIGNALS
#define emit Q_EMIT
#include "text_display.h"
#undef emit
#undef signals

namespace {

// The frame's view of a text window of the text windows' own kind.
class TextDisplayClient final : public vl::FrameClient {
public:
    explicit TextDisplayClient(cTextDisplay& window) : window_(&window) {}

    int CharacterWidth() const override { return window_ ? window_->Core().CellWidth() : 0; }
    int LineHeight() const override { return window_ ? window_->Core().CellHeight() : 0; }
    int32_t SelectionStart() const override { return window_ ? window_->Core().SelectionStart() : 0; }
    int32_t SelectionEnd() const override { return window_ ? window_->Core().SelectionEnd() : 0; }
    // The text is copied between LockLine and UnlockLine, so the result does not depend on the
    // core's pointer once the line is unlocked. A null pointer gives an empty string, and the line
    // is unlocked all the same.
    std::string LineText(int line) const override {
        if (!window_) return {};
        cTextDisplayCore& core = const_cast<cTextDisplay&>(*window_).Core();
        const char* text = core.LockLine(line);
        std::string result = text ? text : "";
        core.UnlockLine(line);
        return result;
    }
    std::optional<std::string> WordAtCaret() override {
        if (!window_) return std::nullopt;
        return window_->Core().GetWordAt(window_->Core().GetCaret());
    }

private:
    // Turns null when the window is destroyed, so an adapter that outlives its window answers with
    // zeros, empty text or no word instead of reading a dead object.
    QPointer<cTextDisplay> window_;
};

// The limit counts bytes of the local encoding, since the cut comes before the decoding. With a
// limit of 79 a text of 100 bytes keeps its first 79; a limit of 0 keeps it all.
QString Caption(MessageId number, int limit) {
    QByteArray text(GetResourceString(number));
    if (limit > 0 && text.size() > limit) text.truncate(limit);
    return QString::fromLocal8Bit(text);
}

// The right and bottom edges lie one past the last pixel, unlike QRect::right() and bottom(): x 10
// with width 100 gives 110 here, where QRect::right() gives 109.
vl::PlacementRect WindowsRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

QRect QtRect(const vl::FrameRect& r) { return {r.x, r.y, r.width, r.height}; }
vl::FrameRect FrameRectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// What a scroll area adds around the text in its viewport: its frame and its
// scroll bars (a vertical one that shows as needed is counted: a window of
// many rows shows it).
QSize ScrollAreaExtras(const QAbstractScrollArea& area) {
    const int frame = 2 * area.frameWidth();
    const int extent = area.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &area);
    const int vertical = area.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : extent;
    const int horizontal = area.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? extent : 0;
    return {frame + vertical, frame + horizontal};
}

// Anything that is not Left, Right or Up comes out as Down, so callers must check the key with
// IsArrow first.
vl::TrackArrow ArrowOf(int key) {
    switch (key) {
    case Qt::Key_Left: return vl::TrackArrow::Left;
    case Qt::Key_Right: return vl::TrackArrow::Right;
    case Qt::Key_Up: return vl::TrackArrow::Up;
    default: return vl::TrackArrow::Down;
    }
}

bool IsArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }

}  // namespace

// A frame moved or sized by keys. Every key of the application comes here
// while it lasts, so that the text window, which keeps the focus, sees none
// of them and no shortcut acts: the arrows move or size the frame, Return
// keeps where it is, Escape puts it back. A mouse button or the application
// losing the focus also ends it, with the frame where it stands.
class FrameKeyboardTrack final : public QObject {
public:
    // The starting rectangle is read from the frame here, and Escape returns to it. The override
    // cursor and the event filter set here are application-wide and stay until Stop takes both
    // back.
    FrameKeyboardTrack(cFrame& frame, vl::TrackKind kind, const vl::TrackBounds& bounds)
        : frame_(frame), track_(kind, FrameRectOf(frame.geometry()), bounds) {
        QApplication::setOverrideCursor(kind == vl::TrackKind::Move ? Qt::SizeAllCursor : Qt::SizeFDiagCursor);
        qApp->installEventFilter(this);
    }
    ~FrameKeyboardTrack() override { Stop(); }
    bool Active() const { return active_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!active_) return false;
        switch (event->type()) {
        // Accepting this event tells Qt that the key is wanted as plain input, so no shortcut
        // fires and the key arrives next as a KeyPress, which is handled below.
        case QEvent::ShortcutOverride:
            event->accept();
            return true;
        case QEvent::KeyRelease: return true;
        case QEvent::KeyPress: Key(*static_cast<QKeyEvent*>(event)); return true;
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
        // The event is passed on after the track ends, so the click still does its normal work in
        // the window it was meant for.
        case QEvent::ApplicationDeactivate: End(true); return false;
        default: return false;
        }
    }

private:
    void Key(const QKeyEvent& key) {
        if (IsArrow(key.key())) {
            // Shift selects the large step of the track.
            const bool large = key.modifiers().testFlag(Qt::ShiftModifier);
            frame_.setGeometry(QtRect(track_.Arrow(ArrowOf(key.key()), large)));
        } else if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            End(true);
        } else if (key.key() == Qt::Key_Escape) {
            End(false);
        }
    }
    // Ends the track but leaves this object alive: the call comes from inside its own event
    // filter, so it must not be deleted here. The frame keeps it, inactive, until the next track
    // or its own end.
    void End(bool keep) {
        if (!keep) frame_.setGeometry(QtRect(track_.Start()));
        Stop();
    }
    void Stop() {
        // Override cursors form a stack and restoreOverrideCursor pops one entry, so a second run,
        // such as from the destructor after Return, would take away a cursor set by someone else.
        if (!active_) return;
        active_ = false;
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }

    cFrame& frame_;
    vl::KeyboardTrack track_;
    bool active_ = true;
};

// ---------------------------------------------------------------- placement

bool CapturePlacement(vl::WindowPlacementRecord& record, const cFrame* frame) {
    if (!frame) return false;
    // The remembered rectangle is invalid until the frame has had a move or resize event in its
    // normal state; until then the current geometry stands in for it.
    const QRect normal = frame->NormalGeometry().isValid() ? frame->NormalGeometry() : frame->geometry();
    record.state = vl::kPlacementFull;
    record.flags = 0;
    record.showCommand = frame->isMaximized()   ? vl::kShowMaximized
                         : frame->isMinimized() ? vl::kShowMinimized
                                                : vl::kShowNormal;
    // Only a minimized frame has an icon position worth recording; for the others the field gets
    // its default value.
    record.minimizedPosition = frame->isMinimized() ? vl::PlacementPoint{frame->x(), frame->y()} : vl::PlacementPoint{};
    record.maximizedPosition = {};
    record.normalPosition = WindowsRect(normal);
    return true;
}

void ApplyPlacement(const vl::WindowPlacementRecord& record, cFrame& frame) {
    if (record.state == vl::kPlacementNothing) return;
    const QRect normal = QtRect(vl::NormalRectOf(record));
    // The frame must be normal before the geometry is set, or the rectangle would be applied to
    // the maximized or minimized window rather than to its normal state.
    if (frame.isMaximized() || frame.isMinimized()) frame.showNormal();
    frame.setGeometry(normal);
    if (record.state != vl::kPlacementFull) return;
    // Maximizing or minimizing comes after the normal rectangle is set, so that a later restore
    // has that rectangle to go back to.
    if (record.showCommand == vl::kShowMaximized) {
        frame.showMaximized();
    } else if (record.showCommand == vl::kShowMinimized) {
        frame.showMinimized();
    }
}

// ---------------------------------------------------------------- cFrame

cFrame::cFrame(FrameHost& host, QWidget* client, vl::WindowPlacementRecord* record) : host_(host) {
    // Qt deletes the frame itself after an accepted close, so nobody may hold on to a plain
    // pointer to it past that point.
    setAttribute(Qt::WA_DeleteOnClose);
    SetClient(client);
    host_.MdiArea().addSubWindow(this);
    setWindowTitle(QString());
    LeaveKeysToTheCommands();
    TakeOverMoveAndSize();
    if (record) {
        record->open = 1;
        record_ = record;
    }
}

cFrame::~cFrame() {
    disconnect(caretReports_);
    // The derived parts are already destroyed here, so a virtual ForgetFrame call would reach only
    // the empty base version. That is why the derived destructors call their own before this one,
    // and why only the host is told here.
    if (!finished_) {
        finished_ = true;
        host_.ChildFrameClosed();
    }
}

// The system menu's Close keeps its item, but its key (the desktop's Close
// key, Ctrl+W here) would be claimed by every frame at once beside the
// command table's keys: the frames close with the table's Close command
// (Ctrl+F4), which the item names. Maximize and Restore name the table's key
// that does either.
void cFrame::LeaveKeysToTheCommands() {
    QMenu* menu = systemMenu();
    if (!menu) return;
    auto tableKey = [](int id) { return QString::fromLatin1(vl::FindCommand(id)->shortcut); };
    auto named = [](const QString& text, const QString& key) {
        // The part of a menu text after the tab is shown as its key. Whatever stood there is
        // dropped first, so the item never shows two keys.
        return text.section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') + key;
    };
    const QList<QKeySequence> desktopCloseKeys = QKeySequence::keyBindings(QKeySequence::Close);
    const QStringList zooms = {QMdiSubWindow::tr("&Restore"), QMdiSubWindow::tr("Ma&ximize")};
    for (QAction* action : menu->actions()) {
        // Done before the check for empty shortcuts, because these items get the key's name
        // whether or not they carry a shortcut of their own.
        if (zooms.contains(action->text())) action->setText(named(action->text(), tableKey(vl::kCmMaximizeChild)));
        const QList<QKeySequence> keys = action->shortcuts();
        if (keys.isEmpty()) continue;
        const bool closes = std::any_of(keys.begin(), keys.end(),
                                        [&](const QKeySequence& key) { return desktopCloseKeys.contains(key); });
        // Shortcuts are removed from any item that has them, not just from Close; only an item
        // that had a desktop Close key is given the table's key as text.
        action->setShortcuts({});
        if (closes) action->setText(named(action->text(), tableKey(vl::kCmFileClose)));
    }
}

void cFrame::TakeOverMoveAndSize() {
    QMenu* menu = systemMenu();
    if (!menu) return;
    for (QAction* action : menu->actions()) {
        const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        // Compared with Qt's own translation of the text, so the items are also found when Qt's
        // menus are translated.
        const bool move = text == QMdiSubWindow::tr("&Move");
        if (!move && text != QMdiSubWindow::tr("&Size")) continue;
        // Cuts Qt's own connection from the item to this frame. It must come before the connect
        // below, which has the same receiver and would otherwise be cut as well.
        action->disconnect(this);
        connect(action, &QAction::triggered, this,
                [this, move] { BeginKeyboardTrack(move ? vl::TrackKind::Move : vl::TrackKind::Size); });
    }
}

void cFrame::BeginKeyboardTrack(vl::TrackKind kind) {
    // A second request during a running track is ignored, so the first keeps its starting
    // rectangle for Escape.
    if (keyboardTrack_ && keyboardTrack_->Active()) return;
    const QSize area = host_.MdiArea().viewport()->size();
    // The larger of the two minimums in each direction: a hint of 120 x 40 and a set minimum of
    // 100 x 60 give 120 x 60.
    const QSize smallest = minimumSizeHint().expandedTo(minimumSize());
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // The new track is built before the old one is destroyed. That is harmless because the old one
    // is inactive by now, so its destructor leaves the new cursor and filter alone.
    keyboardTrack_ = std::make_unique<FrameKeyboardTrack>(
        *this, kind, vl::TrackBounds{area.width(), area.height(), smallest.width(), smallest.height(), caption});
}

void cFrame::SetClient(QWidget* client) {
    // Reports from the previous client must stop before the new one is connected, or both would
    // move the status bar's position.
    disconnect(caretReports_);
    client_ = client;
    clientAdapter_.reset();
    // The frame passes the focus on to the window it shows: activated by its
    // caption, its system menu or a command, the keys go to the text.
    setFocusProxy(client && client->focusPolicy() != Qt::NoFocus ? client : nullptr);
    if (!client) return;
    if (auto* display = qobject_cast<cTextDisplay*>(client)) {
        // A client that implements FrameClient itself needs no adapter; ClientText prefers it in
        // the same way.
        if (!dynamic_cast<vl::FrameClient*>(client)) clientAdapter_ = std::make_unique<TextDisplayClient>(*display);
        // The window's caret reports go to the status bar's line and column.
        caretReports_ = connect(display, &cTextDisplay::caretReport, this, [this](bool focused, int line, int column) {
            // A window that loses the focus reports position 0, whatever line and column came with
            // the report.
            host_.CaretPositionChanged(focused, focused ? PackPosition(line, column) : 0);
        });
    }
    setWidget(client);
}

vl::FrameClient* cFrame::ClientText() const {
    // Tested before the adapter, which can still exist after its window is gone: callers then get
    // null rather than an adapter that answers with zeros.
    if (!client_) return nullptr;
    if (auto* own = dynamic_cast<vl::FrameClient*>(client_.data())) return own;
    return clientAdapter_.get();
}

void cFrame::DefaultSize(int rows, int columns) {
    // The client's own cell size is taken first, so a window can be measured without offering the
    // whole FrameClient interface. With neither, there is nothing to measure and the geometry
    // stays as it is.
    const vl::TextCells* cells = dynamic_cast<vl::TextCells*>(client_.data());
    if (!cells) cells = ClientText();
    if (!cells) return;
    // The text measured in the window's font, with everything around it:
    // the window's frame, scroll bars and left margin, the frame's borders
    // and caption.
    vl::FrameExtras extras;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(client_.data())) {
        const QSize around = ScrollAreaExtras(*area);
        extras = {around.width(), around.height()};
    }
    // The text begins OriginX pixels in from the left, so without this the last column would be
    // cut off by that much.
    if (auto* display = qobject_cast<cTextDisplay*>(client_.data())) extras.width += display->Core().OriginX();
    const QMargins border = contentsMargins();
    extras.width += border.left() + border.right();
    extras.height += border.top() + border.bottom();
    // Only the width and height of this result are used; the position comes from PlaceBesideOthers
    // below.
    const vl::FrameRect size =
        vl::DefaultSizeOf(0, 0, rows, columns, cells->CharacterWidth(), cells->LineHeight(), extras);
    // No recorded place: where it hides least of the windows already open.
    std::vector<vl::FrameRect> others;
    for (QMdiSubWindow* other : host_.MdiArea().subWindowList())
        if (other != this && !other->isHidden()) others.push_back(FrameRectOf(other->geometry()));
    const QRect area = host_.MdiArea().viewport()->rect();
    setGeometry(QtRect(vl::PlaceBesideOthers(area.width(), area.height(), size.width, size.height, others)));
}

bool cFrame::CanClose() {
    if (record_) CapturePlacement(*record_, this);
    return true;
}

bool cFrame::FocusInside() const {
    return FocusInsideWidget(*this);
}

vl::WindowCommands* cFrame::ClientCommands() const { return dynamic_cast<vl::WindowCommands*>(client_.data()); }

bool cFrame::HandlesCommand(int id) const {
    if (IsWindowCommand(id) || id == vl::kCmAddWatch) return true;
    const vl::WindowCommands* commands = ClientCommands();
    return commands && commands->HandlesCommand(id);
}

bool cFrame::CommandEnabled(int id) const {
    if (IsWindowCommand(id)) return true;
    if (id == vl::kCmAddWatch) return host_.Mode() != 0;
    const vl::WindowCommands* commands = ClientCommands();
    return commands && commands->CommandEnabled(id);
}

// The frame's own commands are tried before the client's, so a client cannot take them over. False
// means that neither ran the command.
bool cFrame::Command(int id) {
    if (id == vl::kCmAddWatch) {
        CmAddWatch();
        return true;
    }
    if (id == vl::kCmFileClose) {
        // This goes through closeEvent, so the user may still cancel. The result is true even
        // then, because the command was handled.
        close();
        return true;
    }
    if (id == vl::kCmMaximizeChild) {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        return true;
    }
    if (id == vl::kCmChildWindowMenu) {
        showSystemMenu();
        return true;
    }
    vl::WindowCommands* commands = ClientCommands();
    return commands && commands->Command(id);
}

// What every frame does with itself, whatever it shows.
bool cFrame::IsWindowCommand(int id) {
    return id == vl::kCmFileClose || id == vl::kCmMaximizeChild || id == vl::kCmChildWindowMenu;
}

void cFrame::CmAddWatch() {
    if (!host_.WatchExpressionsEnabled()) {
        host_.Boxes().Show({static_cast<QWidget*>(this), GetResourceString(kMsgWatchesNotEnabled), "error", vl::BoxKind::Plain,
                            vl::BoxButtons::Ok});
        return;
    }
    vl::FrameClient* client = ClientText();
    // The selection is read before GetEditor runs, since bringing up the execution file can change
    // what the frame shows or what is selected.
    const int32_t start = client ? client->SelectionStart() : 0;
    const int32_t end = client ? client->SelectionEnd() : 0;
    host_.GetEditor(host_.ExecutionFileName(), 2);
    // Fetched again rather than carried across GetEditor, because a client replaced or destroyed
    // in the meantime would leave the old pointer dangling.
    client = ClientText();
    std::optional<std::string> text;
    if (client) {
        text = vl::WatchTextOfSelection(start, end, [client](int line) { return client->LineText(line); });
        // Without usable selected text the word at the caret is offered; if there is none either,
        // the dialog gets an empty string.
        if (!text) text = client->WordAtCaret();
    }
    if (WatchDialogSeam* watch = host_.ShowWatchWindow(1)) {
        // Polling stays off until RunWatchDialog returns, and is not touched when there is no
        // watch window.
        host_.StopPollTimer();
        watch->RunWatchDialog(text.value_or(std::string()));
        host_.StartPollTimer();
    }
}

void cFrame::FinishClose() {
    if (finished_) return;
    // Called while the object is still whole, so the derived ForgetFrame runs. Setting finished_
    // afterwards keeps the destructors from running it again and from telling the host twice.
    ForgetFrame();
    finished_ = true;
    host_.ChildFrameClosed();
}

void cFrame::closeEvent(QCloseEvent* event) {
    // CanClose comes first because it reads the placement and may ask the user, both of which need
    // the frame still open.
    if (!CanClose()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
    // Qt's handler can refuse the close too, and then the frame lives on and must not be reported
    // as closed.
    if (event->isAccepted()) FinishClose();
}

void cFrame::RememberNormalGeometry() {
    // Geometry in the other states is skipped, so the last normal rectangle survives for
    // CapturePlacement to save.
    if (!isMaximized() && !isMinimized() && !isShaded()) normalGeometry_ = geometry();
}

void cFrame::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    RememberNormalGeometry();
}

void cFrame::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    RememberNormalGeometry();
}

// Every frame of the area, also one the area no longer lists (a frame taken
// out of its list while it closes): a window left over would outlive what it
// points at.
void DeleteFrames(QMdiArea& area) {
    // findChildren walks the object tree rather than the area's sub-window list, and its result is
    // a separate list, so removing children during the loop does not disturb the iteration.
    for (QPointer<cFrame> frame : area.findChildren<cFrame*>()) delete frame.data();
}

// ---------------------------------------------------------------- output frames

const OutputFrameKind kMessageFrameKind{kMsgMessageCaption, 99, "ICON_MESSAGE", true, 0, 0};
const OutputFrameKind kWatchFrameKind{kMsgWatchCaption, 79, "ICON_WATCH", true, 0, 0};
// With bottomThird false, the last two numbers give the default size in text cells, here 26 rows
// of 81 columns. They matter only when the record holds no placement.
const OutputFrameKind kStdioFrameKind{kMsgStdioCaption, 0, "ICON_STDIO", false, 26, 81};
const OutputFrameKind kAssemblyFrameKind{kMsgAssemblyCaption, 0, "ICON_ASSEMBLY", false, 25, 35};
const OutputFrameKind kDumpFrameKind{kMsgDumpCaption, 0, "ICON_DUMP", false, 11, 74};
const OutputFrameKind kRegisterFrameKind{kMsgRegisterCaption, 0, "ICON_REGISTER", false, 12, 42};
const OutputFrameKind kStackFrameKind{kMsgStackCaption, 0, "ICON_STACK", false, 12, 14};

cOutputFrame::cOutputFrame(FrameHost& host, QWidget* client, vl::WindowPlacementRecord* record,
                           const OutputFrameKind& kind)
    : cFrame(host, client, record), kind_(kind) {
    setWindowTitle(Caption(kind.caption, kind.captionLimit));
    setWindowIcon(vl::FrameIcon(QString::fromLatin1(kind.icon)));
    // Runs last, because a default size is measured from the client, which the base constructor
    // has set. The kind is kept by reference, so it must outlive the frame; the constants above
    // do.
    SetupWindow();
}

cOutputFrame::~cOutputFrame() {
    // Set before ForgetFrame, which then only clears the open flag and does not call into a client
    // window that may be going down as well.
    destroying_ = true;
    if (!Finished()) ForgetFrame();
}

void cOutputFrame::SetupWindow() {
    vl::WindowPlacementRecord* record = PlacementRecord();
    if (record) {
        record->open = 1;
        // A record that holds no placement is still marked open, then falls through to the default
        // placement below.
        if (record->state != vl::kPlacementNothing) {
            ApplyPlacement(*record, *this);
            return;
        }
    }
    if (kind_.bottomThird) {
        const QRect area = Host().MdiArea().viewport()->rect();
        setGeometry(QtRect(vl::BottomThirdOf(area.width(), area.height())));
    } else {
        DefaultSize(kind_.rows, kind_.columns);
    }
}

void cOutputFrame::ForgetFrame() {
    if (vl::WindowPlacementRecord* record = PlacementRecord()) record->open = 0;
    if (destroying_) return;
    if (auto* client = dynamic_cast<vl::ClosingClient*>(Client())) client->CloseWindow();
}

// ---------------------------------------------------------------- edit frames

cEditFrame* EditFrameList::FindByFileName(std::string_view path) const {
    const std::vector<cEditFrame*> frames = order_.InOrder();
    std::vector<const vl::FrameEditor*> editors;
    editors.reserve(frames.size());
    // A frame whose editor is gone adds a null entry instead of being skipped, so that the index
    // found in editors is also the index in frames.
    for (cEditFrame* frame : frames) editors.push_back(frame->Editor());
    const std::optional<std::size_t> found = vl::FindEditorByFileName(editors, path);
    return found ? frames[*found] : nullptr;
}

cEditFrame::cEditFrame(FrameHost& host, EditFrameList& list, QWidget* editorWindow, vl::FrameEditor& editor)
    : cViewFrame(host, editorWindow, nullptr), list_(list), editorWindow_(editorWindow), editor_(&editor) {
    ShowFileName();
    setWindowIcon(vl::FrameIcon(QStringLiteral("ICON_EDIT")));
    // The list holds plain pointers, so ForgetFrame has to take this frame out again before it is
    // gone.
    list_.order_.Add(this);
    connect(this, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                // Only the step from inactive to active counts. Maximizing an active frame also
                // changes the state, but the active flag is in both the old and the new value, so
                // nothing happens.
                if ((newState & Qt::WindowActive) && !(oldState & Qt::WindowActive)) Activated();
            });
}

cEditFrame::~cEditFrame() {
    // The MDI frame's own destruction still changes the window state; this
    // frame's part is gone by then and must not hear it.
    disconnect(this, &QMdiSubWindow::windowStateChanged, this, nullptr);
    // The base destructor cannot reach this class's ForgetFrame, so a frame destroyed without a
    // close leaves the list here.
    if (!Finished()) ForgetFrame();
}

void cEditFrame::ForgetFrame() {
    // The list outlives its frames, so both places that may point to this one are cleared;
    // otherwise a later search would follow a dangling pointer.
    list_.order_.Remove(this);
    if (list_.debugEditorFrame == this) list_.debugEditorFrame = nullptr;
}

// The editor pointer is a plain one and is trusted only as long as the guarded window pointer is
// set: the two go together.
vl::FrameEditor* cEditFrame::Editor() const { return editorWindow_ ? editor_ : nullptr; }

void cEditFrame::ShowFileName() {
    if (vl::FrameEditor* editor = Editor()) setWindowTitle(QString::fromLocal8Bit(editor->GetFileName().c_str()));
}

bool cEditFrame::CanClose() {
    cFrame::CanClose();
    vl::FrameEditor* editor = Editor();
    if (!editor) return true;
    if (editor->IsModified()) {
        char caption[80];
        LoadResourceString(kMsgCompilerCaption, caption, sizeof caption);
        const std::string text = FormatNumbered(kMsgSaveChanges, editor->GetFileName());
        const int answer = Host().Boxes().Show(
            {static_cast<QWidget*>(this), text, caption, vl::BoxKind::Question, vl::BoxButtons::YesNoCancel});
        // Cancel keeps the frame open. No matches neither test, so the close goes on and the
        // changes are dropped.
        if (answer == vl::kAnswerCancel) return false;
        if (answer == vl::kAnswerYes) {
            const bool saved = editor->Save();
            // Shown again even after a failed save, since saving may have given the file another
            // name.
            ShowFileName();
            // A failed save stops the close, so the unsaved text is not lost.
            if (!saved) return false;
        }
    }
    // A file without a name of its own could not be reopened from the list, so it is left out.
    if (!editor->IsUntitled()) RecordRecentFile();
    return true;
}

void cEditFrame::RecordRecentFile() {
    // Needs a live editor; CanClose returns before this call when there is none.
    vl::FrameEditor& editor = *Editor();
    FileWindowRecord& record = Host().RecentFile(Host().AddRecentFile(editor.GetFileName()));
    // Without a record of the main window's, the frame's own one keeps its
    // normal placement, so that the file reopens where it was.
    CapturePlacement(PlacementRecord() ? *PlacementRecord() : ownRecord_, this);
    // Must follow the capture, which fills ownRecord_ because the constructor hands cFrame a null
    // record. The maximized state is passed separately.
    vl::FillRecentRecord(record, ownRecord_, isMaximized(), editor);
    // Rebuilt last, so that the menu is made from the finished record.
    Host().RebuildRecentFilesMenu();
}

void cEditFrame::Activated() {
    // Done before the editor is checked, so the order of activation stays right even for a frame
    // whose editor window is gone.
    list_.order_.MoveToHead(this);
    vl::FrameEditor* editor = Editor();
    if (!editor) return;
    const bool insert = !editor->IsOverwrite();
    Host().InsertModeChanged(insert);
    editorWindow_->setFocus();
    vl::StatusPanes& panes = Host().StatusPanes();
    panes.ShowInsertMode(insert);
    panes.ShowModified(editor->IsModified());
}

bool cEditFrame::HandlesCommand(int id) const {
    switch (id) {
    case vl::kCmFileSave:
    case vl::kCmFileSaveAs:
    case vl::kCmEditFind:
    case vl::kCmEditUndo:
    case vl::kCmEditRedo: return true;
    default: return cViewFrame::HandlesCommand(id);
    }
}

bool cEditFrame::CommandEnabled(int id) const {
    const vl::FrameEditor* editor = Editor();
    switch (id) {
    // Saving needs a changed buffer and the focus inside this frame; Save As below asks for
    // neither.
    case vl::kCmFileSave: return editor && editor->IsModified() && FocusInside();
    case vl::kCmEditFind: return FocusInside();
    case vl::kCmEditUndo: return editor && editor->CanUndo() && FocusInside();
    case vl::kCmEditRedo: return editor && editor->CanRedo() && FocusInside();
    case vl::kCmFileSaveAs: return true;
    default: return cViewFrame::CommandEnabled(id);
    }
}

bool cEditFrame::Command(int id) {
    vl::FrameEditor* editor = Editor();
    switch (id) {
    case vl::kCmFileSave:
    case vl::kCmFileSaveAs:
    case vl::kCmEditFind:
        if (editor) {
            if (id == vl::kCmFileSave) editor->Save();
            else if (id == vl::kCmFileSaveAs) editor->SaveAs();
            else editor->SearchWithDialog();
            // Save and Save As can both change the file's name, so the caption is read again from
            // the editor.
            ShowFileName();
        }
        // The command counts as handled even when the editor is gone, so it is not passed on to
        // the base class.
        return true;
    case vl::kCmEditUndo:
    case vl::kCmEditRedo: UndoOrRedo(id == vl::kCmEditUndo); return true;
    default: return cViewFrame::Command(id);
    }
}

void cEditFrame::UndoOrRedo(bool undo) {
    vl::FrameEditor* editor = Editor();
    if (!editor) return;
    // A locked editor is left unchanged; the beep tells the user that the key was heard but
    // refused.
    if (editor->IsLocked()) {
        Host().Beep();
    } else if (undo) {
        editor->Undo();
    } else {
        editor->Redo();
    }
}
