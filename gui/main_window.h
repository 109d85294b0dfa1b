// The MDI client of the main frame and the target of most commands. Its
// logic (modes, polling, closing, the command guard) is MainWindowCore; this
// widget adds the polling QTimer, the message and debugger windows (the
// window family, made by factories their windows register), the status
// bar's panes. Help, the project and the library files come in through the
// constructor (vl::IdePorts), and so do the debugger's marks, which it and
// its editors read; the debugger, made after it, hears of leaving debug mode
// through the main window's signals. The mode changes reach the message
// window through the window family.
#pragma once
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "breakpoint_commands.h"
#include "debug_marks.h"
#include "documents.h"
#include "error_sites.h"
#include "frames.h"
#include "projects.h"
#include "ide_ports.h"
#include "main_window_core.h"
#include "status_panes.h"
#include "text_edit.h"

class cMainWindow;
class MainWindowEditorHost;
class MessageWindowHost;
class cStatBar;

namespace vl {

class IdeSettings;

// What the main window asks of the application that holds it.
class MainWindowOwner {
public:
    virtual ~MainWindowOwner() = default;
    // Every setting saved, with the frame's state (the main window has
    // captured its placements into the settings first).
    virtual void SaveSettings() = 0;
    // The program's title as the editors' boxes show it.
    virtual std::string Caption() = 0;
};

// A family window's frame and its text window, as a factory makes them.
struct FamilyWindowParts {
    QMdiSubWindow* frame = nullptr;
    QWidget* text = nullptr;
};
using FamilyWindowFactory = std::function<FamilyWindowParts(::cMainWindow& main, WindowPlacementRecord& record)>;

// The factories of the window family, one a window: the parts that make the
// message window and the debugger windows enter theirs, and the main window
// it is given makes its family windows from it.
class FamilyWindowFactories {
public:
    // An empty factory removes the window's.
    void Set(FamilyWindow window, FamilyWindowFactory factory) { factories_[static_cast<int>(window)] = std::move(factory); }
    const FamilyWindowFactory& Of(FamilyWindow window) const { return factories_[static_cast<int>(window)]; }

private:
    std::array<FamilyWindowFactory, kFamilyWindowCount> factories_;
};

// What the main window needs of the environment.
struct MainWindowServices {
    // The edit frames and the choice of the debug editor.
    Documents& documents;
    TargetComm& comm;
    TargetRequests& requests;
    CommunicationSettings& communication;
    ShellCompiler& compiler;
    ProgressBox& progress;
    MessageBoxes& boxes;
    // Asked for the network loader's pass phrase.
    PassPhrasePrompt& passPhrase;
    // Where the message window and the debugger windows are made.
    const FamilyWindowFactories& windows;
    // The status bar's texts.
    StatusPanes& statusPanes;
    // What the debugger shows in the editors and the message window.
    const DebugMarks& debugMarks;
    // Help, the project and the library files.
    IdePorts ports;
    IdeSettings* settings = nullptr;  // optional: the placements and help files come from it
    // Optional: without them no editor is opened and no file is recorded.
    // What the editors the main window opens share (all outlive it); the
    // main window itself is their host.
    EditorParts* editors = nullptr;
    RecentFileList* recentFiles = nullptr;
};


}  // namespace vl

class cMainWindow : public QMdiArea, private vl::MainWindowViews, private vl::DocumentOpener {
    Q_OBJECT
public:
    cMainWindow(vl::MainWindowOwner& owner, const vl::MainWindowServices& services,
                QWidget* parent = nullptr);
    ~cMainWindow() override;

    vl::MainWindowOwner& Application() const { return owner_; }
    vl::MainWindowCore& Core() { return core_; }
    // The help, project and library files the main window was made with.
    const vl::IdePorts& Ports() const { return ports_; }
    // The status bar's texts the main window and its children write.
    vl::StatusPanes& StatusPanes() const { return statusPanes_; }
    // What the frames see of the main window.
    FrameHost& Host() { return *host_; }
    vl::Documents& Documents() { return documents_; }
    EditFrameList& EditFrames() { return documents_.EditFrames(); }

    // The editor of the named file (flag 1 opens it when none shows it,
    // flag 2 also activates its frame), or without a name the documents'
    // choice (the debug editor unless a watch is being compiled).
    vl::FrameEditor* GetEditor(const char* fileName, int flags);
    // The debug editor, its frame activated with the flags; null when none.
    vl::FrameEditor* GetDebugEditor(int flags);
    // The edit frames among the children, in child order, each with its
    // placement record refreshed (for the project file).
    std::vector<EditorFrameInfo> EditorFrames();

    // ---- files ----
    // Opens the file (null: an untitled text) in a new editor window. A file
    // of the recent-files list gets the window state it had and leaves the
    // list. A missing folder raises xFileOpen 5148, a missing file 5023.
    // The flag has no effect.
    void OpenFile(const char* path, int flag = 1);
    // Opens the file of a project's record with the recorded window state.
    void ReopenFile(const FileWindowRecord& record);
    RecentFileList* RecentFiles() const { return recentFiles_; }
    // The editors' shared views and dialog record; null without editors.
    cEditViews* EditorViews() const { return editorParts_ ? &editorParts_->views : nullptr; }
    // The recent-file items of the File menu (the main frame rebuilds them).
    void RebuildRecentFilesMenu();
    // The breakpoint commands' and the message window's view of the main window.
    vl::BreakpointCommandHost& BreakpointHostView();
    MessageWindowHost& MessageHostView();
    vl::IdeSettings* Settings() const { return settings_; }
    vl::ShellCompiler& Compiler() { return compiler_; }
    vl::ProgressBox& Progress() { return progress_; }

Q_SIGNALS:
    // The enabling of commands may have changed (mode, modified flag).
    void CommandStateChanged();
    // The recent-files list changed: the File menu shows it again.
    void RecentFilesChanged();
    // The desktop's colours changed (the function dialog follows them).
    void SystemColorsChanged();
    // Leaving debug mode: the program's run ends, and the breakpoints are to
    // be forgotten without telling the board.
    void DiscardBreakpointsRequested();
    // The execution point's colour is to leave its editor (leaving debug
    // mode, and again once in edit mode).
    void RemoveExecutionHighlightsRequested();

public:

