#include "main_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <cstdlib>
#include <ctime>
#include <map>

#include "appglobals.h"
#include "ide_settings.h"
#include "resources.h"
#include "vlwapp.h"

namespace {

using vl::FamilyWindow;

std::map<FamilyWindow, vl::FamilyWindowFactory>& Factories() {
    static std::map<FamilyWindow, vl::FamilyWindowFactory> factories;
    return factories;
}

constexpr FamilyWindow kDebuggerWindows[] = {FamilyWindow::Watch,    FamilyWindow::Stdio, FamilyWindow::Assembly,
                                             FamilyWindow::Dump,     FamilyWindow::Register,
                                             FamilyWindow::Stack};

// The order of the steps after a family window was made.
struct AfterCreating {
    bool showFirst;
    bool focus;
};
AfterCreating StepsAfterCreating(FamilyWindow window) {
    switch (window) {
    case FamilyWindow::Message:
    case FamilyWindow::Watch:
    case FamilyWindow::Stdio: return {false, false};
    case FamilyWindow::Dump: return {true, false};
    default: return {true, true};
    }
}

QString HelpPath(const std::string& programDirectory, const std::string& name) {
    std::string folder = programDirectory;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return QString::fromStdString(folder + "/" + name);
}

template <class F>
void Call(const F& hook) {
    if (hook) hook();
}

}  // namespace

