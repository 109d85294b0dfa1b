/*
 * Drives the option commands over a main frame, a fixture project and a shell rig, with the
 * program's own dialogs answered by the test instead of a user. CommandRig wires the parts
 * together and Answer sets what is done to a dialog. A test then triggers a menu action or calls a
 * Cm function, and reads the options, the settings or the shell compiler's reload flag. Covered
 * are the dialog behind each command, the BIOS reload rule, the TCP connection text, the tab size
 * and the display change notice.
 */
#include "option_commands.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "app_options.h"
#include "comm_dialogs.h"
#include "display_dialogs.h"
#include "main_frame.h"
#include "option_dialogs.h"
#include "option_test_support.h"
#include "project_fixture.h"
#include "shell_rig.h"
#include "gui/no_dialog_help.h"

namespace option_commands_test {

using vl::test::ArrowUp;
using vl::test::Control;

// The option dialogs answered by the test (unset: their own loop).
struct AnsweringDialogs final : vl::OptionDialogRunner {
    std::function<int(QDialog&)> answer;
    int Run(QDialog& dialog) override { return answer ? answer(dialog) : OptionDialogRunner::Run(dialog); }
};

// The main frame over a project, with the option commands registered and
// their dialogs answered by the test.
struct CommandRig {
    // The order of the members matters, as the initialisers use members declared above them: the
    // fixture makes the project, and the frame takes links that refer to appOptions. Destruction
    // runs the other way, so the commands and the frame go before the options they refer to.
    ShellRig shell;
    ProjectFixture fixture;
    std::unique_ptr<TVLProject> project = fixture.Project("p.vlp", "[Files]\r\n");
    vl::test::IdeSettingsRig ide{"command_settings.reg"};
    vl::IdeSettings& settings = ide.settings;
    TargetlessBoardConfig targetless{};
    // Cleared by a test to make CurrentProject answer null while the project object itself stays
    // alive.
    bool projectLoaded = true;
    FrameOptionViews views;
    vl::ApplicationOptions appOptions{{.settings = settings,
                                       .frontEnd = fixture.frontEnd,
                                       .options = fixture.options,
                                       .communication = fixture.communication,
                                       .compiler = shell.compiler,
                                       .targetless = targetless,
                                       .project = [this] { return CurrentProject(); }},
                                      views};
    vl::FrameCommandLinks frameLinks{.options = appOptions,
                                     .title = "Velmora 7.21P",
                                     .versionText = " 7.21P",
                                     .documents = shell.documents};
    cMainWindow* client = shell.NewClient();
    std::unique_ptr<cMainFrame> frame = std::make_unique<cMainFrame>("Velmora", client, &frameLinks);
    std::vector<std::string> libraryFiles;
    vl::ShellOptionHost host{*client, appOptions, vl::NoDialogHelp(), "/prog/",
                             [this](const std::string& path) { libraryFiles.push_back(path); }};
    vl::test::ScriptedChoosers choosers;
    AnsweringDialogs dialogs;
    vl::OptionCommands commands{{.mainWindow = *client,
                                 .host = host,
                                 .choosers = choosers,
                                 .settings = settings,
                                 .project = [this] { return CurrentProject(); },
                                 .compiler = fixture.compiler,
                                 .options = fixture.options,
                                 .files = fixture.files,
                                 .frontEnd = fixture.frontEnd,
                                 .stdio = fixture.stdio,
                                 .communication = fixture.communication,
                                 .shellCompiler = shell.compiler,
                                 .link = shell.link.comm,
                                 .boxes = fixture.boxes,
                                 .tipsFile = vl::ChooseTipsFile(fixture.folder.Path(), ""),
                                 .settingsChanged = [] {},
                                 .discoveryPort = 4242},
                                dialogs};
    std::vector<std::string> dialogsRun;

    CommandRig() {
        // The frame is made from links to appOptions, which itself takes views, so this pointer
        // can be filled in only now.
        views.frame = frame.get();
        CommSettings live = MemorySettings();
        fixture.communication.SetCommSettings(live);
        fixture.communication.SetLoaderBaudRates(2400, 57600, 115200);
        commands.Register(frame->Commands());
        // Comes after Register, so that the enablers just added take effect on the actions.
        frame->Actions().Refresh();
    }
    TVLProject* CurrentProject() { return projectLoaded ? project.get() : nullptr; }
    // Answers the next dialog with `answer` after `act` has worked on it.
    void Answer(std::function<void(QDialog&)> act, int answer = QDialog::Accepted) {
        // act and answer are captured by copy because the closure outlives this call. It stays in
        // place until Answer is called again, so one setup can serve a whole run of commands.
        dialogs.answer = [this, act, answer](QDialog& dialog) {
            dialogsRun.push_back(dialog.metaObject()->className());
            if (act) act(dialog);
            if (answer == QDialog::Accepted)
                dialog.accept();
            else
                dialog.reject();
            // Read from the dialog itself, so that the command sees how the dialog really ended
            // and not what the test asked for.
            return dialog.result();
        };
    }
};

TEST(OptionCommands, EachCommandRunsItsDialogWithTheMainWindowAsParent) {
    CommandRig rig;
    const std::pair<int, const char*> commands[] = {
        {90, "cDlgEdOpt"},    {91, "cDlgCCOpt"},    {92, "cDlgDbgOpt"},  {94, "cDlgRootMap"},
        {95, "cDlgRsvOpt"},   {96, "cDlgTargetOpt"}, {97, "cDlgDispOpt"}, {2010, "TTipOfTheDayDialog"},
    };
    QWidget* parent = nullptr;
    // Rejected, so that going through the table stores no dialog's values; the lambda only notes
    // the parent while the dialog still exists.
    rig.Answer([&parent](QDialog& dialog) { parent = dialog.parentWidget(); }, QDialog::Rejected);
    for (const auto& [id, name] : commands) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(rig.frame->Actions().Action(id)->isEnabled());
        rig.frame->Actions().Action(id)->trigger();
        ASSERT_FALSE(rig.dialogsRun.empty());
        EXPECT_EQ(rig.dialogsRun.back(), name);
        EXPECT_EQ(parent, rig.client);
    }
    // The actions learn of the missing project only when they are refreshed. The three commands
    // marked needsProject must then be disabled, while the editor options stay available.
    rig.projectLoaded = false;
    rig.frame->Actions().Refresh();
    for (int id : {91, 92, 96}) EXPECT_FALSE(rig.frame->Actions().Action(id)->isEnabled()) << id;
    EXPECT_TRUE(rig.frame->Actions().Action(vl::kCmEditorOptions)->isEnabled());
}