    // ---- modes and polling ----
    int Mode() { return core_.Mode(); }
    void SetDebugMode(int mode) { core_.SetDebugMode(mode); }
    void SetRunState(int mode) { core_.SetRunState(mode); }
    void RefreshRunState() { core_.RefreshRunState(); }
    void ShowInterruptPriority(int value) { core_.ShowInterruptPriority(value); }
    void StartPollTimer() { core_.StartPollTimer(); }
    void StopPollTimer() { core_.StopPollTimer(); }
    const QTimer& PollTimer() const { return pollTimer_; }

    // Runs a command under the guard.
    void Run(const std::function<void()>& callback) { core_.Run(callback); }

    // ---- closing ----
    bool CanClose() { return core_.CanClose(); }
    // Exit: edit mode (as the edit-mode command does it), then the main frame
    // is asked to close.
    void CmExit();

    // ---- messages of the child windows ----
    void ChildClosed();
    void ShowCaretPosition(bool show, int32_t packed);
    void ShowModified(bool modified);
    void ShowInsertMode(bool insert);

    // ---- the window family ----
    QWidget* ShowMessageWindow(int flags) { return ShowFamily(vl::FamilyWindow::Message, flags); }
    QWidget* ShowWatchWindow(int flags) { return ShowFamily(vl::FamilyWindow::Watch, flags); }
    QWidget* ShowStdioWindow(int flags) { return ShowFamily(vl::FamilyWindow::Stdio, flags); }
    QWidget* ShowAssemblyWindow(int flags) { return ShowFamily(vl::FamilyWindow::Assembly, flags); }
    QWidget* ShowRegisterWindow(int flags) { return ShowFamily(vl::FamilyWindow::Register, flags); }
    QWidget* ShowStackWindow(int flags) { return ShowFamily(vl::FamilyWindow::Stack, flags); }
    QWidget* ShowFamily(vl::FamilyWindow window, int flags);
    QMdiSubWindow* Frame(vl::FamilyWindow window) const { return frames_[static_cast<int>(window)]; }
    QWidget* TextWindow(vl::FamilyWindow window) const { return texts_[static_cast<int>(window)]; }
    void ActivateFrame(QMdiSubWindow* frame, int flags);
    void RefreshActiveChild(int flags);
    void ShowFrameWindow(QMdiSubWindow* frame, int flags);

    // ---- shared values ----
    void GetTabSize(uint16_t& size) const { size = core_.tabSize; }
    void SetTabSize(uint16_t size);
    void SaveAllSettings();

protected:
    void changeEvent(QEvent* event) override;

private:
    // MainWindowViews
    void StartTimer() override { pollTimer_.start(); }
    void StopTimer() override { pollTimer_.stop(); }
    void ShowRunState(int pane) override;
    void ShowPriorityPane(int value) override;
    void ClearExecutionPointFlag() override;
    bool FamilyWindowExists(vl::FamilyWindow window) override;
    void CloseFamilyWindow(vl::FamilyWindow window) override;
    void ShowFamilyWindow(vl::FamilyWindow window, int flags) override { ShowFamily(window, flags); }
    bool HasDebugEditor() override { return documents_.DebugEditorFrame() != nullptr; }
    void EnterDebugEditor() override;
    void LeaveDebugEditor() override;
    void RemoveExecutionHighlights() override;
    void DiscardBreakpoints() override;
    bool EditorsAcceptEndSession() override;
    void SaveProject() override;
    void SaveSettings() override { SaveAllSettings(); }
    void CloseMainWindow() override;
    vl::WindowHandle Owner() override { return static_cast<QWidget*>(this); }
    // DocumentOpener
    void OpenDocument(const char* path) override { OpenFile(path); }

    // Steps 2 to 8 of opening: the editor and its frame, placed as the entry
    // says (when there is one), the caret, focus; the frame.
    cEditFrame* OpenEditor(const char* path, const FileWindowRecord* entry, const OpenFileSites& sites);
    void PlaceNewChild(QMdiSubWindow& frame);
    void ActivateOverMaximized(QMdiSubWindow* frame, bool showNormal);

    vl::MainWindowOwner& owner_;
    vl::IdeSettings* settings_;
    vl::ShellCompiler& compiler_;
    vl::ProgressBox& progress_;
    const vl::FamilyWindowFactories& windowFactories_;
    const DebugMarks& debugMarks_;
    vl::IdePorts ports_;
    vl::MainWindowCore core_;
    EditorParts* editorParts_;
    RecentFileList* recentFiles_;
    std::unique_ptr<MainWindowEditorHost> editorHost_;
    std::unique_ptr<EditorServices> editorServices_;
    vl::StatusPanes& statusPanes_;
    vl::Documents& documents_;
    std::unique_ptr<FrameHost> host_;
    QTimer pollTimer_;
    std::array<QPointer<QMdiSubWindow>, vl::kFamilyWindowCount> frames_;
    std::array<QPointer<QWidget>, vl::kFamilyWindowCount> texts_;
};
