// The assembled application as a keyboard user meets its editors and child
// windows: undo right after a save, a new tab size in every open editor at
// once, and a child window maximized, restored and its window menu opened by
// keys. Keys go to the focused widget through Qt's shortcut map.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "app_start_rig.h"
#include "frames.h"
#include "main_frame.h"
#include "main_window.h"
#include "screenshot.h"
#include "stat_bar.h"
#include "text_edit.h"
#include "textpos.h"
#include "stat_bar_probe.h"

namespace window_keys_app {

// A file that cannot be opened reads as an empty string, so it shows up as a mismatch in the
// comparison.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts the assembled application on tabs.c and leaves its editor with the focus, which Press()
// depends on. more.c is only written to the folder; a test opens it when it needs a second editor.
// app_ belongs to the derived class, so the application is destroyed before the AppStartRig base
// it was started from.
class WindowKeys : public ::testing::Test, protected AppStartRig {
protected:
    void SetUp() override {
        tabs_ = folder_.AddFile("tabs.c", "\tabcdef\nint x;\n");
        more_ = folder_.AddFile("more.c", "\t\tx\n");
        vl::AppStart start = Start();
        start.fileArgument = tabs_;
        app_ = std::make_unique<vlwApp>(start, NoBoardSeams());
        ASSERT_TRUE(app_->InitInstance());
        Frame().resize(900, 650);
        Frame().activateWindow();
        // The window system activates a window in its own time; until then focusWidget() can be
        // null and no key would reach the editor.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        QApplication::processEvents();
        ASSERT_NE(ActiveEditFrame(), nullptr);
        ASSERT_EQ(QApplication::focusWidget(), ActiveEditFrame()->EditorWindow());
    }

    cMainFrame& Frame() { return *app_->Parts().frame; }
    cMainWindow& Main() { return *app_->Parts().main; }
    cEditFrame* ActiveEditFrame() { return dynamic_cast<cEditFrame*>(Main().activeSubWindow()); }
    // Call only while an editor is the active child, as the active frame is dereferenced at once.
    cTextEdit& ActiveEditor() { return *dynamic_cast<cTextEdit*>(ActiveEditFrame()->EditorWindow()); }
    // A key as the user presses it: to whatever has the focus.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        // A failed ASSERT leaves only this helper; the test that called it goes on, with the
        // failure recorded.
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
        QTest::keyClick(focus, key, modifiers);
        QApplication::processEvents();
    }
    std::string Pane(int pane) { return StatBarProbe::Text(*Frame().StatBar(), pane); }
    std::string Line(cTextEdit& editor, int line) {
        cBufLine& buffer = editor.Editor().Buffer();
        // The text is copied before the line is unlocked. A null from LockLine gives an empty
        // string and no unlock.
        const char* text = buffer.LockLine(line);
        std::string copy = text ? text : "";
        if (text) buffer.UnlockLine(line, false);
        return copy;
    }
    bool ActionEnabled(int id) { return Frame().Actions().Action(id)->isEnabled(); }

    std::string tabs_, more_;
    std::unique_ptr<vlwApp> app_;
};

// Type, save, type again: Undo takes the second typing back, and the text is
// as saved (not modified); what was typed before the save stays.
TEST_F(WindowKeys, TheFirstEditAfterASaveCanBeUndone) {
    cTextEdit& editor = ActiveEditor();
    Press(Qt::Key_Down);
    Press(Qt::Key_End);
    Press(Qt::Key_A);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(FileBytes(tabs_), "\tabcdef\nint x;a\n");
    EXPECT_EQ(Pane(vl::kPaneModified), "");
    Press(Qt::Key_B);
    ASSERT_EQ(Line(editor, 1), "int x;ab");
    EXPECT_NE(Pane(vl::kPaneModified), "");
    EXPECT_TRUE(ActionEnabled(vl::kCmEditUndo));

    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Line(editor, 1), "int x;a");
    EXPECT_FALSE(editor.IsModified());
    EXPECT_EQ(Pane(vl::kPaneModified), "");
    EXPECT_FALSE(ActionEnabled(vl::kCmEditUndo)) << "the history before the save is forgotten";
    // A second Undo has nothing to work on: the "a" stays, and the Redo that follows must still
    // bring the "b" back, so the empty Undo may not drop the redo step.
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Line(editor, 1), "int x;a");
    Press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Line(editor, 1), "int x;ab") << "redo";
    EXPECT_NE(Pane(vl::kPaneModified), "");
}

