/*
 * Drives the frame the way a user would: commands are triggered by id through the frame's actions,
 * and the outcome is read back from settings, command states, widgets or recorded message boxes.
 * Each rig struct owns the services, then builds the frame over them, so the frame is declared
 * after what it refers to and goes before it. Where a command would open a modal window, the frame
 * is given an object that answers or records it, and control returns to the test at once. Two
 * kinds of check appear side by side: asking the command registry directly, and looking at the
 * QAction, which also has to have been brought up to date.
 */
#include "main_frame.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstdio>

#include "cc_lib.h"
#include "function_help.h"
#include "function_dialog_probe.h"
#include "gui/text/function_help_test_support.h"
#include "gui/text/print_test_support.h"
#include "gui/text/text_window_doubles.h"
#include "ide_settings.h"
#include "library_fixture.h"
#include "option_test_support.h"
#include "print_command.h"
#include "print_preview.h"
#include "resources.h"
#include "screenshot.h"
#include "shell_rig.h"
#include "gui/text/editor_test_support.h"
#include "recording_message_boxes.h"

namespace {

// Caption and client are the only arguments here, so the remaining constructor parameters stay
// null and the frame has to work without option links, print dialogs, modals or function help.
TEST(MainFrame, TheBareFrameHoldsTheClientAndShowsItsCaption) {
    ShellRig rig;
    auto* client = rig.NewClient();
    cMainFrame frame("Velmora Dist. 7.21P", client);
    frame.resize(640, 480);
    frame.show();
    EXPECT_EQ(frame.centralWidget(), client);
    EXPECT_EQ(frame.windowTitle(), "Velmora Dist. 7.21P");
    EXPECT_FALSE(frame.windowIcon().isNull());
    // One child window, so that the picture shows the client at work.
    auto* child = client->addSubWindow(new QLabel("  child window  "));
    child->setWindowTitle("f.c");
    child->resize(240, 120);
    child->show();
    EXPECT_EQ(client->subWindowList().size(), 1);
    EXPECT_SCREENSHOT(frame, "main_frame_bare");
}

// A frame with the application's commands over its own settings records.
struct FrameRig {
    ShellRig shell;
    vl::test::IdeSettingsRig ide{"frame_settings.reg"};
    // This and the next member are aliases into `ide`, which therefore has to be declared before
    // them.
    vl::IdeSettings& settings = ide.settings;
    FrontEndSettings& frontEnd = ide.frontEnd;
    ProjectOptions options;
    TargetlessBoardConfig targetless{};
    // Passed to `appOptions` below and completed only once the frame exists; the switches test
    // reads its refill counters.
    FrameOptionViews views;
    vl::ApplicationOptions appOptions{{.settings = settings,
                                       .frontEnd = frontEnd,
                                       .options = options,
                                       .communication = shell.communication,
                                       .compiler = shell.compiler,
                                       .targetless = targetless,
                                       .project = [] { return nullptr; }},
                                      views};
    vl::FrameCommandLinks links{.options = appOptions,
                                .title = "Velmora 7.21P",
                                .versionText = " 7.21P",
                                .documents = shell.documents};
    // Declared last, so it is destroyed first, while the links, the options and the shell it works
    // on are still alive.
    std::unique_ptr<cMainFrame> frame;

