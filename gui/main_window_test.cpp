/*
 * Tests the main window with real Qt widgets: the window family's flags, the mode changes, the
 * search for editors, the status bar and the exit command. WindowRig builds a client over a
 * ShellRig and enters one counting test factory for each family window, so a test can show windows
 * and then read frames, panes and the factory's count. Where a test closes windows, it lets the
 * events run before it looks at what is left.
 */
#include "main_window.h"

#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include "resources.h"
#include "shell_rig.h"
#include "stat_bar.h"
#include "absent_parts.h"
#include "stat_bar_probe.h"

namespace {

using vl::FamilyWindow;

std::string PaneText(cStatBar& bar, int pane) { return StatBarProbe::Text(bar, pane); }
// Expected texts come from the resources, so a changed wording doesn't break the tests.
std::string Numbered(MessageId number) { return GetResourceString(number); }

using ShellEditor = TestFrameEditor;

// A test text window in a plain frame; counts what it made.
struct TestFactory {
    int made = 0;
    // The frame is returned without a parent; putting it into the client is left to the main
    // window. Marking the record open matches what OpenEditor does for edit frames.
    vl::FamilyWindowParts operator()(cMainWindow&, vl::WindowPlacementRecord& record) {
        ++made;
        auto* text = new QLabel(" test window ");
        auto* frame = new QMdiSubWindow;
        frame->setWidget(text);
        frame->resize(200, 100);
        record.open = 1;
        return {.frame = frame, .text = text};
    }
};

struct WindowRig {
    ShellRig shell;
    cMainWindow* client;
    cStatBar status{shell.panes};
    // Shared because each registered std::function holds its own copy of the lambda; through the
    // pointer they all add to the same count.
    std::shared_ptr<TestFactory> factory = std::make_shared<TestFactory>();

