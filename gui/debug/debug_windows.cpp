/*
 * Connects the register, stack and assembly windows and two of the debugger's dialogs to the board
 * and the main window. Making a stack or assembly window sets its send-flag bit, and closing it
 * clears the bit through SwitchSendFlagOff. A right click in the register window leads to the
 * change dialog, which writes the register set back and refills the window. Both dialogs do their
 * work in done(), before they close, so that a refused input can keep them open. They all hold the
 * services by reference, so the services must outlive them.
 */
#include "debug_windows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "resources.h"
#include "textpos.h"
#include "required_link.h"
#include "ui_dasm_dialog.h"
#include "ui_regchange_dialog.h"
#include "xerr.h"

namespace {

void ShowText(const DebugWindowServices& services, MessageId text, const char* caption) {
    QWidget* owner = services.mainWindow();
    services.boxes.Show({owner, GetResourceString(text), caption, vl::BoxKind::Error, vl::BoxButtons::Ok});
}

// The size is settled first because the move depends on it. With the main window 900 wide at x
// 100, its centre is 549, and a dialog 300 wide goes to x 399. Without a main window the dialog
// stays where Qt puts it.
void CentreOverMainWindow(const DebugWindowServices& services, QWidget* dialog) {
    QWidget* main = services.mainWindow();
    if (!main) return;
    QWidget* top = main->window();
    dialog->adjustSize();
    const QRect outer = top->frameGeometry();
    dialog->move(outer.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

}  // namespace

void RequireDebugWindowServices(const DebugWindowServices& services) {
    constexpr const char* kOwner = "DebugWindowServices";
    vl::RequireLink(services.mode, kOwner, "mode");
    vl::RequireLink(services.mainWindow, kOwner, "mainWindow");
    vl::RequireLink(services.registerWindow, kOwner, "registerWindow");
    vl::RequireLink(services.guard, kOwner, "guard");
    vl::RequireLink(services.stopPollTimer, kOwner, "stopPollTimer");
    vl::RequireLink(services.startPollTimer, kOwner, "startPollTimer");
    vl::RequireLink(services.help, kOwner, "help");
}

void SwitchSendFlagOff(const DebugWindowServices& services, int bit) {
    if (!services.comm.IsTargetConnectionOpen()) {
        uint8_t& flags = services.comm.Board().TargetSendFlags;
        // Only the given bit is cleared: for bit 2, flags of 0x05 become 0x01. The cast brings the
        // int result back to the flags' byte.
        flags = static_cast<uint8_t>(flags & ~(1u << bit));
        return;
    }
    // The error ends here because the caller is a window's close step, which has to finish even
    // when the board does not answer.
    try {
        services.requests.SetTargetSendFlag(bit, false);
    } catch (xErr& error) {
        error.ShowError(services.boxes, services.mainWindow());
    }
}

// ---------------------------------------------------------------- register window

cTextRegister::cTextRegister(const DebugWindowParts& parts, const DebugWindowServices& services, QWidget* parent)
    : cDebugTextWindow(kRows, kColumns, parts, kHelpRegisterWindow, parent), services_(services) {
    setObjectName("cTextRegister");
}

// The read has to come first: Registers() is what the fill lists, and the read brings it up to
// date.
void cTextRegister::FillFromBoard() {
    services_.requests.ReadTargetRegisters();
    services_.views.FillRegisterWindow(*this, services_.requests.Registers());
}

void cTextRegister::ChangeRegisterAt(int line, int index) {
    // The name is looked up before the mode is tested, so a click beside the registers does
    // nothing in any mode, and the message appears only for a click on a register.
    const std::optional<std::string> name = RegisterNameAt(RowText(line), index);
    if (!name) return;
    if (services_.mode() != 1) {
        QWidget* owner = services_.mainWindow();
        services_.boxes.Show({owner, GetResourceString(kMsgNotInDebugMode), "", vl::BoxKind::Plain,
                              vl::BoxButtons::Ok});
        return;
    }
    cDlgRegChange dialog(services_, *name, services_.mainWindow());
    dialog.exec();
}

void cTextRegister::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        cDebugTextWindow::mousePressEvent(event);
        return;
    }
    // The caret goes to the clicked character as a left click puts it.
    const QPoint at = event->position().toPoint();
    // Press and release are given to the core together, so the right click places the caret
    // without leaving a drag open while the dialog runs. GetCaret below depends on this step.
    Core().MouseDown(at.x(), at.y(), false);
    Core().MouseUp();
    int line = 0, index = 0;
    GetCaret(line, index);
    // ChangeRegisterAt can talk to the board through the dialog and its errors are shown here,
    // since an exception must not leave a Qt event handler.
    try {
        ChangeRegisterAt(line, index);
    } catch (xErr& error) {
        error.ShowError(services_.boxes, services_.mainWindow());
    }
}

