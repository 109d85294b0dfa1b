// The debugger windows and commands in the real main window of the
// application, over a link to the simulated board.
#include "debugger_windows.h"

#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QComboBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "gui/progress_box_text.h"
#include "main_frame.h"
#include "resources.h"
#include "screenshot.h"
#include "simboard.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "app_start_rig.h"
#include "vlwapp.h"
#include "watch_window.h"
#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <fstream>

#include "cc_cpuword.h"
#include "compile_session_probe.h"
#include "compile_wiring.h"
#include "dialog_opt.h"
#include "dump_window.h"
#include "function_help.h"
#include "gui/text/function_help_test_support.h"
#include "help_panes.h"
#include "recording_message_boxes.h"
#include "registry.h"
#include "textpos.h"
#include "text_stdio.h"
#include "terminal_rows.h"
#include "textdisplay_core_probe.h"
#include "progress_box_probe.h"

namespace {

using simboard::Bytes;
using simboard::Frame;
using vl::FamilyWindow;

// Stores the low byte first: 0xDFF0 at offset 0 becomes F0 DF. The caller has to leave room for
// two bytes, as the index is not checked.
void Put16(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The board's register block: SP 0xDFF0, PC 0x4000, BC 0x1111, BC' 0x2222,
// AF 0x12C5, IX 0x5566, IY 0x7788.
Bytes ScriptedRegisters() {
    // Bytes that are not set below stay zero, so a test sees zeros for the remaining registers.
    // The offsets are those of the block as it travels over the link; PC starts at the odd offset
    // 25, which is why the values go in byte by byte.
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

// Runs the real application against a simulated board. Bytes that the application sends reach
// Answer through the factory's peer callback, are decoded into frames, and the replies are pushed
// back during the same call, so requests complete without a thread or real waiting. Message boxes,
// help requests and the library browser are recorded or scripted. A test normally calls
// StartDebugging first, then issues commands by id and checks window rows, frames at the board and
// recorded boxes.
class DebuggerWindowsTest : public ::testing::Test {
protected:
    DebuggerWindowsTest() {
        // The folder and its files have to exist before the application starts on them.
        program_ = folder_.Path() + "program/";
        std::filesystem::create_directories(program_);
        folder_.AddFile("program/Lib.dir", "");
        folder_.AddFile("program/vlwd", "program");
        factory_.peer = [this](TConnection&, const std::vector<uint8_t>& bytes) { Answer(bytes); };
        board_.SetRegisters(ScriptedRegisters());
        Bytes stack;
        // The bytes count up from 0 to 31 so that each word names its own place: the word at DFF0
        // is built from 00 01 and reads 0100, the one at E00E from 1E 1F and reads 1F1E.
        for (int i = 0; i < 32; ++i) stack.push_back(static_cast<uint8_t>(i));
        board_.SetMemory(0xDFF0, stack);
        board_.SetMemory(0x4000, Bytes(64, 0));  // nop
    }

    // The start data receives pointers to members of the fixture, so the application uses these
    // recorders instead of opening real boxes, help pages or a serial port. A test that wants
    // other files or settings has to write them before this runs.
    vl::AppStart Start() {
        vl::AppStart start = AppStartIn(folder_, program_, clock_);
        start.linkFactory = &factory_;
        start.boxes = &boxes_;
        start.dialogHelp = &help_;
        start.functionHelpModals = &functionHelp_;
        return start;
    }

    void Answer(const std::vector<uint8_t>& bytes) {
        std::vector<Frame> frames;
        // Made on the first bytes rather than in the constructor, because the factory's last
        // serial object is only there once a link has been opened. It is kept between calls, so a
        // frame may arrive in pieces.
        if (!decoder_) decoder_ = std::make_unique<simboard::Decoder>(factory_.lastSerial);
        decoder_->Feed(bytes.data(), bytes.size(), frames);
        for (const Frame& frame : frames) {
            // The hook comes before the board. An empty optional lets the board handle the frame;
            // a vector replaces the board's replies, and an empty vector leaves the frame without
            // an answer. A frame that the hook answers never reaches the board, so it changes
            // nothing there.
            std::optional<std::vector<Frame>> replaced = onFrame_ ? onFrame_(frame) : std::nullopt;
            std::vector<Frame> replies = replaced ? *replaced : board_.Handle(frame);
            // This kind of frame gets an empty reply of the same kind, whatever the hook or the
            // board produced for it.
            if (frame.type == 1 && frame.subtype == 56) replies = {Frame{1, 56, {}}};
            for (const Frame& reply : replies) factory_.Push(simboard::Encode(factory_.lastSerial, reply));
        }
    }

    // The application started, the link open and the main window in debug
    // mode with the program stopped.
    void StartDebugging() {
        // The memory link plays no serial loader: start-up loads no BIOS.
        app_ = std::make_unique<vlwApp>(Start(), std::make_unique<NoBoardStartup>());
        // An ASSERT that fails in this helper leaves only the helper, not the test that called it.
        // The steps below depend on their order: the link has to be open and the handlers
        // registered before the registers are read, and debug mode comes last.
        ASSERT_TRUE(app_->InitInstance());
        app_->Parts().link.OpenTargetConnection(nullptr, MemorySettings(), kModePackets);
        app_->Parts().requests.RegisterTargetHandlers();
        app_->Parts().requests.ReadTargetRegisters();
        Main().SetDebugMode(1);
        ASSERT_EQ(Main().Mode(), 1);
    }

    cMainWindow& Main() { return *app_->Parts().main; }
    vl::CommandRegistry& Commands() { return app_->Parts().frame->Commands(); }
    // Execute has to report success, so a command that is unknown or refused fails the test here
    // and not at some later check.
    void Command(int id) { EXPECT_TRUE(Commands().Execute(id)) << "command " << id; }
    template <class Window>
    Window* Shown(FamilyWindow window) {
        // Flags of 0 look without creating, so the result is null when the window is closed and
        // also when it is of another type.
        return dynamic_cast<Window*>(Main().ShowFamily(window, 0));
    }
    static std::vector<std::string> Rows(cDebugTextWindow& window) {
        std::vector<std::string> rows;
        // The ring's last line is the open one after the newest text, so it is left out: a ring
        // with 129 lines gives 128 rows.
        for (int row = 0; row < window.Ring().LineCount() - 1; ++row) rows.push_back(window.RowText(row));
        return rows;
    }
    // Compares only the beginning of each row and answers the first match from the given row on,
    // or -1. As blocks are appended, the first match is the oldest one still held.
    static int RowOf(cDebugTextWindow& window, const std::string& start, int from = 0) {
        for (int row = from; row < window.Ring().LineCount() - 1; ++row)
            if (window.RowText(row).rfind(start, 0) == 0) return row;
        return -1;
    }

    // One filling of the dump dialog; each is followed by OK.
    struct DumpEntry {
        // The defaults allow entries such as {"1234"}: a logical address shown in the window.
        // Empty strings leave the matching control as the dialog or an earlier entry set it.
        DumpEntry(std::string address, const char* mode = "logical108", bool toFile = false, std::string file = {},
                  std::string count = {})
            : address(std::move(address)), mode(mode), toFile(toFile), file(std::move(file)), count(std::move(count)) {}
        std::string address;
        const char* mode;  // "logical108", "physical109" or "flash111"
        bool toFile;
        std::string file;
        std::string count;
    };
    // Runs command 86 with the entries; a dialog still open at the end is
    // cancelled. Answers whether the dialog closed by itself.
    bool DumpCommand(const std::vector<DumpEntry>& entries, const std::function<void(cDlgDump&)>& look = {}) {
        bool closed = false;
        // The dialog's exec() blocks inside Command, so the work on it is queued beforehand and
        // runs in the dialog's own event loop. Capturing by reference is sound here because
        // Command returns only after the dialog has closed.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<cDlgDump*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (look) look(*dialog);
            for (const DumpEntry& entry : entries) {
                dialog->findChild<QRadioButton*>(entry.mode)->click();
                auto* toFile = dialog->findChild<QCheckBox*>("file103");
                // Choosing a mode can already have changed or disabled the box, so it is clicked
                // only when it is enabled and differs from what the entry wants.
                if (toFile->isEnabled() && toFile->isChecked() != entry.toFile) toFile->click();
                if (!entry.address.empty())
                    dialog->findChild<QComboBox*>("address102")->setEditText(QString::fromStdString(entry.address));
                if (!entry.file.empty())
                    dialog->findChild<QComboBox*>("name104")->setEditText(QString::fromStdString(entry.file));
                if (!entry.count.empty())
                    dialog->findChild<QLineEdit*>("count105")->setText(QString::fromStdString(entry.count));
                dialog->accept();
                // A refused entry leaves the dialog open and the next entry is tried in the same
                // dialog; an accepted one ends the run, and later entries are not used.
                if (!dialog->isVisible()) {
                    closed = true;
                    return;
                }
            }
            // Without this a dialog that refused its last entry would stay open and Command would
            // never return.
            dialog->reject();
        });
        Command(vl::kCmDumpMemory);
        return closed;
    }
    cTextDump* DumpWindow() { return Shown<cTextDump>(FamilyWindow::Dump); }
    // A file that cannot be opened gives an empty list, the same as an empty file, so the tests
    // compare line counts or contents as well.
    static std::vector<std::string> FileLines(const std::string& path) {
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    TempFolder folder_;
    std::string program_;
    // The memory link's replies time out only when a test advances it.
    vl::FakeLinkClock clock_;
    MemoryLinkFactory factory_;
    simboard::SimBoard board_;
    std::unique_ptr<simboard::Decoder> decoder_;
    vl::RecordingMessageBoxes boxes_;
    // The help the windows and their dialogs ask for.
    struct RecordingHelp final : vl::DialogHelp {
        void ShowHelp(QWidget*, uint32_t context) override { contexts.push_back(context); }
        std::vector<uint32_t> contexts;
    } help_;
    // The library browser is answered here, not by a loop of its own.
    ScriptedFunctionHelpModals functionHelp_;
    // Declared after the folder, the link, the board and the recorders, so the application is
    // destroyed while the objects it points to still exist.
    std::unique_ptr<vlwApp> app_;
    // Sees each frame the board gets; replies in the board's stead when it answers some.
    std::function<std::optional<std::vector<Frame>>(const Frame&)> onFrame_;
};

// Follows the register window from opening over edits to closing. A change is written to the
// board's registers and shows up as a new block below the old ones; earlier blocks keep their old
// values.
TEST_F(DebuggerWindowsTest, RegisterWindowListsChangesAndToggles) {
    StartDebugging();
    Command(vl::kCmRegisterWindow);
    auto* window = Shown<cTextRegister>(FamilyWindow::Register);
    ASSERT_NE(window, nullptr);
    // The set-up and the command each append one block.
    const std::vector<std::string> rows = Rows(*window);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "BC  1111  BC' 2222"), 2);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "A   12    AF' 3344"), 2);

    // A right click on BC's second value asks for BC'.
    const int bcRow = RowOf(*window, "BC  ");
    QString prompt;
    // Queued before ChangeRegisterAt, which blocks in the dialog until it is accepted. The leading
    // blank and the lower-case digits are there to show that both are taken.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<cDlgRegChange*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        prompt = dialog->findChild<QLabel*>("prompt")->text();
        EXPECT_SCREENSHOT(*dialog, "register_change_dialog");
        dialog->findChild<QLineEdit*>("value109")->setText(" 1a2b");
        dialog->accept();
    });
    // In "BC  1111  BC' 2222" column 15 falls into the second value, so the question is about BC'
    // and not BC.
    window->ChangeRegisterAt(bcRow, 15);
    EXPECT_EQ(prompt, "Enter new hex value for BC'");
    EXPECT_EQ(app_->Parts().requests.Registers().AltBC, 0x1A2B);
    EXPECT_EQ(app_->Parts().requests.Registers().BC, 0x1111);
    EXPECT_EQ(Rows(*window).back(), "PC  4000  SP  DFF0");
    // The appended block ends with the PC row, and its BC row is the fifth from the end. RowOf
    // finds it because the older blocks still show 2222.
    EXPECT_EQ(RowOf(*window, "BC  1111  BC' 1A2B"), static_cast<int>(Rows(*window).size()) - 5);

    // A: too large, then accepted with F kept; a bad digit stays open.
    std::vector<std::string> entered = {"100", "1a2b ", "FF"};
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<cDlgRegChange*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Three tries in one dialog: 100 is more than the byte that A holds, the blank after 1a2b
        // is no hex digit, and FF is accepted. AF goes from 12C5 to FFC5, so F stays C5.
        for (const std::string& text : entered) {
            dialog->findChild<QLineEdit*>("value109")->setText(QString::fromStdString(text));
            dialog->accept();
        }
    });
    window->ChangeRegisterAt(RowOf(*window, "A   "), 4);
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].text, GetResourceString(kMsgRegisterValueTooLarge));
    EXPECT_EQ(boxes_.shown[1].text, GetResourceString(kMsgHexDigitExpected));
    EXPECT_EQ(boxes_.shown[1].caption, "Error");
    EXPECT_EQ(app_->Parts().requests.Registers().AF, 0xFFC5);

    // PC and SP cannot be changed: nothing opens.
    window->ChangeRegisterAt(RowOf(*window, "PC  "), 5);
    EXPECT_EQ(boxes_.shown.size(), 2u);
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Register), "register_window");

    Command(vl::kCmRegisterWindow);
    // The closed frame is deleted through the event loop, so it is gone only after the pending
    // events have run.
    QApplication::processEvents();
    EXPECT_EQ(Main().Frame(FamilyWindow::Register), nullptr);
}

