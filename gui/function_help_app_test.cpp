// Function help, compiler messages and help pages as a user reaches them:
// the assembled application over a copy of the install tree (the fixture
// libraries with their function descriptions), its commands and keys.
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app_start_rig.h"
#include "command_ids.h"
#include "function_help.h"
#include "gui/text/function_help_test_support.h"
#include "help.h"
#include "gui/help_viewer_finder.h"
#include "main_frame.h"
#include "main_window.h"
#include "msgbox.h"
#include "screenshot.h"
#include "shell_editors.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "text_edit.h"
#include "text_message.h"
#include "vlwapp.h"
#include "recording_message_boxes.h"
#include "textdisplay_core_probe.h"
#include "shell_editors_probe.h"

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
        CopyInstallTree(tree, program_);
        fs::copy(tree / "help", program_ + "help", fs::copy_options::recursive);
        fs::copy(tree / "docs", program_ + "docs", fs::copy_options::recursive);
        source_ = folder_.AddFile("work/prog.c", kProgram);

        folder_.AddFile("program/vlwd", "program");
        vl::AppStart start = AppStartIn(folder_, program_, clock_);
        start.linkFactory = &factory_;
        start.boxes = &boxes_;
        start.functionHelpModals = &functionHelp_;
        // The memory link plays no loader: start-up loads no BIOS.
        app_ = std::make_unique<vlwApp>(start, std::make_unique<NoBoardStartup>());
        EXPECT_TRUE(app_->InitInstance());
        Frame().resize(900, 640);
    }
    ~ApplicationRig() override {
        delete ShownHelpViewer();
        app_->TermInstance();
    }

    cMainFrame& Frame() { return *app_->Parts().frame; }
    void Trigger(int id) { Frame().Actions().Trigger(id); }
    cTextEdit* Editor() {
        for (cTextEdit* editor : Frame().findChildren<cTextEdit*>())
            if (editor->GetFileName() == source_) return editor;
        return nullptr;
    }
    cTextEdit& OpenProgram() {
        app_->Parts().main->OpenFile(source_.c_str());
        QApplication::processEvents();
        cTextEdit* editor = Editor();
        EXPECT_NE(editor, nullptr);
        return *editor;
    }
    cTextMessage* Messages() { return Frame().findChild<cTextMessage*>(); }
    QPoint RowPoint(cTextMessage& window, int row) {
        cTextDisplayCore& core = window.Core();
        return {core.OriginX() + core.CellWidth() * 2, TextDisplayCoreProbe::OriginY(core) + core.CellHeight() * row + core.CellHeight() / 2};
    }

    TempFolder folder_;
    std::string program_;
    std::string source_;
    // The memory link's replies time out only when a test advances it.
    vl::FakeLinkClock clock_;
    MemoryLinkFactory factory_;
    vl::RecordingMessageBoxes boxes_;
    ScriptedFunctionHelpModals functionHelp_;
    std::unique_ptr<vlwApp> app_;
};

TEST_F(ApplicationRig, ACompileErrorIsARowWithFileAndLineThatLeadsToTheLineAndItsHelp) {
    cTextEdit& editor = OpenProgram();
    Trigger(vl::kCmCompileTargetless);
    QApplication::processEvents();
    cTextMessage* window = Messages();
    ASSERT_NE(window, nullptr) << "the compile shows its messages";
    cMessageList& list = ShellEditorsProbe::Messages(*app_->Parts().editors);  // what the window lists
    ASSERT_FALSE(list.Rows().empty());
    EXPECT_EQ(list.Rows()[0], "Line 5: prog.c: error 493: Undefined name 'nosuchname'.");
    EXPECT_SCREENSHOT(Frame(), "message_window_with_lines");

    // The caret goes elsewhere; a double-click on the row brings it back.
    editor.SetCaret(0, 0);
    QTest::mouseClick(window->viewport(), Qt::LeftButton, {}, RowPoint(*window, 0));
    QTest::mouseDClick(window->viewport(), Qt::LeftButton, {}, RowPoint(*window, 0));
    ASSERT_NE(list.Current(), nullptr);
    EXPECT_EQ(editor.GetCaret(), PackPosition(4, list.Current()->column - 1));
    EXPECT_EQ(PositionLine(editor.GetCaret()), 4);

    // F1 in the message window: that message's help, not the help contents
    // (the shell's F1 is live while the frame is the active window).
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    window->setFocus();
    const std::size_t before = boxes_.shown.size();
    QTest::keyClick(window, Qt::Key_F1);
    ASSERT_EQ(boxes_.shown.size(), before + 1);
    EXPECT_EQ(boxes_.shown.back().text, list.Current()->help);
    EXPECT_EQ(ShownHelpViewer(), nullptr);
}

