// The everyday commands through the assembled application: vlwApp with a
// real editor frame over a file of a temporary folder. Each command runs once
// through its action (as a menu or the toolbar runs it) and once through its
// key on the focused editor, and its effect is checked where a user sees it:
// the file on disk, the text, the clipboard, the caret, the project file.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <gtest/gtest.h>
#include <sstream>

#include "app_start_rig.h"
#include "frames.h"
#include "main_frame.h"
#include "main_window.h"
#include "resources.h"
#include "screenshot.h"
#include "shell_editors.h"
#include "text_edit.h"
#include "textpos.h"
#include "recording_message_boxes.h"

namespace {

// The editors' dialogs with the answers a test sets; each records that it was asked.
class ScriptedDialogs final : public vl::EditorDialogs {
public:
    // The suggested name and the dialog record are ignored; the answer is what the test has put in
    // saveName.
    std::optional<std::string> AskSaveName(const FileDialogRecord&, const std::string&) override {
        ++asked;
        return saveName;
    }
    // Gives no name and does not count as asked. The tests open their files through OpenFile,
    // without this dialog.
    std::optional<std::string> AskOpenName(const FileDialogRecord&) override { return std::nullopt; }
    bool RunFind(TextWindowsState& state) override {
        ++asked;
        state.FindText = findText;
        return true;
    }
    // The answer is text as a user types it, counted from one: "3" takes the caret to line index
    // 2.
    std::optional<std::string> RunGoto() override {
        ++asked;
        return gotoLine;
    }
    // Fills in the whole dialog at once: both texts, no prompt at each match, and replace all. The
    // remaining bool argument is ignored.
    bool RunReplace(TextWindowsState& state, bool, bool& replaceAll) override {
        ++asked;
        state.FindText = findText;
        state.ReplaceText = replaceText;
        state.NoPromptReplace = 1;
        replaceAll = true;
        return true;
    }

    std::string saveName, findText, replaceText, gotoLine;
    // Shared by the save, find, go-to and replace dialogs, so a test can tell that a dialog opened
    // but not which one.
    int asked = 0;
};

constexpr const char* kSource = "int alpha;\nint beta;\nint alpha2;\n";

enum class Trigger { Action, Key };

// Starts the whole application without a board, opens one file in it and gives the editor the
// focus. Each test makes its own rig, so text, undo steps and project file start afresh; the
// clipboard belongs to the process and is carried over.
class IdeRig : protected AppStartRig {
public:
    IdeRig() {
        vl::AppStart start = Start();
        // Has to be set before the application is built from the start record, so that no real
        // dialog opens and waits for a user.
        start.editorDialogs = &dialogs;
        app = std::make_unique<vlwApp>(start, NoBoardSeams());
        app->InitInstance();
        path = folder_.AddFile("work/main.c", kSource);
        app->Parts().main->OpenFile(path.c_str());
        frame = app->Parts().main->EditFrames().Head();
        // Either pointer stays null when the file did not open. A constructor cannot use ASSERT,
        // so the tests check frame or edit themselves before they use it.
        edit = frame ? dynamic_cast<cTextEdit*>(frame->EditorWindow()) : nullptr;
        Frame().activateWindow();
        // Key presses go to the application's focus widget, and there is none until a window of
        // the application is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        if (edit) edit->setFocus();
        QApplication::processEvents();
    }

    cMainFrame& Frame() { return *app->Parts().frame; }
    vl::RecordingMessageBoxes& Boxes() { return boxes_; }
    std::string AddFile(const std::string& name, const std::string& content) { return folder_.AddFile(name, content); }
    // Dereferences without a check, so the id has to be one that has an action.
    QAction& Action(int id) { return *Frame().Actions().Action(id); }