// The register window can stay open while the program runs, but then a right click only brings a
// message and no dialog; that is why no timer is queued here to answer one.
TEST_F(DebuggerWindowsTest, RegisterChangesNeedDebugMode) {
    StartDebugging();
    Command(vl::kCmRegisterWindow);
    auto* window = Shown<cTextRegister>(FamilyWindow::Register);
    ASSERT_NE(window, nullptr);
    app_->Parts().debugger->Run().HandleTargetStop(0);
    // Sets the run state directly, without letting the simulated program run, so that nothing but
    // the state can cause the refusal.
    Main().Core().SetRunState(2);  // running: no change
    window->ChangeRegisterAt(RowOf(*window, "BC  "), 5);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, GetResourceString(kMsgNotInDebugMode));
    EXPECT_EQ(boxes_.shown[0].caption, "");
}

// Opening the window switches on a flag that makes the board send stack words, and closing it
// switches the flag off again. The flags from before are kept so that both changes can be checked
// against them.
TEST_F(DebuggerWindowsTest, StackWindowAsksForTheWordsWhileItIsOpen) {
    StartDebugging();
    const uint8_t before = app_->Parts().link.Board().TargetSendFlags;
    Command(vl::kCmStackWindow);
    auto* window = Shown<cTextStack>(FamilyWindow::Stack);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(board_.SendFlags(), before | 1);
    EXPECT_EQ(RowOf(*window, "DFF0: 0100"), 2);  // separator, location, the words
    // Row 2 holds the first of 16 words, so the last is in row 17, at DFF0 + 15 * 2 = E00E.
    EXPECT_EQ(RowOf(*window, "E00E: 1F1E"), 17);
    // Each stop appends the words the board sent.
    const uint8_t words[] = {0x34, 0x12, 0x78, 0x56};
    // Each call brings two words, 1234 for DFF0 and 5678 for DFF2, low byte first. Forty stops
    // overfill the ring, which stays at 129 lines by dropping its oldest rows, among them the
    // first block.
    for (int stop = 0; stop < 40; ++stop) app_->Parts().debugger->Run().OnStackWords(words, sizeof words);
    EXPECT_EQ(window->Ring().LineCount(), 129);
    EXPECT_EQ(Rows(*window).back(), "DFF2: 5678");
    EXPECT_EQ(RowOf(*window, "DFF0: 0100"), -1);  // the oldest rows went
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Stack), "stack_window");
    Command(vl::kCmStackWindow);
    QApplication::processEvents();
    EXPECT_EQ(Main().Frame(FamilyWindow::Stack), nullptr);
    EXPECT_EQ(board_.SendFlags(), before & ~1);
}