TEST(OptionCommands, DebuggerOptionsMarkTheBiosForReloadOnlyWhenAnOptionChanged) {
    CommandRig rig;
    rig.fixture.options.MaxBreakpoints = 10;
    // The arrow step changes only the dialog's own copy of the limit. Since CanClose is what
    // stores it, the cancel must leave both the option and the reload flag alone.
    rig.Answer([](QDialog& dialog) { ArrowUp(Control<QScrollBar>(dialog, "bar110")); },
               QDialog::Rejected);
    rig.commands.CmDebuggerOptions();
    EXPECT_FALSE(rig.shell.compiler.IsBiosReloadNeeded()) << "opened at 10 and cancelled";
    EXPECT_EQ(rig.fixture.options.MaxBreakpoints, 10);

    rig.Answer(nullptr);
    // Changed between two runs, outside a dialog, so the command must take 16 as its starting
    // value and find it again after a plain OK.
    rig.fixture.options.MaxBreakpoints = 16;
    rig.commands.CmDebuggerOptions();
    EXPECT_FALSE(rig.shell.compiler.IsBiosReloadNeeded()) << "OK without a change";

    // One step on the bar takes 16 to 32, so the comparison in CmDebuggerOptions finds a
    // difference and raises the flag.
    rig.Answer([](QDialog& dialog) { ArrowUp(Control<QScrollBar>(dialog, "bar110")); });
    rig.commands.CmDebuggerOptions();
    EXPECT_EQ(rig.fixture.options.MaxBreakpoints, 32);
    EXPECT_TRUE(rig.shell.compiler.IsBiosReloadNeeded());
}

TEST(OptionCommands, ChoosingTcpMarksTheReloadAndShowsTheConnection) {
    CommandRig rig;
    rig.fixture.options.IncludeRst = 0;
    rig.Answer(nullptr);
    rig.commands.CmCommunicationsOptions();
    EXPECT_EQ(rig.fixture.options.IncludeRst, 1) << "opening the dialog turns RST 28 on";
    EXPECT_TRUE(rig.frame->Actions().Action(vl::kCmToggleIncludeRst)->isChecked());
    // Cleared by hand, so that the next check depends on the second run alone.
    rig.shell.compiler.SetBiosReloadNeeded(false);
    rig.commands.CmCommunicationsOptions();
    EXPECT_FALSE(rig.shell.compiler.IsBiosReloadNeeded()) << "same link";

    // Emptied, so that the text found below can only come from the run that chooses TCP.
    rig.shell.link.pane.shown.clear();
    rig.Answer([](QDialog& dialog) {
        Control<QRadioButton>(dialog, "radio108").setChecked(true);
        Control<QLineEdit>(dialog, "edit110").setText("10.0.0.7");
        Control<QLineEdit>(dialog, "edit121").setText("4244");
    });
    rig.commands.CmCommunicationsOptions();
    EXPECT_EQ(rig.fixture.communication.GetCommSettings().UseTcp, 1);
    EXPECT_TRUE(rig.shell.compiler.IsBiosReloadNeeded());
    ASSERT_FALSE(rig.shell.link.pane.shown.empty());
    // The expected text is built from the stored settings, which ties the pane to what the dialog
    // saved and not to a fixed wording.
    EXPECT_EQ(rig.shell.link.pane.shown.back(), ConnectionText(rig.fixture.communication.GetCommSettings()));
}

TEST(OptionCommands, TheEditorDialogReachesTheMainWindowsTabSize) {
    CommandRig rig;
    // The 8 travels from the edit through CanClose and the host to the main window, which is then
    // asked directly.
    rig.Answer([](QDialog& dialog) { Control<QLineEdit>(dialog, "edit101").setText("8"); });
    rig.commands.CmEditorOptions();
    uint16_t size = 0;
    rig.client->GetTabSize(size);
    EXPECT_EQ(size, 8);
}

TEST(OptionCommands, ADisplayChangeReachesTheMainWindowOnce) {
    CommandRig rig;
    int notices = 0;
    QObject::connect(rig.client, &cMainWindow::SystemColorsChanged, [&notices] { ++notices; });
    rig.choosers.colors.push_back(0x102030);
    // The dialog is accepted inside the action and then rejected by Answer; over both endings
    // exactly one notice is expected.
    rig.Answer([](QDialog& dialog) { static_cast<cDlgDispOpt&>(dialog).findChild<QComboBox*>("combo102")->setCurrentIndex(1); dialog.accept(); },
               QDialog::Rejected);
    rig.commands.CmDisplayOptions();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(rig.settings.Look(vl::WindowKind::Editor).background, (vl::ColorSetting{0, 0x102030}));
}

}  // namespace option_commands_test