    explicit WindowRig(vl::IdePorts ports = vl::NoIdePorts()) : client(new cMainWindow(shell.owner, shell.Services(ports))) {
        client->resize(640, 400);
        shell.panes.SetReady(true);
        // The factories are entered after the client is made. That works because the client keeps
        // a reference to them, and it lets a test take one out later.
        for (int i = 0; i < vl::kFamilyWindowCount; ++i)
            shell.windows.Set(static_cast<FamilyWindow>(i), [f = factory](cMainWindow& m, vl::WindowPlacementRecord& r) {
                return (*f)(m, r);
            });
        // Qt reports a child as visible only when its parents are shown. Without this the check of
        // the hidden flag would pass whatever the flag did.
        client->show();
    }
    // The body runs before the members are destroyed, so the client goes while the shell it refers
    // to still exists.
    ~WindowRig() { delete client; }
};

TEST(WindowFamily, FlagsZeroMakeNothingAndReturnNull) {
    WindowRig rig;
    EXPECT_EQ(rig.client->ShowWatchWindow(0), nullptr);
    EXPECT_EQ(rig.factory->made, 0);
    EXPECT_TRUE(rig.client->subWindowList().isEmpty());
}

TEST(WindowFamily, WithoutAFactoryFlagOneMakesNothing) {
    WindowRig rig;
    // An empty factory takes the window's entry away, so even the create flag has nothing to make
    // the window with.
    rig.shell.windows.Set(FamilyWindow::Stdio, {});
    EXPECT_EQ(rig.client->ShowStdioWindow(vl::kWindowCreate | vl::kWindowActivate), nullptr);
    EXPECT_EQ(rig.client->Frame(FamilyWindow::Stdio), nullptr);
}

TEST(WindowFamily, CreatedWindowIsShownAndAnExistingOneIsNotActivatedByFlagsZero) {
    WindowRig rig;
    QWidget* stack = rig.client->ShowStackWindow(vl::kWindowCreate | vl::kWindowActivate);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(rig.client->activeSubWindow(), rig.client->Frame(FamilyWindow::Stack));
    QWidget* registers = rig.client->ShowRegisterWindow(vl::kWindowCreate | vl::kWindowActivate);
    ASSERT_NE(registers, nullptr);
    EXPECT_EQ(rig.client->activeSubWindow(), rig.client->Frame(FamilyWindow::Register));

    // Register was made last and is active. Flags 0 must return the same Stack widget, leave
    // Register active and make nothing, so the count stays at 2.
    EXPECT_EQ(rig.client->ShowStackWindow(0), stack);
    EXPECT_EQ(rig.client->activeSubWindow(), rig.client->Frame(FamilyWindow::Register));
    EXPECT_EQ(rig.factory->made, 2);
    // Flag 2 on an existing window activates it.
    rig.client->ShowStackWindow(vl::kWindowActivate);
    EXPECT_EQ(rig.client->activeSubWindow(), rig.client->Frame(FamilyWindow::Stack));
}

TEST(WindowFamily, FlagFourLeavesTheNewWindowUnshown) {
    WindowRig rig;
    // The non-null result shows that the window was made, so the next check is about hiding and
    // not about a window that is missing.
    ASSERT_NE(rig.client->ShowWatchWindow(vl::kWindowCreate | vl::kWindowHidden), nullptr);
    EXPECT_FALSE(rig.client->Frame(FamilyWindow::Watch)->isVisible());
}

TEST(WindowFamily, FlagEightRestoresTheMaximizedActiveChildFirst) {
    WindowRig rig;
    rig.client->ShowMessageWindow(vl::kWindowCreate | vl::kWindowActivate);
    // The message window has to be both active and maximized here, since the restore flag acts on
    // the active child before the new one appears.
    rig.client->Frame(FamilyWindow::Message)->showMaximized();
    rig.client->ShowWatchWindow(vl::kWindowCreate | vl::kWindowActivate | vl::kWindowRestoreActive);
    EXPECT_FALSE(rig.client->Frame(FamilyWindow::Message)->isMaximized());
}

TEST(WindowFamily, LeavingDebugModeClosesTheDebuggerWindowsAndEnteringReopensThem) {
    WindowRig rig;
    rig.shell.link.Open();
    rig.client->SetDebugMode(1);
    rig.client->ShowAssemblyWindow(vl::kWindowCreate | vl::kWindowActivate);
    rig.client->SetDebugMode(0);
    // Frame() reads a QPointer, which turns null when the frame is destroyed, so the events run
    // first.
    QApplication::processEvents();
    EXPECT_EQ(rig.client->Frame(FamilyWindow::Assembly), nullptr);
    EXPECT_EQ(PaneText(rig.status, vl::kPaneInterrupt), "");
    EXPECT_EQ(PaneText(rig.status, vl::kPaneRunState), Numbered(kMsgRunEdit));
    // Nothing asks for the assembly window this time: entering mode 2 must bring it back by
    // itself. The same step starts the poll timer at 70 ms, and mode 0 stops it again.
    rig.client->SetDebugMode(2);
    EXPECT_NE(rig.client->Frame(FamilyWindow::Assembly), nullptr);
    EXPECT_TRUE(rig.client->PollTimer().isActive());
    EXPECT_EQ(rig.client->PollTimer().interval(), 70);
    EXPECT_EQ(PaneText(rig.status, vl::kPaneRunState), Numbered(kMsgRunPolling));
    rig.client->SetDebugMode(0);
    EXPECT_FALSE(rig.client->PollTimer().isActive());
}

TEST(MainWindow, ClosingTheDebugEditorWhileRunningReturnsToEditModeAndClosesTheMessageWindow) {
    WindowRig rig;
    auto* debugged = new ShellEditor("/x/main.c");
    auto* debugFrame = new cEditFrame(rig.client->Host(), rig.client->EditFrames(), debugged);
    debugFrame->show();
    auto* other = new cEditFrame(rig.client->Host(), rig.client->EditFrames(), new ShellEditor("/x/other.c"));
    other->show();
    // The debug editor is set by hand. This is what makes closing one frame end the run while
    // closing the other leaves mode 2 alone.
    rig.client->EditFrames().debugEditorFrame = debugFrame;
    rig.client->ShowMessageWindow(vl::kWindowCreate | vl::kWindowActivate);
    rig.client->SetDebugMode(2);
    EXPECT_EQ(debugged->kind, 2);
    // Another editor closes: nothing changes.
    other->close();
    QApplication::processEvents();
    EXPECT_EQ(rig.client->Mode(), 2);
    debugFrame->close();
    QApplication::processEvents();
    EXPECT_EQ(rig.client->Mode(), 0);
    EXPECT_EQ(rig.client->Frame(FamilyWindow::Message), nullptr);
}

TEST(MainWindow, GetEditorFindsOrFallsBackToTheDebugEditor) {
    WindowRig rig;
    auto* a = new ShellEditor("/x/a.c");
    auto* b = new ShellEditor("/x/b.c");
    auto* frameA = new cEditFrame(rig.client->Host(), rig.client->EditFrames(), a);
    // The order counts: a is shown first and b last, so b is the most recent editor and the
    // expected fallback below.
    frameA->show();
    (new cEditFrame(rig.client->Host(), rig.client->EditFrames(), b))->show();

    EXPECT_EQ(rig.client->GetEditor("/x/a.c", 0), a);
    EXPECT_EQ(rig.client->GetEditor("/x/c.c", 0), nullptr);
    // Without editor parts nothing opens: the most recent editor answers.
    EXPECT_EQ(rig.client->GetEditor("/x/c.c", vl::kWindowCreate), b);
    // With a debug editor set, a call without a name gives a. While a watch is being compiled it
    // gives b, yet GetDebugEditor still answers a, since it doesn't follow that choice.
    rig.client->EditFrames().debugEditorFrame = frameA;
    EXPECT_EQ(rig.client->GetEditor(nullptr, 0), a);
    rig.shell.debugMarks.compilingWatch = true;
    EXPECT_EQ(rig.client->GetEditor(nullptr, 0), b);
    EXPECT_EQ(rig.client->GetDebugEditor(vl::kWindowActivate), a);
    EXPECT_EQ(rig.client->activeSubWindow(), frameA);
    // Taken back before the rig goes, so the client isn't deleted with a debug editor still set.
    rig.client->EditFrames().debugEditorFrame = nullptr;
}

TEST(MainWindow, ChildMessagesReachTheStatusBar) {
    WindowRig rig;
    // The packed position is row 5 in the upper half and column 7 in the lower. The checks look
    // for the digits alone and leave the wording around them open.
    rig.client->ShowCaretPosition(true, 5 << 16 | 7);
    EXPECT_NE(PaneText(rig.status, vl::kPaneLine).find('5'), std::string::npos);
    EXPECT_NE(PaneText(rig.status, vl::kPaneColumn).find('7'), std::string::npos);
    // The same position is passed again, so only the false flag can have emptied the panes.
    rig.client->ShowCaretPosition(false, 5 << 16 | 7);
    EXPECT_EQ(PaneText(rig.status, vl::kPaneLine), "");
    EXPECT_EQ(PaneText(rig.status, vl::kPaneColumn), "");
    rig.client->ShowModified(true);
    EXPECT_EQ(PaneText(rig.status, vl::kPaneModified), Numbered(kMsgModified));
    rig.client->ShowInsertMode(false);
    EXPECT_EQ(PaneText(rig.status, vl::kPaneInsertMode), Numbered(kMsgOverwriteMode));
}

// The windows laying their text out again is seen through the assembled
// application (every text window follows a new width at once).
TEST(MainWindow, TheTabSizeIsKeptForTheEditorOptions) {
    WindowRig rig;
    // Starting from 0 proves that the 3 was written by the call; the 3 left in it does the same
    // for the 8.
    uint16_t size = 0;
    rig.client->GetTabSize(size);
    EXPECT_EQ(size, 3);
    rig.client->SetTabSize(8);
    rig.client->GetTabSize(size);
    EXPECT_EQ(size, 8);
}

TEST(MainWindow, ExitReturnsToEditModeThenClosesTheFrame) {
    // The frame takes over a client from the shell here, so WindowRig, which deletes its own
    // client, doesn't fit.
    ShellRig shell;
    shell.link.Open();
    cMainFrame frame("Velmora", shell.NewClient());
    frame.show();
    frame.Client()->SetDebugMode(1);
    frame.Actions().Trigger(vl::kCmExit);
    // The mode must be back at 0 as soon as the command returns, while the frame's closing is
    // checked after the events have run.
    EXPECT_EQ(frame.Client()->Mode(), 0);
    QApplication::processEvents();
    EXPECT_FALSE(frame.isVisible());
}

}  // namespace