TEST_F(DebuggerWindowsTest, AssemblyWindowShowsTheCodeAtThePcAndSumsDraggedRows) {
    StartDebugging();
    // Has to be set before the command, because the window's width is settled when its factory
    // makes it.
    app_->Parts().options.SetAssumeTarvexCpu(true);  // the wide window with the clock column
    Command(vl::kCmAssemblyWindow);
    auto* window = Shown<cTextAssembly>(FamilyWindow::Assembly);
    ASSERT_NE(window, nullptr);
    // While the window is open this flag is set at the board; the last check expects it cleared
    // after the close.
    EXPECT_TRUE(board_.SendFlags() & 4);
    EXPECT_EQ(window->RowText(0).rfind("   4000 00", 0), 0u) << window->RowText(0);
    EXPECT_NE(window->RowText(0).find("nop"), std::string::npos);
    EXPECT_NE(TextDisplayCoreProbe::Highlights(window->Ring()), nullptr);  // the PC row in the execution colours

    ASSERT_GE(window->Ring().LineCount() - 1, 6);
    // The clock count each row shows in its last column.
    auto clocks = [&](int row) { return std::stoi(window->RowText(row).substr(window->RowText(row).size() - 4)); };
    const int sum = clocks(3) + clocks(4) + clocks(5);
    ASSERT_GT(sum, 0);
    const std::string row5 = window->RowText(5);
    window->PressAtRow(3);
    // Dragging from row 3 to row 6 covers rows 3, 4 and 5; the row under the mouse is not
    // included. The total appears at the right end of row 5, the last row covered.
    window->MoveToRow(6);
    EXPECT_EQ(window->RowText(5).substr(0, 20), row5.substr(0, 20));
    // The total ends at column 44 of the row, so its start depends on its length: a one-digit
    // total is looked for at 43, a two-digit one at 42.
    EXPECT_EQ(window->RowText(5).substr(44 - std::to_string(sum).size()), std::to_string(sum));
    window->MoveToRow(5);
    // Moving back to row 5 takes that row out of the range, and it has to show its own clock count
    // again.
    EXPECT_EQ(window->RowText(5), row5);
    window->Release();
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Assembly), "assembly_window");

    Command(vl::kCmAssemblyWindow);
    QApplication::processEvents();
    EXPECT_EQ(Main().Frame(FamilyWindow::Assembly), nullptr);
    EXPECT_FALSE(board_.SendFlags() & 4);
}

TEST_F(DebuggerWindowsTest, DisassembleAtKeepsItsHistoryAndRefusesNonAddresses) {
    StartDebugging();
    // Types the texts one after another into a single dialog. A refused text keeps the dialog open
    // for the next; if the last one is refused too, the dialog is cancelled so that the command
    // can return.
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
    EXPECT_EQ(boxes_.shown[0].text, GetResourceString(kMsgBadDasmAddress));
    EXPECT_EQ(boxes_.shown[0].caption, "Error");
    // A refused address must not have opened an assembly window.
    EXPECT_EQ(Main().Frame(FamilyWindow::Assembly), nullptr);

    run({"4000"});
    auto* window = Shown<cTextAssembly>(FamilyWindow::Assembly);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->RowText(0).rfind("   4000 ", 0), 0u) << window->RowText(0);
    // The dialog offers the addresses typed, newest first, the last one current.
    auto offered = [&] {
        // Reads the list from a newly opened dialog, so it shows what survived from the dialog
        // before and not what one combo box still held. The current text is added as an extra last
        // item.
        QStringList items;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<cDlgDasm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* combo = dialog->findChild<QComboBox*>("address101");
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            items << "current " + combo->currentText();
            EXPECT_SCREENSHOT(*dialog, "disassemble_at_dialog_offered");
            dialog->reject();
        });
        Command(vl::kCmDisassembleAt);
        return items;
    };
    // Though "xyz" was refused it is in the list: a text is remembered when it is entered, whether
    // or not it is an address.
    EXPECT_EQ(offered(), QStringList({"4000", "xyz", "current 4000"}));
    // Fifteen are kept.
    std::vector<std::string> refused;
    // Twenty refused texts, x0 to x19, push out "4000" and "xyz". Fifteen remain, x19 down to x5,
    // so the answer has 16 items with the current text.
    for (int i = 0; i < 20; ++i) refused.push_back("x" + std::to_string(i));
    run(refused);
    const QStringList kept = offered();
    ASSERT_EQ(kept.size(), 16);
    EXPECT_EQ(kept.front(), "x19");
    EXPECT_EQ(kept[14], "x5");
    EXPECT_EQ(kept.back(), "current x19");
}

