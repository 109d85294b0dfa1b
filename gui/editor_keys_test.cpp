// The editor's keys as a user presses them in the assembled program: each key
// goes to the focused editor through the main frame's actions (the menu's
// keys) or the window's own keys, and does what it does in any editor of
// this desktop.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QCheckBox>
#include <QFileDialog>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "frames.h"
#include "main_frame.h"
#include "main_window.h"
#include "screenshot.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "text_edit.h"
#include "textpos.h"
#include "app_start_rig.h"
#include "vlwapp.h"
#include "recording_message_boxes.h"

namespace editor_keys_test {

// The file as it is on disk, read in binary so line ends stay unchanged. A file that cannot be
// opened gives an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Answers the next modal dialog: `fill` sets its controls, then OK.
void AnswerModal(std::function<void(QWidget&)> fill) {
    // A modal dialog runs its own event loop inside the key press that opens it, so the answer has
    // to be arranged beforehand. The timer fires within that loop and looks for the dialog every 5
    // ms.
    auto* timer = new QTimer;
    timer->setInterval(5);
    // `fill` is captured by copy, since this function returns long before the timer fires.
    QObject::connect(timer, &QTimer::timeout, [timer, fill] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stopped before the dialog is touched, so event handling during the answer cannot start a
        // second one. The timer is deleted later because this code runs from its own signal.
        timer->stop();
        timer->deleteLater();
        fill(*modal);
        modal->findChild<QPushButton*>("ok")->click();
    });
    timer->start();
}

// Starts the whole program in a temporary folder with one four-line file open and its editor
// focused. Each test gets its own program, so changes to the text do not carry over to the next.
class EditorKeys : public ::testing::Test {
protected:
    EditorKeys() {
        program_ = folder_.Path() + "program/";
        // The folder must exist before the program's files are put in it.
        std::filesystem::create_directories(program_);
        folder_.AddFile("program/Lib.dir", "");
        file_ = folder_.AddFile("work/keys.c", "alpha\nbeta\ngamma\ndelta\n");
        folder_.AddFile("program/vlwd", "program");
        vl::AppStart start = AppStartIn(folder_, program_, clock_);
        // The start data points at members of this fixture, which therefore have to outlive the
        // program.
        start.linkFactory = &factory_;
        start.boxes = &boxes_;
        app_ = std::make_unique<vlwApp>(start, std::make_unique<NoBoardStartup>());
        app_->InitInstance();
        app_->Parts().main->OpenFile(file_.c_str());
        // The list is in order of activation, so its head is the file just opened.
        edit_ = dynamic_cast<cTextEdit*>(app_->Parts().main->EditFrames().Head()->Editor());
        cMainFrame& frame = *app_->Parts().frame;
        // Shortcuts of the frame's actions are matched only while its window is active, so the
        // tests wait for that before pressing keys.
        frame.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
        edit_->setFocus();
    }

