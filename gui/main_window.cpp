/*
 * Hosts the editors and the debugger's tool windows as MDI children and connects them with the
 * debugger core, the status panes and the settings. Children and commands reach the window through
 * two forwarding hosts, while the core calls it back as its view. A timer drives the core's
 * polling, and command states are announced again when a tick changes something. The slots in
 * `frames_` and `texts_`, one per family window, tell which tool windows exist; they are emptied
 * before a window is closed, because the close can call back into this code. Placements are kept
 * in the core while the program runs and are copied from and to the settings.
 */
#include "main_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "help.h"
#include "ide_settings.h"
#include "resources.h"
#include "text_message.h"

namespace {

using vl::FamilyWindow;

// The message window is left out because ChildClosed handles it separately, along with the debug
// editor.
constexpr FamilyWindow kDebuggerWindows[] = {FamilyWindow::Watch,    FamilyWindow::Stdio, FamilyWindow::Assembly,
                                             FamilyWindow::Dump,     FamilyWindow::Register,
                                             FamilyWindow::Stack};

// The order of the steps after a family window was made.
struct AfterCreating {
    bool showFirst;
    bool focus;
};
// ShowFamily reads these flags. Dump, for example, gets {true, false}: it is shown, then the
// active child is refreshed, and the focus stays where it is. Watch gets {false, false}, so the
// refresh comes before the show. Windows not named here, such as Stack, are shown first and take
// the focus.
AfterCreating StepsAfterCreating(FamilyWindow window) {
    switch (window) {
    case FamilyWindow::Message:
    case FamilyWindow::Watch:
    case FamilyWindow::Stdio: return {false, false};
    case FamilyWindow::Dump: return {true, false};
    default: return {true, true};
    }
}

// What the frames see of the main window.
class MainWindowFrameHost final : public FrameHost {
public:
    MainWindowFrameHost(cMainWindow& main, const DebugMarks& marks) : main_(main), marks_(marks) {}

    QMdiArea& MdiArea() override { return main_; }
    void ChildFrameClosed() override { main_.ChildClosed(); }
    int Mode() const override { return main_.Core().CurrentMode(); }
    vl::StatusPanes& StatusPanes() override { return main_.StatusPanes(); }
    void InsertModeChanged(bool insert) override { main_.ShowInsertMode(insert); }
    void CaretPositionChanged(bool show, int32_t packed) override { main_.ShowCaretPosition(show, packed); }
    vl::MessageBoxes& Boxes() override { return main_.Core().Boxes(); }
    void Beep() override { QApplication::beep(); }
    int AddRecentFile(const std::string& path) override {
        if (RecentFileList* list = main_.RecentFiles()) return list->AddRecentFile(path);
        return 0;
    }
    // The caller gets a reference it may write to. With a list this is the list's own entry, hence
    // the const_cast, and what is written there stays in the list.
    FileWindowRecord& RecentFile(int position) override {
        if (RecentFileList* list = main_.RecentFiles())
            return const_cast<FileWindowRecord&>(list->GetRecentFile(position));
        return spareRecord_;  // without a list the record goes nowhere
    }
    void RebuildRecentFilesMenu() override { main_.RebuildRecentFilesMenu(); }
    bool WatchExpressionsEnabled() override { return marks_.WatchExpressionsEnabled(); }
    std::string ExecutionFileName() const override { return main_.Core().executionFile; }
    // An empty name is passed on as null, the form in which the window's GetEditor takes "no file
    // name".
    vl::FrameEditor* GetEditor(const std::string& fileName, int flags) override {
        return main_.GetEditor(fileName.empty() ? nullptr : fileName.c_str(), flags);
    }
    // The result is null both when the window does not exist and was not created, and when it is
    // no watch dialog, so a caller has to check it.
    WatchDialogSeam* ShowWatchWindow(int flags) override {
        return dynamic_cast<WatchDialogSeam*>(main_.ShowWatchWindow(flags));
    }
    void StopPollTimer() override { main_.StopPollTimer(); }
    void StartPollTimer() override { main_.StartPollTimer(); }

private:
    cMainWindow& main_;
    const DebugMarks& marks_;
    // One record serves all calls made without a list, so a later caller can find the values an
    // earlier one wrote.
    FileWindowRecord spareRecord_;
};

}  // namespace

