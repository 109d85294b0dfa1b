// The debugger windows and commands in the real main window of the
// application, over a link to the simulated board.
#include "debugger_windows.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QMouseEvent>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

#include "main_frame.h"
#include "resources.h"
#include "screenshot.h"
#include "simboard.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "vlwapp.h"
#include "watch_window.h"
#include <QListWidget>
#include <QPushButton>

namespace {

using simboard::Bytes;
using simboard::Frame;
using vl::FamilyWindow;

void Put16(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The board's register block: SP 0xDFF0, PC 0x4000, BC 0x1111, BC' 0x2222,
// AF 0x12C5, IX 0x5566, IY 0x7788.
Bytes ScriptedRegisters() {
    Bytes registers(TargetRegisterSet::kSize, 0);
    Put16(registers, 0, 0xDFF0);
    Put16(registers, 4, 0x3344);   // AF'
    Put16(registers, 6, 0x2222);   // BC'
    Put16(registers, 12, 0x12C5);  // AF
    Put16(registers, 14, 0x1111);  // BC
    Put16(registers, 20, 0x5566);
    Put16(registers, 22, 0x7788);
    Put16(registers, 25, 0x4000);
    return registers;
}

class DebuggerWindowsTest : public ::testing::Test {
protected:
    DebuggerWindowsTest() : boxesInstalled_(boxes_) {
        program_ = folder_.Path() + "program/";
        std::filesystem::create_directories(program_);
        folder_.AddFile("program/Lib.dir", "");
        lockedFile_ = folder_.AddFile("program/vlwd", "program");
        factory_.peer = [this](TConnection&, const std::vector<uint8_t>& bytes) { Answer(bytes); };
        board_.SetRegisters(ScriptedRegisters());
        Bytes stack;
        for (int i = 0; i < 32; ++i) stack.push_back(static_cast<uint8_t>(i));
        board_.SetMemory(0xDFF0, stack);
        board_.SetMemory(0x4000, Bytes(64, 0));  // nop
    }

    vl::AppStart Start() {
        vl::AppStart start;
        start.versionKey = "7.21P";
        start.programDirectory = program_;
        start.currentDirectory = folder_.Path();
        start.configurationDirectory = folder_.Path() + "config/";
        start.programPath = lockedFile_;
        start.settingsFile = folder_.Path() + "settings.reg";
        start.linkFactory = &factory_;
        return start;
    }

    void Answer(const std::vector<uint8_t>& bytes) {
        std::vector<Frame> frames;
        if (!decoder_) decoder_ = std::make_unique<simboard::Decoder>(factory_.lastSerial);
        decoder_->Feed(bytes.data(), bytes.size(), frames);
        for (const Frame& frame : frames) {
            std::vector<Frame> replies = board_.Handle(frame);
            if (frame.type == 1 && frame.subtype == 56) replies = {Frame{1, 56, {}}};
            for (const Frame& reply : replies) factory_.Push(simboard::Encode(factory_.lastSerial, reply));
        }
    }

    // The application started, the link open and the main window in debug
    // mode with the program stopped.
    void StartDebugging() {
        app_ = std::make_unique<vlwApp>(Start());
        ASSERT_TRUE(app_->InitInstance());
        app_->Link().OpenTargetConnection(nullptr, MemorySettings(), kModePackets);
        app_->Requests().RegisterTargetHandlers();
        app_->Requests().ReadTargetRegisters();
        Main().SetDebugMode(1);
        ASSERT_EQ(Main().Mode(), 1);
    }

    cMainWindow& Main() { return *app_->MainWindow(); }
    vl::CommandRegistry& Commands() { return app_->GetMainFrame()->Commands(); }
    void Command(int id) { EXPECT_TRUE(Commands().Execute(id)) << "command " << id; }
    template <class Window>
    Window* Shown(FamilyWindow window) {
        return dynamic_cast<Window*>(Main().ShowFamily(window, 0));
    }
    static std::vector<std::string> Rows(cDebugTextWindow& window) {
        std::vector<std::string> rows;
        for (int row = 0; row < window.Ring().RowsInUse(); ++row) rows.push_back(window.RowText(row));
        return rows;
    }
    static int RowOf(cDebugTextWindow& window, const std::string& start, int from = 0) {
        for (int row = from; row < window.Ring().RowsInUse(); ++row)
            if (window.RowText(row).rfind(start, 0) == 0) return row;
        return -1;
    }

    TempFolder folder_;
    std::string program_;
    std::string lockedFile_;
    MemoryLinkFactory factory_;
    simboard::SimBoard board_;
    std::unique_ptr<simboard::Decoder> decoder_;
    vl::RecordingMessageBoxes boxes_;
    vl::ScopedMessageBoxes boxesInstalled_;
    std::unique_ptr<vlwApp> app_;
};

TEST_F(DebuggerWindowsTest, RegisterWindowListsChangesAndToggles) {
    StartDebugging();
    Command(vl::kCmRegisterWindowToggle);
    auto* window = Shown<cTextRegister>(FamilyWindow::Register);
    ASSERT_NE(window, nullptr);
    // The set-up and the command each append one block.
    const std::vector<std::string> rows = Rows(*window);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "BC  1111  BC' 2222"), 2);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "A   12    AF' 3344"), 2);

    // A right click on BC's second value asks for BC'.
    const int bcRow = RowOf(*window, "BC  ");
    QString prompt;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<cDlgRegChange*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        prompt = dialog->Prompt();
        EXPECT_SCREENSHOT(*dialog, "register_change_dialog");
        dialog->findChild<QLineEdit*>("value109")->setText(" 1a2b");
        dialog->accept();
    });
    window->ChangeRegisterAt(bcRow, 15);
    EXPECT_EQ(prompt, "Enter new hex value for BC'");
    EXPECT_EQ(app_->Requests().Registers().AltBC, 0x1A2B);
    EXPECT_EQ(app_->Requests().Registers().BC, 0x1111);
    EXPECT_EQ(Rows(*window).back(), "PC  4000  SP  DFF0");
    EXPECT_EQ(RowOf(*window, "BC  1111  BC' 1A2B"), static_cast<int>(Rows(*window).size()) - 5);

    // A: too large, then accepted with F kept; a bad digit stays open.
    std::vector<std::string> entered = {"100", "1a2b ", "FF"};
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<cDlgRegChange*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (const std::string& text : entered) {
            dialog->findChild<QLineEdit*>("value109")->setText(QString::fromStdString(text));
            dialog->accept();
        }
    });
    window->ChangeRegisterAt(RowOf(*window, "A   "), 4);
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].text, GetResourceString(2084));
    EXPECT_EQ(boxes_.shown[1].text, GetResourceString(2021));
    EXPECT_EQ(boxes_.shown[1].caption, "Error");
    EXPECT_EQ(app_->Requests().Registers().AF, 0xFFC5);

    // PC and SP cannot be changed: nothing opens.
    window->ChangeRegisterAt(RowOf(*window, "PC  "), 5);
    EXPECT_EQ(boxes_.shown.size(), 2u);
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Register), "register_window");

    Command(vl::kCmRegisterWindowToggle);
    QApplication::processEvents();
    EXPECT_EQ(Main().Frame(FamilyWindow::Register), nullptr);
}