    // As a user does it: the menu opens (the enablers run) and its item is
    // chosen, or the command's key goes to the focused widget.
    void Run(int id, Trigger trigger) {
        if (trigger == Trigger::Action) {
            QMenu* menu = MenuOf(Action(id));
            EXPECT_NE(menu, nullptr) << "command " << id << " is in no menu";
            if (!menu) return;
            // popup returns at once, where exec would wait for a choice; the events processed next
            // let the menu really open.
            menu->popup(Frame().mapToGlobal(QPoint(20, 20)));
            QApplication::processEvents();
            EXPECT_TRUE(Action(id).isEnabled()) << "command " << id;
            menu->hide();
            // Triggering a disabled action does nothing, so the check above is what explains a
            // command without effect. The menu is hidden first, so the command does not run under
            // an open popup.
            Action(id).trigger();
        } else {
            const QKeySequence keys = Action(id).shortcut();
            EXPECT_FALSE(keys.isEmpty()) << "command " << id << " has no key";
            if (keys.isEmpty()) return;
            // The key goes where a real one would, to the widget in focus. If that is not the
            // editor the test fails here, but the key is still sent.
            QWidget* focus = QApplication::focusWidget();
            EXPECT_EQ(focus, edit) << "the editor has the focus";
            // Sends only the first combination of the shortcut, so a command with a sequence of
            // several would not be started this way.
            QTest::keyClick(focus ? focus : &Frame(), keys[0].key(), keys[0].keyboardModifiers());
        }
        QApplication::processEvents();
    }

    // The text as the file holds it: every line ends with a line feed, the
    // buffer's empty last line (after the final one) is no line of its own.
    QMenu* MenuOf(QAction& action) {
        // Main menus are numbered from 0 and the first null ends the list; the window menu is
        // tried last. Only a menu's direct items are searched, not its submenus, and null means
        // that the action is in none of them.
        vl::CommandActions& actions = Frame().Actions();
        for (int i = 0; actions.MainMenu(i); ++i)
            if (actions.MainMenu(i)->actions().contains(&action)) return actions.MainMenu(i);
        return actions.WindowMenu()->actions().contains(&action) ? actions.WindowMenu() : nullptr;
    }

    std::string Text() const {
        std::ostringstream out;
        edit->Seam().WriteToStream(out);
        std::string text = out.str();
        // For the untouched source the written text ends in "int alpha2;\n\n"; dropping one line
        // feed makes it equal to kSource again.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) text.pop_back();
        return text;
    }
    // Read as binary so that line ends are compared as they were written. A file that cannot be
    // opened gives an empty text, which then fails the comparison.
    std::string OnDisk(const std::string& file) const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Select(int line, int from, int to) { edit->Editor().SetSelection(PackPosition(line, from), PackPosition(line, to)); }
    std::string Clipboard() const { return QGuiApplication::clipboard()->text().toStdString(); }