// The main window as the breakpoint commands and the message window see it:
// the debugger's mode, the poll timer, and the editors of the edit frames
// (found, opened, activated). The execution point comes from the debugger's
// marks, the library files from the main window's ports.
class MainWindowEditorHost final : public vl::BreakpointCommandHost, public MessageWindowHost {
public:
    MainWindowEditorHost(cMainWindow& main, const DebugMarks& marks) : main_(main), marks_(marks) {}

    // BreakpointCommandHost and MessageWindowHost
    int Mode() override;
    // BreakpointCommandHost
    BreakpointEditor* ActiveEditor() override;
    void StopPollTimer() override;
    void StartPollTimer() override;
    void SetDebugMode(int mode) override;
    void ForceBiosReload() override;
    void HideProgressBox() override;
    vl::WindowHandle MainWindowHandle() override;
    // MessageWindowHost
    ExecutionPointView ExecutionPoint() override;
    cTextEdit* GetEditor(const std::string& file, int flags) override;
    cTextEdit* FindByFileName(const std::string& file) override;
    void OpenFile(const std::string& file, int flags) override;
    cTextEdit* GetDebugEditor() override;
    void ActivateFrame(cTextEdit& editor) override;
    bool IsEncryptedFile(const std::string& file) override;
    std::string ApplicationCaption() override;

private:
    cMainWindow& main_;
    const DebugMarks& marks_;
};

namespace {

// Gives null for a null editor as well as for one of another class, so callers can pass on a
// lookup's result unchecked.
cTextEdit* TextEditOf(vl::FrameEditor* editor) { return dynamic_cast<cTextEdit*>(editor); }

}  // namespace

int MainWindowEditorHost::Mode() { return main_.Core().CurrentMode(); }

// The child the frame's commands go to.
BreakpointEditor* MainWindowEditorHost::ActiveEditor() {
    // currentSubWindow still names the child while another window of the desktop is active;
    // activeSubWindow would give null then. With a child that is not an edit frame there is no
    // active editor.
    auto* frame = dynamic_cast<cEditFrame*>(main_.currentSubWindow());
    return frame ? TextEditOf(frame->Editor()) : nullptr;
}

void MainWindowEditorHost::StopPollTimer() { main_.StopPollTimer(); }
void MainWindowEditorHost::StartPollTimer() { main_.StartPollTimer(); }
void MainWindowEditorHost::SetDebugMode(int mode) { main_.SetDebugMode(mode); }
void MainWindowEditorHost::ForceBiosReload() { main_.Compiler().ForceBiosReload(); }
void MainWindowEditorHost::HideProgressBox() { main_.Progress().Hide(); }
// The window has more than one base class, so the cast names the one whose pointer becomes the
// handle.
vl::WindowHandle MainWindowEditorHost::MainWindowHandle() { return static_cast<QWidget*>(&main_); }

// Returned by value: the caller holds the marks as they were at this moment and must ask again
// after the program has moved on.
ExecutionPointView MainWindowEditorHost::ExecutionPoint() { return marks_.executionPoint; }

cTextEdit* MainWindowEditorHost::GetEditor(const std::string& file, int flags) {
    return TextEditOf(main_.GetEditor(file.empty() ? nullptr : file.c_str(), flags));
}

// Looks only among the frames already open and never opens the file; null means that it is not
// open.
cTextEdit* MainWindowEditorHost::FindByFileName(const std::string& file) {
    cEditFrame* frame = main_.Documents().FindByFileName(file);
    return frame ? TextEditOf(frame->Editor()) : nullptr;
}

void MainWindowEditorHost::OpenFile(const std::string& file, int flags) { main_.OpenFile(file.c_str(), flags); }

// With flags 0 ActivateFrame neither restores nor activates anything, so the editor is fetched
// without coming to the front.
cTextEdit* MainWindowEditorHost::GetDebugEditor() { return TextEditOf(main_.GetDebugEditor(0)); }

// Finds the frame by comparing editor pointers and does nothing when no frame holds this editor.
// The focus is set last, because activating the child can move the focus itself.
void MainWindowEditorHost::ActivateFrame(cTextEdit& editor) {
    for (cEditFrame* frame : main_.EditFrames().InOrder()) {
        if (frame->EditorWindow() != &editor) continue;
        main_.setActiveSubWindow(frame);
        frame->raise();
        editor.setFocus();
        return;
    }
}

bool MainWindowEditorHost::IsEncryptedFile(const std::string& file) {
    return main_.Ports().libraries.IsEncryptedFile(file);
}

std::string MainWindowEditorHost::ApplicationCaption() {
    return main_.Application().Caption();
}