// A table of commands against the three modes: 0 for editing, 1 for a stopped and 2 for a running
// program. Closing the connection has no enabler and is expected to be available in each of them.
TEST_F(DebuggerWindowsTest, CommandsAreEnabledByMode) {
    StartDebugging();
    struct Case {
        int id;
        bool mode0, mode1, mode2;
    } cases[] = {
        {vl::kCmStepOver, false, true, false},  {vl::kCmStopProgram, false, false, true},
        {vl::kCmResetProgram, false, true, false},     {vl::kCmTogglePolling, false, true, true},
        {vl::kCmAssemblyWindow, false, true, true}, {vl::kCmRegisterWindow, false, true, true},
        {vl::kCmStackWindow, false, true, true}, {vl::kCmStdioWindow, false, true, true},
        {vl::kCmCloseConnection, true, true, true},    {vl::kCmToggleInterruptPriority, false, true, false},
        {vl::kCmDisassembleAtCursor, false, true, true},
    };
    for (int mode : {1, 2, 0}) {
        // Changes the state alone, without a request to the board, so the enablers are tested by
        // themselves. They are evaluated again at each StateOf.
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
        // A step takes the window out of the stopped state, in which alone the step commands are
        // enabled, so the state is put back before each one.
        Main().Core().SetRunState(1);
        Command(id);
        return board_.LastStep();
    };
    EXPECT_EQ(step(vl::kCmStepOverSource), 0x09);
    EXPECT_EQ(step(vl::kCmTraceIntoSource), 0x0A);
    Main().Core().SetRunState(1);
    // With the assembly window open, the same step command goes by instructions instead of source
    // statements, so the value below differs from that of the source step above.
    Command(vl::kCmAssemblyWindow);
    EXPECT_EQ(step(vl::kCmStepOver), 0x05);  // an instruction with the assembly window
    EXPECT_EQ(step(vl::kCmTraceInto), 0x0A);  // instruction steps are off on the board
}

TEST_F(DebuggerWindowsTest, CloseConnectionLeavesDebugModeWithoutResettingTheBoard) {
    StartDebugging();
    Command(vl::kCmCloseConnection);
    EXPECT_EQ(Main().Mode(), 0);
    EXPECT_FALSE(app_->Parts().link.IsTargetConnectionOpen());
    // Searches all recorded arrivals, so a reset frame sent at any point between the start and the
    // close would be found.
    for (const Frame& frame : board_.Arrivals()) EXPECT_FALSE(frame.type == 1 && frame.subtype == 15);
}

// Works without a compiled program: the board offers no room for watches, so both adding an
// expression and asking for an update have to end in a message.
TEST_F(DebuggerWindowsTest, WatchWindowAndItsDialog) {
    StartDebugging();
    // Watches off on the board (no program is compiled here): no room for any.
    board_.SetDebugOptions(0, 0, 10);
    // The application keeps its own copy of the board's options and has to read them again after
    // they are changed at the board.
    app_->Parts().debugger->Run().ReadEnabledDebugOptions();
    Command(vl::kCmWatchWindow);
    auto* window = Shown<cTextWatchWindow>(FamilyWindow::Watch);
    ASSERT_NE(window, nullptr);
    // The dialog has to start with the text passed to RunWatchDialog. Delete is off because the
    // list is empty, and Add is refused because there is no room, so the count stays 0.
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
    EXPECT_EQ(boxes_.shown[1].text, GetResourceString(kMsgWatchesNotEnabled));
    EXPECT_EQ(boxes_.shown[1].caption, "error");
}

TEST_F(DebuggerWindowsTest, StandardOutputReachesTheScreenAndTypedKeysTheBoard) {
    StartDebugging();
    // Keeps the output from being written to a log file as well.
    app_->Parts().stdioOutput.LogToFile = 0;
    // The first output of a start opens the window ("Auto open STDIO").
    const std::string output = "AB\nC\x1b[1;31mred\x1b[0m!";
    // No window is opened beforehand: the output itself has to bring it up through the channel's
    // callback.
    app_->Parts().debugger->Run().OnStdioText(output.data(), static_cast<uint16_t>(output.size()));
    auto* window = Shown<cTextStdio>(FamilyWindow::Stdio);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TerminalRow(window->Terminal(), 0).substr(0, 3), "AB ");
    // The escape sequences change the colour and take up no cells, so "C", "red" and "!" stand
    // directly side by side.
    EXPECT_EQ(TerminalRow(window->Terminal(), 1).substr(0, 6), "Cred! ");
    // Row 1, column 1 is the "r" of "red". Colour words hold blue, green and red from the high
    // byte down, so 0x5555FF has its full byte in red.
    EXPECT_EQ(window->Terminal().At(1, 1).foreground, 0x5555FFu /* light red */);
    // Lets the queued Follow run, so that the window shows the output before the picture is taken.
    QApplication::processEvents();
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Stdio), "stdio_window");

    // A typed key tells the board the count; the board's input request takes it.
    window->EvChar('x');
    window->EvChar('y');
    // Each typed key sends a frame with the number of keys waiting, so two keys give two frames
    // and the second carries 2.
    std::vector<Frame> counts;
    for (const Frame& frame : board_.Arrivals())
        if (frame.type == 1 && frame.subtype == 23) counts.push_back(frame);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1].data, Bytes{2});
    app_->Parts().debugger->Run().OnStdioInputRequest();
    // The request takes one of the two keys. The 80 typed next would make 81, but the queue holds
    // 80, so the last is dropped and the count sent stays at 80.
    EXPECT_EQ(window->Terminal().QueuedCount(), 1);
    // The 81st key is dropped; the board still hears the count.
    for (int i = 0; i < 80; ++i) window->EvChar('k');
    EXPECT_EQ(window->Terminal().QueuedCount(), 80);
    EXPECT_EQ(board_.Arrivals().back().data, Bytes{80});
    EXPECT_TRUE(boxes_.shown.empty());
}