    // Declared before the application, which holds a pointer to it, and so destroyed after it.
    ScriptedDialogs dialogs;
    std::unique_ptr<vlwApp> app;
    std::string path;
    cEditFrame* frame = nullptr;
    cTextEdit* edit = nullptr;
};

// One command with what has to be true before it and what is seen after it. The functions get the
// rig as an argument because the table is built before any rig exists.
struct EverydayCase {
    const char* name;
    int id;
    std::function<void(IdeRig&)> prepare;
    std::function<void(IdeRig&)> check;
};

// Text typed at the start of the file, as a user types it.
void TypeX(IdeRig& rig) { QTest::keyClicks(rig.edit, "x"); }

// Each row runs twice, by action and by key, so prepare must leave the command enabled and the
// focus in the editor. The names become part of the test names and have to be unique, made of
// letters and digits only.
const EverydayCase kCases[] = {
    {"Save", vl::kCmFileSave, TypeX,
     [](IdeRig& rig) {
         // Eleven characters are the typed "x" and the ten of "int alpha;".
         EXPECT_EQ(rig.OnDisk(rig.path).substr(0, 11), "xint alpha;");
         EXPECT_FALSE(rig.edit->IsModified());
     }},
    {"SaveAs", vl::kCmFileSaveAs,
     [](IdeRig& rig) {
         TypeX(rig);
         // The path is made here and not in the table's text because the temporary folder is known
         // only at run time.
         rig.dialogs.saveName = std::filesystem::path(rig.path).parent_path() / "copy.c";
     },
     [](IdeRig& rig) {
         EXPECT_EQ(rig.OnDisk(rig.dialogs.saveName).substr(0, 11), "xint alpha;");
         EXPECT_EQ(rig.OnDisk(rig.path), kSource) << "the first file is left as it was";
         EXPECT_EQ(rig.frame->windowTitle().toStdString(), rig.dialogs.saveName);
     }},
    {"Undo", vl::kCmEditUndo, TypeX, [](IdeRig& rig) { EXPECT_EQ(rig.Text(), kSource); }},
    {"Redo", vl::kCmEditRedo,
     [](IdeRig& rig) {
         TypeX(rig);
         // Undoing the typed letter is what gives the command something to redo.
         rig.edit->Undo();
     },
     [](IdeRig& rig) { EXPECT_EQ(rig.Text().substr(0, 11), "xint alpha;"); }},
    {"Copy", vl::kCmEditCopy, [](IdeRig& rig) { rig.Select(0, 4, 9); },
     [](IdeRig& rig) {
         EXPECT_EQ(rig.Clipboard(), "alpha");
         EXPECT_EQ(rig.Text(), kSource);
     }},
    {"Cut", vl::kCmEditCut, [](IdeRig& rig) { rig.Select(0, 4, 9); },
     [](IdeRig& rig) {
         // Only the five selected letters go; the space before them and the semicolon stay, which
         // makes "int ;" and the line feed six characters.
         EXPECT_EQ(rig.Clipboard(), "alpha");
         EXPECT_EQ(rig.Text().substr(0, 6), "int ;\n");
     }},
    {"Paste", vl::kCmEditPaste,
     [](IdeRig& rig) {
         QGuiApplication::clipboard()->setText("gamma ");
         // The caret is set to the start of the second line, so the pasted text comes before "int
         // beta;".
         rig.edit->Editor().SetCaret(PackPosition(1, 0));
     },
     [](IdeRig& rig) { EXPECT_EQ(rig.Text(), "int alpha;\ngamma int beta;\nint alpha2;\n"); }},
    {"Find", vl::kCmEditFind, [](IdeRig& rig) { rig.dialogs.findText = "beta"; },
     [](IdeRig& rig) {
         EXPECT_EQ(rig.dialogs.asked, 1) << "the find dialog opened";
         EXPECT_EQ(rig.edit->Editor().SelectedText(), "beta");
         // The caret is left at the end of the match: "beta" starts at column 4 and is four
         // letters long.
         EXPECT_EQ(rig.edit->Editor().GetCaret(), PackPosition(1, 8));
     }},
    {"FindNext", vl::kCmEditFindNext,
     [](IdeRig& rig) {
         rig.dialogs.findText = "alpha";
         // A first search sets the text that the command repeats and leaves the caret behind the
         // first "alpha", at column 9.
         rig.frame->Command(vl::kCmEditFind);
         ASSERT_EQ(rig.edit->Editor().GetCaret(), PackPosition(0, 9));
     },
     [](IdeRig& rig) {
         // The second match is the start of "alpha2", so the search finds parts of words too.
         EXPECT_EQ(rig.edit->Editor().GetCaret(), PackPosition(2, 9)) << "the next match is selected";
         EXPECT_EQ(rig.edit->Editor().SelectedText(), "alpha");
     }},
    {"Replace", vl::kCmEditReplace,
     [](IdeRig& rig) {
         rig.dialogs.findText = "beta";
         // The scripted dialog asks for all matches without prompts, and the source holds "beta"
         // once, so exactly one word changes.
         rig.dialogs.replaceText = "gamma";
     },
     [](IdeRig& rig) { EXPECT_EQ(rig.Text(), "int alpha;\nint gamma;\nint alpha2;\n"); }},
    {"GotoLine", vl::kCmGotoLine, [](IdeRig& rig) { rig.dialogs.gotoLine = "3"; },
     [](IdeRig& rig) { EXPECT_EQ(rig.edit->Editor().GetCaret(), PackPosition(2, 0)); }},
};

// The parameters are an index into kCases and the way the command is started.
class EverydayCommands : public ::testing::TestWithParam<std::tuple<int, Trigger>> {};

TEST_P(EverydayCommands, RunInTheFocusedEditor) {
    const EverydayCase& command = kCases[std::get<0>(GetParam())];
    IdeRig rig;
    // Has to come before prepare, whose functions use the editor without checking it.
    ASSERT_NE(rig.edit, nullptr);
    command.prepare(rig);
    // Lets the effects of the preparation settle before the command runs.
    QApplication::processEvents();
    rig.Run(command.id, std::get<1>(GetParam()));
    command.check(rig);
}

// Eleven rows and two triggers make 22 tests, with names such as SaveByAction and SaveByKey. The
// range follows the size of the table, so a new row is run without a change here.
INSTANTIATE_TEST_SUITE_P(
    Seams, EverydayCommands,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kCases))),
                       ::testing::Values(Trigger::Action, Trigger::Key)),
    [](const ::testing::TestParamInfo<std::tuple<int, Trigger>>& info) {
        return std::string(kCases[std::get<0>(info.param)].name) +
               (std::get<1>(info.param) == Trigger::Action ? "ByAction" : "ByKey");
    });