vl::BreakpointCommandHost& cMainWindow::BreakpointHostView() { return *editorHost_; }
MessageWindowHost& cMainWindow::MessageHostView() { return *editorHost_; }

// The core and both hosts receive *this while the window is still being built, so they may keep
// the reference but must not call through it before the constructor is done.
cMainWindow::cMainWindow(vl::MainWindowOwner& owner, const vl::MainWindowServices& services, QWidget* parent)
    : QMdiArea(parent), owner_(owner), settings_(services.settings),
      compiler_(services.compiler), progress_(services.progress), windowFactories_(services.windows),
      debugMarks_(services.debugMarks), ports_(services.ports),
      core_({.comm = services.comm,
             .requests = services.requests,
             .communication = services.communication,
             .compiler = services.compiler,
             .progress = services.progress,
             .views = *this,
             .boxes = services.boxes,
             .passPhrase = services.passPhrase}),
      editorParts_(services.editors), recentFiles_(services.recentFiles),
      editorHost_(std::make_unique<MainWindowEditorHost>(*this, services.debugMarks)),
      statusPanes_(services.statusPanes), documents_(services.documents),
      host_(std::make_unique<MainWindowFrameHost>(*this, services.debugMarks)) {
    // Without editor parts this stays null, which is the case for a window that runs without
    // editors; later uses of the parts check for it too.
    if (editorParts_) editorServices_.reset(new EditorServices{*editorParts_, debugMarks_.breakpoints, ports_.help});
    setObjectName("cMainWindow");
    pollTimer_.setInterval(vl::MainWindowCore::kPollPeriodMs);
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        // Mode and timer state are noted before the tick and compared after it. The signal goes
        // out only when one of them changed, so the commands are not evaluated again on every poll
        // period.
        const int mode = core_.CurrentMode();
        const bool open = core_.PollTimerRunning();
        core_.PollTick();
        if (mode != core_.CurrentMode() || open != core_.PollTimerRunning()) Q_EMIT CommandStateChanged();
    });
    // Untitled buffers go by the catalogue's name (at most 39 characters).
    if (editorParts_) editorParts_->views.SetUntitledFileName(std::string(GetResourceString(kMsgUntitled)).substr(0, 39));
    // The line, column and modified panes tell of the active editor: with
    // another kind of window active, or none, nothing of an editor stays
    // there (a text window with the focus then shows its own caret); an
    // editor's frame fills them again when it is activated.
    connect(this, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (dynamic_cast<cEditFrame*>(window)) return;
        statusPanes_.ShowModified(false);
        // -1 empties the caret pane. It is left alone when the focus is already inside the newly
        // active window, which may have written its own caret there. With no focus widget at all
        // isAncestorOf answers false, and the pane is emptied.
        if (!window || !window->isAncestorOf(QApplication::focusWidget())) statusPanes_.ShowCaretPosition(-1);
    });
    // The core works on its own copy of the placements, and SaveAllSettings copies them back. The
    // tab width is assigned directly, not through SetTabSize, as there is no text to lay out yet.
    if (settings_) {
        for (int i = 0; i < vl::kFamilyWindowCount; ++i) core_.Placements()[i] = settings_->placements[i];
        core_.tabSize = static_cast<uint16_t>(settings_->tabs);
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

cMainWindow::~cMainWindow() {
    // Stopped first, so that no tick reaches the core while the frames are being taken down.
    pollTimer_.stop();
    // The frames tell their host when they go: they go first.
    DeleteFrames(*this);
}

// ---- closing ----

void cMainWindow::CmExit() {
    // The edit-mode command's step (edit mode ends the run state's stage).
    Run([this] { SetDebugMode(0); });
    // The close is queued, so it happens from the event loop after the command that asked for it
    // has returned, and not in the middle of that command's calls.
    QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
}

void cMainWindow::CloseMainWindow() { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); }

// Asks the edit frames in order and stops at the first refusal, so the frames after it are not
// asked. Frames without an editor window have nothing to save and are passed over.
bool cMainWindow::EditorsAcceptEndSession() {
    for (cEditFrame* frame : documents_.EditFrames().InOrder())
        if (frame->EditorWindow() && !frame->CanClose()) return false;
    return true;
}

void cMainWindow::SaveProject() { ports_.project.SaveProject(); }