    cTextEditCore& Core() { return edit_->Editor(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(edit_, key, modifiers);
    }
    // Lines and columns count from 0: Select(1, 0, 4) marks "beta" in the second line.
    void Select(int line, int from, int to) { Core().SetSelection(PackPosition(line, from), PackPosition(line, to)); }
    // Copies the text while the line is locked and unlocks only what was locked. A line that
    // cannot be locked reads as empty, so the two cases look alike here.
    std::string Line(int line) {
        cBufLine& buffer = Core().Buffer();
        const char* text = buffer.LockLine(line);
        std::string copy = text ? text : "";
        if (text) buffer.UnlockLine(line, false);
        return copy;
    }
    std::string Clipboard() { return QApplication::clipboard()->text().toStdString(); }

    TempFolder folder_;
    std::string program_;
    std::string file_;
    // The memory link's replies time out only when a test advances it.
    vl::FakeLinkClock clock_;
    MemoryLinkFactory factory_;
    vl::RecordingMessageBoxes boxes_;
    // Declared after the folder, clock, link factory and message boxes, so it is destroyed before
    // them.
    std::unique_ptr<vlwApp> app_;
    cTextEdit* edit_ = nullptr;
};

// The cases run in order on one editor, each starting from the text, selection and clipboard the
// previous one left. Shift+End extends the "a" that Shift+Right selected to "alpha", and Ctrl+C
// then copies it. A case moved or removed changes what the later ones expect.
TEST_F(EditorKeys, EachKeyDoesItsWorkInTheFocusedEditor) {
    ASSERT_NE(edit_, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), edit_);
    // `before` prepares the caret, selection or dialog answer; `check` looks at the result after
    // the key.
    struct Case {
        const char* name;
        std::function<void()> before;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"Shift+Right selects", [&] { Core().SetCaret(PackPosition(0, 0)); }, Qt::Key_Right, Qt::ShiftModifier,
         [&] { EXPECT_EQ(Core().SelectedText(), "a"); }},
        {"Shift+End selects to the line end", [] {}, Qt::Key_End, Qt::ShiftModifier,
         [&] { EXPECT_EQ(Core().SelectedText(), "alpha"); }},
        {"Ctrl+C copies", [] {}, Qt::Key_C, Qt::ControlModifier, [&] { EXPECT_EQ(Clipboard(), "alpha"); }},
        {"Ctrl+Ins copies", [&] { Select(1, 0, 4); }, Qt::Key_Insert, Qt::ControlModifier,
         [&] { EXPECT_EQ(Clipboard(), "beta"); }},
        {"Ctrl+X cuts", [&] { Select(0, 0, 5); }, Qt::Key_X, Qt::ControlModifier,
         [&] {
             // The cut leaves an empty first line. Undo brings "alpha" back and redo removes it
             // again, while the clipboard keeps "alpha" for the two pastes.
             EXPECT_EQ(Line(0), "");
             EXPECT_EQ(Clipboard(), "alpha");
         }},
        {"Ctrl+Z undoes", [] {}, Qt::Key_Z, Qt::ControlModifier, [&] { EXPECT_EQ(Line(0), "alpha"); }},
        {"Ctrl+Y redoes", [] {}, Qt::Key_Y, Qt::ControlModifier, [&] { EXPECT_EQ(Line(0), ""); }},
        {"Ctrl+V pastes", [&] { Core().SetCaret(PackPosition(1, 0)); }, Qt::Key_V, Qt::ControlModifier,
         [&] { EXPECT_EQ(Line(1), "alphabeta"); }},
        {"Shift+Ins pastes", [&] { Core().SetCaret(PackPosition(2, 0)); }, Qt::Key_Insert, Qt::ShiftModifier,
         [&] { EXPECT_EQ(Line(2), "alphagamma"); }},
        {"Shift+Del cuts", [&] { Select(2, 0, 5); }, Qt::Key_Delete, Qt::ShiftModifier,
         [&] {
             // The line was "alphagamma" after the paste, so cutting its first five characters
             // leaves "gamma".
             EXPECT_EQ(Line(2), "gamma");
             EXPECT_EQ(Clipboard(), "alpha");
         }},
        {"Ctrl+A selects all", [] {}, Qt::Key_A, Qt::ControlModifier,
         [&] { EXPECT_EQ(Core().SelectedText(), "\nalphabeta\ngamma\ndelta\n"); }},
        {"Ctrl+S saves", [&] { Core().SetCaret(PackPosition(0, 0)); }, Qt::Key_S, Qt::ControlModifier,
         [&] {
             // Read from the disk, not from the editor, so this proves that the file was written.
             EXPECT_EQ(FileBytes(file_), "\nalphabeta\ngamma\ndelta\n");
             EXPECT_FALSE(edit_->IsModified());
         }},
        {"Ctrl+F finds",
         [&] { AnswerModal([](QWidget& find) { find.findChild<QComboBox*>("searchText101")->setEditText("delta"); }); },
         Qt::Key_F, Qt::ControlModifier,
         [&] {
             EXPECT_EQ(Core().SelectedText(), "delta");
             EXPECT_EQ(PositionLine(Core().GetCaret()), 3);
         }},
        {"F3 finds again", [&] { Core().SetCaret(PackPosition(0, 0)); }, Qt::Key_F3, Qt::NoModifier,
         [&] { EXPECT_EQ(Core().SelectedText(), "delta"); }},
        {"Ctrl+G goes to a line",
         [&] { AnswerModal([](QWidget& go) { go.findChild<QLineEdit*>("lineNumber101")->setText("3"); }); },
         Qt::Key_G, Qt::ControlModifier, [&] { EXPECT_EQ(PositionLine(Core().GetCaret()), 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the key: a key that opens a modal dialog returns only when the dialog
        // is closed.
        c.before();
        Key(c.key, c.modifiers);
        c.check();
        // The offscreen platform gives the activation back to no window after
        // a modal dialog; a desktop gives it back to the main frame.
        if (!QApplication::activeWindow()) {
            app_->Parts().frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(app_->Parts().frame));
        }
        // The next case's key goes to the editor, so the focus must be back there after each one.
        EXPECT_EQ(QApplication::focusWidget(), edit_);
    }
    EXPECT_TRUE(boxes_.shown.empty());

    // The Edit menu over a modified editor with a selection.
    QTest::keyClicks(edit_, "x");
    // The typed letter gives Undo something to take back, and the selection gives Copy something
    // to copy.
    Select(1, 0, 5);
    QMenu* menu = app_->Parts().frame->Actions().MainMenu(1);
    ASSERT_NE(menu, nullptr);
    // Unlike exec, popup returns at once, so the test can look at the open menu.
    menu->popup(app_->Parts().frame->mapToGlobal(QPoint(40, 30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (QAction* action : menu->actions())
        if (action->data().toInt() == vl::kCmEditCopy || action->data().toInt() == vl::kCmEditUndo)
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    EXPECT_SCREENSHOT(*menu, "edit_menu_modified_editor");
    menu->hide();
}

// Replace All through its key (the Edit menu's and the toolbar's command),
// without a prompt: every occurrence is replaced, and one Undo takes all of
// them back.
TEST_F(EditorKeys, ReplaceAllIsOneUndoStep) {
    ASSERT_NE(edit_, nullptr);
    // Starts at the top, so the first line is ahead of the caret.
    Core().SetCaret(PackPosition(0, 0));
    // Its own timer instead of AnswerModal, because this dialog is finished with its Replace All
    // button, not with OK.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        modal->findChild<QComboBox*>("searchText101")->setEditText("a");
        modal->findChild<QComboBox*>("replacement102")->setEditText("o");
        // With prompting on, the replacement would stop to ask and the test would not get past it.
        modal->findChild<QCheckBox*>("noPrompt106")->setChecked(true);
        modal->findChild<QPushButton*>("replaceAll107")->click();
    });
    timer->start();
    Key(Qt::Key_H, Qt::ControlModifier);
    // Both letters of "alpha" change, not only the first in the line.
    EXPECT_EQ(Line(0), "olpho");
    EXPECT_EQ(Line(1), "beto");
    EXPECT_EQ(Line(3), "delto");
    // The frame must be active again after the modal dialog, or the undo shortcut would not be
    // matched.
    app_->Parts().frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app_->Parts().frame));
    // A single undo; if each replacement were a step of its own, only the last would come back.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Line(0), "alpha");
    EXPECT_EQ(Line(1), "beta");
    EXPECT_EQ(Line(3), "delta");
    EXPECT_TRUE(boxes_.shown.empty());
}