// ---------------------------------------------------------------- enablers

TEST(EditCommandsFollowTheEditor, SaveUndoCopyAndPasteAreEnabledOnlyWhenTheyCanDoSomething) {
    IdeRig rig;
    ASSERT_NE(rig.edit, nullptr);
    // The clipboard may still hold the text of an earlier test, and Paste would then be enabled.
    QGuiApplication::clipboard()->clear();
    // The states are read without opening a menu, so the enablers have to be run by hand.
    rig.Frame().Actions().Refresh();
    for (int id : {vl::kCmFileSave, vl::kCmEditUndo, vl::kCmEditRedo, vl::kCmEditCopy, vl::kCmEditCut,
                   vl::kCmEditPaste})
        EXPECT_FALSE(rig.Action(id).isEnabled()) << "command " << id << " of an unchanged file";
    for (int id : {vl::kCmEditFind, vl::kCmEditReplace, vl::kCmEditFindNext, vl::kCmGotoLine, vl::kCmFileSaveAs})
        EXPECT_TRUE(rig.Action(id).isEnabled()) << "command " << id;

    TypeX(rig);
    // The line is now "xint alpha;", so columns 1 to 4 select "int" and give Copy and Cut
    // something to work on.
    rig.Select(0, 1, 4);
    QGuiApplication::clipboard()->setText("text");
    rig.Frame().Actions().Refresh();
    for (int id : {vl::kCmFileSave, vl::kCmEditUndo, vl::kCmEditCopy, vl::kCmEditCut, vl::kCmEditPaste})
        EXPECT_TRUE(rig.Action(id).isEnabled()) << "command " << id << " of a modified file";
    // Typing adds a step to undo, but nothing has been undone yet that could be redone.
    EXPECT_FALSE(rig.Action(vl::kCmEditRedo).isEnabled());

    // The Edit menu in that state, for review.
    QMenu* edit = rig.Frame().Actions().MainMenu(1);
    ASSERT_NE(edit, nullptr);
    edit->popup(rig.Frame().mapToGlobal(QPoint(40, 20)));
    QApplication::processEvents();
    EXPECT_SCREENSHOT(*edit, "EditMenuModifiedEditor");
    edit->hide();
}

TEST(EditCommandsFollowTheEditor, WithNoChildWindowTheEditCommandsAreDisabled) {
    IdeRig rig;
    ASSERT_NE(rig.frame, nullptr);
    // This closes the only child window, so no editor is left for the commands below to act on.
    rig.frame->close();
    QApplication::processEvents();
    rig.Frame().Actions().Refresh();
    for (int id : {vl::kCmFileSave, vl::kCmFileSaveAs, vl::kCmEditUndo, vl::kCmEditCopy, vl::kCmEditFind,
                   vl::kCmEditFindNext, vl::kCmGotoLine, vl::kCmToggleBreakpoint})
        EXPECT_FALSE(rig.Action(id).isEnabled()) << "command " << id;
}

// ---------------------------------------------------------------- debugging and exit