void cMainWindow::SaveAllSettings() {
    // Comes before the test for settings, so the compiler configuration is saved even when the
    // window runs without a settings record.
    compiler_.SaveCompilerConfig();
    // Brings the core's placements up to date from the windows that are open. An empty slot fails
    // the cast, and that window keeps the placement it had when it was last recorded.
    for (int i = 0; i < vl::kFamilyWindowCount; ++i)
        if (auto* frame = dynamic_cast<cFrame*>(frames_[i].data())) CapturePlacement(core_.Placements()[i], frame);
    if (!settings_) return;
    // The debug editor has a placement of its own in the settings, outside the family's array, so
    // it is captured directly into it.
    if (cEditFrame* debugFrame = documents_.DebugEditorFrame())
        CapturePlacement(settings_->Placement(vl::PlacementKind::DebugEditor), debugFrame);
    // Has to follow the capture above and precede SaveSettings, otherwise the file would receive
    // the old positions.
    for (int i = 0; i < vl::kFamilyWindowCount; ++i) settings_->placements[i] = core_.Placements()[i];
    owner_.SaveSettings();
}

// ---- messages of the child windows ----

void cMainWindow::ChildClosed() {
    // The call does not say which child has gone. The `open` flags in the placement records tell,
    // so a window has to clear its flag before it reports its closing.
    const bool editMode = core_.Mode() == 0;
    if (!core_.Placement(FamilyWindow::Message).open) {
        // Slot 0 is the message window's. In edit mode its closing also returns the debug editor
        // to kind 0 and records where that editor's frame stands.
        frames_[0] = nullptr;
        texts_[0] = nullptr;
        cEditFrame* debugFrame = documents_.DebugEditorFrame();
        if (editMode && debugFrame && debugFrame->Editor()) {
            debugFrame->Editor()->SetKind(0);
            if (debugFrame->PlacementRecord()) CapturePlacement(*debugFrame->PlacementRecord(), debugFrame);
        }
    }
    for (FamilyWindow window : kDebuggerWindows) {
        if (core_.Placement(window).open) continue;
        frames_[static_cast<int>(window)] = nullptr;
        texts_[static_cast<int>(window)] = nullptr;
    }
    // What follows is only for the case that the debug editor itself has gone. Without it the
    // debugger cannot stay in a run mode, and the message window is closed along with it. While
    // the core is closing, its own steps take care of this.
    const cEditFrame* debugFrame = documents_.DebugEditorFrame();
    if ((debugFrame && debugFrame->EditorWindow()) || core_.Closing()) return;
    if (core_.Mode() != 0) SetDebugMode(0);
    if (QMdiSubWindow* message = Frame(FamilyWindow::Message)) {
        if (auto* text = qobject_cast<cTextMessage*>(TextWindow(FamilyWindow::Message))) text->Clear();
        // Both slots are emptied before the close, so that a ChildClosed caused by this close
        // finds no message frame and does not close it a second time.
        frames_[0] = nullptr;
        texts_[0] = nullptr;
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->close();
    }
}

void cMainWindow::ShowCaretPosition(bool show, int32_t packed) { statusPanes_.ShowCaretPosition(show ? packed : -1); }
void cMainWindow::ShowModified(bool modified) {
    statusPanes_.ShowModified(modified);
    // The modified state can decide whether a command is available, so the commands are told to
    // look again.
    Q_EMIT CommandStateChanged();
}
void cMainWindow::ShowInsertMode(bool insert) { statusPanes_.ShowInsertMode(insert); }

void cMainWindow::changeEvent(QEvent* event) {
    // The area handles the event first; only a palette change is then passed on, to outside
    // listeners by signal and to the widget inside each child by an event.
    QMdiArea::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    Q_EMIT SystemColorsChanged();
    for (QMdiSubWindow* child : subWindowList())
        if (QWidget* widget = child->widget()) {
            // sendEvent delivers at once and does not take ownership, so the event can live on the
            // stack; a posted one would have to be allocated.
            QEvent change(QEvent::PaletteChange);
            QCoreApplication::sendEvent(widget, &change);
        }
}

// ---- the views of the core ----

void cMainWindow::ShowRunState(int pane) { statusPanes_.ShowRunState(pane); }
void cMainWindow::ShowPriorityPane(int value) { statusPanes_.ShowInterruptPriority(value, compiler_.TargetCpuWord()); }
void cMainWindow::ClearExecutionPointFlag() {
    // Without a message window the cast gives null and there is no flag to clear.
    if (auto* text = qobject_cast<cTextMessage*>(TextWindow(FamilyWindow::Message))) text->executionPointFlag = false;
}
void cMainWindow::EnterDebugEditor() {
    cEditFrame* frame = documents_.DebugEditorFrame();
    if (!frame) return;
    // Kind 2 lasts while this is the debug editor; LeaveDebugEditor and ChildClosed set it back to
    // 0. A frame without an editor is still brought forward.
    if (vl::FrameEditor* editor = frame->Editor()) editor->SetKind(2);
    setActiveSubWindow(frame);
    frame->raise();
    frame->setFocus();
}