// The compile takes the BIOS baud rate from the link's settings and the watch
// restriction from the project's options, as they stand when the command
// runs. The program names an undefined variable under each macro, so the
// message window shows which of the two were 1.
TEST_F(ApplicationRig, TheCompileReadsTheLinksBiosRateAndTheProjectsWatchRestriction) {
    source_ = folder_.AddFile("work/macros.c",
                              "main()\n{\n#if _USE115KBAUD_\n    fast = 1;\n#endif\n"
                              "#if _RESTRICT_WATCHCODE_\n    restricted = 1;\n#endif\n}\n");
    struct Case {
        int32_t biosBaud;
        uint8_t restrictWatch;
        bool fast;
        bool restricted;
    } cases[] = {{115200, 0, true, false}, {57600, 1, false, true}};
    OpenProgram();
    for (const Case& c : cases) {
        app_->Parts().communication.SetLoaderBaudRates(2400, 57600, c.biosBaud);
        app_->Parts().project.RestrictWatchExpressions = c.restrictWatch;
        Trigger(vl::kCmCompileTargetless);
        QApplication::processEvents();
        ASSERT_NE(Messages(), nullptr);
        std::string rows;
        for (const std::string& row : ShellEditorsProbe::Messages(*app_->Parts().editors).Rows()) rows += row + "\n";
        EXPECT_EQ(rows.find("'fast'") != std::string::npos, c.fast) << c.biosBaud << "\n" << rows;
        EXPECT_EQ(rows.find("'restricted'") != std::string::npos, c.restricted) << rows;
    }
}

// The frame with the dialog drawn where it stands over it.
void SaveOverFrame(QWidget& frame, QWidget& dialog, const QString& name) {
    QPixmap shot = frame.grab();
    QPainter painter(&shot);
    painter.drawPixmap(dialog.mapToGlobal(QPoint(0, 0)) - frame.mapToGlobal(QPoint(0, 0)), dialog.grab());
    painter.end();
    EXPECT_TRUE(shot.save(vl::test::ScreenshotFolder() + "/" + name + ".png"));
}

std::string LineText(cTextEdit& editor, int line) {
    EditorLines& lines = editor.Seam();
    const char* text = lines.LockLine(line);
    std::string copy = text ? text : "";
    lines.UnlockLine(line);
    while (!copy.empty() && (copy.back() == '\n' || copy.back() == '\r')) copy.pop_back();
    return copy;
}

// A key in the editor as a user presses it: the frame active, the editor focused.
void Press(QWidget& frame, cTextEdit& editor, Qt::Key key) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    editor.setFocus();
    QTest::keyClick(&editor, key, Qt::ControlModifier);
}
void PressLookup(QWidget& frame, cTextEdit& editor) { Press(frame, editor, Qt::Key_L); }

