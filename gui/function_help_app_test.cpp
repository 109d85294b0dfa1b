// Function help, compiler messages and help pages as a user reaches them:
// the assembled application over a copy of the install tree (the fixture
// libraries with their function descriptions), its commands and keys.
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "command_ids.h"
#include "function_help.h"
#include "help.h"
#include "help_viewer.h"
#include "main_frame.h"
#include "main_window.h"
#include "msgbox.h"
#include "screenshot.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "text_edit.h"
#include "text_message.h"
#include "vlwapp.h"

namespace fs = std::filesystem;

namespace function_help_app_test {

// An error on line 5; a call of a described
// function on line 6.
constexpr const char* kProgram =
    "int counter;\n"         // 1
    "main()\n"               // 2
    "{\n"                    // 3
    "    counter = 41;\n"    // 4
    "    nosuchname = 3;\n"  // 5
    "    serAputc(65);\n"    // 6
    "}\n";

class ApplicationRig : public ::testing::Test {
protected:
    ApplicationRig() {
        program_ = folder_.Path() + "program/";
        const fs::path tree(VLW_INSTALL_TREE);
        fs::create_directories(program_);
        fs::copy_file(tree / "Lib.dir", program_ + "Lib.dir");
        fs::copy(tree / "bios", program_ + "bios", fs::copy_options::recursive);
        fs::copy(tree / "lib", program_ + "lib", fs::copy_options::recursive);
        fs::copy(tree / "help", program_ + "help", fs::copy_options::recursive);
        source_ = folder_.AddFile("work/prog.c", kProgram);

        vl::AppStart start;
        start.versionKey = "7.21P";
        start.programDirectory = program_;
        start.currentDirectory = folder_.Path();
        start.configurationDirectory = folder_.Path() + "config/";
        start.programPath = folder_.AddFile("program/vlwd", "program");
        start.settingsFile = folder_.Path() + "settings.reg";
        start.linkFactory = &factory_;
        start.boxes = &boxes_;
        // The memory link plays no loader: start-up loads no BIOS.
        app_ = std::make_unique<vlwApp>(start, vl::ShellSeams{.loadBios = [] {}});
        EXPECT_TRUE(app_->InitInstance());
        Frame().resize(900, 640);
    }
    ~ApplicationRig() override {
        delete OpenHelpViewer();
        app_->TermInstance();
    }

    cMainFrame& Frame() { return *app_->GetMainFrame(); }
    void Trigger(int id) { Frame().Actions().Trigger(id); }
    cTextEdit* Editor() {
        for (cTextEdit* editor : Frame().findChildren<cTextEdit*>())
            if (editor->GetFileName() == source_) return editor;
        return nullptr;
    }
    cTextEdit& OpenProgram() {
        app_->MainWindow()->OpenFile(source_.c_str());
        QApplication::processEvents();
        cTextEdit* editor = Editor();
        EXPECT_NE(editor, nullptr);
        return *editor;
    }
    cTextMessage* Messages() { return Frame().findChild<cTextMessage*>(); }
    QPoint RowPoint(cTextMessage& window, int row) {
        cTextDisplayCore& core = window.Core();
        return {core.OriginX() + core.CellWidth() * 2, core.OriginY() + core.CellHeight() * row + core.CellHeight() / 2};
    }

    TempFolder folder_;
    std::string program_;
    std::string source_;
    MemoryLinkFactory factory_;
    vl::RecordingMessageBoxes boxes_;
    std::unique_ptr<vlwApp> app_;
};

TEST_F(ApplicationRig, ACompileErrorIsARowWithFileAndLineThatLeadsToTheLineAndItsHelp) {
    cTextEdit& editor = OpenProgram();
    Trigger(vl::kCmCompileTargetless);
    QApplication::processEvents();
    cTextMessage* window = Messages();
    ASSERT_NE(window, nullptr) << "the compile shows its messages";
    ASSERT_FALSE(window->List().Rows().empty());
    EXPECT_EQ(window->List().Rows()[0], "Line 5: prog.c: error 493: Undefined name 'nosuchname'.");
    EXPECT_SCREENSHOT(Frame(), "message_window_with_lines");

    // The caret goes elsewhere; a double-click on the row brings it back.
    editor.SetCaret(0, 0);
    QTest::mouseClick(window->viewport(), Qt::LeftButton, {}, RowPoint(*window, 0));
    QTest::mouseDClick(window->viewport(), Qt::LeftButton, {}, RowPoint(*window, 0));
    ASSERT_NE(window->List().Current(), nullptr);
    EXPECT_EQ(editor.GetCaret(), PackPosition(4, window->List().Current()->column - 1));
    EXPECT_EQ(PositionLine(editor.GetCaret()), 4);

    // F1 in the message window: that message's help, not the help contents
    // (the shell's F1 is live while the frame is the active window).
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    window->setFocus();
    const std::size_t before = boxes_.shown.size();
    QTest::keyClick(window, Qt::Key_F1);
    ASSERT_EQ(boxes_.shown.size(), before + 1);
    EXPECT_EQ(boxes_.shown.back().text, window->List().Current()->help);
    EXPECT_EQ(OpenHelpViewer(), nullptr);
}

TEST_F(ApplicationRig, TheBrowserOnAFreshProgramDirectoryListsTheFixtureFunctions) {
    std::vector<std::string> listed;
    app_->GetFunctionHelp()->runBrowser = [&](cDlgBrowse& browser) {
        auto* list = browser.findChild<QComboBox*>("combo102");
        for (int i = 0; list && i < list->count(); ++i) listed.push_back(list->itemText(i).toStdString());
        return static_cast<int>(QDialog::Rejected);
    };
    Trigger(vl::kCmFunctionLookup);
    auto has = [&](const std::string& name) {
        for (const std::string& entry : listed)
            if (entry.rfind(name + " in ", 0) == 0) return true;
        return false;
    };
    for (const char* name : {"WrPortI", "BIT", "RES", "SET", "serAopen", "serAputc", "blink"})
        EXPECT_TRUE(has(name)) << name;
}

TEST_F(ApplicationRig, HelpContentsOpenInOurOwnViewerWithoutADesktopOne) {
    Trigger(vl::kCmHelpContents);
    vl::HelpViewer* viewer = OpenHelpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->CurrentPage().toStdString(), program_ + "help/vlw.html");
    EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace function_help_app_test
