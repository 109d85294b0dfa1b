/*
 * Drives the shell's menu commands through a real main frame, with scripted file dialogs and
 * recorded message boxes in place of a user. Each test builds its own CommandRig, which joins a
 * project, the editors, the settings and a ShellCommands object, then mostly fires command ids
 * through the frame's actions. The results are read back from the windows, the file menu, the
 * recorded boxes and the recent file list, which share the rig's objects. Tests that change the
 * rig's current project or settings between commands rely on the commands seeing the new value at
 * the next trigger.
 */
#include "shell_commands.h"

#include <QDesktopServices>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "gui/text/editor_test_support.h"
#include "help.h"
#include "plain_link_settings.h"
#include "message_window_setup.h"
#include "project_fixture.h"
#include "qt_message_boxes.h"
#include "resources.h"
#include "screenshot.h"
#include "search_dialogs.h"
#include "shell_rig.h"
#include "recording_message_boxes.h"

// Records the addresses the desktop is asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() {
        // The handler is found by its slot name at run time, so renaming open() without changing
        // this string still compiles but records nothing.
        for (const char* scheme : {"file", "http", "https"}) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // The registration is process-wide, so it is taken back here; otherwise it would reach into
    // tests that run after this object is gone.
    ~OpenedUrls() override {
        for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.push_back(url); }
};