// Follows the dump window through logical and physical addresses. A row shows 16 bytes and the
// view has 8 rows, so a line moves by 10 hex and a page by 80 hex; the expected addresses below
// follow from these two steps.
TEST_F(DebuggerWindowsTest, DumpWindowOpensAtTheTypedAddressAndScrollsThroughMemory) {
    StartDebugging();
    board_.SetMemory(0x1230, Bytes{0x41, 0x42});
    EXPECT_TRUE(DumpCommand({{"1234"}}, [](cDlgDump& dialog) { EXPECT_SCREENSHOT(dialog, "dump_dialog"); }));
    cTextDump* window = DumpWindow();
    ASSERT_NE(window, nullptr);
    // The typed 1234 is rounded down to the line that contains it, 1230. Row 7 is 70 hex further
    // on, at 12a0.
    EXPECT_EQ(window->RowText(0).substr(0, 8), "1230 41 ");
    EXPECT_EQ(window->RowText(7).substr(0, 5), "12a0 ");
    EXPECT_EQ(window->verticalScrollBar()->value(), 0x123);
    EXPECT_EQ(window->verticalScrollBar()->maximum(), 0xFF8);
    // The dialog offers the address again.
    QString offered;
    DumpCommand({}, [&](cDlgDump& dialog) {
        offered = dialog.findChild<QComboBox*>("address102")->itemText(0);
        EXPECT_SCREENSHOT(dialog, "dump_dialog_offered");
    });
    EXPECT_EQ(offered, "1234");

    // The scroll bar's actions move through memory a line or a page.
    window->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(window->RowText(0).substr(0, 5), "1240 ");
    window->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    // One page back from 1240 is 1240 - 80 = 11c0.
    EXPECT_EQ(window->RowText(0).substr(0, 5), "11c0 ");
    // The keys: a line up on the first row and a page down scroll.
    window->setFocus();
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(window, &up);
    EXPECT_EQ(window->RowText(0).substr(0, 5), "11b0 ");
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(window, &pageDown);
    // The line up went to 11b0, and a page down from there is 11b0 + 80 = 1230.
    EXPECT_EQ(window->RowText(0).substr(0, 5), "1230 ");

    // A stop reads the rows again.
    board_.SetMemory(0x1230, Bytes{0x5A});
    // The memory at the board has changed, but the window reads it again only when a stop is
    // reported.
    app_->Parts().debugger->Run().HandleTargetStop(0);
    EXPECT_EQ(window->RowText(0).substr(0, 8), "1230 5A ");
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Dump), "dump_window");

    // Physical addresses: six digits at most; the ends wrap.
    EXPECT_TRUE(DumpCommand({{"1234567", "physical109"}, {"12345", "physical109"}}));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, GetResourceString(kMsgBadPhysicalAddress));
    EXPECT_EQ(boxes_.shown[0].caption, "Address Error");
    EXPECT_EQ(window->RowText(0).substr(0, 7), "012340 ");
    EXPECT_TRUE(DumpCommand({{"FFF80", "physical109"}}));
    // Scroll takes codes: 0 and 1 go a line up and down, 2 and 3 a page up and down. FFF80 is the
    // last full view, since 80 hex more gives 100000, so a line down from there wraps to 0 and a
    // line up from 0 wraps back to FFF80.
    window->Scroll(1);
    EXPECT_EQ(window->RowText(0).substr(0, 7), "000000 ");
    window->Scroll(0);
    EXPECT_EQ(window->RowText(0).substr(0, 7), "0fff80 ");
    window->Scroll(3);
    EXPECT_EQ(window->RowText(0).substr(0, 7), "000000 ");  // past the last row
    window->Scroll(1);
    window->Scroll(1);
    window->Scroll(1);
    // Three lines down from 0 give 000030. A page up from there would pass the beginning and has
    // to stop at 0 instead of wrapping.
    window->Scroll(2);
    EXPECT_EQ(window->RowText(0).substr(0, 7), "000000 ");  // from row 3

    // Logical: E000 needs its page; with it the whole address moves a line.
    EXPECT_TRUE(DumpCommand({{"E000"}, {"E:E000"}}));
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].text, GetResourceString(kMsgBadLogicalAddress));
    EXPECT_EQ(window->RowText(0).substr(0, 8), "0e:e000 ");
    window->Scroll(1);
    EXPECT_EQ(window->RowText(0).substr(0, 8), "0e:e010 ");
    // The radio choice carries over to the next dialog.
    DumpCommand({}, [](cDlgDump& dialog) {
        EXPECT_TRUE(dialog.findChild<QRadioButton*>("logical108")->isChecked());
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("file103")->isChecked());
    });
}

// Writes the same range as physical and as logical addresses. The two forms differ in where the
// first line starts.
TEST_F(DebuggerWindowsTest, DumpDialogWritesBytesAsTextIntoAFile) {
    StartDebugging();
    Bytes bytes;
    // The values run from 30 to 57 hex and then repeat, so the first bytes of a line show at which
    // address the dump began.
    for (int i = 0; i < 0x120; ++i) bytes.push_back(static_cast<uint8_t>(0x30 + i % 40));
    board_.SetMemory(0x4000, bytes);
    const std::string path = folder_.Path() + "dump.txt";
    EXPECT_TRUE(DumpCommand({{"4005", "physical109", true, path, "200"}}, [](cDlgDump& dialog) {
        // Without the file box the file's controls are off.
        EXPECT_FALSE(dialog.findChild<QComboBox*>("name104")->isEnabled());
        EXPECT_FALSE(dialog.findChild<QLineEdit*>("count105")->isEnabled());
    }));
    std::vector<std::string> lines = FileLines(path);
    // The count 200 is decimal and is rounded up to whole blocks: 16 lines of 16 bytes are 256
    // bytes. The physical dump begins at the start of the line, 4000, though 4005 was typed.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].rfind("004000 30 31 32 33 34 ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[15].substr(0, 7), "0040f0 ");
    EXPECT_EQ(DumpWindow(), nullptr);  // a file dump opens no window

    EXPECT_TRUE(DumpCommand({{"4005", "logical108", true, path, "200"}}));
    lines = FileLines(path);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].rfind("4005 35 36 ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[8].substr(0, 5), "4085 ");

    // A count of 0 opens the window instead; a file that cannot be made keeps the dialog.
    EXPECT_TRUE(DumpCommand({{"4005", "logical108", true, path, "0"}}));
    // With nothing to write, the entry counts as a dump into the window, where the address is
    // again rounded down to 4000.
    ASSERT_NE(DumpWindow(), nullptr);
    EXPECT_EQ(DumpWindow()->RowText(0).substr(0, 5), "4000 ");
    // The folder "none" does not exist, so the file cannot be made. The dialog stays open after
    // the message and the helper cancels it, hence the false answer.
    EXPECT_FALSE(DumpCommand({{"4005", "logical108", true, folder_.Path() + "none/dump.txt", "16"}}));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find("none/dump.txt"), std::string::npos);
}