TEST(DebugCommandsFromTheEditor, BreakpointsAndWatchesAreForDebugModeAndSayWhenTheBoardRefuses) {
    IdeRig rig;
    ASSERT_NE(rig.edit, nullptr);
    rig.Frame().Actions().Refresh();
    EXPECT_FALSE(rig.Action(vl::kCmToggleBreakpoint).isEnabled()) << "edit mode";
    EXPECT_FALSE(rig.Action(vl::kCmAddWatch).isEnabled()) << "edit mode";

    cMainWindow& main = *rig.app->Parts().main;
    // The test makes this editor the debugger's by hand before debug mode goes on, as no compile
    // has done it.
    main.EditFrames().debugEditorFrame = rig.frame;
    main.SetDebugMode(1);
    // The breakpoint command below is sent as a key, and Run expects the editor to have the focus.
    rig.edit->setFocus();
    QApplication::processEvents();
    // The board has reported neither breakpoints nor watches as enabled.
    rig.Run(vl::kCmToggleBreakpoint, Trigger::Key);
    rig.Run(vl::kCmAddWatch, Trigger::Action);
    // One box for each refused command, in the order they ran. The count is asserted because the
    // next lines index the list.
    ASSERT_EQ(rig.Boxes().shown.size(), 2u);
    // Searches for the message inside the box's text, so other words around it do not matter.
    EXPECT_NE(rig.Boxes().shown[0].text.find(GetResourceString(kMsgBreakpointsNotEnabled)), std::string::npos);
    EXPECT_NE(rig.Boxes().shown[1].text.find(GetResourceString(kMsgWatchesNotEnabled)), std::string::npos);
    main.SetDebugMode(0);
}

TEST(ExitCommand, WritesTheProjectWithTheOpenFile) {
    // Exit closes the main frame, so each way of starting it needs an application of its own.
    for (Trigger trigger : {Trigger::Action, Trigger::Key}) {
        IdeRig rig;
        ASSERT_NE(rig.edit, nullptr);
        // Taken before the exit, so that the file can be read afterwards without asking the closed
        // application.
        const std::string project = rig.app->Parts().files.ProjectPath;
        ASSERT_FALSE(project.empty());
        rig.Run(vl::kCmExit, trigger);
        QApplication::processEvents();
        EXPECT_FALSE(rig.Frame().isVisible()) << "the main frame closed";
        // The project file has to name the open source file; on failure the whole project is
        // printed.
        EXPECT_NE(rig.OnDisk(project).find(rig.path), std::string::npos) << rig.OnDisk(project);
    }
}

// ---------------------------------------------------------------- the window menu

TEST(WindowMenu, ListsTheOpenWindowsAndActivatesTheChosenOne) {
    IdeRig rig;
    ASSERT_NE(rig.frame, nullptr);
    const std::string second = rig.AddFile("work/second.c", "int x;\n");
    rig.app->Parts().main->OpenFile(second.c_str());
    QApplication::processEvents();
    QMenu* menu = rig.Frame().Actions().WindowMenu();
    ASSERT_NE(menu, nullptr);
    menu->popup(rig.Frame().mapToGlobal(QPoint(200, 20)));
    QApplication::processEvents();
    std::vector<QAction*> items;
    // The menu has other entries too; the object name tells the window list from them.
    for (QAction* action : menu->actions())
        if (action->objectName() == "WindowListItem") items.push_back(action);
    ASSERT_EQ(items.size(), 2u);
    // The windows are listed in the order they were opened, and the ampersand makes the digit the
    // item's access key.
    EXPECT_EQ(items[0]->text().toStdString(), "&1 " + rig.path);
    EXPECT_EQ(items[1]->text().toStdString(), "&2 " + second);
    // The file opened last is the active window, so choosing the first item below has to change
    // something.
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_SCREENSHOT(*menu, "WindowMenuOpenWindows");
    menu->hide();
    items[0]->trigger();
    QApplication::processEvents();
    // Checks that the first file's frame, and not just some other window, has become the active
    // one.
    EXPECT_EQ(rig.app->Parts().main->activeSubWindow(), rig.frame);
}

// ---------------------------------------------------------------- the command table

bool Reachable(const vl::CommandInfo& info) {
    // Reads the layouts and the table, not the widgets, so it tells what is planned for a command
    // and not what a window shows.
    auto in = [&](const std::vector<int>& items) { return std::find(items.begin(), items.end(), info.id) != items.end(); };
    bool inMenu = in(vl::WindowMenuItems()) || in(vl::ToolbarLayout()) ||
                  (info.id >= vl::kCmOpenRecentFirst && info.id <= vl::kCmOpenRecentLast);  // the File menu's list
    for (const vl::MenuBlueprint& menu : vl::MainMenuLayout()) inMenu = inMenu || in(menu.items);
    // A key alone is enough. The shortcut is dereferenced, so a command without a key needs an
    // empty text there and not a null pointer.
    return inMenu || *info.shortcut != 0;
}