// Options > Editor with 8: every open editor lays its tabs out 8 wide at
// once, the caret's column included.
TEST_F(WindowKeys, ANewTabSizeReachesEveryOpenEditorAtOnce) {
    Main().OpenFile(more_.c_str());
    cEditFrame* more = ActiveEditFrame();
    cEditFrame* tabs = Main().EditFrames().FindByFileName(tabs_);
    ASSERT_NE(tabs, nullptr);
    Main().tileSubWindows();
    Press(Qt::Key_End);
    // Columns count from 1. The line is two tabs and one letter, so Col 8 means tabs 3 wide: 2 * 3
    // + 1 + 1.
    EXPECT_EQ(Pane(vl::kPaneColumn), "Col 8");
    Main().setActiveSubWindow(tabs);
    Press(Qt::Key_End);
    // One tab and six letters: 3 + 6 + 1 = 10.
    EXPECT_EQ(Pane(vl::kPaneColumn), "Col 10");

    // Queued before the action is triggered, because the lambda has to run while the dialog is the
    // active modal widget, from the event loop that runs while it is open.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("edit101")->setText("8");
        dialog->findChild<QPushButton*>("ok")->click();
    });
    Frame().Actions().Action(vl::kCmEditorOptions)->trigger();
    // There may be no active window once the dialog has closed; the frame is activated again so
    // that Press() finds a focus widget.
    if (!QApplication::activeWindow()) {
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
    QApplication::processEvents();
    // 8 + 6 + 1 = 15, read before any key could make the editor work the column out anew.
    EXPECT_EQ(Pane(vl::kPaneColumn), "Col 15") << "the caret where it was, laid out again";
    Press(Qt::Key_Home);
    Press(Qt::Key_End);
    EXPECT_EQ(Pane(vl::kPaneColumn), "Col 15");
    // more.c was not the active child when the size changed; its two tabs now give 16 + 1 + 1 =
    // 18.
    Main().setActiveSubWindow(more);
    Press(Qt::Key_Home);
    Press(Qt::Key_End);
    EXPECT_EQ(Pane(vl::kPaneColumn), "Col 18");
    EXPECT_SCREENSHOT(Frame(), "window_keys_tab_size_8");
}