cMainWindow::cMainWindow(vlwApp* application, const char* fileArgument, const vl::MainWindowServices& services,
                         QWidget* parent)
    : QMdiArea(parent), application_(application),
      fileArgument_(fileArgument ? QString::fromLocal8Bit(fileArgument) : QString()), settings_(services.settings),
      compiler_(services.compiler),
      core_({services.comm, services.requests, services.communication, services.compiler, services.progress, *this}),
      BrowserSelection(128, '\0') {
    setObjectName("cMainWindow");
    pollTimer_.setInterval(vl::MainWindowCore::kPollPeriodMs);
    connect(&pollTimer_, &QTimer::timeout, this, [this] { core_.PollTick(); });
    untitledName_ = QString::fromLocal8Bit(GetResourceString(20)).left(39);
    if (settings_) {
        for (int i = 0; i < vl::kFamilyWindowCount; ++i) core_.Placements()[i] = settings_->placements[i];
        const std::string& folder = settings_->Context().programDirectory;
        helpFile_ = HelpPath(folder, settings_->helpFile);
        helpIRFile_ = HelpPath(folder, settings_->helpIRFile);
        core_.tabSize = static_cast<uint16_t>(settings_->tabs);
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

cMainWindow::~cMainWindow() { pollTimer_.stop(); }

// ---- closing ----

void cMainWindow::CmExit() {
    Run([this] {
        if (editModeHandler_) {
            editModeHandler_();
        } else {
            vl::Globals().targetOperationStage = 0;
            SetDebugMode(0);
        }
    });
    QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
}

void cMainWindow::CloseMainWindow() { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); }

bool cMainWindow::EditorsAcceptEndSession() {
    return !hooks_.editorsAcceptEndSession || hooks_.editorsAcceptEndSession();
}

void cMainWindow::SaveProject() { Call(hooks_.saveProject); }

void cMainWindow::SaveAllSettings() {
    compiler_.SaveCompilerConfig();
    Call(hooks_.capturePlacements);
    if (!settings_) return;
    for (int i = 0; i < vl::kFamilyWindowCount; ++i) settings_->placements[i] = core_.Placements()[i];
    if (application_)
        application_->SaveSettings();
    else
        settings_->SaveSettings(std::nullopt);
}

// ---- messages of the child windows ----

void cMainWindow::ChildClosed() {
    const bool editMode = core_.Mode() == 0;
    if (!core_.Placement(FamilyWindow::Message).open) {
        frames_[0] = nullptr;
        texts_[0] = nullptr;
        if (editMode && HasDebugEditor()) Call(hooks_.makeDebugEditorOrdinary);
    }
    for (FamilyWindow window : kDebuggerWindows) {
        if (core_.Placement(window).open) continue;
        frames_[static_cast<int>(window)] = nullptr;
        texts_[static_cast<int>(window)] = nullptr;
    }
    if ((hooks_.debugEditorHasWindow && hooks_.debugEditorHasWindow()) || core_.Closing()) return;
    if (core_.Mode() != 0) SetDebugMode(0);
    if (QMdiSubWindow* message = Frame(FamilyWindow::Message)) {
        Call(hooks_.clearMessageWindow);
        frames_[0] = nullptr;
        texts_[0] = nullptr;
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->close();
    }
}

void cMainWindow::ShowCaretPosition(bool show, int32_t packed) {
    if (statusBar_) statusBar_->ShowCaretPosition(show ? packed : -1);
}
void cMainWindow::ShowModified(bool modified) {
    if (statusBar_) statusBar_->ShowModified(modified);
}
void cMainWindow::ShowInsertMode(bool insert) {
    if (statusBar_) statusBar_->ShowInsertMode(insert);
}

void cMainWindow::changeEvent(QEvent* event) {
    QMdiArea::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    Call(hooks_.systemColorsChanged);
    for (QMdiSubWindow* child : subWindowList())
        if (QWidget* widget = child->widget()) {
            QEvent change(QEvent::PaletteChange);
            QCoreApplication::sendEvent(widget, &change);
        }
}

// ---- the views of the core ----

void cMainWindow::ShowRunState(int pane) {
    if (statusBar_) statusBar_->ShowRunState(pane);
}
void cMainWindow::ShowPriorityPane(int value) {
    if (statusBar_) statusBar_->ShowInterruptPriority(value);
}
void cMainWindow::ClearExecutionPointFlag() {
    if (Frame(FamilyWindow::Message)) Call(hooks_.clearExecutionPointFlag);
}
void cMainWindow::EnterDebugEditor() { Call(hooks_.enterDebugEditor); }
void cMainWindow::LeaveDebugEditor() { Call(hooks_.leaveDebugEditor); }
void cMainWindow::RemoveExecutionHighlights() { Call(hooks_.removeExecutionHighlights); }
void cMainWindow::DiscardBreakpoints() { Call(hooks_.discardBreakpoints); }

bool cMainWindow::FamilyWindowExists(FamilyWindow window) {
    return Frame(window) && (window == FamilyWindow::Message || TextWindow(window));
}

void cMainWindow::CloseFamilyWindow(FamilyWindow window) {
    QMdiSubWindow* frame = Frame(window);
    frames_[static_cast<int>(window)] = nullptr;
    texts_[static_cast<int>(window)] = nullptr;
    if (!frame) return;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->close();
}

// ---- the window family ----

void cMainWindow::RegisterWindowFactory(FamilyWindow window, vl::FamilyWindowFactory factory) {
    if (factory)
        Factories()[window] = std::move(factory);
    else
        Factories().erase(window);
}

QWidget* cMainWindow::ShowFamily(FamilyWindow window, int flags) {
    const int index = static_cast<int>(window);
    if (FamilyWindowExists(window)) {
        if (window == FamilyWindow::Message) Call(hooks_.resetMessageEditors);
        ActivateFrame(Frame(window), flags);
    } else if (flags & vl::kWindowCreate) {
        auto factory = Factories().find(window);
        if (factory == Factories().end()) return nullptr;
        vl::FamilyWindowParts parts = factory->second(*this, core_.Placement(window));
        if (!parts.frame) return nullptr;
        if (parts.frame->mdiArea() != this) addSubWindow(parts.frame);
        frames_[index] = parts.frame;
        texts_[index] = parts.text;
        const AfterCreating steps = StepsAfterCreating(window);
        if (steps.showFirst) {
            ShowFrameWindow(parts.frame, flags);
            RefreshActiveChild(flags);
        } else {
            RefreshActiveChild(flags);
            ShowFrameWindow(parts.frame, flags);
        }
        if (steps.focus) parts.frame->setFocus();
    }
    return Frame(window) ? TextWindow(window) : nullptr;
}

void cMainWindow::ActivateFrame(QMdiSubWindow* frame, int flags) {
    if ((flags & vl::kWindowRestoreActive) && activeSubWindow()) activeSubWindow()->showNormal();
    if (!(flags & vl::kWindowActivate) || !frame) return;
    if (frame->isMinimized())
        frame->showNormal();
    else
        setActiveSubWindow(frame);
}

void cMainWindow::RefreshActiveChild(int flags) {
    QMdiSubWindow* active = activeSubWindow();
    if (!active) return;
    if (flags & vl::kWindowRestoreActive) active->showNormal();
    active->repaint();
}

void cMainWindow::ShowFrameWindow(QMdiSubWindow* frame, int flags) {
    if (!frame || (flags & vl::kWindowHidden)) return;
    if (flags & vl::kWindowActivate) {
        frame->showNormal();
        setActiveSubWindow(frame);
    } else {
        frame->setAttribute(Qt::WA_ShowWithoutActivating);
        frame->show();
    }
}

// ---- shared values ----

void cMainWindow::SetTabSize(uint16_t size) {
    if (size == core_.tabSize) return;
    core_.tabSize = size;
    if (settings_) settings_->tabs = size;
    if (hooks_.relayoutEditors) hooks_.relayoutEditors(size);
}
