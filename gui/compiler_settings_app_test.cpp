// The compiler settings file "vlw.cfg" in the assembled environment: read at
// start-up after the project, changed through the option dialogs, written
// back by Options > Save Settings and at exit (made where none was), and
// what it holds reaches the environment's compiles.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <gtest/gtest.h>

#include "app_start_rig.h"
#include "command_ids.h"
#include "event_wait.h"
#include "main_frame.h"
#include "main_window.h"
#include "option_test_support.h"
#include "resources.h"
#include "screenshot.h"
#include "shell_editors.h"
#include "text_message.h"
#include "vlwapp.h"
#include "shell_editors_probe.h"

namespace fs = std::filesystem;

namespace compiler_settings_app {

using vl::test::Control;

std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CompilerSettingsFile : public ::testing::Test, protected AppStartRig {
protected:
    std::string ConfigFile() const { return program_ + "vlw.cfg"; }

    std::unique_ptr<vlwApp> StartApplication() {
        auto application = std::make_unique<vlwApp>(Start(), NoBoardSeams());
        EXPECT_TRUE(application->InitInstance());
        return application;
    }

    // Options > Memory Map: the four values as the dialog shows them after
    // `raiseFree` steps up of the free area, made by keys (the bars are tab
    // stops from the top one, the arrow keys step them); then Enter.
    static std::vector<QString> MemoryMap(vlwApp& application, int raiseFree = 0) {
        std::vector<QString> shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            const auto focused = [] {
                QWidget* widget = QApplication::focusWidget();
                return widget ? widget->objectName() : QString("none");
            };
            const auto press = [](Qt::Key key) {
                if (QWidget* widget = QApplication::focusWidget()) QTest::keyClick(widget, key);
            };
            // The window system activates a new modal dialog; the offscreen
            // platform is asked to.
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            EXPECT_EQ(focused(), "bar105");
            for (int i = 0; i < 3; ++i) press(Qt::Key_Tab);
            EXPECT_EQ(focused(), "bar108");
            // The value of the bar with the keyboard shows in the selection colours.
            EXPECT_EQ(Control<QLabel>(*dialog, "text104").backgroundRole(), QPalette::Highlight);
            EXPECT_EQ(Control<QLabel>(*dialog, "text101").backgroundRole(), QPalette::Window);
            for (int i = 0; i < raiseFree; ++i) press(Qt::Key_Up);
            for (const char* name : {"text101", "text102", "text103", "text104"})
                shown.push_back(Control<QLabel>(*dialog, name).text());
            EXPECT_SCREENSHOT(*dialog, "memory_map_from_the_settings_file");
            press(Qt::Key_Return);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "Enter did not close the dialog";
                dialog->reject();
            }
        });
        application.Parts().frame->Actions().Action(vl::kCmMemoryMapOptions)->trigger();
        return shown;
    }

    static void Exit(vlwApp& application) {
        cMainFrame& frame = *application.Parts().frame;
        frame.Actions().Trigger(vl::kCmExit);
        EXPECT_TRUE(LoopUntil([&frame] { return !frame.isVisible(); }));
    }
};

// A file beside the program: its values show in the dialog (the project
// loaded before it does not replace them), a change saved by Options > Save
// Settings goes back into it with the values the environment never shows
// (romc), and the next start shows the change.
TEST_F(CompilerSettingsFile, TheFileBesideTheProgramIsReadChangedAndSaved) {
    folder_.AddFile("program/vlw.cfg", "free  = 400\r\nustk  = 900\r\nromc  = 3\r\n");
    {
        std::unique_ptr<vlwApp> application = StartApplication();
        EXPECT_EQ(MemoryMap(*application, 1), (std::vector<QString>{"900h", "D0h", "0h", "500h"}));
        application->Parts().frame->Actions().Trigger(vl::kCmSaveSettings);
        const std::string saved = WholeFile(ConfigFile());
        EXPECT_NE(saved.find("free  = 500\r\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("ustk  = 900\r\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("romc  = 3\r\n"), std::string::npos) << saved;
        application->TermInstance();
    }
    std::unique_ptr<vlwApp> again = StartApplication();
    EXPECT_EQ(MemoryMap(*again)[3], "500h");
    EXPECT_TRUE(boxes_.shown.empty());
}

// No file anywhere: exit makes it in the program directory, and the next
// start reads the value changed before.
TEST_F(CompilerSettingsFile, WithoutAFileExitMakesOneInTheProgramDirectory) {
    {
        std::unique_ptr<vlwApp> application = StartApplication();
        EXPECT_EQ(MemoryMap(*application, 2)[3], "200h");
        EXPECT_FALSE(fs::exists(ConfigFile()));
        Exit(*application);
    }
    ASSERT_TRUE(fs::exists(ConfigFile()));
    EXPECT_NE(WholeFile(ConfigFile()).find("free  = 200\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder_.Path() + "vlw.cfg"));
    EXPECT_FALSE(fs::exists(folder_.Path() + "config/vlw.cfg"));
    std::unique_ptr<vlwApp> again = StartApplication();
    EXPECT_EQ(MemoryMap(*again)[3], "200h");
}

// A settings file that cannot be written is told, by name, at Save Settings.
TEST_F(CompilerSettingsFile, ASaveThatFailsIsTold) {
    folder_.AddFile("program/vlw.cfg", "sym   = 1000\r\n");
    chmod(ConfigFile().c_str(), 0444);  // the only file, read-only: it is read, and the save goes to it
    std::unique_ptr<vlwApp> application = StartApplication();
    application->Parts().frame->Actions().Trigger(vl::kCmSaveSettings);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, FormatNumbered(kMsgCompilerSettingsNotSaved, ConfigFile()));
    EXPECT_EQ(boxes_.shown[0].kind, vl::BoxKind::Error);
    EXPECT_EQ(WholeFile(ConfigFile()), "sym   = 1000\r\n");
}

// What the file holds reaches the environment's compile: a common area of
// 512 bytes fits the free area the file sets (400h), and not the default
// one (none). The compile is Compile > Compile for a board not attached.
TEST_F(CompilerSettingsFile, TheFileReachesTheEnvironmentsCompile) {
    fs::remove(program_ + "Lib.dir");
    CopyInstallTree(VLW_INSTALL_TREE, program_);
    const std::string source =
        folder_.AddFile("work/common.c", "#begincommon\nchar shared_area[512];\n#endcommon\nmain() {}\n");
    struct Case {
        const char* file;  // vlw.cfg beside the program, none when null
        bool fits;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"free  = 400\r\n", true}}) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        if (c.file) folder_.AddFile("program/vlw.cfg", c.file);
        std::unique_ptr<vlwApp> application = StartApplication();
        application->Parts().main->OpenFile(source.c_str());
        application->Parts().frame->Actions().Trigger(vl::kCmCompileTargetless);
        QApplication::processEvents();
        auto* messages = application->Parts().frame->findChild<cTextMessage*>();
        std::string rows;
        if (messages)
            for (const std::string& row : ShellEditorsProbe::Messages(*application->Parts().editors).Rows()) rows += row + "\n";
        const bool told = rows.find("error 407") != std::string::npos;
        EXPECT_EQ(told, !c.fits) << rows;
        application->TermInstance();
    }
}

}  // namespace compiler_settings_app