void cMainWindow::LeaveDebugEditor() {
    // Undoes EnterDebugEditor, but leaves the frame open, in front and with the focus, so the user
    // goes on editing where the debugger stopped.
    cEditFrame* frame = documents_.DebugEditorFrame();
    if (!frame) return;
    setActiveSubWindow(frame);
    if (vl::FrameEditor* editor = frame->Editor()) {
        editor->SetKind(0);
        editor->RemoveHighlights();
    }
    if (frame->PlacementRecord()) CapturePlacement(*frame->PlacementRecord(), frame);
    frame->raise();
    frame->setFocus();
    // Comes last: from here on DebugEditorFrame() is null, and the rest of the window no longer
    // treats this frame as the debug editor.
    documents_.SetDebugEditorFrame(nullptr);
}

vl::FrameEditor* cMainWindow::GetEditor(const char* fileName, int flags) {
    return documents_.GetEditor(fileName, flags, *this, debugMarks_.compilingWatch);
}

std::vector<EditorFrameInfo> cMainWindow::EditorFrames() {
    std::vector<EditorFrameInfo> frames;
    // Creation order does not change when windows are activated, so the list comes out in the same
    // order whichever child is in front.
    for (QMdiSubWindow* child : subWindowList(QMdiArea::CreationOrder)) {
        auto* frame = dynamic_cast<cEditFrame*>(child);
        if (!frame || !frame->Editor()) continue;
        vl::WindowPlacementRecord& record = frame->OwnRecord();
        // The record is refreshed before it is read, as it may date from an earlier capture. The
        // rectangle and the maximized state are reported separately, so a maximized window does
        // not lose its normal place.
        CapturePlacement(record, frame);
        const vl::FrameEditor& editor = *frame->Editor();
        EditorFrameInfo info;
        info.untitled = editor.IsUntitled();
        info.path = editor.GetFileName();
        info.left = record.normalPosition.left;
        info.top = record.normalPosition.top;
        info.right = record.normalPosition.right;
        info.bottom = record.normalPosition.bottom;
        info.maximized = frame->isMaximized();
        info.topLine = editor.TopRow();
        info.caret = static_cast<uint32_t>(editor.GetCaret());
        frames.push_back(info);
    }
    return frames;
}

vl::FrameEditor* cMainWindow::GetDebugEditor(int flags) {
    cEditFrame* frame = documents_.DebugEditorFrame();
    // Never opens an editor: null means that no debug editor is present, and then nothing is
    // activated either.
    if (!frame || !frame->Editor()) return nullptr;
    ActivateFrame(frame, flags);
    return frame->Editor();
}
void cMainWindow::RemoveExecutionHighlights() { Q_EMIT RemoveExecutionHighlightsRequested(); }
void cMainWindow::DiscardBreakpoints() { Q_EMIT DiscardBreakpointsRequested(); }

bool cMainWindow::FamilyWindowExists(FamilyWindow window) {
    // The message window counts as present as soon as its frame exists. The others also need their
    // text window: a Stack frame without one is treated as missing, and ShowFamily would create it
    // anew if asked to.
    return Frame(window) && (window == FamilyWindow::Message || TextWindow(window));
}

void cMainWindow::CloseFamilyWindow(FamilyWindow window) {
    QMdiSubWindow* frame = Frame(window);
    // The frame pointer was taken above, so the slots can be emptied before close() runs and a
    // callback from the close finds the window already gone.
    frames_[static_cast<int>(window)] = nullptr;
    texts_[static_cast<int>(window)] = nullptr;
    if (!frame) return;
    // Makes the close destroy the frame; without the attribute Qt would only hide it.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->close();
}

// ---- the window family ----

