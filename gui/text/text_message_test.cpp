/*
 * Drives a real message window with mouse clicks, keys and commands, and checks the list, the
 * window's rows and the marks in real editors. MessageFixture writes a source file, holds the
 * diagnostics and builds the window, while FakeMessageHost stands in for the main window and
 * records which files were opened or activated. A test adds its entries and sets the limits first
 * and calls Window() afterwards, since the window lists its rows while it is constructed. Edits
 * made in an editor travel through ShiftToList to the message list, which has the window list its
 * rows again.
 */
#include "text_message.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "gui/text/editor_test_support.h"
#include "screenshot.h"
#include "textdisplay_core_probe.h"
#include "text_message_probe.h"

namespace text_message_test {

using namespace editor_test;

// Opens real editors in the fixture but only records activation: the focus does not move, so
// ActivateFrame causes no focusOutEvent in these tests. Tests set mode, point and debugEditor
// directly to play the debugger's state.
class FakeMessageHost final : public MessageWindowHost {
public:
    explicit FakeMessageHost(EditorFixture& fixture) : fixture_(fixture) {}
    int Mode() override { return mode; }
    ExecutionPointView ExecutionPoint() override { return point; }
    cTextEdit* GetEditor(const std::string& file, int flags) override {
        cTextEdit* editor = FindByFileName(file);
        // As in the interface, only flag 1 may open an editor; without it a file that no editor
        // shows gives null.
        if (!editor && (flags & 1)) {
            OpenFile(file, 1);
            editor = FindByFileName(file);
        }
        return editor;
    }
    cTextEdit* FindByFileName(const std::string& file) override {
        for (auto& editor : fixture_.editors)
            if (editor && editor->GetFileName() == file) return editor.get();
        return nullptr;
    }
    void OpenFile(const std::string& file, int) override {
        // Each opening is recorded, so a test can tell an editor found again from one opened anew.
        opened.push_back(file);
        fixture_.Show(std::make_unique<cTextEdit>(fixture_.services, file.c_str()));
    }
    cTextEdit* GetDebugEditor() override { return debugEditor; }
    void ActivateFrame(cTextEdit& editor) override { activated.push_back(editor.GetFileName()); }
    bool IsEncryptedFile(const std::string&) override { return false; }
    std::string ApplicationCaption() override { return "Velmora"; }

    int mode = 0;
    ExecutionPointView point;
    cTextEdit* debugEditor = nullptr;
    std::vector<std::string> opened;
    std::vector<std::string> activated;

private:
    EditorFixture& fixture_;
};

// The shift of the editors' edits goes to the message list.
class ShiftToList final : public EditReports {
public:
    explicit ShiftToList(cMessageList& list) : list_(list) {}
    void ShiftDiagnostics(const std::string& file, int32_t start, int32_t oldEnd, int32_t newEnd) override {
        list_.ShiftDiagnostics(file, start, oldEnd, newEnd);
    }
    void InsertModeChanged(bool) override {}

private:
    cMessageList& list_;
};

struct MessageFixture {
    MessageFixture() {
        mainFile = fixture.At("main.c");
        std::string text;
        for (int i = 1; i <= 50; ++i) text += "line " + std::to_string(i) + "\n";
        std::ofstream(mainFile) << text;
        // The forward pointer refers to a member of this fixture, which is already constructed
        // when the constructor's body runs.
        fixture.reports.forward = &shift;
    }
    // Appends an entry for the main file, with the line and column counted from 1. The window is
    // not told, so entries are added before Window(). The reference holds only as long as the list
    // keeps the entry.
    sError& Add(int16_t kind, int16_t line, std::string message, uint8_t column = 1, std::string help = "") {
        auto entry = std::make_unique<sError>();
        entry->kind = kind;
        entry->line = line;
        entry->column = column;
        entry->flags = kDiagnosticInMainProgram;
        entry->message = std::move(message);
        entry->help = std::move(help);
        entry->file = mainFile;
        sError* raw = entry.get();
        // The walk follows the links themselves and stops at the first null one, so an empty list
        // needs no case of its own: the link is then head.
        std::unique_ptr<sError>* link = &list.head;
        while (*link) link = &(*link)->next;
        *link = std::move(entry);
        // The count is kept beside the links and has to grow with them.
        ++list.entryCount;
        return *raw;
    }
    // The ring's size is computed from the limits here, so a test changes them beforehand. The
    // window is shown and given the focus because the clicks, keys and focus changes go through
    // Qt's real event handling.
    cTextMessage& Window() {
        window = std::make_unique<cTextMessage>(messages, limits, 30, host, windowLook, fixture.looks, fixture.state,
                                                fixture.beeper, fixture.lookup, fixture.boxes);
        window->resize(520, 160);
        window->show();
        window->activateWindow();
        window->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }
    // Gives a point two cells in and halfway down the row, clear of the cell borders. With cells
    // 16 high, row 5 is 88 pixels below the text's origin. The row may lie below the last one, as
    // the first test uses it.
    QPoint RowPoint(int row) {
        cTextDisplayCore& core = window->Core();
        return {core.OriginX() + core.CellWidth() * 2, TextDisplayCoreProbe::OriginY(core) + core.CellHeight() * row + core.CellHeight() / 2};
    }
    // Needs an editor that shows the file, since the lookup's result is dereferenced unchecked;
    // building the window with an entry of this file opens one.
    cTextEdit& MainEditor() { return *host.FindByFileName(mainFile); }
    // Whether the editor's text at the position carries a coloured range.
    bool Coloured(cTextEdit& editor, int line, int index) {
        const cRangeTree* ranges = TextDisplayCoreProbe::Highlights(editor.Editor());
        // An editor without a range tree has no marks, which counts as not coloured.
        return ranges && ranges->GetRange(PackPosition(line, index), nullptr, nullptr);
    }