TEST_F(DebuggerWindowsTest, RegisterChangesNeedDebugMode) {
    StartDebugging();
    Command(vl::kCmRegisterWindowToggle);
    auto* window = Shown<cTextRegister>(FamilyWindow::Register);
    ASSERT_NE(window, nullptr);
    app_->Debugger().HandleTargetStop(0);
    Main().Core().SetRunState(2);  // running: no change
    window->ChangeRegisterAt(RowOf(*window, "BC  "), 5);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, GetResourceString(4015));
    EXPECT_EQ(boxes_.shown[0].caption, "");
}

TEST_F(DebuggerWindowsTest, StackWindowAsksForTheWordsWhileItIsOpen) {
    StartDebugging();
    const uint8_t before = app_->Link().Board().TargetSendFlags;
    Command(vl::kCmStackWindowToggle);
    auto* window = Shown<cTextStack>(FamilyWindow::Stack);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(board_.SendFlags(), before | 1);
    EXPECT_EQ(RowOf(*window, "DFF0: 0100"), 2);  // separator, location, the words
    EXPECT_EQ(RowOf(*window, "E00E: 1F1E"), 17);
    // Each stop appends the words the board sent.
    const uint8_t words[] = {0x34, 0x12, 0x78, 0x56};
    for (int stop = 0; stop < 40; ++stop) app_->Debugger().OnStackWords(words, sizeof words);
    EXPECT_EQ(window->Ring().RowsInUse(), 128);
    EXPECT_EQ(Rows(*window).back(), "DFF2: 5678");
    EXPECT_EQ(RowOf(*window, "DFF0: 0100"), -1);  // the oldest rows went
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Stack), "stack_window");
    Command(vl::kCmStackWindowToggle);
    QApplication::processEvents();
    EXPECT_EQ(Main().Frame(FamilyWindow::Stack), nullptr);
    EXPECT_EQ(board_.SendFlags(), before & ~1);
}