QWidget* cMainWindow::ShowFamily(FamilyWindow window, int flags) {
    // A present window is activated as the flags say. A missing one is made only with
    // kWindowCreate; without that flag, or when the factory is empty or gives no frame, the result
    // is null.
    const int index = static_cast<int>(window);
    if (FamilyWindowExists(window)) {
        if (window == FamilyWindow::Message)
            if (auto* text = qobject_cast<cTextMessage*>(TextWindow(window))) text->ForgetEditors();
        ActivateFrame(Frame(window), flags);
    } else if (flags & vl::kWindowCreate) {
        const vl::FamilyWindowFactory& factory = windowFactories_.Of(window);
        if (!factory) return nullptr;
        vl::FamilyWindowParts parts = factory(*this, core_.Placement(window));
        if (!parts.frame) return nullptr;
        // A factory may already have placed its frame in this area, and it must not be added
        // twice.
        if (parts.frame->mdiArea() != this) addSubWindow(parts.frame);
        // The slots are filled before the window is shown, so that code set off by showing or
        // activating it already finds it here.
        frames_[index] = parts.frame;
        texts_[index] = parts.text;
        const AfterCreating steps = StepsAfterCreating(window);
        // The order decides which child the refresh hits. When the new window is shown first and
        // activated, it is the active child by then and gets the restore and repaint; otherwise
        // they go to the child that was active before.
        if (steps.showFirst) {
            ShowFrameWindow(parts.frame, flags);
            RefreshActiveChild(flags);
        } else {
            RefreshActiveChild(flags);
            ShowFrameWindow(parts.frame, flags);
        }
        if (steps.focus) parts.frame->setFocus();
    }
    // Asks the slots again instead of returning the factory's parts, so the caller gets null if
    // the window went away while it was being shown.
    return Frame(window) ? TextWindow(window) : nullptr;
}

void cMainWindow::ActivateFrame(QMdiSubWindow* frame, int flags) {
    // Restoring the active child is independent of the rest: it happens even when `frame` is null
    // or is not to be activated. With flags 0 the function does nothing.
    if ((flags & vl::kWindowRestoreActive) && activeSubWindow()) activeSubWindow()->showNormal();
    if (!(flags & vl::kWindowActivate) || !frame) return;
    if (frame->isMinimized())
        frame->showNormal();
    else
        ActivateOverMaximized(frame, false);
}

// The area maximizes a child it shows or activates while the active one is
// maximized. An output window comes forward at its own place instead, over
// the maximized child, which stays maximized; editors follow the area's rule.
void cMainWindow::ActivateOverMaximized(QMdiSubWindow* frame, bool showNormal) {
    QMdiSubWindow* active = activeSubWindow();
    // With a maximized editor active and Dump coming forward this is true. It is false when the
    // window is already the active one, when the active child is not maximized, or when the window
    // coming forward is an edit frame.
    const bool keep = active && active != frame && active->isMaximized() && !dynamic_cast<cEditFrame*>(frame);
    // The option belongs to the whole area, so it is set only around these two calls; left on, it
    // would also change how editors behave when activated.
    if (keep) setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    if (showNormal) frame->showNormal();
    setActiveSubWindow(frame);
    if (keep) setOption(QMdiArea::DontMaximizeSubWindowOnActivation, false);
}

void cMainWindow::RefreshActiveChild(int flags) {
    QMdiSubWindow* active = activeSubWindow();
    if (!active) return;
    if (flags & vl::kWindowRestoreActive) active->showNormal();
    // repaint() draws at once instead of waiting for the event loop, so the child is up to date
    // before the next step.
    active->repaint();
}

void cMainWindow::ShowFrameWindow(QMdiSubWindow* frame, int flags) {
    // The hidden flag outweighs the others: with kWindowCreate it gives a window that exists in
    // its slots but is not on the screen.
    if (!frame || (flags & vl::kWindowHidden)) return;
    if (flags & vl::kWindowActivate) {
        ActivateOverMaximized(frame, true);
    } else {
        // Lets the window appear without becoming active, so the user's typing stays with the
        // current child.
        frame->setAttribute(Qt::WA_ShowWithoutActivating);
        frame->show();
    }
}

// ---- shared values ----

// The editors lay their tabs out by the width the text windows share: the
// new width goes there before each editor is laid out again.
void cMainWindow::SetTabSize(uint16_t size) {
    // An unchanged width ends here and spares laying out every text again. A change from 4 to 8,
    // say, goes to the core, then to the settings and the shared editor value where these exist,
    // and only then to the windows.
    if (size == core_.tabSize) return;
    core_.tabSize = size;
    if (settings_) settings_->tabs = size;
    if (editorParts_) editorParts_->shared.SetTabSize(size);
    RelayOutEveryTextWindow();
}