TEST_F(ApplicationRig, LookupAtTheCaretShowsTheDescriptionAndInsertsTheCall) {
    cTextEdit& editor = OpenProgram();
    QPointer<cDlgFuncIns> shown;
    int browsed = 0;
    functionHelp_.shown = [&](cDlgFuncIns& dialog) { shown = &dialog; };
    functionHelp_.browse = [&](cDlgBrowse&) {
        ++browsed;
        return static_cast<int>(QDialog::Rejected);
    };

    // A described name under the caret: its description, over the editor.
    editor.SetCaret(5, 7);  // inside "serAputc"
    PressLookup(Frame(), editor);
    ASSERT_TRUE(shown) << "the editor's own lookup opens the description";
    EXPECT_EQ(browsed, 0);
    EXPECT_EQ(shown->parentWidget(), &editor);
    EXPECT_NE(shown->windowTitle().indexOf("serAputc"), -1);
    EXPECT_NE(PaneText(FullDescription(*shown)).find("Sends one character on serial port A"), std::string::npos);
    // The pane draws in the font its cells were measured in (not in the
    // dialog's size), so its lines are whole.
    cHelpDisp& pane = FullDescription(*shown);
    EXPECT_EQ(qRound(QFontMetricsF(pane.viewport()->font()).horizontalAdvance(QStringLiteral("AAAA")) / 4),
              pane.Core().CellWidth());
    SaveOverFrame(Frame(), *shown, "function_description_over_editor");
    shown->reject();
    QApplication::processEvents();

    // A bare name: the call with its argument template goes in at the caret
    // (the parameter view, then OK); one Undo takes it out again.
    editor.SetCaret(3, 17);  // the end of "    counter = 41;"
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, "serAopen");
    ASSERT_EQ(LineText(editor, 4), "    serAopen");
    PressLookup(Frame(), editor);
    ASSERT_TRUE(shown);
    shown->findChild<QRadioButton*>("radio104")->click();
    shown->findChild<QPushButton*>("ok")->click();
    QApplication::processEvents();
    EXPECT_EQ(LineText(editor, 4), "    serAopen(baud)");
    EXPECT_EQ(PositionIndex(editor.GetCaret()), 18) << "the caret after the call";
    Press(Frame(), editor, Qt::Key_Z);
    EXPECT_EQ(LineText(editor, 4), "    serAopen");

    // A name without a description, and no name, lead to the browser.
    editor.SetCaret(3, 6);  // inside "counter"
    PressLookup(Frame(), editor);
    EXPECT_EQ(browsed, 1);
    editor.SetCaret(2, 1);  // after "{"
    PressLookup(Frame(), editor);
    EXPECT_EQ(browsed, 2);
}

TEST_F(ApplicationRig, TheBrowserOnAFreshProgramDirectoryListsTheFixtureFunctions) {
    std::vector<std::string> listed;
    functionHelp_.browse = [&](cDlgBrowse& browser) {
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

TEST_F(ApplicationRig, HelpAndOurDocumentsOpenInOurOwnViewerWithoutADesktopOne) {
    Trigger(vl::kCmHelpContents);
    vl::HelpViewer* viewer = ShownHelpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(ShownPage(*viewer), program_ + "help/vlw.html");
    Trigger(vl::kCmKeywordDocs);
    EXPECT_EQ(ShownHelpViewer(), viewer);
    EXPECT_EQ(ShownPage(*viewer), program_ + "docs/vl/9keyword.htm");
    EXPECT_TRUE(boxes_.shown.empty());
}

// F1 in an editor opens the editor's page in our own viewer; Escape there
// closes it, as it closes the other tool windows.
TEST_F(ApplicationRig, EscapeClosesTheHelpViewer) {
    cTextEdit& editor = OpenProgram();
    Frame().show();
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_F1);
    QPointer<vl::HelpViewer> viewer = ShownHelpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(fs::path(ShownPage(*viewer)).filename(), "2000000.html");
    // The desktop brings the new window to the front.
    QApplication::setActiveWindow(viewer);
    ASSERT_EQ(QApplication::activeWindow(), viewer);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, &PageOf(*viewer));
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(viewer.isNull() || !viewer->isVisible());
}

}  // namespace function_help_app_test