// ---------------------------------------------------------------- register change dialog

cDlgRegChange::cDlgRegChange(const DebugWindowServices& services, const std::string& name, QWidget* parent)
    : QDialog(parent), services_(services), ui_(std::make_unique<Ui::RegChangeDialog>()),
      name_(DialogRegisterName(name)) {
    ui_->setupUi(this);
    ui_->prompt->setText(QString::fromLatin1(RegisterPrompt(name_).c_str()));
    ui_->value109->setText("");
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
    CentreOverMainWindow(services_, this);
}

cDlgRegChange::~cDlgRegChange() = default;


void cDlgRegChange::Error(MessageId text) {
    ShowText(services_, text, "Error");
    ui_->value109->setFocus();
}

// Checks the input, then changes one register by a read, change and write of the whole set. Text
// that does not parse is refused before the board is asked for anything.
bool cDlgRegChange::CanClose() {
    const std::optional<uint32_t> value = ParseRegisterValue(ui_->value109->text().toLatin1().toStdString());
    if (!value) {
        Error(kMsgHexDigitExpected);
        return false;
    }
    // The whole set is written back, so it is read afresh here; an older copy would overwrite the
    // other registers with past values.
    services_.requests.ReadTargetRegisters();
    TargetRegisterSet registers = services_.requests.Registers();
    const MessageId refusal = StoreRegisterValue(name_, *value, registers);
    // A value that is too large can be corrected, so the dialog stays open. Any other refusal is
    // shown below, and the dialog still closes.
    if (refusal == kMsgRegisterValueTooLarge) {
        Error(refusal);
        return false;
    }
    if (refusal != kNoMessage) Error(refusal);  // the set goes back unchanged
    services_.requests.WriteTargetRegisters(registers);
    // Reading again makes the window list what the board now holds instead of what was sent. The
    // register window may be closed by now, hence the null test.
    services_.requests.ReadTargetRegisters();
    if (DebugTextWindow* window = services_.registerWindow())
        services_.views.FillRegisterWindow(*window, services_.requests.Registers());
    return true;
}

