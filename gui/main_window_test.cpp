#include "main_window.h"

#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include "shell_rig.h"

namespace {

using vl::FamilyWindow;

class RecordingStatus final : public vl::StatusBarPort {
public:
    void ShowRunState(int pane) override { runState = pane; }
    void ShowInterruptPriority(int value) override { priority = value; }
    void ShowCaretPosition(int32_t packed) override { caret = packed; }
    void ShowModified(bool on) override { modified = on; }
    void ShowInsertMode(bool on) override { insert = on; }
    int runState = -1, priority = 0, caret = 0;
    bool modified = false, insert = false;
};

// A test text window in a plain frame; counts what it made.
struct TestFactory {
    int made = 0;
    vl::FamilyWindowParts operator()(cMainWindow&, vl::WindowPlacementRecord& record) {
        ++made;
        auto* text = new QLabel(" test window ");
        auto* frame = new QMdiSubWindow;
        frame->setWidget(text);
        frame->resize(200, 100);
        record.open = 1;
        return {frame, text};
    }
};

struct WindowRig {
    ShellRig shell;
    cMainWindow* client = shell.NewClient();
    RecordingStatus status;
    std::shared_ptr<TestFactory> factory = std::make_shared<TestFactory>();

    WindowRig() {
        client->resize(640, 400);
        client->SetStatusBar(&status);
        for (int i = 0; i < vl::kFamilyWindowCount; ++i)
            cMainWindow::RegisterWindowFactory(static_cast<FamilyWindow>(i),
                                               [f = factory](cMainWindow& m, vl::WindowPlacementRecord& r) {
                                                   return (*f)(m, r);
                                               });
        client->show();
    }
    ~WindowRig() {
        for (int i = 0; i < vl::kFamilyWindowCount; ++i)
            cMainWindow::RegisterWindowFactory(static_cast<FamilyWindow>(i), {});
        delete client;
    }
};

TEST(WindowFamily, FlagsZeroMakeNothingAndReturnNull) {
    WindowRig rig;
    EXPECT_EQ(rig.client->ShowWatchWindow(0), nullptr);
    EXPECT_EQ(rig.factory->made, 0);
    EXPECT_TRUE(rig.client->subWindowList().isEmpty());
}

TEST(WindowFamily, WithoutAFactoryFlagOneMakesNothing) {
    WindowRig rig;
    cMainWindow::RegisterWindowFactory(FamilyWindow::Dump, {});
    EXPECT_EQ(rig.client->ShowDumpWindow(vl::kWindowCreate | vl::kWindowActivate), nullptr);
    EXPECT_EQ(rig.client->Frame(FamilyWindow::Dump), nullptr);
}

TEST(WindowFamily, CreatedWindowIsShownAndAnExistingOneIsNotActivatedByFlagsZero) {
    WindowRig rig;
    QWidget* stack = rig.client->ShowStackWindow(vl::kWindowCreate | vl::kWindowActivate);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(rig.client->activeSubWindow(), rig.client->Frame(FamilyWindow::Stack));
    QWidget* registers = rig.client->ShowRegisterWindow(vl::kWindowCreate | vl::kWindowActivate);
    ASSERT_NE(registers, nullptr);
    EXPECT_EQ(rig.client->activeSubWindow(), rig.client->Frame(FamilyWindow::Register));

    EXPECT_EQ(rig.client->ShowStackWindow(0), stack);
    EXPECT_EQ(rig.client->activeSubWindow(), rig.client->Frame(FamilyWindow::Register));
    EXPECT_EQ(rig.factory->made, 2);
    // Flag 2 on an existing window activates it.
    rig.client->ShowStackWindow(vl::kWindowActivate);
    EXPECT_EQ(rig.client->activeSubWindow(), rig.client->Frame(FamilyWindow::Stack));
}

TEST(WindowFamily, FlagFourLeavesTheNewWindowUnshown) {
    WindowRig rig;
    ASSERT_NE(rig.client->ShowWatchWindow(vl::kWindowCreate | vl::kWindowHidden), nullptr);
    EXPECT_FALSE(rig.client->Frame(FamilyWindow::Watch)->isVisible());
}

TEST(WindowFamily, FlagEightRestoresTheMaximizedActiveChildFirst) {
    WindowRig rig;
    rig.client->ShowMessageWindow(vl::kWindowCreate | vl::kWindowActivate);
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
    QApplication::processEvents();
    EXPECT_EQ(rig.client->Frame(FamilyWindow::Assembly), nullptr);
    EXPECT_EQ(rig.status.priority, -1);
    EXPECT_EQ(rig.status.runState, vl::kRunEdit);
    rig.client->SetDebugMode(2);
    EXPECT_NE(rig.client->Frame(FamilyWindow::Assembly), nullptr);
    EXPECT_TRUE(rig.client->PollTimer().isActive());
    EXPECT_EQ(rig.client->PollTimer().interval(), 70);
    EXPECT_EQ(rig.status.runState, vl::kRunPolling);
    rig.client->SetDebugMode(0);
    EXPECT_FALSE(rig.client->PollTimer().isActive());
}

TEST(MainWindow, ClosingTheDebugEditorWhileRunningReturnsToEditModeAndClosesTheMessageWindow) {
    WindowRig rig;
    bool editorWindow = true;
    int cleared = 0;
    rig.client->Hooks().hasDebugEditor = [&] { return editorWindow; };
    rig.client->Hooks().debugEditorHasWindow = [&] { return editorWindow; };
    rig.client->Hooks().clearMessageWindow = [&] { ++cleared; };
    rig.client->ShowMessageWindow(vl::kWindowCreate | vl::kWindowActivate);
    rig.client->SetDebugMode(2);
    // Another editor closes: nothing changes.
    rig.client->ChildClosed();
    EXPECT_EQ(rig.client->Mode(), 2);
    editorWindow = false;
    rig.client->ChildClosed();
    EXPECT_EQ(rig.client->Mode(), 0);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(rig.client->Frame(FamilyWindow::Message), nullptr);
}

TEST(MainWindow, ChildMessagesReachTheStatusBar) {
    WindowRig rig;
    rig.client->ShowCaretPosition(true, 5 << 16 | 7);
    EXPECT_EQ(rig.status.caret, 5 << 16 | 7);
    rig.client->ShowCaretPosition(false, 5 << 16 | 7);
    EXPECT_EQ(rig.status.caret, -1);
    rig.client->ShowModified(true);
    rig.client->ShowInsertMode(true);
    EXPECT_TRUE(rig.status.modified);
    EXPECT_TRUE(rig.status.insert);
}

TEST(MainWindow, TabSizeChangeRelaysOutTheEditorsOnlyWhenItDiffers) {
    WindowRig rig;
    std::vector<int> relaid;
    rig.client->Hooks().relayoutEditors = [&](uint16_t size) { relaid.push_back(size); };
    uint16_t size = 0;
    rig.client->GetTabSize(size);
    rig.client->SetTabSize(size);
    EXPECT_TRUE(relaid.empty());
    rig.client->SetTabSize(8);
    EXPECT_EQ(relaid, std::vector<int>{8});
    rig.client->GetTabSize(size);
    EXPECT_EQ(size, 8);
}

TEST(MainWindow, ExitReturnsToEditModeThenClosesTheFrame) {
    ShellRig shell;
    shell.link.Open();
    cMainFrame frame("Velmora", shell.NewClient());
    frame.show();
    frame.Client()->SetDebugMode(1);
    frame.Actions().Trigger(vl::kCmExit);
    EXPECT_EQ(frame.Client()->Mode(), 0);
    QApplication::processEvents();
    EXPECT_FALSE(frame.isVisible());
}

}  // namespace
