// Every key of the command table pressed as a user presses it: a key event to
// the focused widget, through Qt's shortcut map, in the assembled program
// against the simulated Z180 board behind a pseudo-terminal. Each key is
// pressed where its command is enabled (an editor, a debugger window, the
// message window; edit and debug mode) and must run that command.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "app_start_rig.h"
#include "board_app_rig.h"
#include "board_rig.h"
#include "command_table.h"
#include "debugger_setup.h"
#include "event_wait.h"
#include "frames.h"
#include "gui/simulated_board_pauses.h"
#include "gui/help_viewer_finder.h"
#include "help.h"
#include "main_frame.h"
#include "main_window.h"
#include "modem_lines.h"
#include "shell_editors.h"
#include "stat_bar.h"
#include "text_edit.h"
#include "text_message.h"
#include "textpos.h"
#include "vlwapp.h"
#include "fake_modem_lines.h"
#include "recording_message_boxes.h"
#include "shell_editors_probe.h"
#include "stat_bar_probe.h"

// Records the addresses the desktop is asked to open (help pages).
class HelpUrls : public QObject {
    Q_OBJECT
public:
    // setUrlHandler calls the receiver's method by its name, so `open` has to stay a slot with a
    // QUrl parameter. While the object lives, addresses of these schemes are counted here and do
    // not reach a browser.
    HelpUrls() {
        for (const char* scheme : {"file", "http", "https"}) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // The handlers are global to the process and would otherwise keep pointing at a destroyed
    // object.
    ~HelpUrls() override {
        for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    int opened = 0;

public Q_SLOTS:
    void open(const QUrl&) { ++opened; }
};

namespace command_keys_app {

using simboard::Bytes;

// The lines are counted from 0, as the editor counts them.
constexpr const char* kProgram =
    "#useix\n"                    // 0
    "int counter;\n"              // 1
    "int bump(int n)\n"           // 2
    "{\n"                         // 3
    "    return n + 1;\n"         // 4
    "}\n"                         // 5
    "main()\n"                    // 6
    "{\n"                         // 7
    "    counter = 0;\n"          // 8
    "    counter = bump(counter);\n"  // 9
    "    counter = bump(counter);\n"  // 10
    "    for (;;) counter = bump(counter);\n"  // 11
    "}\n";
const Bytes kColdLoader = {0x11, 0x22, 0x33, 0x80, 0x24, 0x80};
const Bytes kPilotBios = {0xCC, 0x01, 0x02};

// The editors' dialogs, answered as a test sets them.
class ScriptedDialogs final : public vl::EditorDialogs {
public:
    std::optional<std::string> AskSaveName(const FileDialogRecord&, const std::string&) override {
        ++asked;
        return saveName;
    }
    std::optional<std::string> AskOpenName(const FileDialogRecord&) override {
        ++asked;
        return openName;
    }
    bool RunFind(TextWindowsState& state) override {
        ++asked;
        state.FindText = "bump";
        return true;
    }
    std::optional<std::string> RunGoto() override {
        ++asked;
        return std::string("9");
    }
    // Replaces the word with itself, so the text, and with it the line and column positions used
    // by later steps, stays as it was. The flags ask for all places at once without a prompt for
    // each.
    bool RunReplace(TextWindowsState& state, bool, bool& replaceAll) override {
        ++asked;
        state.FindText = "bump";
        state.ReplaceText = "bump";
        state.NoPromptReplace = 1;
        replaceAll = true;
        return true;
    }
    std::string saveName, openName;
    int asked = 0;
};

// Gives each test its own program folder, a simulated board with a server, and the whole
// application joined to it. Boxes, dialogs and the clock are replaced by objects the fixture owns,
// so a test can read what was shown and choose the answers.
class CommandKeys : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = folder_.Path() + "program/";
        CopyInstallTree(VLW_INSTALL_TREE, program_);
        std::filesystem::copy(std::filesystem::path(VLW_INSTALL_TREE) / "help", program_ + "help",
                              std::filesystem::copy_options::recursive);
        WriteLoaderFiles(program_, kColdLoader, kPilotBios);
        WriteWholeFile(program_ + "vlwd", "program");
        source_ = folder_.AddFile("work/prog.c", kProgram);
        other_ = folder_.AddFile("work/other.c", "int other;\n");
        dialogs_.openName = other_;
        dialogs_.saveName = folder_.Path() + "work/saved.c";
        uint16_t port = 0;
        // Fills in `port`, which the project file written below carries. The server therefore has
        // to run before the project is written, and the clock needs it as well.
        server_ = ServeBoard(board_, pty_, false, port);
        clock_ = std::make_unique<BoardPacedClock>(*server_);
        WriteWholeFile(program_ + "default.vlp", BoardProject(false, port));
        vl::AppStart start = AppStartIn(folder_, program_, *clock_);
        start.linkFactory = &factory_;
        start.boxes = &boxes_;
        start.editorDialogs = &dialogs_;
        start.pauses = kSimulatedBoardPauses;
        app_ = std::make_unique<vlwApp>(start);
        ASSERT_TRUE(app_->InitInstance());
        Frame().resize(1000, 700);
        Frame().show();
        // Both commands go through their actions, as a menu click would. When the option is
        // already off, the BIOS is not loaded here.
        if (app_->Parts().options.AssumeTarvexCpu()) {
            app_->Parts().frame->Actions().Action(vl::kCmToggleAssumeTarvexCpu)->trigger();
            app_->Parts().frame->Actions().Action(vl::kCmLoadBios)->trigger();
        }
        Frame().activateWindow();
        // Without an active window QApplication::focusWidget() is null, and Press would fail at
        // its first check.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        // The tests assert that no box has appeared, so those from start-up and from loading the
        // BIOS are dropped.
        boxes_.shown.clear();
        // A modal window a command opens (printing, the library browser, the
        // watch dialog) is noted and closed.
        QObject::connect(&modals_, &QTimer::timeout, [this] {
            // With no modal window open the cast yields null and the tick does nothing. A dialog's
            // own event loop keeps timers running, so one that opens inside Press is closed
            // although the key click has not yet returned.
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal) return;
            ++modalsSeen_;
            modal->reject();
        });
        modals_.start(10);
    }
    // Runs even when an assertion in SetUp failed, hence the null checks. The connection is closed
    // and the application destroyed while the board still answers; the server stops last.
    void TearDown() override {
        modals_.stop();
        if (app_) app_->Parts().link.CloseTargetConnection();
        app_.reset();
        if (server_) server_->Stop();
    }