    explicit FrameRig(bool toolbarOn = true) {
        // The flag has to be in the settings before the frame is built, because the frame takes
        // its starting toolbar state from there.
        settings.toolBarOn = toolbarOn;
        frame = std::make_unique<cMainFrame>("Velmora", shell.NewClient(), &links);
        views.frame = frame.get();
        frame->resize(760, 480);
    }
    // Asks the registry itself, so the answer does not depend on whether the QAction has been
    // refreshed since the last change.
    vl::CommandState State(int id) { return frame->Commands().StateOf(id); }
};

TEST(MainFrame, ToolbarButtonsAndSeparatorsInOrderAndStartingDisabled) {
    FrameRig rig;
    std::vector<int> order;
    // Each button's action carries its command id as data. A separator is written as 0, which is
    // how the expected layout marks one, so a single comparison covers both the order and the
    // grouping.
    for (QAction* action : ToolBarOf(*rig.frame)->actions())
        order.push_back(action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(order, vl::ToolbarLayout());
    EXPECT_EQ(ToolBarOf(*rig.frame)->font().pointSize(), cMainFrame::kToolbarFontPoints);
    // No handler has come for these yet.
    for (int id : {24331, 1250, 106, 120}) EXPECT_FALSE(rig.frame->Actions().Action(id)->isEnabled()) << id;
}

TEST(MainFrame, WindowMenuSitsAtItsPositionWithItsText) {
    FrameRig rig;
    const QList<QAction*> menus = rig.frame->menuBar()->actions();
    // Stops the test when the menu bar is too short; otherwise the indexing below would run past
    // the end of the list.
    ASSERT_GT(menus.size(), vl::kWindowMenuPosition);
    EXPECT_EQ(menus[vl::kWindowMenuPosition]->text(), QString::fromLocal8Bit(GetResourceString(kMsgWindowMenu)));
    EXPECT_EQ(menus[vl::kWindowMenuPosition]->menu(), rig.frame->Actions().WindowMenu());
}

TEST(MainFrame, ToolbarOffAtStartAndCommand124ShowsAndChecksIt) {
    FrameRig rig(false);
    rig.frame->show();
    EXPECT_FALSE(ToolBarOf(*rig.frame)->isVisible());
    EXPECT_FALSE(rig.State(vl::kCmToggleToolbar).checked);
    // One trigger takes the flag from 0 to 1, and the three checks after it look at the three
    // places that must agree: the widget, the action's check mark and the settings record.
    rig.frame->Actions().Trigger(vl::kCmToggleToolbar);
    EXPECT_TRUE(ToolBarOf(*rig.frame)->isVisible());
    EXPECT_TRUE(rig.frame->Actions().Action(vl::kCmToggleToolbar)->isChecked());
    EXPECT_EQ(rig.settings.toolBarOn, 1);
}

TEST(MainFrame, IncludeRstOnlyOverSerialAndTheReloadFlagFollowsTheLastBiosBuild) {
    FrameRig rig;
    // The rig's untouched communication settings count as serial, so the command starts enabled;
    // only the switch to the TCP settings at the end turns it off.
    EXPECT_TRUE(rig.State(vl::kCmToggleIncludeRst).enabled);
    // Before any BIOS build every toggle asks for a reload.
    rig.frame->Actions().Trigger(vl::kCmToggleIncludeRst);
    EXPECT_TRUE(rig.shell.compiler.reload);
    EXPECT_TRUE(rig.State(vl::kCmToggleIncludeRst).checked);

    // Pretends that a BIOS was built with the switch on, which is also its present value. The next
    // toggle makes it false against a built true, so a reload is due; the one after makes it true
    // again, equal to the build, and the reload request is withdrawn.
    rig.shell.compiler.lastBiosIncludeRst = true;
    rig.frame->Actions().Trigger(vl::kCmToggleIncludeRst);  // away from the built value
    EXPECT_TRUE(rig.shell.compiler.reload);
    rig.frame->Actions().Trigger(vl::kCmToggleIncludeRst);  // back to it
    EXPECT_FALSE(rig.shell.compiler.reload);

    CommSettings tcp = MemorySettings(true);
    rig.shell.communication.SetCommSettings(tcp);
    EXPECT_FALSE(rig.State(vl::kCmToggleIncludeRst).enabled);
}

TEST(MainFrame, TargetlessCompileWaitsForABoardIdAndAnEditor) {
    FrameRig rig;
    cMainWindow& client = *rig.frame->Client();
    auto* frame = new cEditFrame(client.Host(), rig.shell.documents.EditFrames(), new TestFrameEditor("/x/main.c"));
    // A command without a handler stays disabled, as the toolbar test shows. The empty handler
    // removes that reason, so the states below depend only on the board id and the editor.
    rig.frame->Commands().SetHandler(vl::kCmCompileTargetless, [] {});
    EXPECT_FALSE(rig.State(vl::kCmCompileTargetless).enabled);
    // The editor is already there, so the id alone turns the command on.
    rig.targetless.BoardId = 0x0101;
    EXPECT_TRUE(rig.State(vl::kCmCompileTargetless).enabled);
    // The id stays set; losing the only edit frame is enough to disable the command again.
    delete frame;
    EXPECT_FALSE(rig.State(vl::kCmCompileTargetless).enabled);
}

TEST(MainFrame, OptionSwitchesToggleTheirFlagsAndCheckMarks) {
    FrameRig rig;
    struct Case {
        int id;
        std::function<bool()> value;
    };
    // The values are read through lambdas because the flags live in three different records, some
    // as integers and some as bool. Each one is compared with its value before the trigger, so the
    // test does not depend on the defaults.
    const Case cases[] = {
        {vl::kCmToggleShow32BitRegs, [&] { return rig.settings.show32BitRegs != 0; }},
        {vl::kCmToggleVerboseDisassembly, [&] { return rig.settings.verboseDisassembly != 0; }},
        {vl::kCmToggleAssumeTarvexCpu, [&] { return rig.frontEnd.AssumeTarvexCpu; }},
        {vl::kCmToggleIncludeBios, [&] { return rig.options.IncludeBios != 0; }},
    };
    for (const Case& c : cases) {
        const bool before = c.value();
        rig.frame->Actions().Trigger(c.id);
        EXPECT_NE(c.value(), before) << c.id;
        EXPECT_EQ(rig.frame->Actions().Action(c.id)->isChecked(), c.value()) << c.id;
    }
    // Four switches were triggered, yet each counter stands at 1: just one of them refilled the
    // register view and just one the assembly view.
    EXPECT_EQ(rig.views.registerRefills, 1);
    EXPECT_EQ(rig.views.assemblyRefills, 1);
}

// The About box and the preview looked at instead of run.
struct LookingModals final : FrameModals {
    // Shows the dialog without a loop and collects the labels now, while the dialog is certain to
    // exist; the test only reads the collected text afterwards.
    void RunAbout(cDialog& dialog) override {
        dialog.show();
        for (QLabel* label : dialog.findChildren<QLabel*>()) texts += label->text() + "\n";
        EXPECT_SCREENSHOT(dialog, "about_box");
    }
    // Returning straight away has the effect of leaving the preview, so the page text must be
    // taken inside this call.
    void RunPreview(PrintPreviewWindow& preview) override { previewPage = PreviewPageText(preview); }
    QString texts;
    QString previewPage;
};

TEST(MainFrame, AboutBoxShowsTitleVersionAndYear) {
    FrameRig rig;
    LookingModals modals;
    rig.frame = std::make_unique<cMainFrame>("Velmora", rig.shell.NewClient(), &rig.links, nullptr, &modals);
    // The rig's constructor pointed the views at its first frame, which the assignment above has
    // destroyed, so they must be pointed at the new one.
    rig.views.frame = rig.frame.get();
    rig.frame->show();
    rig.frame->Actions().Trigger(vl::kCmHelpAbout);
    const QString& texts = modals.texts;
    EXPECT_TRUE(texts.contains("Velmora 7.21P")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("7.21P\n")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("2001")) << texts.toStdString();
}

TEST(MainFrame, ScreenshotWithToolbarAndMenus) {
    FrameRig rig;
    rig.frame->show();
    auto* child = rig.frame->Client()->addSubWindow(new QLabel("  blink.c  "));
    child->resize(300, 160);
    child->show();
    // Lets the pending layout and paint events run, so that the picture shows the finished window.
    QApplication::processEvents();
    EXPECT_SCREENSHOT(*rig.frame, "main_frame");
}

}  // namespace

namespace {

// Answers the print dialog from a script after pointing the printer at a
// PDF file; counts the set-up dialogs and cancels them.
class ScriptedPrintDialogs final : public PrintDialogs {
public:
    // The output file is set even when the answer is empty, meaning Cancel. A file that is missing
    // afterwards therefore shows that nothing was printed, not that the output went elsewhere.
    std::optional<PrintChoice> RunPrint(QPrinter& printer, const PrintOffer&, QWidget*) override {
        ++printDialogs;
        printer.setOutputFileName(pdfPath);
        return answer;
    }
    bool RunPageSetup(QPrinter&, QWidget*) override {
        ++setupDialogs;
        return false;
    }
    QString pdfPath;
    std::optional<PrintChoice> answer;
    int printDialogs = 0;
    int setupDialogs = 0;
};

// A frame without the application's commands, and editors that can go into
// a child window.
struct PrintingRig {
    PrintingRig() {
        // One file per test and process: the tests of this rig may run at once.
        const std::string name = std::string("frame_print_") +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                 std::to_string(QCoreApplication::applicationPid()) + ".pdf";
        pdf.pdfPath = QDir(QString::fromStdString(testing::TempDir())).filePath(QString::fromStdString(name));
        // Process ids come round again, so a file from an earlier run could have the same name and
        // spoil the check that a cancelled print writes nothing.
        QFile::remove(pdf.pdfPath);
        frame = std::make_unique<cMainFrame>("Velmora", shell.NewClient(), nullptr, &pdf, &modals);
        frame->resize(640, 480);
        frame->show();
    }
    ~PrintingRig() { QFile::remove(pdf.pdfPath); }
    // Puts `widget` into a new child window and activates it.
    QMdiSubWindow* AddChild(QWidget* widget) {
        QMdiSubWindow* child = frame->Client()->addSubWindow(widget);
        child->setWindowTitle("f.c");
        child->show();
        // The print commands follow the active child. The events are processed afterwards so that
        // the actions have caught up before a test reads them.
        frame->Client()->setActiveSubWindow(child);
        QApplication::processEvents();
        return child;
    }
    cTextEdit* NewViewer() { return editors.NewEditor("f.c", {"int x;", "int x;", "int x;"}); }
    // Reads the QAction, unlike FrameRig::State, so it also fails when a change was not carried
    // over to the action.
    bool Enabled(int id) { return frame->Actions().Action(id)->isEnabled(); }

