// The assembled application as a keyboard user meets it: after start-up with
// a file, File > Open, File > New and a maximize by the caption the editor
// has the keyboard focus; a menu opened by Alt and its letter sees the editor's
// commands as the mouse does; the status bar's panes follow the caret, the
// modified flag, the insert mode and the link. Keys go to the focused widget
// through Qt's shortcut map.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

#include "app_start_rig.h"
#include "frames.h"
#include "main_frame.h"
#include "main_window.h"
#include "screenshot.h"
#include "shell_editors.h"
#include "stat_bar.h"
#include "text_edit.h"
#include "textpos.h"
#include "stat_bar_probe.h"

namespace keyboard_focus_app {

// The file dialogs answer with the name a test sets; the rest is not asked.
class OpenNameDialogs final : public vl::EditorDialogs {
public:
    std::optional<std::string> AskSaveName(const FileDialogRecord&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> AskOpenName(const FileDialogRecord&) override { return openName; }
    bool RunFind(TextWindowsState&) override { return false; }
    std::optional<std::string> RunGoto() override { return std::nullopt; }
    bool RunReplace(TextWindowsState&, bool, bool&) override { return false; }

    std::string openName;
};

class KeyboardFocus : public ::testing::Test, protected AppStartRig {
protected:
    // Start-up with the file on the command line, as "vlwd first.c" does.
    void StartWith(const std::string& fileArgument) {
        first_ = folder_.AddFile("first.c", "int first;\nint second;\n");
        second_ = folder_.AddFile("second.c", "int other;\n");
        vl::AppStart start = Start();
        start.fileArgument = fileArgument;
        start.editorDialogs = &dialogs_;
        app_ = std::make_unique<vlwApp>(start, NoBoardSeams());
        ASSERT_TRUE(app_->InitInstance());
        Frame().resize(900, 650);
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        QApplication::processEvents();
    }
    void SetUp() override { StartWith("first.c"); }

    cMainFrame& Frame() { return *app_->Parts().frame; }
    cMainWindow& Main() { return *app_->Parts().main; }
    cEditFrame* ActiveEditFrame() { return dynamic_cast<cEditFrame*>(Main().activeSubWindow()); }
    // A key as the user presses it: to whatever has the focus.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
        QTest::keyClick(focus, key, modifiers);
        QApplication::processEvents();
    }
    std::string Pane(int pane) { return StatBarProbe::Text(*Frame().StatBar(), pane); }
    // The focus is in the active editor, and its caret is drawn.
    void ExpectFocusInActiveEditor(const char* after) {
        SCOPED_TRACE(after);
        cEditFrame* frame = ActiveEditFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), frame->EditorWindow());
        auto* editor = dynamic_cast<cTextEdit*>(frame->EditorWindow());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->CaretVisible());
    }

    OpenNameDialogs dialogs_;
    std::string first_, second_;
    std::unique_ptr<vlwApp> app_;
};

TEST_F(KeyboardFocus, TheEditorHasTheFocusAfterStartOpenNewAndMaximize) {
    ExpectFocusInActiveEditor("start-up with a file");
    EXPECT_EQ(ActiveEditFrame()->windowTitle().toStdString(), first_);

    dialogs_.openName = second_;
    Press(Qt::Key_O, Qt::ControlModifier);
    ExpectFocusInActiveEditor("File > Open");
    EXPECT_EQ(ActiveEditFrame()->windowTitle().toStdString(), second_);

    Press(Qt::Key_N, Qt::ControlModifier);
    ExpectFocusInActiveEditor("File > New");
    EXPECT_EQ(Main().EditFrames().InOrder().size(), 3u);

    // A stop (or Add Watch) brings an editor forward by its file name.
    Main().GetEditor(second_.c_str(), vl::kWindowActivate);
    EXPECT_EQ(ActiveEditFrame()->windowTitle().toStdString(), second_);
    ExpectFocusInActiveEditor("an editor brought forward");

    // A click on another frame's caption activates it; its editor takes the keys.
    cEditFrame* first = Main().EditFrames().FindByFileName(first_);
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, 8));
    EXPECT_EQ(ActiveEditFrame(), first);
    ExpectFocusInActiveEditor("a click on the caption");
    // The caption's maximize: the editor keeps the keys.
    first->showMaximized();
    QApplication::processEvents();
    ExpectFocusInActiveEditor("maximized");
    Press(Qt::Key_X);
    cBufLine& buffer = dynamic_cast<cTextEdit*>(first->EditorWindow())->Editor().Buffer();
    EXPECT_EQ(std::string(buffer.LockLine(0)), "xint first;");
    buffer.UnlockLine(0, false);
    first->Editor()->Save();
    EXPECT_SCREENSHOT(Frame(), "keyboard_focus_maximized_editor");
}