    cMainFrame& Frame() { return *app_->Parts().frame; }
    cMainWindow& Main() { return *app_->Parts().main; }
    // Null when the active child is not an editor, which is why conditions that use the result
    // test it first.
    cEditFrame* EditFrame() { return dynamic_cast<cEditFrame*>(Main().activeSubWindow()); }
    // The editor at the head of the frame list, whichever child is active. An edit frame must be
    // open.
    cTextEdit& Editor() { return *dynamic_cast<cTextEdit*>(Main().EditFrames().Head()->EditorWindow()); }
    // The text is copied while the line is locked, and a line that was locked is unlocked again. A
    // line without text gives an empty string.
    std::string Line(int line) {
        cBufLine& buffer = Editor().Editor().Buffer();
        const char* text = buffer.LockLine(line);
        std::string copy = text ? text : "";
        if (text) buffer.UnlockLine(line, false);
        return copy;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const vl::MessageBoxRequest& box : boxes_.shown) texts.push_back(box.text);
        return texts;
    }
    std::string Pane(int pane) { return StatBarProbe::Text(*Frame().StatBar(), pane); }
    int EditFrameCount() { return static_cast<int>(Main().EditFrames().InOrder().size()); }
    uint32_t ProgramCounter() { return app_->Parts().debugger->Run().TargetRegisters().PC; }
    void FocusEditor() {
        Main().setActiveSubWindow(Main().EditFrames().Head());
        // Lets the activation and focus events arrive before the next Press asks which widget has
        // the focus.
        QApplication::processEvents();
    }

    // One key: the command's first key to the focused widget; its action
    // must fire once and `ran` must hold afterwards.
    void Press(int id, const std::function<bool()>& ran, QWidget* expectedFocus = nullptr) {
        QAction* action = Frame().Actions().Action(id);
        ASSERT_NE(action, nullptr);
        const QKeySequence keys = action->shortcut();
        // A command without a shortcut cannot be tested here, so an id in `pressed_` always has a
        // key.
        ASSERT_FALSE(keys.isEmpty()) << id;
        SCOPED_TRACE(keys.toString().toStdString() + " " + action->text().toStdString());
        pressed_.insert(id);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the keyboard focus";
        // Leaving out `expectedFocus` means that any focused widget will do.
        if (expectedFocus) EXPECT_EQ(focus, expectedFocus);
        // A disabled action emits no signal, nor does one whose key is ambiguous between two
        // actions. Both show up as a count of 0.
        QSignalSpy triggered(action, &QAction::triggered);
        // Sends the first chord of the sequence. A command that runs a modal dialog does so inside
        // this call.
        QTest::keyClick(focus, keys[0].key(), keys[0].keyboardModifiers());
        QApplication::processEvents();
        EXPECT_EQ(triggered.count(), 1) << "the key did not reach its command";
        // The signal says that the command was started; its result may come later, for instance
        // from the board. The condition is therefore waited for while events are handled.
        EXPECT_TRUE(LoopUntil(ran)) << "the command did not do its work; mode " << Main().Mode() << ", boxes "
                           << testing::PrintToString(BoxTexts());
        // A closed dialog or popup can leave the program without an active window, and the next
        // Press would then find no focus. After Exit the frame is hidden and cannot become active,
        // so it is left alone.
        if (!QApplication::activeWindow() && Frame().isVisible()) {
            Frame().activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        }
    }

    TempFolder folder_;
    // The application gets pointers to the boxes and dialogs. Being declared before `app_`, they
    // also outlive it when the members are destroyed.
    vl::RecordingMessageBoxes boxes_;
    ScriptedDialogs dialogs_;
    std::string program_, source_, other_;
    PtyPair pty_;
    simboard::SimBoard board_{simboard::BoardKind::Z180};
    std::unique_ptr<simboard::BoardServer> server_;
    // The link's clock moves only once the board has done what it was sent.
    std::unique_ptr<BoardPacedClock> clock_;
    FakeModemLines modemLines_;
    DefaultLinkFactory factory_{&modemLines_};
    std::unique_ptr<vlwApp> app_;
    HelpUrls urls_;
    QTimer modals_;
    // Counts closed dialogs. A test notes the value before a key and waits for it to grow, since
    // the dialog itself may be gone by the time the condition is checked.
    int modalsSeen_ = 0;
    std::set<int> pressed_;
};