TEST_F(DebuggerWindowsTest, AssemblyWindowShowsTheCodeAtThePcAndSumsDraggedRows) {
    StartDebugging();
    app_->Options().SetAssumeTarvexCpu(true);  // the wide window with the clock column
    Command(vl::kCmAssemblyWindowToggle);
    auto* window = Shown<cTextAssembly>(FamilyWindow::Assembly);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(board_.SendFlags() & 4);
    EXPECT_EQ(window->RowText(0).rfind("   4000 00", 0), 0u) << window->RowText(0);
    EXPECT_NE(window->RowText(0).find("nop"), std::string::npos);
    EXPECT_NE(window->Ring().Highlights(), nullptr);  // the PC row in the execution colours

    ASSERT_GE(window->Cycles().size(), 6u);
    const std::string row5 = window->RowText(5);
    window->PressAtRow(3);
    window->MoveToRow(6);
    const int sum = window->Cycles()[3] + window->Cycles()[4] + window->Cycles()[5];
    ASSERT_GT(sum, 0);
    EXPECT_EQ(window->RowText(5).substr(0, 20), row5.substr(0, 20));
    EXPECT_EQ(window->RowText(5).substr(44 - std::to_string(sum).size()), std::to_string(sum));
    window->MoveToRow(5);
    EXPECT_EQ(window->RowText(5), row5);
    window->Release();
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Assembly), "assembly_window");

    Command(vl::kCmAssemblyWindowToggle);
    QApplication::processEvents();
    EXPECT_EQ(Main().Frame(FamilyWindow::Assembly), nullptr);
    EXPECT_FALSE(board_.SendFlags() & 4);
}

TEST_F(DebuggerWindowsTest, DisassembleAtKeepsItsHistoryAndRefusesNonAddresses) {
    StartDebugging();
    vl::DebuggerWindows& windows = *app_->DebuggerWindowSet();
    auto run = [&](const std::vector<std::string>& texts) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<cDlgDasm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* combo = dialog->findChild<QComboBox*>("address101");
            for (const std::string& text : texts) {
                combo->setEditText(QString::fromStdString(text));
                dialog->accept();
            }
            if (dialog->isVisible()) {
                EXPECT_SCREENSHOT(*dialog, "disassemble_at_dialog");
                dialog->reject();
            }
        });
        Command(vl::kCmDisassembleAt);
    };
    run({"xyz"});
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, GetResourceString(900));
    EXPECT_EQ(boxes_.shown[0].caption, "Error");
    EXPECT_EQ(Main().Frame(FamilyWindow::Assembly), nullptr);

    run({"4000"});
    auto* window = Shown<cTextAssembly>(FamilyWindow::Assembly);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->RowText(0).rfind("   4000 ", 0), 0u) << window->RowText(0);
    for (int i = 0; i < 20; ++i) windows.Dasm().Add("1" + std::to_string(i));
    EXPECT_EQ(windows.Dasm().entries.size(), 15u);
    EXPECT_EQ(windows.Dasm().entries.front(), "119");
    EXPECT_EQ(windows.Dasm().last, "4000");
}

TEST_F(DebuggerWindowsTest, CommandsAreEnabledByMode) {
    StartDebugging();
    struct Case {
        int id;
        bool mode0, mode1, mode2;
    } cases[] = {
        {vl::kCmStepOverCommand, false, true, false},  {vl::kCmStopProgram, false, false, true},
        {vl::kCmResetProgram, false, true, false},     {vl::kCmTogglePolling, false, true, true},
        {vl::kCmAssemblyWindowToggle, false, true, true}, {vl::kCmRegisterWindowToggle, false, true, true},
        {vl::kCmStackWindowToggle, false, true, true}, {vl::kCmStdioWindow, false, true, true},
        {vl::kCmCloseConnection, true, true, true},    {vl::kCmToggleInterruptPriority, false, true, false},
        {vl::kCmDisassembleAtCursor, false, true, true},
    };
    for (int mode : {1, 2, 0}) {
        Main().Core().SetRunState(mode);
        for (const Case& c : cases) {
            const bool expected = mode == 0 ? c.mode0 : mode == 1 ? c.mode1 : c.mode2;
            EXPECT_EQ(Commands().StateOf(c.id).enabled, expected) << "command " << c.id << " mode " << mode;
        }
    }
}