// Both buttons end here, OK through accept() and Cancel through reject(). Only an accepted result
// is checked, and returning without QDialog::done leaves the dialog open with its text.
void cDlgRegChange::done(int result) {
    if (result == QDialog::Accepted) {
        try {
            if (!CanClose()) return;
        } catch (xErr& error) {
            // A link failure ends the dialog; the main window shows it.
            QDialog::done(QDialog::Rejected);
            error.ShowError(services_.boxes, services_.mainWindow());
            return;
        }
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------- stack window

cTextStack::cTextStack(const DebugWindowParts& parts, const DebugWindowServices& services, QWidget* parent)
    : cDebugTextWindow(kRows, kColumns, parts, kHelpStackWindow, parent), services_(services) {
    setObjectName("cTextStack");
    // Pairs with CloseWindow, which clears the same bit. If this call throws, the constructor
    // fails and there is no window to close.
    services_.requests.SetTargetSendFlag(kStackSendBit, true);
}

// ---------------------------------------------------------------- assembly window

cTextAssembly::cTextAssembly(bool wide, const DebugWindowParts& parts, const DebugWindowServices& services,
                             QWidget* parent)
    : cDebugTextWindow(kRows, wide ? kWideColumns : kNarrowColumns, parts, kHelpAssemblyWindow, parent),
      services_(services), wide_(wide) {
    setObjectName("cTextAssembly");
    services_.requests.SetTargetSendFlag(kAssemblySendBit, true);
}

void cTextAssembly::Apply(const std::vector<CycleSumDrag::RowChange>& changes) {
    // SetLine stores the new row texts, and one repaint after the loop covers all of them.
    for (const CycleSumDrag::RowChange& change : changes) SetLine(change.row, change.text);
    if (!changes.empty()) viewport()->update();
}

void cTextAssembly::PressAtRow(int row) {
    // The drag reads rows through the callback, so it sees their text as it is in the ring at that
    // moment.
    Apply(drag_.Press(row, [this](int at) { return RowText(at); }));
}

void cTextAssembly::MoveToRow(int row) {
    // A narrow window has no clock column, so no sum is drawn there.
    if (!wide_) return;
    Apply(drag_.Move(row, cycles_, [this](int at) { return RowText(at); }));
}

void cTextAssembly::mousePressEvent(QMouseEvent* event) {
    // The base class goes first because it moves the caret to the mouse, and the caret's line is
    // then taken as the row. The move handler relies on the same order.
    cDebugTextWindow::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    int line = 0, column = 0;
    GetCaret(line, column);
    PressAtRow(line);
}

void cTextAssembly::mouseMoveEvent(QMouseEvent* event) {
    cDebugTextWindow::mouseMoveEvent(event);
    // Moves without a drag begun by a left press leave the rows alone.
    if (!drag_.Selecting()) return;
    int line = 0, column = 0;
    GetCaret(line, column);
    MoveToRow(line);
}

void cTextAssembly::mouseReleaseEvent(QMouseEvent* event) {
    cDebugTextWindow::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) Release();
}

// ---------------------------------------------------------------- disassemble-at dialog

void TextHistory::Add(const std::string& text) {
    // A text already listed keeps its place and does not move to the front. A new one goes first,
    // and as the sixteenth entry it pushes out the oldest.
    if (text.empty() || std::find(entries.begin(), entries.end(), text) != entries.end()) return;
    entries.insert(entries.begin(), text);
    if (entries.size() > static_cast<size_t>(kMaxEntries)) entries.resize(kMaxEntries);
}

cDlgDasm::cDlgDasm(const DebugWindowServices& services, DasmHistory& history, QWidget* parent)
    : QDialog(parent), services_(services), history_(history), ui_(std::make_unique<Ui::DasmDialog>()) {
    ui_->setupUi(this);
    ui_->address101->lineEdit()->setMaxLength(12);
    for (const std::string& entry : history_.entries) ui_->address101->addItem(QString::fromLatin1(entry.c_str()));
    // Selects the text used last, wherever it stands in the history. If it is not listed, the
    // newest entry is chosen, or none (-1) when the history is empty.
    const auto last = std::find(history_.entries.begin(), history_.entries.end(), history_.last);
    ui_->address101->setCurrentIndex(last != history_.entries.end() ? static_cast<int>(last - history_.entries.begin())
                                                                    : (history_.entries.empty() ? -1 : 0));
    ui_->address101->lineEdit()->selectAll();
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->help123, &QPushButton::clicked, this, [this] {
        services_.help(this, kHelpDasmDialog);
    });
    CentreOverMainWindow(services_, this);
}

cDlgDasm::~cDlgDasm() = default;

bool cDlgDasm::CanClose() {
    // The field takes 12 characters but the first 9 count: "0123456789AB" is used and remembered
    // as "012345678". It joins the history before it is parsed, so a refused address can be picked
    // again and corrected.
    const std::string text = ui_->address101->currentText().toLatin1().toStdString().substr(0, 9);
    history_.last = text;
    history_.Add(text);
    const std::optional<ADDR24> address = ParseDasmAddress(text);
    if (!address) {
        services_.boxes.Show({nullptr, GetResourceString(kMsgBadDasmAddress), "Error", vl::BoxKind::Error,
                              vl::BoxButtons::Ok});
        return false;
    }
    // A failure on the link is shown and keeps the dialog open, unlike in the register dialog,
    // where it ends the dialog.
    try {
        services_.run.DisassembleAt(*address);
    } catch (xErr& error) {
        error.ShowError(services_.boxes, services_.mainWindow());
        return false;
    }
    return true;
}

void cDlgDasm::done(int result) {
    if (result == QDialog::Accepted && !CanClose()) return;
    QDialog::done(result);
}