// Ctrl+F10 maximizes the active child and restores it; Alt+- opens its
// window menu, whose letters maximize and restore it too. In an editor and
// in the message window; the keys stay with the window's text.
TEST_F(WindowKeys, AChildIsMaximizedRestoredAndItsMenuOpenedByKeys) {
    // The message window has to exist before the second case of the table below looks its frame
    // up.
    Main().ShowMessageWindow(vl::kWindowCreate | vl::kWindowActivate);
    // activate makes the child active and returns its frame. The screenshot names are fixed, so
    // just one case sets screenshots.
    struct Case {
        const char* name;
        std::function<cFrame*()> activate;
        bool screenshots;
    };
    const Case cases[] = {
        {"editor",
         [&] {
             cEditFrame* frame = Main().EditFrames().FindByFileName(tabs_);
             Main().setActiveSubWindow(frame);
             return frame;
         },
         true},
        {"message window",
         [&] {
             auto* frame = dynamic_cast<cFrame*>(Main().Frame(vl::FamilyWindow::Message));
             Main().setActiveSubWindow(frame);
             frame->Client()->setFocus();
             return frame;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cFrame* frame = c.activate();
        QApplication::processEvents();
        ASSERT_NE(frame, nullptr);
        ASSERT_FALSE(frame->isMaximized());
        QWidget* text = frame->Client();
        ASSERT_EQ(QApplication::focusWidget(), text);
        // The geometry that both ways of restoring, Ctrl+F10 and the menu, must bring back
        // exactly.
        const QRect normal = frame->geometry();

        Press(Qt::Key_F10, Qt::ControlModifier);
        EXPECT_TRUE(frame->isMaximized());
        EXPECT_EQ(QApplication::focusWidget(), text);
        Press(Qt::Key_F10, Qt::ControlModifier);
        EXPECT_FALSE(frame->isMaximized());
        EXPECT_EQ(frame->geometry(), normal);
        EXPECT_EQ(QApplication::focusWidget(), text);

        Press(Qt::Key_Minus, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "Alt+- opens the window menu";
        EXPECT_EQ(menu, frame->systemMenu());
        if (c.screenshots) EXPECT_SCREENSHOT(*menu, "window_keys_child_window_menu");
        // Sent to the menu itself; Press() would send the letter to the focus widget, which is the
        // text.
        QTest::keyClick(menu, Qt::Key_X);
        QApplication::processEvents();
        EXPECT_TRUE(frame->isMaximized()) << "its Maximize item";
        Press(Qt::Key_Minus, Qt::AltModifier);
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "the window menu of a maximized child";
        if (c.screenshots) EXPECT_SCREENSHOT(*menu, "window_keys_maximized_child_window_menu");
        QTest::keyClick(menu, Qt::Key_R);
        QApplication::processEvents();
        EXPECT_FALSE(frame->isMaximized()) << "its Restore item";
        EXPECT_EQ(frame->geometry(), normal);
        Press(Qt::Key_Minus, Qt::AltModifier);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), text) << "Escape gives the keys back";
    }
}

// Alt+- then M (Move) or S (Size): the arrows move the window, or its right
// and bottom edges, while the text keeps its caret and the focus; Return
// keeps the new place, Escape puts the window back. Then the arrows are the
// text's again.
TEST_F(WindowKeys, TheWindowMenusMoveAndSizeGoByArrows) {
    struct Change {
        int x, y, width, height;  // -1 less, 0 the same, 1 more
    };
    // The arrows are pressed in order, then end; change is what the arrows must have done to the
    // frame before that, by direction only and not by distance. No picture is taken when
    // screenshot is null.
    struct Case {
        const char* name;
        Qt::Key item;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> arrows;
        Change change;
        Qt::Key end;
        const char* screenshot;
    };
    // The cases share one frame: the place a kept move or size leaves it in is where the next case
    // starts.
    const Case cases[] = {
        {"move, kept", Qt::Key_M, {{Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Down, Qt::ShiftModifier}},
         {1, 1, 0, 0}, Qt::Key_Return, "window_keys_moved_by_arrows"},
        {"move, put back", Qt::Key_M, {{Qt::Key_Left, {}}, {Qt::Key_Up, {}}}, {-1, -1, 0, 0}, Qt::Key_Escape, nullptr},
        {"size, kept", Qt::Key_S, {{Qt::Key_Right, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, {}}}, {0, 0, 1, 1},
         Qt::Key_Return, "window_keys_sized_by_arrows"},
        {"size, put back", Qt::Key_S, {{Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Up, {}}}, {0, 0, -1, -1},
         Qt::Key_Escape, nullptr},
    };
    auto sign = [](int difference) { return (difference > 0) - (difference < 0); };
    cEditFrame* frame = ActiveEditFrame();
    cTextEdit& editor = ActiveEditor();
    QWidget* text = frame->EditorWindow();
    frame->setGeometry(120, 90, 420, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect before = frame->geometry();
        // Set anew in each round, because the Down at the end of the round before has moved the
        // caret.
        editor.SetCaret(0, 1);
        const int32_t caret = editor.GetCaret();

        Press(Qt::Key_Minus, Qt::AltModifier);
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr) << "Alt+- opens the window menu";
        QTest::keyClick(menu, c.item);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        // These go to the text, which has the focus, so a caret that stays put shows that the keys
        // were taken before the editor acted on them.
        for (const auto& [arrow, modifiers] : c.arrows) Press(arrow, modifiers);
        const QRect during = frame->geometry();
        // All four are checked each time: a move may not change the size, and a size may not shift
        // the top left corner.
        EXPECT_EQ(sign(during.x() - before.x()), c.change.x);
        EXPECT_EQ(sign(during.y() - before.y()), c.change.y);
        EXPECT_EQ(sign(during.width() - before.width()), c.change.width);
        EXPECT_EQ(sign(during.height() - before.height()), c.change.height);
        EXPECT_EQ(editor.GetCaret(), caret) << "the arrows are not the text's";
        EXPECT_EQ(QApplication::focusWidget(), text);
        if (c.screenshot) EXPECT_SCREENSHOT(Frame(), c.screenshot);

        Press(c.end);
        // Return leaves the frame where the arrows put it; Escape returns it to the geometry read
        // before the menu was opened.
        EXPECT_EQ(frame->geometry(), c.end == Qt::Key_Escape ? before : during);
        EXPECT_EQ(editor.GetCaret(), caret);
        Press(Qt::Key_Down);
        EXPECT_EQ(PositionLine(editor.GetCaret()), 1) << "after the end the arrows are the text's again";
        EXPECT_EQ(frame->geometry(), c.end == Qt::Key_Escape ? before : during);
    }
}

}  // namespace window_keys_app