// One long session, because most steps need the state left by earlier ones: the text, the caret,
// the breakpoints and the mode. The comparison of sets at the end makes the test fail when the
// table gains a key that no step here presses.
TEST_F(CommandKeys, EveryKeyOfTheTableRunsItsCommand) {
    Main().OpenFile(source_.c_str());
    // Kept for the focus checks of the whole test, so this editor must stay open until the end.
    QWidget* editor = &Editor();
    ASSERT_EQ(QApplication::focusWidget(), editor);

    // ---- edit mode, in the editor ----
    Press(vl::kCmFileNew, [&] { return EditFrameCount() == 2; }, editor);
    Press(vl::kCmFileClose, [&] { return EditFrameCount() == 1; });
    Press(vl::kCmFileOpen, [&] { return EditFrame() && EditFrame()->windowTitle().toStdString() == other_; }, editor);
    Press(vl::kCmFileClose, [&] { return EditFrameCount() == 1; });
    ASSERT_EQ(QApplication::focusWidget(), editor);
    Editor().Editor().SetSelection(PackPosition(8, 4), PackPosition(8, 11));
    // Emptied so that text from an earlier copy cannot satisfy the next check.
    QApplication::clipboard()->clear();
    Press(vl::kCmEditCopy, [&] { return QApplication::clipboard()->text() == "counter"; }, editor);
    Press(vl::kCmEditCut, [&] { return Line(8) == "     = 0;"; }, editor);
    Press(vl::kCmEditUndo, [&] { return Line(8) == "    counter = 0;"; }, editor);
    Press(vl::kCmEditRedo, [&] { return Line(8) == "     = 0;"; }, editor);
    Press(vl::kCmEditPaste, [&] { return Line(8) == "    counter = 0;"; }, editor);
    Press(vl::kCmFileSave, [&] { return !Editor().IsModified(); }, editor);
    Press(vl::kCmFileSaveAs, [&] { return std::filesystem::exists(dialogs_.saveName); }, editor);
    Editor().SetCaret(0, 0);
    Press(vl::kCmEditFind, [&] { return PositionLine(Editor().Editor().GetCaret()) == 2; }, editor);
    Press(vl::kCmEditFindNext, [&] { return PositionLine(Editor().Editor().GetCaret()) == 9; }, editor);
    // Replacing "bump" with itself changes nothing visible, so the call of the dialog is the
    // evidence.
    int asked = dialogs_.asked;
    Press(vl::kCmEditReplace, [&] { return dialogs_.asked == asked + 1; }, editor);
    Press(vl::kCmGotoLine, [&] { return PositionLine(Editor().Editor().GetCaret()) == 8; }, editor);
    Press(vl::kCmMaximizeChild, [&] { return EditFrame() && EditFrame()->isMaximized(); }, editor);
    // The same key toggles: the second press restores the window's size for the steps that follow.
    Press(vl::kCmMaximizeChild, [&] { return EditFrame() && !EditFrame()->isMaximized(); }, editor);
    Press(vl::kCmChildWindowMenu, [&] { return QApplication::activePopupWidget() == EditFrame()->systemMenu(); },
          editor);
    // The open menu would take the following keys, so it is closed first; the focus must then be
    // back in the editor.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_EQ(QApplication::focusWidget(), editor);
    int modals = modalsSeen_;
    Press(vl::kCmFilePrint, [&] { return modalsSeen_ > modals; }, editor);
    modals = modalsSeen_;
    // Accepts either a modal dialog, which the timer closes, or another window that takes the
    // activation from the frame.
    Press(vl::kCmFunctionLookup, [&] { return modalsSeen_ > modals || QApplication::activeWindow() != &Frame(); },
          editor);
    FocusEditor();
    // Help may arrive as an address handed to the desktop or as a viewer window; either one
    // counts.
    Press(vl::kCmHelp, [&] { return urls_.opened > 0 || ShownHelpViewer(); }, editor);
    FocusEditor();
    const int opened = urls_.opened;
    Press(vl::kCmInstructionHelp, [&] { return urls_.opened > opened || ShownHelpViewer(); }, editor);
    FocusEditor();

    // ---- to the board: debug mode, in the editor ----
    ASSERT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text;
    // The modes are plain numbers: 0 is edit, 1 is debugging with the program stopped, and 2 is
    // running. The status pane texts checked further down go with them.
    Press(vl::kCmCompileToTarget, [&] { return Main().Mode() == 1; }, editor);
    // The text after << is evaluated only on failure, when the list has an element, so front() is
    // never called on an empty list.
    ASSERT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text;
    ASSERT_EQ(Main().Mode(), 1);
    EXPECT_EQ(QApplication::focusWidget(), editor) << "the stop brings the editor forward with the focus";
    Editor().SetCaret(10, 6);
    Press(vl::kCmToggleBreakpoint, [&] { return board_.Breakpoints().size() == 1; }, editor);
    Editor().SetCaret(9, 6);
    Press(vl::kCmToggleRst20Breakpoint, [&] { return app_->Parts().debugger->BreakpointCount() == 2; }, editor);
    Press(vl::kCmClearBreakpoints, [&] { return app_->Parts().debugger->BreakpointCount() == 0; }, editor);
    Editor().SetCaret(10, 6);
    Press(vl::kCmToggleBreakpoint, [&] { return board_.Breakpoints().size() == 1; }, editor);
    Press(vl::kCmRun, [&] { return Main().Mode() == 1 && app_->Parts().debugger->Run().ExecutionPoint().line == 10; },
          editor);
    EXPECT_EQ(QApplication::focusWidget(), editor) << "after the stop";
    EXPECT_EQ(Pane(vl::kPaneRunState), "Stopped");
    EXPECT_FALSE(Pane(vl::kPaneInterrupt).empty());
    EXPECT_EQ(Pane(vl::kPaneLine), "Line 11");
    // Each step stops somewhere else: another address or another line (into
    // bump, out of it, then single instructions in the loop).
    for (int id : {vl::kCmTraceIntoSource, vl::kCmStepOverSource, vl::kCmStepOver, vl::kCmTraceInto}) {
        // Address and line are compared as a pair because a single instruction can move the
        // address and stay within the same source line.
        const auto where = [&] {
            return std::make_pair(ProgramCounter(), app_->Parts().debugger->Run().ExecutionPoint().line);
        };
        // Taken before the key: the mode is 1 both before and after a step, and alone would not
        // show that anything moved.
        const auto before = where();
        Press(id, [&] { return Main().Mode() == 1 && where() != before; });
        FocusEditor();
    }
    modals = modalsSeen_;
    Press(vl::kCmAddWatch, [&] { return modalsSeen_ > modals; });
    FocusEditor();
    // The mode is 1 already, so this checks that the program stays stopped. That the key worked is
    // shown by the signal counted in Press.
    Press(vl::kCmUpdateWatches, [&] { return Main().Mode() == 1; });
    FocusEditor();
    Editor().SetCaret(10, 6);
    Press(vl::kCmDisassembleAtCursor, [&] { return Main().Frame(vl::FamilyWindow::Assembly) != nullptr; });
    // In the assembly window, F1 is its own help page.
    QWidget* assembly = Main().TextWindow(vl::FamilyWindow::Assembly);
    // The command has to bring the new window forward with the focus by itself; no helper does it
    // here.
    ASSERT_EQ(QApplication::focusWidget(), assembly);
    const int pages = urls_.opened;
    Press(vl::kCmHelp, [&] { return urls_.opened > pages || ShownHelpViewer(); }, assembly);
    FocusEditor();
    Press(vl::kCmResetProgram, [&] { return Main().Mode() == 1; });
    Press(vl::kCmClearBreakpoints, [&] { return board_.Breakpoints().empty(); });
    Press(vl::kCmRunNoPolling, [&] { return Main().Mode() == 2; });
    EXPECT_EQ(Pane(vl::kPaneRunState), "Running, no polling");
    Press(vl::kCmStopProgram, [&] { return Main().Mode() == 1; });
    // Mode 2 covers running with and without polling; the pane text tells the two apart.
    Press(vl::kCmRun, [&] { return Main().Mode() == 2; });
    EXPECT_EQ(Pane(vl::kPaneRunState), "Running");
    Press(vl::kCmStopProgram, [&] { return Main().Mode() == 1; });
    EXPECT_EQ(Pane(vl::kPaneRunState), "Stopped");
    FocusEditor();
    Press(vl::kCmEditMode, [&] { return Main().Mode() == 0; });
    EXPECT_EQ(Pane(vl::kPaneRunState), "Edit");
    EXPECT_EQ(Pane(vl::kPaneInterrupt), "");

    // ---- the message window ----
    FocusEditor();
    Editor().SetCaret(8, 0);
    QTest::keyClicks(QApplication::focusWidget(), "undefined_name = 1;");
    Press(vl::kCmCompileToTarget, [&] { return Main().Frame(vl::FamilyWindow::Message) != nullptr; });
    auto* messages = qobject_cast<cTextMessage*>(Main().TextWindow(vl::FamilyWindow::Message));
    ASSERT_NE(messages, nullptr);
    // The message keys bring the message's line forward in its editor;
    // each key goes to the message window again.
    const auto focusMessages = [&] {
        Main().setActiveSubWindow(Main().Frame(vl::FamilyWindow::Message));
        messages->setFocus();
        QApplication::processEvents();
    };
    focusMessages();
    // A reference to the live list, so the conditions below see its current row move.
    const cMessageList& list = ShellEditorsProbe::Messages(*app_->Parts().editors);  // what the window lists
    const int first = list.CurrentRow();
    // The two keys are checked as a pair: the row must leave `first` and then come back to it.
    Press(vl::kCmNextMessage, [&] { return list.CurrentRow() != first; }, messages);
    focusMessages();
    Press(vl::kCmPreviousMessage, [&] { return list.CurrentRow() == first; }, messages);
    focusMessages();
    const size_t shown = boxes_.shown.size();
    // In the message window the help key answers with a message box, not a help page, and exactly
    // one must be added.
    Press(vl::kCmHelp, [&] { return boxes_.shown.size() == shown + 1; }, messages);
    FocusEditor();
    Editor().Editor().Undo();
    // Saved before Exit so that the editor is no longer marked as modified when the program
    // closes.
    Press(vl::kCmFileSave, [&] { return !Editor().IsModified(); });
    // Has to be the last key, since it hides the frame that receives all the others.
    Press(vl::kCmExit, [&] { return !Frame().isVisible(); });

    std::set<int> withKeys;
    for (const vl::CommandInfo& info : vl::CommandTable())
        if (*info.shortcut) withKeys.insert(info.id);
    // Press refuses ids without a key, so a difference here means that some key of the table was
    // not tried.
    EXPECT_EQ(pressed_, withKeys);
}