// Saves the flash three times into one file: completely, refused by the user at the overwrite
// question, and broken off because the board stops answering.
TEST_F(DebuggerWindowsTest, DumpDialogSavesTheWholeFlash) {
    StartDebugging();
    // The flash size comes from this macro of the compiled program and counts blocks of 4096
    // bytes: 64 * 4096 = 262144, which is 40000 hex.
    CompileSessionProbe::CompilerOf(app_->Parts().session).frontEnd.macros.DefineMacro("FLASH_SIZE", "64");
    Bytes flash(0x40000);
    // The pattern i * 7 repeats every 256 bytes; adding the block number makes the 64 blocks
    // differ, so a block that is skipped, repeated or written in the wrong place shows up in the
    // comparison.
    for (size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    board_.SetMemory(0, flash);
    std::string firstStatus;
    int reads = 0;
    std::optional<int> refuseAfter;
    // Watches the memory reads and otherwise leaves them to the board. It also catches the
    // progress text as soon as the box exists, because the box is gone again when the command
    // returns.
    onFrame_ = [&](const Frame& frame) -> std::optional<std::vector<Frame>> {
        if (frame.type != 0 || frame.subtype != 2) return std::nullopt;
        ++reads;
        if (firstStatus.empty() && ProgressBoxProbe::Box(app_->Parts().progress))
            firstStatus = ShownText(*ProgressBoxProbe::Box(app_->Parts().progress)).toStdString();
        // Past the limit a read is answered without data, which the application has to treat as a
        // failure.
        if (refuseAfter && reads > *refuseAfter) return std::vector<Frame>{Frame{0, 2, {}}};
        return std::nullopt;
    };
    const std::string path = folder_.Path() + "flash.bin";
    EXPECT_TRUE(DumpCommand({{"", "flash111"}}, [&](cDlgDump& dialog) {
        // Only the name survives this first look: going back to the logical mode clears the file
        // box and the count. The entry then chooses the flash again without an address or name of
        // its own.
        dialog.findChild<QComboBox*>("name104")->setEditText(QString::fromStdString(path));
        dialog.findChild<QRadioButton*>("flash111")->click();
        EXPECT_EQ(dialog.findChild<QLineEdit*>("count105")->text(), "262144");
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("file103")->isChecked());
        EXPECT_FALSE(dialog.findChild<QComboBox*>("address102")->isEnabled());
        EXPECT_FALSE(dialog.findChild<QLineEdit*>("count105")->isEnabled());
        EXPECT_TRUE(dialog.findChild<QComboBox*>("name104")->isEnabled());
        // Back to an address: the file box and the count go.
        dialog.findChild<QRadioButton*>("logical108")->click();
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("file103")->isChecked());
        EXPECT_EQ(dialog.findChild<QLineEdit*>("count105")->text(), "");
    }));
    std::ifstream in(path, std::ios::binary);
    const Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(image.size(), 262144u);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print both images of 262144
    // bytes.
    EXPECT_TRUE(image == flash);
    EXPECT_EQ(firstStatus, "Writing 4096 of 262144 to " + path);
    EXPECT_FALSE(app_->Parts().progress.IsShown());

    // An existing file: Cancel writes nothing.
    std::ofstream(path, std::ios::trunc) << "kept";
    boxes_.answers = {vl::kAnswerCancel};
    // Cancelling the overwrite question writes nothing, yet the dialog closes by itself, so the
    // helper answers true.
    EXPECT_TRUE(DumpCommand({{"", "flash111", true, path}}));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, path + " Exists. Overwrite?");
    EXPECT_EQ(FileLines(path), std::vector<std::string>{"kept"});

    // The board stops answering mid-flash: the box and the cursor go, the
    // file is closed with what was written, the failure is shown.
    boxes_.answers.push_back(vl::kAnswerOk);
    // The counter still holds the reads of the first save and has to start again, or the board
    // would refuse from the first read on.
    reads = 0;
    refuseAfter = 40;
    EXPECT_TRUE(DumpCommand({{"", "flash111", true, path}}));
    EXPECT_FALSE(app_->Parts().progress.IsShown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The overwrite question of the cancelled save, the one of this save, and the message about
    // the failure.
    ASSERT_EQ(boxes_.shown.size(), 3u);
    EXPECT_EQ(boxes_.shown[1].text, path + " Exists. Overwrite?");
    EXPECT_EQ(Main().Mode(), 0);  // the guard's recovery
    const auto written = std::filesystem::file_size(path);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, 262144u);
    // The file is written in blocks of 4096 bytes, so what was saved before the failure is a whole
    // number of blocks, more than none and fewer than 64.
    EXPECT_EQ(written % 4096, 0u);
}

// Window > Registers, Stack, Assembly and Stdio by their letters: each
// opens with rows x columns of text in its own font (the stdio window's
// 26 x 81, the assembly window's 25 x 35, the register window's 12 x 42 and
// the stack window's 12 x 14), where it hides none of the others.
TEST_F(DebuggerWindowsTest, DebuggerWindowsOpenAtTheirSizesBesideEachOther) {
    StartDebugging();
    cMainFrame& frame = *app_->Parts().frame;
    // Large enough for the four windows to lie side by side; in a smaller frame they would have to
    // overlap.
    frame.resize(1400, 1000);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    struct Case {
        FamilyWindow window;
        Qt::Key letter;
        int rows, columns;
    };
    const Case cases[] = {
        {FamilyWindow::Register, Qt::Key_R, 12, 42},
        {FamilyWindow::Stack, Qt::Key_K, 12, 14},
        {FamilyWindow::Assembly, Qt::Key_A, 25, 35},
        {FamilyWindow::Stdio, Qt::Key_S, 26, 81},
    };
    std::vector<QRect> opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.window));
        // The key needs a receiver, and at the first round no widget may have the focus yet.
        if (!QApplication::focusWidget()) Main().setFocus();
        // Alt+W opens the Window menu, which is then the active popup and takes the letter of the
        // wanted window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::AltModifier);
        QApplication::processEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, c.letter);
        QApplication::processEvents();
        QMdiSubWindow* window = Main().Frame(c.window);
        ASSERT_NE(window, nullptr);
        auto* text = qobject_cast<QAbstractScrollArea*>(Main().TextWindow(c.window));
        ASSERT_NE(text, nullptr);
        // The two kinds of text window measure their characters differently. The stdio window has
        // no left margin to add, so margin stays 0 for it.
        int width = 0, height = 0, margin = 0;
        if (auto* debug = qobject_cast<cDebugTextWindow*>(text)) {
            width = debug->Core().CellWidth();
            height = debug->Core().CellHeight();
            margin = debug->Core().OriginX();
        } else if (auto* stdio = qobject_cast<cTextStdio*>(text)) {
            width = stdio->CharacterWidth();
            height = stdio->LineHeight();
        }
        ASSERT_GT(width, 0);
        const QSize view = text->viewport()->size();
        // At least the wanted number of whole columns has to fit, but not one more, so the size
        // may be off by less than one character; the same holds for the rows.
        EXPECT_GE(view.width(), c.columns * width + margin);
        EXPECT_LT(view.width(), (c.columns + 1) * width + margin);
        EXPECT_GE(view.height(), c.rows * height);
        EXPECT_LT(view.height(), (c.rows + 1) * height);
        const QRect place = window->geometry();
        EXPECT_TRUE(Main().viewport()->rect().contains(place));
        // Each new window is compared with those opened before it, which together covers each
        // pair.
        for (const QRect& other : opened) EXPECT_FALSE(place.intersects(other)) << "hides another window";
        opened.push_back(place);
    }
    EXPECT_SCREENSHOT(frame, "debugger_windows_at_their_default_sizes");

    // The stack window keeps the location line that heads a stop whole.
    auto* stack = Shown<cTextStack>(FamilyWindow::Stack);
    ASSERT_NE(stack, nullptr);
    // The text has 15 characters, one more than the window's 14 columns. The row must be stored
    // uncut and unwrapped, in the newest row at LineCount() - 2.
    stack->AppendLine(FormatNumbered(kMsgLineAndColumn, 20u, 15u));
    EXPECT_EQ(stack->RowText(stack->Ring().LineCount() - 2), "line 20, col 15");
}