// A new child takes most of the area at its place in the cascade; a
// maximized one stays so when another window opens.
TEST_F(KeyboardFocus, NewWindowsCascadeOverMostOfTheAreaAndKeepAMaximizedOne) {
    cEditFrame* first = ActiveEditFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pos(), QPoint(0, 0));
    const QSize area = Main().viewport()->size();
    Press(Qt::Key_N, Qt::ControlModifier);
    cEditFrame* second = ActiveEditFrame();
    ASSERT_NE(second, first);
    EXPECT_GT(second->width(), area.width() * 2 / 3);
    EXPECT_GT(second->height(), area.height() / 2);
    EXPECT_GT(second->x(), 0);
    EXPECT_EQ(second->x(), second->y());
    EXPECT_LE(second->geometry().right(), area.width());
    EXPECT_LE(second->geometry().bottom(), area.height());
    Press(Qt::Key_N, Qt::ControlModifier);
    cEditFrame* third = ActiveEditFrame();
    EXPECT_EQ(third->size(), second->size());
    EXPECT_EQ(third->x() - second->x(), second->x() - first->x());
    EXPECT_SCREENSHOT(Frame(), "keyboard_focus_cascaded_editors");

    // The message window comes over a maximized editor, which stays so; a
    // new editor then opens maximized.
    third->showMaximized();
    Main().ShowMessageWindow(vl::kWindowCreate | vl::kWindowActivate);
    QApplication::processEvents();
    EXPECT_TRUE(third->isMaximized());
    ASSERT_NE(Main().Frame(vl::FamilyWindow::Message), nullptr);
    EXPECT_FALSE(Main().Frame(vl::FamilyWindow::Message)->isMaximized());
    EXPECT_EQ(Main().activeSubWindow(), Main().Frame(vl::FamilyWindow::Message));
    EXPECT_SCREENSHOT(Frame(), "keyboard_focus_messages_over_maximized_editor");
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(ActiveEditFrame()->isMaximized());
    // One child shows maximized at a time, as the area keeps it: back to
    // the earlier editor, that one is maximized again.
    Main().setActiveSubWindow(third);
    EXPECT_TRUE(third->isMaximized());
}

// Alt and a letter open the Edit menu with the editor's commands enabled,
// as the mouse opens it; so do Alt alone and then the letter.
TEST_F(KeyboardFocus, AMenuOpenedByItsLetterSeesTheEditor) {
    Press(Qt::Key_X);
    for (bool altAlone : {false, true}) {
        SCOPED_TRACE(altAlone ? "Alt, then E" : "Alt+E");
        if (altAlone) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(focus, Qt::Key_Alt, Qt::NoModifier);
            QApplication::processEvents();
            Press(Qt::Key_E);
        } else {
            Press(Qt::Key_E, Qt::AltModifier);
        }
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu, Frame().Actions().MainMenu(1));
        for (int id : {vl::kCmEditUndo, vl::kCmEditFind, vl::kCmEditFindNext, vl::kCmGotoLine, vl::kCmFileSave})
            EXPECT_TRUE(Frame().Actions().Action(id)->isEnabled()) << Frame().Actions().Action(id)->text().toStdString();
        if (!altAlone) EXPECT_SCREENSHOT(*menu, "keyboard_focus_edit_menu_by_alt_e");
        QTest::keyClick(menu, Qt::Key_Escape);
        if (QApplication::activePopupWidget()) QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        Press(Qt::Key_Escape);
        QApplication::processEvents();
        ActiveEditFrame()->EditorWindow()->setFocus();
    }
}