// Clearing all breakpoints needs no caret: its key works in every window of
// debug mode, as its menu item there does.
TEST_F(CommandKeys, ClearAllBreakpointsFromEveryWindow) {
    Main().OpenFile(source_.c_str());
    Press(vl::kCmCompileToTarget, [&] { return Main().Mode() == 1; });
    ASSERT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text;
    using vl::FamilyWindow;
    const std::pair<FamilyWindow, const char*> windows[] = {
        {FamilyWindow::Register, "registers"}, {FamilyWindow::Stack, "stack"}, {FamilyWindow::Assembly, "assembly"},
        {FamilyWindow::Dump, "dump"},          {FamilyWindow::Watch, "watches"}, {FamilyWindow::Stdio, "stdio"},
        {FamilyWindow::Message, "messages"}};
    for (auto [window, name] : windows) {
        SCOPED_TRACE(name);
        // Each round starts from the editor because the breakpoint is set at its caret. The
        // previous round cleared its own, so the count is 1 again each time.
        FocusEditor();
        Editor().SetCaret(10, 6);
        Press(vl::kCmToggleBreakpoint, [&] { return board_.Breakpoints().size() == 1; });
        Main().ShowFamily(window, vl::kWindowCreate | vl::kWindowActivate);
        QWidget* text = Main().TextWindow(window);
        ASSERT_NE(text, nullptr);
        Main().setActiveSubWindow(Main().Frame(window));
        // Activating the frame is followed by an explicit focus on its text widget, which Press
        // then checks as the receiver of the key.
        text->setFocus();
        QApplication::processEvents();
        // The index counts the layout's menus without the window menu. Showing the pop-up emits
        // aboutToShow, which runs Refresh, so the state read below is the one a user would see in
        // the menu.
        QMenu* run = Frame().Actions().MainMenu(3);
        run->popup(Frame().mapToGlobal(QPoint(40, 30)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run));
        EXPECT_TRUE(Frame().Actions().Action(vl::kCmClearBreakpoints)->isEnabled()) << "the menu item";
        // An open pop-up would receive the key in place of the window under test.
        run->hide();
        QApplication::processEvents();
        Press(vl::kCmClearBreakpoints, [&] { return board_.Breakpoints().empty(); }, text);
        // The board's list was checked by the key's condition; this checks that the debugger's own
        // count agrees.
        EXPECT_EQ(app_->Parts().debugger->BreakpointCount(), 0);
    }
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text;
}

}  // namespace command_keys_app

#include "command_keys_app_test.moc"