// Function Lookup reaches the library in every debugger window, as it does
// in the editors: from the Inspect menu and by its key pressed in the window
// (no library describes the word at the caret, so the browser opens).
TEST_F(DebuggerWindowsTest, FunctionLookupWorksInEveryDebuggerWindow) {
    StartDebugging();
    board_.SetMemory(0x1230, Bytes{0x41, 0x42});
    cMainFrame& frame = *app_->Parts().frame;
    frame.show();
    int browsed = 0;
    // Counts the calls and answers as if the user had closed the browser, so no dialog has to be
    // handled.
    functionHelp_.browse = [&](cDlgBrowse&) {
        ++browsed;
        return static_cast<int>(QDialog::Rejected);
    };
    struct Case {
        FamilyWindow window;
        std::function<void()> open;
    };
    const Case cases[] = {
        {FamilyWindow::Register, [&] { Command(vl::kCmRegisterWindow); }},
        {FamilyWindow::Stack, [&] { Command(vl::kCmStackWindow); }},
        {FamilyWindow::Assembly, [&] { Command(vl::kCmAssemblyWindow); }},
        {FamilyWindow::Watch, [&] { Command(vl::kCmWatchWindow); }},
        {FamilyWindow::Dump, [&] { ASSERT_TRUE(DumpCommand({{"1234"}})); }},
    };
    // The windows stay open from one round to the next, so each has to be made the active one
    // before the menu command is triggered, as the command goes to the active window.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.window));
        c.open();
        QMdiSubWindow* window = Main().Frame(c.window);
        ASSERT_NE(window, nullptr);
        Main().setActiveSubWindow(window);
        QWidget* text = Main().TextWindow(c.window);
        ASSERT_NE(text, nullptr);

        const int before = browsed;
        frame.Actions().Action(vl::kCmFunctionLookup)->trigger();
        EXPECT_EQ(browsed, before + 1) << "the menu item";

        // A key press needs the real keyboard focus, for which the main frame has to be the active
        // window; the menu action above did not need it.
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        text->setFocus();
        QTest::keyClick(text, Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(browsed, before + 2) << "the key";
    }
}

// A program whose BIOS names no flash size: the save is refused with a
// word to the user, and no file pretends to hold the flash.
TEST_F(DebuggerWindowsTest, WithoutAFlashSizeTheWholeFlashIsNotSaved) {
    StartDebugging();
    const std::string path = folder_.Path() + "flash.bin";
    EXPECT_FALSE(DumpCommand({{"", "flash111", true, path}}));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, GetResourceString(kMsgFlashSizeUnknown));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Opens five windows, asks for help in each by its key, and then uses the help buttons of two
// dialogs. The recorder notes the page numbers in the order in which they are asked for.
TEST_F(DebuggerWindowsTest, HelpOfTheWindowsAndDialogsOpensTheirPages) {
    StartDebugging();
    std::vector<uint32_t>& contexts = help_.contexts;
    Command(vl::kCmRegisterWindow);
    Command(vl::kCmStackWindow);
    Command(vl::kCmAssemblyWindow);
    Command(vl::kCmStdioWindow);
    DumpCommand({{"100"}});
    const FamilyWindow windows[] = {FamilyWindow::Register, FamilyWindow::Stack, FamilyWindow::Assembly,
                                    FamilyWindow::Dump, FamilyWindow::Stdio};
    // F1 in the focused window: the Help command's key, which the active
    // window answers with its own page (not the shell's contents).
    app_->Parts().frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app_->Parts().frame));
    for (FamilyWindow kind : windows) {
        QWidget* window = Main().ShowFamily(kind, 0);
        ASSERT_NE(window, nullptr);
        Main().setActiveSubWindow(Main().Frame(kind));
        window->setFocus();
        // If the focus were elsewhere, F1 would ask for some other page, so this is made sure
        // before the key is sent.
        ASSERT_EQ(QApplication::focusWidget(), window);
        QTest::keyClick(window, Qt::Key_F1);
    }
    // The order is that of the windows array, not the order in which the windows were opened.
    EXPECT_EQ(contexts, (std::vector<uint32_t>{0x2000600, 0x2000700, 0x2000500, 0x1001000, 0x2000400}));
    // The same command given directly to the window has to report that it was handled and open the
    // same page.
    EXPECT_TRUE(Shown<cTextRegister>(FamilyWindow::Register)->Command(vl::kCmHelp));
    EXPECT_EQ(contexts.back(), 0x2000600u);

    contexts.clear();
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<cDlgDasm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>("help123")->click();
        dialog->reject();
    });
    Command(vl::kCmDisassembleAt);
    Command(vl::kCmWatchWindow);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<cDlgWatch*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>("help123")->click();
        dialog->reject();
    });
    Shown<cTextWatchWindow>(FamilyWindow::Watch)->RunWatchDialog("");
    // The dialogs have pages of their own, different from those of the windows they belong to.
    EXPECT_EQ(contexts, (std::vector<uint32_t>{0x1000600, 0x1000500}));
}

// Each stop appends a block, and after a few of them the text is taller than the window; caret and
// view both have to move along to the newest rows.
TEST_F(DebuggerWindowsTest, RegisterWindowKeepsItsNewestBlockInView) {
    StartDebugging();
    Command(vl::kCmRegisterWindow);
    auto* window = Shown<cTextRegister>(FamilyWindow::Register);
    ASSERT_NE(window, nullptr);
    for (int stop = 0; stop < 5; ++stop) app_->Parts().debugger->Run().HandleTargetStop(0);
    QApplication::processEvents();
    // The last row with text, since the ring's final line is the open one after it.
    const int last = window->Ring().LineCount() - 2;
    EXPECT_EQ(window->RowText(last), "PC  4000  SP  DFF0");
    int line = 0, column = 0;
    window->GetCaret(line, column);
    EXPECT_EQ(line, last);
    // The view followed the caret down to the newest rows.
    EXPECT_GT(window->Ring().FirstVisible(), 1);
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Register), "register_window_newest");
}