// What the windows tell the status bar, each from its sender in the program.
TEST_F(KeyboardFocus, TheStatusBarFollowsTheEditorAndTheLink) {
    cEditFrame* frame = ActiveEditFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Pane(vl::kPaneLine), "Line 1");
    EXPECT_EQ(Pane(vl::kPaneColumn), "Col 1");
    Press(Qt::Key_Down);
    Press(Qt::Key_End);
    EXPECT_EQ(Pane(vl::kPaneLine), "Line 2");
    EXPECT_EQ(Pane(vl::kPaneColumn), "Col 12");
    EXPECT_EQ(Pane(vl::kPaneModified), "");
    Press(Qt::Key_Semicolon);
    EXPECT_EQ(Pane(vl::kPaneModified), "Modified");
    EXPECT_EQ(Pane(vl::kPaneColumn), "Col 13");
    EXPECT_EQ(Pane(vl::kPaneInsertMode), "Insert");
    Press(Qt::Key_Insert);
    EXPECT_EQ(Pane(vl::kPaneInsertMode), "Overwrite");
    EXPECT_EQ(Pane(vl::kPaneRunState), "Edit");
    EXPECT_FALSE(Pane(vl::kPaneMessage).empty());
    EXPECT_SCREENSHOT(*Frame().StatBar(), "keyboard_focus_status_bar");

    // Another editor: its own caret and flags; back, this one's again.
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Pane(vl::kPaneLine), "Line 1");
    EXPECT_EQ(Pane(vl::kPaneModified), "");
    EXPECT_EQ(Pane(vl::kPaneInsertMode), "Insert");
    Main().setActiveSubWindow(frame);
    QApplication::processEvents();
    EXPECT_EQ(Pane(vl::kPaneLine), "Line 2");
    EXPECT_EQ(Pane(vl::kPaneModified), "Modified");
    EXPECT_EQ(Pane(vl::kPaneInsertMode), "Overwrite");

    // The focus leaves the text windows: the caret panes empty.
    Frame().menuBar()->setFocus();
    QApplication::processEvents();
    frame->EditorWindow()->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(Pane(vl::kPaneLine), "");
    EXPECT_EQ(Pane(vl::kPaneColumn), "");
    frame->Editor()->Save();
}

// The line, column and modified panes tell of the active editor: nothing
// of it stays while another kind of window is active (a text window with
// the focus shows its own caret) or once the last editor is closed.
TEST_F(KeyboardFocus, TheEditorsPanesGoWithoutAnActiveEditor) {
    cEditFrame* frame = ActiveEditFrame();
    ASSERT_NE(frame, nullptr);
    Press(Qt::Key_Down);
    Press(Qt::Key_Semicolon);
    ASSERT_EQ(Pane(vl::kPaneModified), "Modified");
    ASSERT_EQ(Pane(vl::kPaneLine), "Line 2");

    // Window > Message by its letters.
    Press(Qt::Key_W, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_M);
    QApplication::processEvents();
    ASSERT_NE(Main().Frame(vl::FamilyWindow::Message), nullptr);
    ASSERT_EQ(Main().activeSubWindow(), Main().Frame(vl::FamilyWindow::Message));
    EXPECT_EQ(Pane(vl::kPaneModified), "");
    EXPECT_NE(Pane(vl::kPaneLine), "Line 2");
    EXPECT_NE(Pane(vl::kPaneColumn), "Col 2");
    EXPECT_SCREENSHOT(*Frame().StatBar(), "keyboard_focus_status_bar_messages_active");

    // Back in the editor: its panes again.
    Main().setActiveSubWindow(frame);
    QApplication::processEvents();
    EXPECT_EQ(Pane(vl::kPaneModified), "Modified");
    EXPECT_EQ(Pane(vl::kPaneLine), "Line 2");

    // The message window closed, then the editor by its key, its change
    // dropped: no window is open, and nothing of the editor shows.
    Main().Frame(vl::FamilyWindow::Message)->close();
    QApplication::processEvents();
    ASSERT_EQ(Main().activeSubWindow(), frame);
    boxes_.answers = {vl::kAnswerNo};
    Press(Qt::Key_F4, Qt::ControlModifier);
    ASSERT_TRUE(Main().subWindowList().isEmpty());
    EXPECT_EQ(Pane(vl::kPaneModified), "");
    EXPECT_EQ(Pane(vl::kPaneLine), "");
    EXPECT_EQ(Pane(vl::kPaneColumn), "");
    EXPECT_SCREENSHOT(Frame(), "keyboard_focus_no_window_open");
}

}  // namespace keyboard_focus_app