TEST_F(DebuggerWindowsTest, StepCommandsSendTheirModeAndVariant) {
    StartDebugging();
    auto step = [&](int id) {
        Main().Core().SetRunState(1);
        Command(id);
        return board_.LastStep();
    };
    EXPECT_EQ(step(vl::kCmStepOverSourceCommand), 0x09);
    EXPECT_EQ(step(vl::kCmTraceIntoSourceCommand), 0x0A);
    Main().Core().SetRunState(1);
    Command(vl::kCmAssemblyWindowToggle);
    EXPECT_EQ(step(vl::kCmStepOverCommand), 0x05);  // an instruction with the assembly window
    EXPECT_EQ(step(vl::kCmTraceIntoCommand), 0x0A);  // instruction steps are off on the board
}

TEST_F(DebuggerWindowsTest, CloseConnectionLeavesDebugModeWithoutResettingTheBoard) {
    StartDebugging();
    Command(vl::kCmCloseConnection);
    EXPECT_EQ(Main().Mode(), 0);
    EXPECT_FALSE(app_->Link().IsTargetConnectionOpen());
    for (const Frame& frame : board_.Arrivals()) EXPECT_FALSE(frame.type == 1 && frame.subtype == 15);
}

TEST_F(DebuggerWindowsTest, WatchWindowAndItsDialog) {
    StartDebugging();
    // Watches off on the board (no program is compiled here): no room for any.
    board_.SetDebugOptions(0, 0, 10);
    app_->DebuggerCore()->Run().ReadEnabledDebugOptions();
    Command(vl::kCmWatchWindow);
    auto* window = Shown<cTextWatchWindow>(FamilyWindow::Watch);
    ASSERT_NE(window, nullptr);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<cDlgWatch*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QComboBox*>("expression101")->currentText(), "counter");
        EXPECT_FALSE(dialog->findChild<QPushButton*>("delete104")->isEnabled());
        dialog->findChild<QPushButton*>("add103")->click();
        EXPECT_SCREENSHOT(*dialog, "watch_dialog");
        dialog->reject();
    });
    window->RunWatchDialog("counter");
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, kWatchListFullText);
    EXPECT_EQ(window->Watch().Lists().watches.Count(), 0);
    window->AppendLine("PC@4000");
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Watch), "watch_window");

    // Updating needs watches enabled on the board.
    Command(vl::kCmUpdateWatches);
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].text, GetResourceString(5166));
    EXPECT_EQ(boxes_.shown[1].caption, "error");
}

TEST_F(DebuggerWindowsTest, StandardOutputReachesTheScreenAndTypedKeysTheBoard) {
    StartDebugging();
    app_->StdioOutput().LogToFile = 0;
    // The first output of a start opens the window ("Auto open STDIO").
    const std::string output = "AB\nC\x1b[1;31mred\x1b[0m!";
    app_->Debugger().OnStdioText(output.data(), static_cast<uint16_t>(output.size()));
    auto* window = Shown<cTextStdio>(FamilyWindow::Stdio);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Terminal().RowText(0).substr(0, 3), "AB ");
    EXPECT_EQ(window->Terminal().RowText(1).substr(0, 6), "Cred! ");
    EXPECT_EQ(window->Terminal().At(1, 1).foreground, vl::StdioPalette(9));
    QApplication::processEvents();
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Stdio), "stdio_window");

    // A typed key tells the board the count; the board's input request takes it.
    window->EvChar('x');
    window->EvChar('y');
    std::vector<Frame> counts;
    for (const Frame& frame : board_.Arrivals())
        if (frame.type == 1 && frame.subtype == 23) counts.push_back(frame);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1].data, Bytes{2});
    app_->Debugger().OnStdioInputRequest();
    EXPECT_EQ(window->Terminal().QueuedCount(), 1);
    // The 81st key is dropped; the board still hears the count.
    for (int i = 0; i < 80; ++i) window->EvChar('k');
    EXPECT_EQ(window->Terminal().QueuedCount(), 80);
    EXPECT_EQ(board_.Arrivals().back().data, Bytes{80});
    EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