    // The frame holds pointers to `pdf` and `modals` and comes last here, so it is destroyed
    // before them.
    ShellRig shell;
    ScriptedPrintDialogs pdf;
    editor_test::EditorFixture editors;
    LookingModals modals;
    std::unique_ptr<cMainFrame> frame;
};

const int kPrintCommands[] = {vl::kCmFilePrint, vl::kCmFilePrintSetup, vl::kCmFilePrintPreview};

TEST(MainFramePrinting, CommandsAreOnOnlyWhileATextWindowIsTheActiveChild) {
    PrintingRig rig;
    for (int id : kPrintCommands) EXPECT_FALSE(rig.Enabled(id)) << "no child " << id;
    // An active child is not enough: a label offers no text to print.
    QMdiSubWindow* label = rig.AddChild(new QLabel("not a text window"));
    for (int id : kPrintCommands) EXPECT_FALSE(rig.Enabled(id)) << "label " << id;
    QMdiSubWindow* text = rig.AddChild(rig.NewViewer());
    for (int id : kPrintCommands) EXPECT_TRUE(rig.Enabled(id)) << "text " << id;
    // The toolbar buttons are the same actions.
    for (int id : {vl::kCmFilePrint, vl::kCmFilePrintPreview})
        EXPECT_TRUE(ToolBarOf(*rig.frame)->widgetForAction(rig.frame->Actions().Action(id))->isEnabled()) << id;
    // With both children deleted there is no active one left, which must give the same state as
    // the start of the test.
    delete text;
    delete label;
    QApplication::processEvents();
    for (int id : kPrintCommands) EXPECT_FALSE(rig.Enabled(id)) << "closed " << id;
}

TEST(MainFramePrinting, PrintReachesTheActiveTextWindow) {
    PrintingRig rig;
    rig.AddChild(rig.NewViewer());
    // Cancel in the print dialog: nothing is written.
    rig.frame->Actions().Action(vl::kCmFilePrint)->trigger();
    // `answer` is still empty, so this first run is the cancelled one.
    EXPECT_EQ(rig.pdf.printDialogs, 1);
    EXPECT_FALSE(QFileInfo::exists(rig.pdf.pdfPath));
    // All pages: the text goes to the file.
    rig.pdf.answer = PrintChoice{};
    rig.frame->Actions().Action(vl::kCmFilePrint)->trigger();
    EXPECT_EQ(rig.pdf.printDialogs, 2);
    EXPECT_GT(QFileInfo(rig.pdf.pdfPath).size(), 0);
    // A print that goes through must not report anything to the user.
    EXPECT_TRUE(rig.shell.link.boxes.shown.empty());
}

TEST(MainFramePrinting, SetUpAndPreviewRunOnTheActiveTextWindow) {
    PrintingRig rig;
    rig.AddChild(rig.NewViewer());
    rig.frame->Actions().Action(vl::kCmFilePrintSetup)->trigger();
    // The script cancels the set-up, so the count only shows that the command got as far as the
    // dialog.
    EXPECT_EQ(rig.pdf.setupDialogs, 1);
    rig.frame->Actions().Action(vl::kCmFilePrintPreview)->trigger();
    EXPECT_EQ(rig.modals.previewPage, "Page 1");
    // The frame takes commands again after Done.
    EXPECT_TRUE(rig.Enabled(vl::kCmFilePrint));
}

}  // namespace

// ---- the function lookup of the main window: the library browser, then the function
// dialog for its choice, lookup only; failures go through the command guard.
namespace function_lookup_test {

// The constructor body runs after all members, the frame included, have been built. It copies a
// library set into a temporary folder, creates the indexes and reads them back, so a lookup works
// on real files.
struct LookupRig {
    LookupRig() {
        CopyLibrarySet(program);
        libraries.host.directoryFile = DefaultLibraryDirectoryFile(program.Path(), libraries.settings);
        indexes.CreateLibraryIndexes();
        EXPECT_EQ(indexes.ReadLibraryDirectory(program.Path()), 0);
        frame->resize(640, 480);
        frame->show();
        // Takes the place of the user in the browser: selects the first entry that starts with
        // `choice`, accepts, and hands back the dialog's result. Without a match findText gives
        // -1, which leaves the combo box with no selection.
        modals.browse = [this](cDlgBrowse& browser) {
            ++browsers;
            auto* combo = ChildNamed<QComboBox>(browser, "combo102");
            combo->setCurrentIndex(combo->findText(QString::fromStdString(choice), Qt::MatchStartsWith));
            browser.accept();
            return browser.result();
        };
    }
    // Resets the frame by hand, because `choice` and `browsers` are declared after it and would
    // otherwise be destroyed first.
    ~LookupRig() { frame.reset(); }
    void Command46() {
        // The enabled state is refreshed first, as a disabled action ignores trigger(). A failed
        // ASSERT leaves only this function, not the test that called it.
        frame->Actions().Refresh();
        QAction* action = frame->Actions().Action(vl::kCmFunctionLookup);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        QApplication::processEvents();
    }