    EditorFixture fixture;
    std::string mainFile;
    DiagnosticList list;
    MessageLimits limits;
    cMessageList messages{list, limits, mainFile};
    ShiftToList shift{messages};
    FakeMessageHost host{fixture};
    FixedTextLook windowLook{TestLooks().SectionLook(0)};
    // Declared last and so destroyed first: its destructor still calls the message list to detach.
    std::unique_ptr<cTextMessage> window;
};

TEST(TextMessageWidget, TheCurrentEntryIsShownHereAndInItsEditor) {
    MessageFixture m;
    m.Add(kDiagnosticError, 3, "first", 2);
    m.Add(kDiagnosticError, 7, "second", 4);
    cTextMessage& window = m.Window();
    EXPECT_EQ(m.host.opened, std::vector<std::string>{m.mainFile}) << "the file opens in an editor";
    // Two rows and the empty line after them.
    EXPECT_EQ(window.Ring().LineCount(), 3);
    cTextEdit& editor = m.MainEditor();
    EXPECT_EQ(editor.GetCaret(), PackPosition(2, 1));

    QTest::mouseClick(window.viewport(), Qt::LeftButton, {}, m.RowPoint(5));
    EXPECT_EQ(m.messages.Current()->message, "second") << "below the last row: the last";
    EXPECT_EQ(editor.GetCaret(), PackPosition(6, 3));
    EXPECT_TRUE(m.Coloured(editor, 6, 0)) << "its line is highlighted in the editor";
    // The second entry is ring row 1. Row 0 is checked too, since the mark of the former entry has
    // to go.
    EXPECT_TRUE(TextDisplayCoreProbe::Highlights(window.Ring())->GetRange(PackPosition(1, 0), nullptr, nullptr));
    EXPECT_FALSE(TextDisplayCoreProbe::Highlights(window.Ring())->GetRange(PackPosition(0, 0), nullptr, nullptr));
    EXPECT_TRUE(m.host.activated.empty()) << "a click leaves the focus here";

    // The single click selects the row without activating a frame, so the one recorded activation
    // comes from the double-click.
    QTest::mouseClick(window.viewport(), Qt::LeftButton, {}, m.RowPoint(0));
    QTest::mouseDClick(window.viewport(), Qt::LeftButton, {}, m.RowPoint(0));
    EXPECT_EQ(m.messages.Current()->message, "first");
    EXPECT_EQ(m.host.activated, std::vector<std::string>{m.mainFile});
}

TEST(TextMessageWidget, EnterGoesToTheLineAsADoubleClickDoes) {
    MessageFixture m;
    m.Add(kDiagnosticError, 3, "first", 2);
    m.Add(kDiagnosticError, 7, "second", 4);
    cTextMessage& window = m.Window();
    QTest::mouseClick(window.viewport(), Qt::LeftButton, {}, m.RowPoint(1));
    // Nothing is activated yet, so the entry found below can only come from the Enter key.
    EXPECT_TRUE(m.host.activated.empty());
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(m.host.activated, std::vector<std::string>{m.mainFile});
    EXPECT_EQ(m.MainEditor().GetCaret(), PackPosition(6, 3));
}

TEST(TextMessageWidget, NextAndPreviousWrapAndBringTheEditorUp) {
    MessageFixture m;
    m.Add(kDiagnosticError, 3, "a");
    m.Add(kDiagnosticError, 5, "b");
    cTextMessage& window = m.Window();
    // The first entry is current after the window is built, so going back wraps to the last one,
    // and the next step forward wraps to the first again.
    window.Command(vl::kCmPreviousMessage);
    EXPECT_EQ(m.messages.Current()->message, "b");
    window.Command(vl::kCmNextMessage);
    EXPECT_EQ(m.messages.Current()->message, "a");
    // One activation for each of the two commands.
    EXPECT_EQ(m.host.activated.size(), 2u);
    EXPECT_EQ(m.MainEditor().GetCaret(), PackPosition(2, 0));
}

TEST(TextMessageWidget, HelpTextOnF1AndTheSummaryHasNone) {
    MessageFixture m;
    // Two errors against a limit of one: the list keeps the first and ends with a summary entry,
    // which the next command reaches.
    m.limits.maxErrors = 1;
    m.Add(kDiagnosticError, 3, "a", 1, "Help for a.");
    m.Add(kDiagnosticError, 4, "b");
    cTextMessage& window = m.Window();
    // In the program F1 is the Help command's key, which the active message
    // window answers (kCmHelp); alone, the window answers the key itself.
    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_EQ(m.fixture.boxes.shown.size(), 1u);
    EXPECT_EQ(m.fixture.boxes.shown[0].text, "Help for a.");
    EXPECT_EQ(m.fixture.boxes.shown[0].caption, "Velmora");
    window.Command(vl::kCmNextMessage);
    ASSERT_EQ(m.messages.Current()->kind, cMessageList::kSummaryKind);
    window.Command(vl::kCmHelp);
    ASSERT_EQ(m.fixture.boxes.shown.size(), 2u);
    EXPECT_EQ(m.fixture.boxes.shown[1].text, "There is no further help for this message.");
    QTest::keyClick(&window, Qt::Key_Down);
    // The caret is still on the summary's row, where showing the current entry put it.
    EXPECT_EQ(window.Ring().GetCaret(), PackPosition(1, 0)) << "keys do not move the caret";
}

TEST(TextMessageWidget, LeavingTheWindowGivesTheEditorItsDebuggerMarksBack) {
    MessageFixture m;
    m.Add(kDiagnosticError, 3, "a");
    cTextMessage& window = m.Window();
    cTextEdit& editor = m.MainEditor();
    m.host.mode = 1;
    // The execution point counts from 0 and is checked below at (9, 0), while the breakpoint given
    // as 5, 2 is checked at (4, 1).
    m.host.point = {true, MVString(m.mainFile.c_str()), 9, 0};
    m.fixture.host.breakpoints.push_back({0, 5, 2, MVString(m.mainFile.c_str())});
    QTest::mouseClick(window.viewport(), Qt::LeftButton, {}, m.RowPoint(0));
    EXPECT_TRUE(m.Coloured(editor, 2, 0));
    // A second window takes the focus, so that focusOutEvent runs as it does when the user turns
    // to something else.
    QLineEdit other;
    other.show();
    other.activateWindow();
    other.setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
    window.clearFocus();
    // The focus change has to be handled before the marks are checked.
    QApplication::processEvents();
    EXPECT_FALSE(m.Coloured(editor, 2, 0)) << "the current line is no longer highlighted";
    EXPECT_TRUE(m.Coloured(editor, 4, 1)) << "the breakpoint";
    EXPECT_TRUE(m.Coloured(editor, 9, 0)) << "the execution cursor";
    EXPECT_EQ(editor.GetCaret(), PackPosition(2, 0));
}

TEST(TextMessageWidget, EditsOfTheMainFileMoveItsEntriesAndTheRows) {
    MessageFixture m;
    m.Add(kDiagnosticError, 40, "ERROR here", 5);
    m.Add(kDiagnosticError, 45, "later");
    cTextMessage& window = m.Window();
    cTextEdit& editor = m.MainEditor();
    editor.Editor().SetCaret(PackPosition(10, 0));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(m.list.head->line, 42);
    EXPECT_STREQ(window.Ring().LockLine(0), "Line 42: ERROR here");

    editor.Editor().SetSelection(PackPosition(41, 0), PackPosition(42, 0));
    QTest::keyClick(&editor, Qt::Key_Delete);
    EXPECT_EQ(m.list.entryCount, 1);
    EXPECT_EQ(window.Ring().LineCount(), 2);
    EXPECT_STREQ(window.Ring().LockLine(0), "later");
    EXPECT_EQ(m.messages.Current()->message, "later");
}

TEST(TextMessageWidget, AClosedEditorIsNeverUsed) {
    MessageFixture m;
    m.Add(kDiagnosticError, 3, "a");
    m.Add(kDiagnosticError, 4, "b");
    cTextMessage& window = m.Window();
    ASSERT_NE(TextMessageProbe::CurrentEditor(window), nullptr);
    // Destroying the editors sets the window's guarded pointers to null without its help.
    m.fixture.editors.clear();
    EXPECT_EQ(TextMessageProbe::CurrentEditor(window), nullptr);
    window.Command(vl::kCmNextMessage);  // opens the file again
    // The first opening came from building the window, the second from the command.
    EXPECT_EQ(m.host.opened.size(), 2u);
    window.close();
    EXPECT_EQ(TextMessageProbe::CurrentEditor(window), nullptr);
}

// The program's frames close their window as Qt's MDI child window does.
TEST(TextMessageWidget, ClosingItsFrameTakesItsMarkOutOfTheEditorAndShowsTheExecutionCursor) {
    MessageFixture m;
    m.Add(kDiagnosticError, 3, "a");
    m.Add(kDiagnosticError, 5, "b");
    cTextMessage& window = m.Window();
    QMdiArea area;
    // The MDI area takes over the window, so m.window is null from here on and RowPoint cannot be
    // used. The area is declared after the fixture and goes first, while the message list still
    // exists for the window's destructor.
    QPointer<QMdiSubWindow> frame = area.addSubWindow(m.window.release());
    area.resize(640, 400);
    area.show();
    cTextEdit& editor = m.MainEditor();
    m.host.mode = 1;
    m.host.point = {true, MVString(m.mainFile.c_str()), 9, 0};
    window.Command(vl::kCmNextMessage);  // as from the menu, the focus elsewhere
    ASSERT_TRUE(m.Coloured(editor, 4, 0));
    // executionPointFlag is false, so moving to an entry does not draw the execution cursor;
    // closing the frame has to.
    ASSERT_FALSE(m.Coloured(editor, 9, 0));
    frame->close();
    EXPECT_FALSE(m.Coloured(editor, 4, 0)) << "the current message's line is no longer highlighted";
    EXPECT_TRUE(m.Coloured(editor, 9, 0)) << "the execution cursor";
}

TEST(TextMessageWidget, AnEmptyListShowsNothingCurrent) {
    MessageFixture m;
    cTextMessage& window = m.Window();
    // A click with no entries must cope with a null current entry, and F1 must then show no box.
    QTest::mouseClick(window.viewport(), Qt::LeftButton, {}, m.RowPoint(0));
    EXPECT_EQ(m.messages.Current(), nullptr);
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_TRUE(m.fixture.boxes.shown.empty());
}

TEST(TextMessageWidget, Screenshot) {
    MessageFixture m;
    // Four errors exceed this limit, so the picture takes in a trimmed list, with the mark on the
    // second row.
    m.limits.maxErrors = 3;
    m.Add(kDiagnosticError, 3, "ERROR: undefined symbol count");
    m.Add(kDiagnosticSeriousWarning, 5, "WARNING: value truncated");
    m.Add(kDiagnosticError, 8, "missing ;");
    m.Add(kDiagnosticError, 9, "ERROR: unbalanced braces");
    m.Add(kDiagnosticError, 12, "ERROR: too many");
    cTextMessage& window = m.Window();
    window.Command(vl::kCmNextMessage);
    EXPECT_SCREENSHOT(window, "message_window");
}

}  // namespace text_message_test