// Every id a window of the running program answers (its frame's, its text
// window's, the main frame's handlers) is a command of the table that a
// menu, a key or the toolbar reaches. Ids answered elsewhere are named here.
TEST(CommandTable, EveryIdAWindowAnswersIsInTheTableAndReachable) {
    // The print preview's page buttons live on the preview's own toolbar; the
    // function dialog's keys are the table's (it answers table ids only).
    const std::set<int> reachedOtherwise = {};
    IdeRig rig;
    ASSERT_NE(rig.frame, nullptr);
    cMainWindow& main = *rig.app->Parts().main;
    // A window can be asked for its ids only once it exists, so all of them are created first. The
    // message window has its own call, and the loop over the family starts at 1.
    main.ShowMessageWindow(vl::kWindowCreate);
    for (int window = 1; window < vl::kFamilyWindowCount; ++window)
        main.ShowFamily(static_cast<vl::FamilyWindow>(window), vl::kWindowCreate);
    QApplication::processEvents();

    std::map<int, std::string> answered;  // id -> who answers it
    // Tries each id from 1 to 32767, as a window can only be asked about one id at a time.
    for (int id = 1; id < 0x8000; ++id)
        if (rig.Frame().Commands().HasHandler(id)) answered[id] = "the main frame";
    int children = 0;
    for (QMdiSubWindow* child : main.subWindowList()) {
        // A child window that takes no commands would drop out of the check unnoticed, so it ends
        // the test.
        auto* commands = dynamic_cast<vl::ChildCommands*>(child);
        ASSERT_NE(commands, nullptr) << child->windowTitle().toStdString() << " routes no commands";
        ++children;
        // An id that several windows answer keeps the name of the last one, which also replaces
        // "the main frame". The name is used only in the messages.
        for (int id = 1; id < 0x8000; ++id)
            if (commands->HandlesCommand(id)) answered[id] = child->metaObject()->className();
    }
    EXPECT_GE(children, 8) << "an editor, the message window and the six debugger windows";
    // Collects the names, so one failing run lists all the commands that nothing answers.
    std::string unanswered;
    for (const vl::CommandInfo& info : vl::CommandTable())
        // Board set-up needs the board-setup library, which this start has not.
        if (!answered.count(info.id) && info.id != vl::kCmTargetlessSetup) unanswered += std::string(info.name) + " ";
    EXPECT_EQ(unanswered, "") << "commands of the table that nothing answers";
    // The opposite direction: each id that is answered has to be in the table, and a user has to
    // have a way to reach it.
    for (const auto& [id, who] : answered) {
        if (reachedOtherwise.count(id)) continue;
        const vl::CommandInfo* info = vl::FindCommand(id);
        ASSERT_NE(info, nullptr) << "id " << id << " of " << who << " is not in the command table";
        EXPECT_TRUE(Reachable(*info)) << info->name << " (" << id << ") of " << who << " has no menu, key or button";
    }
    // The commands the issue of the editor names are among them.
    for (int id : {vl::kCmGotoLine, vl::kCmToggleBreakpoint, vl::kCmToggleRst20Breakpoint, vl::kCmClearBreakpoints,
                   vl::kCmFunctionLookup, vl::kCmHelp})
        EXPECT_TRUE(answered.count(id)) << id;
}

// Removing an entry from the table is what the check above must catch.
TEST(CommandTable, AnIdOutsideTheTableIsFound) {
    EXPECT_EQ(vl::FindCommand(vl::kCmGotoLine)->id, vl::kCmGotoLine);
    // An id outside the table gives null, and the check above relies on that to find it.
    EXPECT_EQ(vl::FindCommand(vl::kCmPreviewClose), nullptr);
}

// The index counts from zero and the shown number from one. An ampersand in the title is doubled
// because a menu would take a single one as the mark of an access key; from the tenth window on
// the number has no such mark.
TEST(CommandTable, WindowListTextsNumberTheFirstNineAndShowAmpersands) {
    EXPECT_EQ(vl::WindowListText(0, "/x/a&b.c"), "&1 /x/a&&b.c");
    EXPECT_EQ(vl::WindowListText(8, "w"), "&9 w");
    EXPECT_EQ(vl::WindowListText(9, "w"), "10 w");
}

}  // namespace
