// The register, stack and assembly windows and their dialogs (register
// change, disassemble-at). Each window is a cDebugTextWindow the debugger
// fills; the stack and assembly windows ask the board for their data with
// every stop while they exist (a bit of the send flags), and switch that
// off again in their close step.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "assembly_view.h"
#include "debug_text_window.h"
#include "frame_client.h"
#include "msgbox.h"
#include "register_edit.h"
#include "run_control.h"
#include "target_comm.h"
#include "target_requests.h"
#include "view_texts.h"

namespace Ui {
class RegChangeDialog;
class DasmDialog;
}  // namespace Ui

// What the debugger windows use of the debugger and the main window.
struct DebugWindowServices {
    TargetRequests& requests;
    TargetComm& comm;
    RunControl& run;
    DebugViews& views;
    vl::MessageBoxes& boxes;
    std::function<int()> mode;                          // the main window's mode
    std::function<QWidget*()> mainWindow;               // owner of dialogs and boxes
    std::function<DebugTextWindow*()> registerWindow;   // the open register window, or null
    // The main window's command guard and its polling timer.
    std::function<void(const std::function<void()>&)> guard;
    std::function<void()> stopPollTimer;
    std::function<void()> startPollTimer;
    // The shell's help at a context (the help command of windows and dialogs).
    std::function<void(QWidget* owner, uint32_t context)> help;
};

// Help contexts of the windows and dialogs.
enum DebugHelpContext : int {
    kHelpStdioWindow = 0x2000400,
    kHelpAssemblyWindow = 0x2000500,
    kHelpRegisterWindow = 0x2000600,
    kHelpStackWindow = 0x2000700,
    kHelpDasmDialog = 0x1000600,
    kHelpWatchDialog = 0x1000500,
    kHelpDumpWindow = 0x1001000,
};

// Send-flag bits of the windows.
inline constexpr int kStackSendBit = 0;
inline constexpr int kAssemblySendBit = 2;

// Throws std::invalid_argument naming the first link the services lack.
void RequireDebugWindowServices(const DebugWindowServices& services);

// Switches a send-flag bit off as a window closes. Over an open link the
// board is told (a failure is shown and the close goes on); without one only
// the kept flags change.
void SwitchSendFlagOff(const DebugWindowServices& services, int bit);

class cTextRegister : public cDebugTextWindow {
    Q_OBJECT
public:
    static constexpr int kRows = 64;
    static constexpr int kColumns = 40;
    cTextRegister(const DebugWindowParts& parts, const DebugWindowServices& services, QWidget* parent = nullptr);
    // Reads the board's registers and lists them (after the window is made).
    void FillFromBoard();
    // The right click at a buffer position (line and index from 0).
    void ChangeRegisterAt(int line, int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    const DebugWindowServices& services_;
};

class cTextStack : public cDebugTextWindow, public vl::ClosingClient {
    Q_OBJECT
public:
    static constexpr int kRows = 128;
    // A row keeps one character less than this: the location line that
    // heads each stop's words ("line 65535, col 65535") is kept whole.
    static constexpr int kColumns = 22;
    // Tells the board to send the stack words with every stop.
    cTextStack(const DebugWindowParts& parts, const DebugWindowServices& services, QWidget* parent = nullptr);
    // The close step: the board stops sending them.
    void CloseWindow() override { SwitchSendFlagOff(services_, kStackSendBit); }

private:
    const DebugWindowServices& services_;
};

class cTextAssembly : public cDebugTextWindow, public vl::ClosingClient {
    Q_OBJECT
public:
    static constexpr int kRows = 64;
    static constexpr int kWideColumns = 65;
    static constexpr int kNarrowColumns = 40;
    // Wide with "Assume Tarvex CPU" (the clock column shows); tells the
    // board to send the code at the program counter with every stop.
    cTextAssembly(bool wide, const DebugWindowParts& parts, const DebugWindowServices& services,
                  QWidget* parent = nullptr);
    void CloseWindow() override { SwitchSendFlagOff(services_, kAssemblySendBit); }

    void ClearCycleList() override { cycles_.clear(); }
    void AddCycleCount(int count) override { cycles_.push_back(count); }

    // The drag's steps at a row (the widget's mouse events come here).
    void PressAtRow(int row);
    void MoveToRow(int row);
    void Release() { drag_.Release(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Apply(const std::vector<CycleSumDrag::RowChange>& changes);
    int RowAt(const QPoint& point) const;

    const DebugWindowServices& services_;
    bool wide_;
    std::vector<int> cycles_;
    CycleSumDrag drag_;
};

// "DIALOG_CHANGEREG": a new hexadecimal value for one register.
class cDlgRegChange : public QDialog {
    Q_OBJECT
public:
    // `name` as the register window found it ("bc" for BC').
    cDlgRegChange(const DebugWindowServices& services, const std::string& name, QWidget* parent = nullptr);
    ~cDlgRegChange() override;
    void done(int result) override;

private:
    // False keeps the dialog open.
    bool CanClose();
    void Error(MessageId text);

    const DebugWindowServices& services_;
    std::unique_ptr<Ui::RegChangeDialog> ui_;
    std::string name_;
};

// A dialog's texts for the whole run: the last text and the history
// (newest first, at most 15).
struct TextHistory {
    static constexpr int kMaxEntries = 15;
    std::string last;
    std::vector<std::string> entries;
    void Add(const std::string& text);
};
using DasmHistory = TextHistory;

// "DIALOG_DASM": an address whose code the assembly window then shows.
class cDlgDasm : public QDialog {
    Q_OBJECT
public:
    cDlgDasm(const DebugWindowServices& services, DasmHistory& history, QWidget* parent = nullptr);
    ~cDlgDasm() override;
    void done(int result) override;

private:
    bool CanClose();

    const DebugWindowServices& services_;
    DasmHistory& history_;
    std::unique_ptr<Ui::DasmDialog> ui_;
};