// A file whose changes were not kept opens again where its text is: many
// lines added at the end, Ctrl+F4 and No, then Ctrl+O of the same file: the
// place the closed editor was left at lies past the end of the file read
// back, and the new view shows the file's last page, not an empty view.
TEST_F(EditorKeys, AFileReopenedAfterItsChangesWereDiscardedShowsItsText) {
    std::string lines;
    // 25 short lines, far fewer than the rows added below, so the place left behind lies well past
    // the end of the saved file.
    for (int i = 1; i <= 25; ++i) lines += "line " + std::to_string(i) + "\n";
    const std::string path = folder_.AddFile("work/reopen.c", lines);
    app_->Parts().main->OpenFile(path.c_str());
    auto* typed = dynamic_cast<cTextEdit*>(app_->Parts().main->EditFrames().Head()->Editor());
    ASSERT_NE(typed, nullptr);
    typed->setFocus();
    // Moves to the end of the text, so the new lines follow the saved ones.
    QTest::keyClick(typed, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 120; ++i) QTest::keyClick(typed, Qt::Key_Return);
    // Makes sure the view really scrolled past the 25 saved lines; otherwise the test would prove
    // nothing.
    ASSERT_GT(typed->TopRow(), 100);

    // Set before the key, because the question whether to save comes up while the key is handled.
    boxes_.answers = {vl::kAnswerNo};
    // Becomes null when the editor is destroyed, which may happen only after control is back in
    // the event loop; hence the wait below.
    QPointer<QWidget> closed = typed;
    QTest::keyClick(typed, Qt::Key_F4, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }));
    ASSERT_EQ(boxes_.shown.size(), 1u) << "the question whether to save";

    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Any other modal window, or none, gives null here and the timer tries again.
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        dialog->selectFile(QString::fromStdString(path));
        // Called by name, because QFileDialog declares accept as protected.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start();
    app_->Parts().frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app_->Parts().frame));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The editor that had the focus is gone, so the key goes to whichever widget has it now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);

    auto* reopened = dynamic_cast<cTextEdit*>(app_->Parts().main->EditFrames().Head()->Editor());
    ASSERT_NE(reopened, nullptr);
    // The first file is still open, so this makes sure the head of the list is the reopened one.
    ASSERT_EQ(reopened->Editor().GetFileName(), path);
    const int lineCount = reopened->Editor().File().LinesUsed();
    EXPECT_LT(PositionLine(reopened->Editor().GetCaret()), lineCount);
    // With 25 lines the top row may be 22 at most, which keeps the last three lines in view.
    EXPECT_LE(reopened->TopRow(), lineCount - 3) << "the view shows the text's last lines, not what lies past them";
    EXPECT_SCREENSHOT(*app_->Parts().frame, "reopened_after_discarded_changes");
}