TEST_F(DebuggerWindowsTest, AssemblyWindowUsesTheTablesOfTheProgramsCpu) {
    StartDebugging();
    // On the board's standard CPU 76 is the one-byte instruction halt, which the first check looks
    // for.
    board_.SetMemory(0x4000, Bytes{0x76, 0x00});
    Command(vl::kCmAssemblyWindow);
    auto* window = Shown<cTextAssembly>(FamilyWindow::Assembly);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->RowText(0).find("halt"), std::string::npos) << window->RowText(0);
    // The compile for the other CPU: the next fill reads the code with its tables.
    CompileSessionProbe::CompilerOf(app_->Parts().session).emission.TargetCpuWord = kCpuTarvex;
    app_->Parts().debugger->Run().DisassembleAt(0x4000);
    EXPECT_EQ(window->RowText(0).find("halt"), std::string::npos) << window->RowText(0);
    // With the other tables both bytes, 76 and 00, are read as one instruction, and the code
    // column shows them together.
    EXPECT_NE(window->RowText(0).find("7600"), std::string::npos) << window->RowText(0);
}

TEST_F(DebuggerWindowsTest, WatchWindowTakesItsListsFromTheDebugEditorsFile) {
    StartDebugging();
    const std::string source = folder_.AddFile("prog.c", "main() {}\n");
    Main().Run([&] { Main().OpenFile(source.c_str()); });
    cEditFrame* frame = Main().EditFrames().FindByFileName(source);
    ASSERT_NE(frame, nullptr);
    // A compile would normally choose the debug editor; nothing is compiled here, so the frame is
    // named by hand.
    Main().EditFrames().debugEditorFrame = frame;
    DebugEditor* editor = app_->Parts().debugger->Host().GetDebugEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->GetDebugInfo(), nullptr);
    // Has to come before the command, because the factory passes the file's debug information to
    // the window when it makes it.
    editor->GetDebugInfo()->StoreWatchTexts({{"alpha", "beta"}, {}});
    Command(vl::kCmWatchWindow);
    auto* window = Shown<cTextWatchWindow>(FamilyWindow::Watch);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Watch().Lists().watches.Count(), 2);
}

// An open file meets the first condition of the Run command, so only the compile state and the RST
// option decide here. Both have to be right; each is made wrong once on its own.
TEST_F(DebuggerWindowsTest, RunWaitsForTheCompileCommandsState) {
    StartDebugging();
    const std::string source = folder_.AddFile("prog.c", "main() {}\n");
    Main().Run([&] { Main().OpenFile(source.c_str()); });
    app_->Parts().options.SetIncludeRst(true);
    EnvironmentOwner& environment = app_->Parts().environment;
    environment.SetCompileState(0);
    EXPECT_TRUE(Commands().StateOf(vl::kCmRun).enabled);
    environment.SetCompileState(2);  // loaded without a compile
    EXPECT_FALSE(Commands().StateOf(vl::kCmRun).enabled);
    environment.SetCompileState(0);
    app_->Parts().options.SetIncludeRst(false);
    EXPECT_FALSE(Commands().StateOf(vl::kCmRun).enabled);
}

// A library whose description indents a line with a tab.
constexpr const char* kTabbedLibrary =
    "/*** BeginHeader */\n/*** EndHeader */\n"
    "/* START FUNCTION DESCRIPTION ********************************************\n"
    "tabbed                    <Tabs.lib>\n"
    "\n"
    "SYNTAX:       void tabbed(void);\n"
    "\n"
    "DESCRIPTION:\n"
    "\tIndented by one tab.\n"
    "\n"
    "RETURN VALUE: None.\n"
    "END DESCRIPTION **********************************************************/\n";

// One tab width for every text window: the function dialog's description
// and the register window take "Tabs" at start-up and follow Options >
// Editor at once; a page of horizontal scroll is one tab width.
TEST_F(DebuggerWindowsTest, TheLookupAndRegisterWindowsFollowTheEditorsTabWidth) {
    // Library, list and settings have to be on disk before StartDebugging, since the application
    // reads them at start-up. This replaces the empty Lib.dir that the fixture made.
    folder_.AddFile("program/Lib.dir", "lib/Tabs.lib\n");
    folder_.AddFile("program/lib/Tabs.lib", kTabbedLibrary);
    {
        // The inner block closes the store after the flush, so the application opens a file that
        // is complete and no longer in use here.
        vl::RegistryStore store(folder_.Path() + "settings.reg");
        store.WriteNumber(*store.CreateKey("Software\\Mervane\\VLW\\Tarvex\\7.21P\\Velmora Editor"), "Tabs", 8);
        store.Flush();
    }
    StartDebugging();
    Command(vl::kCmRegisterWindow);
    auto* registers = Shown<cTextRegister>(FamilyWindow::Register);
    ASSERT_NE(registers, nullptr);
    const std::string name = "tabbed";
    app_->Parts().functionHelp->Lookup(&name, 1, 0);
    // The function dialog stays open without blocking, so the description can be measured before
    // and after the change of the tab width.
    cDlgFuncIns* dialog = app_->Parts().functionHelp->FunctionDialog;
    ASSERT_NE(dialog, nullptr);
    auto* description = dialog->findChild<cHelpDisp*>("pane113");
    ASSERT_NE(description, nullptr);
    int tabbedRow = -1;
    // Looks for the first row that begins with a tab in the stored text; the rows as displayed
    // would already have it expanded. A row without text gives null and is passed over.
    for (int row = 0; row < description->Ring().LineCount() - 1 && tabbedRow < 0; ++row)
        if (const char* text = description->Core().LockLine(row); text && text[0] == '\t') tabbedRow = row;
    ASSERT_GE(tabbedRow, 0) << "the description's tabbed line";

    // Where the text after the tab stands, and where a page to the right of
    // the register window begins (it returns to the left edge after).
    const auto textColumn = [&] {
        // Display columns count from 1, so the text after one tab of width 8 stands in column 9,
        // and with width 3 in column 4.
        return PositionIndex(description->Core().BufferToDisplay(PackPosition(tabbedRow, 1), 0, 1));
    };
    const auto pageRightColumn = [&] {
        QScrollBar* bar = registers->horizontalScrollBar();
        // Scrolls one page to the right, notes the first visible column and scrolls back, so that
        // each measurement begins at the left edge. A page from column 1 leads to 1 + 8 = 9, later
        // to 1 + 3 = 4.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        const int column = PositionIndex(registers->Core().FirstVisible());
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        EXPECT_EQ(PositionIndex(registers->Core().FirstVisible()), 1);
        return column;
    };
    EXPECT_EQ(textColumn(), 9);
    EXPECT_EQ(pageRightColumn(), 9);
    EXPECT_SCREENSHOT(*dialog, "function_dialog_tabs_8");

    // The options dialog blocks inside Command, so its answer is queued first. Neither window is
    // opened again afterwards: both have to take the new width while they are open.
    QTimer::singleShot(0, [] {
        auto* options = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(options, nullptr);
        options->findChild<QLineEdit*>("edit101")->setText("3");
        options->findChild<QPushButton*>("ok")->click();
    });
    Command(vl::kCmEditorOptions);
    EXPECT_EQ(textColumn(), 4);
    EXPECT_EQ(pageRightColumn(), 4);
    EXPECT_SCREENSHOT(*dialog, "function_dialog_tabs_3");
}

}  // namespace