namespace shell_commands_test {

// Answers the open dialog with the scripted names in turn and keeps the records.
class ScriptedFileDialogs final : public FileDialogs {
public:
    // Save and open requests draw from the same queue, so answers must be listed in the order the
    // dialogs appear, whichever kind they are. The suggested start name is not recorded.
    std::optional<std::string> AskSaveName(const FileDialogRecord& record, const std::string&) override {
        return Next(record);
    }
    std::optional<std::string> AskOpenName(const FileDialogRecord& record) override { return Next(record); }
    std::vector<std::string> answers;
    std::vector<FileDialogRecord> asked;

private:
    // The request is recorded before the queue is looked at, so a dialog without an answer still
    // counts in asked. With answers {a, b} the first call returns a, the second b and the third no
    // name.
    std::optional<std::string> Next(const FileDialogRecord& record) {
        asked.push_back(record);
        if (answers.empty()) return std::nullopt;
        std::string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// Callers append relative paths such as "help/vlw.html" directly, so the configured path has to
// end with a slash.
std::string InstallTree() { return VLW_INSTALL_TREE; }

std::string Formatted(MessageId number, const std::string& argument) { return FormatNumbered(number, argument); }

// Members are declared in the order they depend on each other: settings takes references to store,
// stdio and linkSettings, and help takes settings. Moving one above what it refers to would hand
// out an object that is not constructed yet.
struct CommandRig {
    ProjectFixture project;
    editor_test::EditorFixture editors;
    ShellRig shell;
    // The project's own list under a shorter name, so an entry added through either name is seen
    // through both.
    RecentFileList& recent = project.recentFiles;
    EditorParts parts{.views = editors.views,
                      .shared = editors.state,
                      .looks = editors.looks,
                      .beeper = editors.beeper,
                      .lookup = editors.lookup,
                      .dialogs = editors.viewerDialogs,
                      .replace = editors.replace};
    vl::PlainLinkSettings linkSettings;
    // The store lies in the project's folder, so a test can open the same file a second time to
    // see what was really written.
    vl::RegistryStore store{project.PathOf("settings.reg")};
    vl::StdioWindowOptions stdio;
    vl::IdeSettings settings{
        {.store = store, .frontEnd = project.frontEnd, .files = project.files, .stdio = stdio, .link = linkSettings},
        {InstallTree(), project.folder.Path(), "7.21P", 96}};
    vl::test::StandaloneOwner owner{&settings};
    vl::ShellHelp help{shell.link.boxes, vl::HelpFilesOf(settings)};
    std::unique_ptr<TVLProject> current;
    // The rig never deletes this pointer itself; the window is handed to the frame when that is
    // made.
    cMainWindow* client = nullptr;
    std::unique_ptr<cMainFrame> frame;
    ScriptedFileDialogs dialogs;
    std::unique_ptr<vl::ShellCommands> commands;
    // Counts the caption updates the commands ask for; building the rig does not reset or check
    // it.
    int captions = 0;

    CommandRig() {
        // The editors, the recent files and the settings are put into the services before the main
        // window is built from them, on top of what the shell rig already supplies.
        vl::MainWindowServices services = shell.Services();
        services.editors = &parts;
        services.recentFiles = &recent;
        services.settings = &settings;
        client = new cMainWindow(owner, services);
        frame = std::make_unique<cMainFrame>("Velmora", client);
        frame->resize(800, 600);
        frame->show();
        project.SetFixedPaths();
        current = project.Project("first.vlp");
        // The project is saved at once so that first.vlp exists on disk, and ProjectPath is set to
        // the same file, giving each test a consistent open project to start from.
        current->Save();
        project.files.ProjectPath = project.PathOf("first.vlp");
        // The commands come last because they take the finished frame and a reference to current;
        // a test that replaces current therefore changes what they work on. The caption callback
        // captures this, so the rig must stay at the address where it was built.
        commands = std::make_unique<vl::ShellCommands>(*frame, dialogs, help,
                                                       vl::ProjectParts{.module = project.module,
                                                                        .environment = project.environment,
                                                                        .current = current,
                                                                        .files = project.files,
                                                                        .updateCaption = [this] { ++captions; },
                                                                        .settingsChanged = [] {}});
    }
    // The commands refer to the frame, so they go first. The frame then goes while the settings,
    // the editors and the project, which its windows use, are still alive.
    ~CommandRig() {
        commands.reset();
        frame.reset();
    }

    std::string File(const std::string& name, int lines = 3) {
        std::ofstream out(editors.dir / name, std::ios::binary);
        for (int i = 1; i <= lines; ++i) out << "line " << i << "\n";
        return editors.At(name);
    }
    // Takes the head of the frame list as the frame just opened, so the result means something
    // only when the open succeeded; after a failure it is an older frame or null.
    cEditFrame* Open(const std::string& path) {
        client->OpenFile(path.c_str());
        return client->EditFrames().Head();
    }
    // Gives null when the frame's editor is of another type, and callers here use the result
    // without a check.
    cTextEdit* EditorOf(cEditFrame* frame) { return dynamic_cast<cTextEdit*>(frame->Editor()); }
    // Pending events are run after the close, so that callers look at the recent list and the menu
    // only once posted work is done.
    void Close(cEditFrame* editFrame) {
        editFrame->close();
        QApplication::processEvents();
    }
    void Trigger(int id) { frame->Actions().Trigger(id); }
    bool Enabled(int id) { return frame->Commands().StateOf(id).enabled; }
    // Picks the entries by command id and keeps their menu order. An action without data converts
    // to id 0, so it has to be told apart by the range and not by its text.
    std::vector<QAction*> RecentItems() {
        std::vector<QAction*> items;
        for (QAction* action : FileMenuOf(*frame)->actions()) {
            const int id = action->data().toInt();
            if (!action->isSeparator() && id >= vl::kCmOpenRecentFirst && id <= vl::kCmOpenRecentLast) items.push_back(action);
        }
        return items;
    }
    std::vector<vl::MessageBoxRequest>& Boxes() { return shell.link.boxes.shown; }
};

// Each letter of Order() names a slot, the most recent first. The files f1 to f9 fill A to I,
// which gives "IHGFEDCBA"; f10 then takes slot A from f1 and moves it to the front, giving
// "AIHGFEDCB".
TEST(RecentFiles, NineClosedFilesFillTheListAndATenthReusesTheLeastRecentSlot) {
    CommandRig rig;
    std::vector<std::string> paths;
    for (int i = 1; i <= 10; ++i) {
        paths.push_back(rig.File("f" + std::to_string(i) + ".c"));
        rig.Close(rig.Open(paths.back()));
        if (i == 9) EXPECT_EQ(rig.recent.Order(), "IHGFEDCBA");
    }
    EXPECT_EQ(rig.recent.GetRecentFileCount(), 9);
    EXPECT_EQ(rig.recent.Order(), "AIHGFEDCB") << "f10 took the slot of f1";
    EXPECT_EQ(rig.recent.FindRecentFile(paths[0]), -1);
    const std::vector<QAction*> items = rig.RecentItems();
    ASSERT_EQ(items.size(), 9u);
    // The menu numbers follow recency and not the slots: f10 is entry 1, and since f1 has dropped
    // out, f2 at paths[1] is entry 9.
    EXPECT_EQ(items[0]->text().toStdString(), "&1 " + paths[9]);
    EXPECT_EQ(items[0]->data().toInt(), vl::kCmOpenRecentFirst);
    EXPECT_EQ(items[8]->text().toStdString(), "&9 " + paths[1]);
    // Counted from the end of the menu: the nine files take the last nine places, so their
    // separator is the tenth from the end.
    EXPECT_TRUE(FileMenuOf(*rig.frame)->actions()[FileMenuOf(*rig.frame)->actions().size() - 10]->isSeparator());

    QMenu* menu = FileMenuOf(*rig.frame);
    // The menu is really popped up and its events run, so it has its size and style when the
    // picture is taken.
    menu->popup(rig.frame->mapToGlobal(QPoint(10, 30)));
    QApplication::processEvents();
    EXPECT_SCREENSHOT(*menu, "file_menu_recent_files");
    menu->hide();
}

TEST(RecentFiles, AListedFileReopensWithItsWindowStateAndLeavesTheList) {
    CommandRig rig;
    const std::string path = rig.File("long.c", 200);
    cEditFrame* first = rig.Open(path);
    // A geometry chosen by hand, so that finding it again after the reopening cannot be the
    // default placement.
    first->setGeometry(10, 20, 360, 220);
    cTextEdit* editor = rig.EditorOf(first);
    editor->Editor().Scroll(kScrollThumbPosition, 40);
    editor->Editor().SetCaret(PackPosition(42, 3));
    // The top row and the caret are read back from the editor, so the later comparison is with the
    // state at closing and not with the numbers asked for above.
    const int topRow = editor->TopRow();
    const int32_t caret = editor->GetCaret();
    rig.Close(first);
    ASSERT_EQ(rig.RecentItems().size(), 1u);

    rig.Trigger(vl::kCmOpenRecentFirst);
    cEditFrame* again = rig.client->EditFrames().Head();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->geometry(), QRect(10, 20, 360, 220));
    EXPECT_EQ(rig.EditorOf(again)->TopRow(), topRow);
    EXPECT_EQ(rig.EditorOf(again)->GetCaret(), caret);
    // A file is either open or listed: closing put it into the list and reopening takes it out
    // again.
    EXPECT_EQ(rig.recent.GetRecentFileCount(), 0);
    EXPECT_TRUE(rig.RecentItems().empty()) << "one menu item less";
    // With no files listed the separator is gone as well, which leaves Exit as the last action.
    EXPECT_TRUE(FileMenuOf(*rig.frame)->actions().back()->data().toInt() == vl::kCmExit);
}

TEST(RecentFiles, ARecordWithoutSizeKeepsTheDefaultSizeButGetsItsCaret) {
    CommandRig rig;
    const std::string path = rig.File("nosize.c", 50);
    // The size of a fresh window is measured here, before any record exists, and serves as the
    // expected default below.
    const QSize defaultSize = rig.Open(path)->size();
    rig.Close(rig.client->EditFrames().Head());
    // The list gives out its records as const; the cast changes the stored record in place, so
    // that the reopening reads these values.
    FileWindowRecord& record = const_cast<FileWindowRecord&>(rig.recent.GetRecentFile(0));
    // A width and height of 0 mean that no size was recorded. The caret has to be restored all the
    // same, because the two do not depend on each other.
    record.X = 5, record.Y = 5, record.W = 0, record.H = 0;
    record.CursorRow = 7, record.CursorCol = 2;
    rig.Trigger(vl::kCmOpenRecentFirst);
    cEditFrame* frame = rig.client->EditFrames().Head();
    EXPECT_EQ(frame->size(), defaultSize);
    EXPECT_EQ(rig.EditorOf(frame)->GetCaret(), PackPosition(7, 2));
}

// Neither file was listed before, so the second window can only take its maximized state from the
// first.
TEST(RecentFiles, WithAMaximizedChildANewFileOpensMaximized) {
    CommandRig rig;
    rig.Open(rig.File("a.c"))->showMaximized();
    cEditFrame* second = rig.Open(rig.File("b.c"));
    EXPECT_TRUE(second->isMaximized());
}

TEST(RecentFiles, MissingFilesAndFoldersAreToldByName) {
    CommandRig rig;
    const std::string path = rig.File("gone.c");
    rig.Close(rig.Open(path));
    std::filesystem::remove(path);
    // Boxes from the opening and closing are dropped, so the count below belongs to the command
    // alone.
    rig.Boxes().clear();
    rig.Trigger(vl::kCmOpenRecentFirst);
    ASSERT_EQ(rig.Boxes().size(), 1u);
    EXPECT_NE(rig.Boxes()[0].text.find(path), std::string::npos) << rig.Boxes()[0].text;
    EXPECT_EQ(rig.Boxes()[0].text, Formatted(kMsgCannotOpen, path));

    rig.Boxes().clear();
    // When the folder itself is missing, the box is expected to name the folder with its trailing
    // slash and not the file inside it, with a different message from the one above.
    const std::string folder = rig.editors.At("nowhere/");
    rig.client->Run([&] { rig.client->OpenFile((folder + "x.c").c_str()); });
    ASSERT_EQ(rig.Boxes().size(), 1u);
    EXPECT_NE(rig.Boxes()[0].text.find(folder), std::string::npos) << rig.Boxes()[0].text;
    EXPECT_EQ(rig.Boxes()[0].text, Formatted(kMsgFileUnreadable, folder));
    // Checked after both failures: neither may leave an empty child window behind.
    EXPECT_TRUE(rig.client->subWindowList().isEmpty());
}

TEST(FileCommands, NewOpensAnUntitledEditorAndOpenUsesTheSharedRecord) {
    CommandRig rig;
    rig.Trigger(vl::kCmFileNew);
    ASSERT_NE(rig.client->EditFrames().Head(), nullptr);
    EXPECT_TRUE(rig.client->EditFrames().Head()->Editor()->IsUntitled());

    // File() cannot create folders, so src is made before the file is written into it.
    std::filesystem::create_directories(rig.editors.dir / "src");
    const std::string path = rig.File("src/main.c");
    rig.dialogs.answers = {path};
    rig.Trigger(vl::kCmFileOpen);
    EXPECT_EQ(rig.client->EditFrames().Head()->Editor()->GetFileName(), path);
    ASSERT_EQ(rig.dialogs.asked.size(), 1u);
    // The recorded request is a copy taken when the dialog was asked, so it shows the filter and
    // suffix offered before the choice. The shared record is read afterwards and by then holds the
    // folder of the chosen file.
    EXPECT_EQ(rig.dialogs.asked[0].filterIndex, 3);
    EXPECT_EQ(rig.dialogs.asked[0].defaultSuffix, "c");
    EXPECT_EQ(rig.editors.views.DialogRecord().initialFolder, rig.editors.At("src/"));
}

TEST(ProjectCommandsInTheShell, AnEditorThatStaysOpenCancelsTheSwitch) {
    CommandRig rig;
    cEditFrame* frame = rig.Open(rig.File("edited.c"));
    // A typed character marks the buffer modified, which makes the project switch ask about the
    // file; the Cancel queued below answers that question.
    QTest::keyClicks(rig.EditorOf(frame), "x");
    ASSERT_TRUE(frame->Editor()->IsModified());
    TVLProject* previous = rig.current.get();
    rig.dialogs.answers = {rig.project.PathOf("other.vlp")};
    rig.shell.link.boxes.answers = {vl::kAnswerCancel};
    rig.Trigger(vl::kCmProjectOpen);
    // Runs whatever the command left posted, so that a switch carried out late would be caught by
    // the checks below.
    QApplication::processEvents();
    EXPECT_EQ(rig.current.get(), previous);
    EXPECT_EQ(rig.project.files.ProjectPath, rig.project.PathOf("first.vlp"));
    EXPECT_EQ(rig.client->subWindowList().size(), 1);
}

// Debug mode blocks closing and opening a project. Outside it the project's file name decides:
// default.vlp can be saved but not closed, and factory.vlp cannot be saved. Each check asks for
// the state afresh after the change.
TEST(ProjectCommandsInTheShell, EnablingOfCloseAndSave) {
    CommandRig rig;
    EXPECT_TRUE(rig.Enabled(vl::kCmProjectClose));
    rig.client->Core().SetDebugMode(1);
    EXPECT_FALSE(rig.Enabled(vl::kCmProjectClose));
    EXPECT_FALSE(rig.Enabled(vl::kCmProjectOpen));
    rig.client->Core().SetDebugMode(0);
    rig.current = rig.project.Project("default.vlp");
    EXPECT_FALSE(rig.Enabled(vl::kCmProjectClose));
    EXPECT_TRUE(rig.Enabled(vl::kCmProjectSave));
    rig.current = rig.project.Project("factory.vlp");
    EXPECT_FALSE(rig.Enabled(vl::kCmProjectSave));
}

TEST(ProjectCommandsInTheShell, AnUnreadableProjectIsToldOnceAndAGoodOneIsLoaded) {
    CommandRig rig;
    const std::string good = rig.project.PathOf("good.vlp");
    // The entry is put in the list only while good.vlp is being saved and is cleared afterwards.
    // Its return to the menu at the end therefore shows that it was read from the project file.
    rig.project.recentFiles.AddRecentFile("/somewhere/listed.c");
    rig.current->SaveAs(good);
    rig.project.recentFiles.Clear();
    rig.current = rig.project.Project("first.vlp");

    // The test never writes broken.vlp, so the load has to fail. One box is expected, and
    // first.vlp must stay both the current project and the one the module names.
    rig.dialogs.answers = {rig.project.PathOf("broken.vlp")};
    rig.Boxes().clear();
    rig.Trigger(vl::kCmProjectOpen);
    QApplication::processEvents();
    ASSERT_EQ(rig.Boxes().size(), 1u);
    EXPECT_NE(rig.Boxes()[0].text.find("broken.vlp"), std::string::npos);
    EXPECT_EQ(rig.current->FileName, rig.project.PathOf("first.vlp"));
    EXPECT_EQ(rig.project.module.CurrentProjectFile, rig.project.PathOf("first.vlp"));
    EXPECT_TRUE(rig.shell.compiler.reload);

    // The failed attempt already set the flag, so it is cleared to make the last check speak for
    // the second switch alone.
    rig.shell.compiler.reload = false;
    rig.dialogs.answers = {good};
    rig.Trigger(vl::kCmProjectOpen);
    QApplication::processEvents();
    EXPECT_EQ(rig.current->FileName, good);
    EXPECT_EQ(rig.project.files.ProjectPath, good);
    ASSERT_EQ(rig.RecentItems().size(), 1u);
    EXPECT_EQ(rig.RecentItems()[0]->text().toStdString(), "&1 /somewhere/listed.c");
    EXPECT_GE(rig.captions, 1);
    EXPECT_TRUE(rig.shell.compiler.reload);
}

// Five requests lead to four addresses. Context 0 opens nothing, and a context without a page
// falls back to the same start page as the plain help command.
TEST(HelpCommands, HelpOpensTheContextPagesOfTheInstallTree) {
    CommandRig rig;
    OpenedUrls opened;
    rig.Trigger(vl::kCmHelp);
    rig.help.ShowHelp(rig.client, 0x1000300);  // a context without a page
    rig.help.ShowHelp(rig.client, 0);          // nothing
    TextWindowsState state;
    // The callback refers to find inside its own initialiser; this works because it runs only at
    // the click, when the dialog is complete.
    cDlgFind find(state, [&](uint32_t context) { rig.help.ShowHelp(&find, context); }, rig.client);
    find.findChild<QPushButton*>("help123")->click();
    rig.Trigger(vl::kCmInstructionHelp);
    ASSERT_EQ(opened.urls.size(), 4u);
    EXPECT_EQ(opened.urls[0].toLocalFile().toStdString(), InstallTree() + "help/vlw.html");
    EXPECT_EQ(opened.urls[1].toLocalFile().toStdString(), InstallTree() + "help/vlw.html");
    EXPECT_EQ(opened.urls[2].toLocalFile().toStdString(), InstallTree() + "help/1000000.html");
    EXPECT_EQ(opened.urls[3].toLocalFile().toStdString(), InstallTree() + "help/vl_asm.html");
    // The page itself is read from the install tree, so the test also fails when the file is
    // missing: the text is then empty and neither instruction is found.
    std::ifstream list(InstallTree() + "help/vl_asm.html");
    const std::string text((std::istreambuf_iterator<char>(list)), {});
    EXPECT_NE(text.find("<code>ld</code>"), std::string::npos);
    EXPECT_NE(text.find("<code>ljp</code>"), std::string::npos);
    EXPECT_TRUE(rig.Boxes().empty());
}

// Walks through the kinds of configured address: an empty one and a missing local file each give a
// box, a web address is passed on unchanged, a relative path with backslashes is resolved in the
// install tree, and a value never set uses its default page.
TEST(HelpCommands, DocumentsOpenOrTellWhyNot) {
    CommandRig rig;
    OpenedUrls opened;
    // Writes straight to the settings key the commands read, so each new value counts from the
    // next trigger on.
    auto set = [&](const char* name, const std::string& value) {
        rig.settings.WriteSettingString(rig.settings.OpenSettingsKey("Velmora Personality"), name, value);
    };
    set("DefaultURL", "");
    rig.Trigger(vl::kCmOnlineDocs);
    ASSERT_EQ(rig.Boxes().size(), 1u);
    EXPECT_EQ(rig.Boxes()[0].caption, "Online Documents");
    EXPECT_EQ(rig.Boxes()[0].text, GetResourceString(kMsgDocumentFailed));
    EXPECT_TRUE(opened.urls.empty());
    // The recorded request was never shown on screen; a real box is built from it only for the
    // picture.
    const std::unique_ptr<QMessageBox> box = vl::MakeMessageBox(rig.Boxes()[0]);
    EXPECT_SCREENSHOT(*box, "online_documents_box");

    set("DefaultKeywordURL", "docs/missing.htm");
    rig.Trigger(vl::kCmKeywordDocs);
    EXPECT_EQ(rig.Boxes().size(), 2u);
    EXPECT_TRUE(opened.urls.empty());

    set("DefaultOperatorURL", "https://example.org/x");
    rig.Trigger(vl::kCmOperatorDocs);
    set("DefaultFunctionURL", "docs\\vl\\11functn.htm");
    rig.Trigger(vl::kCmFunctionDocs);
    rig.Trigger(vl::kCmTechSupport);  // the default: our page on reporting problems
    // The two failures added no address, so the three successes stand at indexes 0 to 2 in the
    // order they were triggered.
    ASSERT_EQ(opened.urls.size(), 3u);
    EXPECT_EQ(opened.urls[0], QUrl("https://example.org/x"));
    EXPECT_EQ(opened.urls[1].toLocalFile().toStdString(), InstallTree() + "docs/vl/11functn.htm");
    EXPECT_EQ(opened.urls[2].toLocalFile().toStdString(), InstallTree() + "help/support.html");
    EXPECT_EQ(rig.Boxes().size(), 2u);
}

TEST(WindowCommands, ArrangingNeedsAChildAndTilesCoverTheArea) {
    CommandRig rig;
    // The same ids are asked before and after the files are opened, so the only difference between
    // the two answers is that there are children.
    for (int id : {24361, 99, 100, 102}) EXPECT_FALSE(rig.Enabled(id)) << id;
    for (const char* name : {"one.c", "two.c", "three.c"}) rig.Open(rig.File(name, 12));
    for (int id : {24361, 99, 100, 102}) EXPECT_TRUE(rig.Enabled(id)) << id;
    rig.Trigger(vl::kCmTileHorizontal);
    const QSize area = rig.client->viewport()->size();
    std::vector<QRect> bands;
    // Creation order makes the bands come from top to bottom, which the running check below
    // depends on.
    for (QMdiSubWindow* child : rig.client->subWindowList(QMdiArea::CreationOrder)) bands.push_back(child->geometry());
    ASSERT_EQ(bands.size(), 3u);
    int top = 0;
    for (const QRect& band : bands) {
        EXPECT_EQ(band.left(), 0);
        EXPECT_EQ(band.width(), area.width());
        EXPECT_EQ(band.top(), top);
        // QRect::bottom() is the last row inside the band, so the next band starts one below it: a
        // band from 0 to 199 must be followed by one at 200. Ending exactly at the area's height
        // rules out gaps, overlaps and lost remainder rows.
        top = band.bottom() + 1;
    }
    EXPECT_EQ(top, area.height());
    EXPECT_SCREENSHOT(*rig.frame, "tiled_windows");

    rig.Trigger(vl::kCmTileVertical);
    for (QMdiSubWindow* child : rig.client->subWindowList()) EXPECT_EQ(child->height(), area.height());

    for (QMdiSubWindow* child : rig.client->subWindowList()) child->showMinimized();
    rig.Trigger(vl::kCmArrangeIcons);
    for (QMdiSubWindow* child : rig.client->subWindowList())
        EXPECT_EQ(child->geometry().bottom(), area.height() - 1) << "minimized frames lie along the bottom";
}

TEST(WindowCommands, MessageCommandsNeedTheMessageWindow) {
    CommandRig rig;
    DiagnosticList list;
    for (const char* text : {"ERROR: one", "ERROR: two"}) {
        auto entry = std::make_unique<sError>();
        entry->message = text;
        entry->next = std::move(list.head);
        // Each entry is put in front of the previous ones, so the list runs from "ERROR: two" to
        // "ERROR: one". The count is kept by hand and must match the chain.
        list.head = std::move(entry);
        ++list.entryCount;
    }
    MessageLimits limits;
    const std::string mainFile = "main.c";
    cMessageList messages(list, limits, mainFile);
    messages.Refresh();
    FixedTextLook look;
    vl::RecordingMessageBoxes boxes;
    MessageWindowSetup setup{.list = messages,
                             .limits = limits,
                             .maxRows = 30,
                             .host = rig.client->MessageHostView(),
                             .look = look,
                             .editorLooks = rig.editors.looks,
                             .shared = rig.editors.state,
                             .beeper = rig.editors.beeper,
                             .lookup = rig.editors.lookup,
                             .boxes = boxes};
    RegisterMessageWindow(rig.shell.windows, setup);
    // Both messages are already in the list, so it is the missing window that keeps the commands
    // disabled.
    EXPECT_FALSE(rig.Enabled(vl::kCmNextMessage));
    EXPECT_FALSE(rig.Enabled(vl::kCmPreviousMessage));
    rig.Trigger(vl::kCmMessageWindow);
    ASSERT_NE(rig.client->Frame(vl::FamilyWindow::Message), nullptr);
    EXPECT_TRUE(rig.Enabled(vl::kCmNextMessage));
    auto* window = dynamic_cast<cTextMessage*>(rig.client->TextWindow(vl::FamilyWindow::Message));
    ASSERT_NE(window, nullptr);
    const sError* first = messages.Current();
    rig.Trigger(vl::kCmNextMessage);
    EXPECT_NE(messages.Current(), first);
    rig.Trigger(vl::kCmPreviousMessage);
    EXPECT_EQ(messages.Current(), first);
    // The rig was declared first and outlives the locals above, so the window built on them is
    // deleted while they still exist.
    delete rig.client->Frame(vl::FamilyWindow::Message);
}

TEST(WindowCommands, SaveSettingsWritesTheSettings) {
    CommandRig rig;
    rig.settings.tabs = 6;
    rig.Trigger(vl::kCmSaveSettings);
    // A second store on the same file sees only what reached the disk, not the value held in
    // rig.settings. The key's path contains the version text the rig gave to its settings.
    vl::RegistryStore reread(rig.project.PathOf("settings.reg"));
    auto key = reread.OpenKey("Software\\Mervane\\VLW\\Tarvex\\7.21P\\Velmora Editor");
    ASSERT_TRUE(key);
    EXPECT_EQ(reread.ReadNumber(*key, "Tabs"), 6u);
}

}  // namespace shell_commands_test

#include "shell_commands_test.moc"