// The Window menu lists the open windows by caption, the active one checked.
TEST_F(EditorKeys, TheWindowMenuListsTheOpenWindows) {
    // The fixture has already opened keys.c, so this is the second window and the active one.
    const std::string other = folder_.AddFile("work/other.c", "int other;\n");
    app_->Parts().main->OpenFile(other.c_str());
    QMenu* menu = app_->Parts().frame->Actions().WindowMenu();
    ASSERT_NE(menu, nullptr);
    menu->popup(app_->Parts().frame->mapToGlobal(QPoint(300, 30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QStringList listed;
    for (QAction* action : menu->actions())
        if (action->objectName() == "WindowListItem") listed << action->text() + (action->isChecked() ? " *" : "");
    // Counts only the entries marked as window items, not the menu's other commands.
    ASSERT_EQ(listed.size(), 2) << listed.join(", ").toStdString();
    // value(0) gives an empty string when nothing matches, so a missing entry fails the check
    // instead of reading past the list.
    EXPECT_TRUE(listed.filter("other.c").value(0).endsWith(" *")) << listed.join(", ").toStdString();
    EXPECT_EQ(listed.filter("keys.c").size(), 1);
    EXPECT_SCREENSHOT(*menu, "window_menu_open_windows");
    menu->hide();
}

// In debug mode the editor is read-only: the copy keys still copy, the keys
// that would change the text change nothing.
TEST_F(EditorKeys, AReadOnlyEditorCopiesButDoesNotChange) {
    ASSERT_NE(edit_, nullptr);
    // Kind 2 is what makes the editor read-only for this test.
    edit_->SetKind(2);
    // A selection, so the cut keys have text to remove and Ctrl+V text to replace if the editor
    // let them.
    Select(1, 0, 4);
    for (auto [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_Delete, Qt::ShiftModifier}, {Qt::Key_V, Qt::ControlModifier}})
        Key(key, modifiers);
    EXPECT_EQ(Line(1), "beta");
    // Cleared before each copy key, so "beta" can only have come from the key just pressed. The
    // selection is still the one made above.
    QApplication::clipboard()->clear();
    Key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), "beta");
    QApplication::clipboard()->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), "beta");
}

}  // namespace editor_keys_test