    TempFolder program;
    LibraryTestRig libraries;
    LibraryIndexes indexes{libraries.links};
    ShellRig shell;  // its boxes are the ones shown
    TextWindowsState state;
    FixedTextLook look;
    SilentBeeper beeper;
    ScriptedFunctionHelpModals modals;
    std::string browserSelection = std::string(128, '\0');
    // The index and the key are fetched through lambdas at each use, since the indexes are filled
    // only in the constructor body, after `help` has been built.
    FunctionHelp help{FunctionHelpServices{.descriptions = [this] { return indexes.DescriptionIndex.get(); },
                                           .libraryKey = [this] { return libraries.links.libraryKey; },
                                           .shared = state,
                                           .look = look,
                                           .beeper = beeper,
                                           .boxes = shell.link.boxes,
                                           .browserSelection = browserSelection,
                                           .showHelp = [](uint32_t) {},
                                           .print = [](cTextDisplay&, const QString&) {}},
                      modals};
    std::unique_ptr<cMainFrame> frame{
        std::make_unique<cMainFrame>("Velmora", shell.NewClient(), nullptr, nullptr, nullptr, &help)};
    std::string choice = "labs in";
    int browsers = 0;
};

TEST(MainWindowFunctionLookup, TheBrowsersChoiceOpensALookupOnlyDialog) {
    LookupRig rig;
    rig.Command46();
    EXPECT_EQ(rig.browsers, 1);
    // Guards the dereference below; without a dialog the test ends here.
    ASSERT_TRUE(rig.help.FunctionDialog);
    cDlgFuncIns& dialog = *rig.help.FunctionDialog;
    EXPECT_EQ(dialog.parentWidget(), rig.frame->Client());
    // The caption is the resource text with the function's name appended, so the entry picked by
    // "labs in" has to give a caption that ends in "labs".
    EXPECT_EQ(dialog.windowTitle().toStdString(), std::string(GetResourceString(kMsgDialogCaption)) + "labs");
    EXPECT_EQ(FunctionDialogProbe::Arguments(dialog), std::vector<std::string>{"value"});
    EXPECT_TRUE(rig.shell.link.boxes.shown.empty());
}

TEST(MainWindowFunctionLookup, AnUnreadableLibraryIsShownByTheGuard) {
    LookupRig rig;
    // Removed only after the rig has read the indexes: the browser still offers the function, and
    // the failure comes when the lookup needs the library itself.
    std::remove((rig.program.Path() + "lib/Math.LIB").c_str());
    rig.Command46();
    EXPECT_FALSE(rig.help.FunctionDialog);
    // Exactly one box is required before its text is read by index. The text is expected to give
    // the library's name in capitals, unlike the file name removed above.
    ASSERT_EQ(rig.shell.link.boxes.shown.size(), 1u);
    EXPECT_NE(rig.shell.link.boxes.shown[0].text.find("MATH.LIB"), std::string::npos)
        << rig.shell.link.boxes.shown[0].text;
}

}  // namespace function_lookup_test
