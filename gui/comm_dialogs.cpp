/*
 * Runs the network discovery dialog and the communications options dialog that opens it. The
 * options dialog edits copies of the settings and hands them to the live settings only when its
 * checks pass. Discovery is driven by a timer: every tick reads at most one reply into the list,
 * and polling ends on a repeated address, a choice, a failure or the tick limit. Exceptions raised
 * while polling are stored in the dialog and shown by the caller after it has closed. A choice
 * travels back as five texts, which only fill the edit fields and are checked on OK like typed
 * ones.
 */
#include "comm_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>

#include "dialog_text.h"
#include "dsr_check_button.h"
#include "error_sites.h"
#include "msgbox.h"
#include "option_rules.h"
#include "serial_connection.h"
#include "resources.h"
#include "ui_commopt_dialog.h"
#include "ui_discovery_dialog.h"
#include "xerr.h"

namespace {

using dialog_text::Qt8;
using dialog_text::Text;

// Each row carries its setting value as item data, so reading the choice back does not depend on
// the row's position or text.
void FillCombo(QComboBox* combo, const std::vector<vl::Choice>& choices, int32_t value) {
    for (const vl::Choice& choice : choices) combo->addItem(QString::fromLatin1(choice.text), choice.value);
    combo->setCurrentIndex(vl::ChoiceIndexOf(choices, value));
}

// For lists whose data are numbers only. With no current row the data is invalid and the result is
// 0.
int32_t Selected(const QComboBox* combo) { return combo->currentData().toInt(); }

}  // namespace

// ---- discovery ----

cDiscovery::cDiscovery(QWidget* parent, TargetComm& link, uint16_t port)
    : QDialog(parent), ui_(std::make_unique<Ui::DIALOG_DISCOVERY>()), link_(link), port_(port) {
    ui_->setupUi(this);
    QTreeWidget* list = ui_->list101;
    list->setHeaderLabels({"Name", "IP Address", "Control Port", "Status", "MAC Address"});
    const int widths[] = {150, 150, 80, 150, 150};
    for (int column = 0; column < 5; ++column) list->setColumnWidth(column, widths[column]);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // There is nothing to choose yet; Tick enables the button with the first row.
    ui_->button102->setEnabled(false);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &cDiscovery::Tick);
    connect(ui_->button102, &QPushButton::clicked, this, &cDiscovery::Select);
    connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { Select(); });
}

cDiscovery::~cDiscovery() {
    timer_.stop();
    // Qt stacks override cursors, so the one pushed by Tick must be popped exactly once, also when
    // the dialog is destroyed while polling.
    if (busy_) QApplication::restoreOverrideCursor();
    if (!started_) return;
    try {
        link_.EndLoaderDiscovery();
    } catch (const xErr&) {
        // Ending cannot fail in a way the user could act on.
    }
}

void cDiscovery::Start() {
    // Set before the call, so that the destructor ends the discovery even if starting it throws
    // halfway.
    started_ = true;
    try {
        link_.StartLoaderDiscovery(port_);
        timer_.start();
    } catch (const xErr&) {
        Fail();
    }
}

int cDiscovery::Run() {
    Start();
    // Fail has already finished the dialog; exec would open it again with no timer running.
    if (failure_) return QDialog::Rejected;
    return exec();
}

void cDiscovery::Fail() {
    // Works only inside a catch handler; anywhere else current_exception is null and the caller
    // would see no failure.
    failure_ = std::current_exception();
    EndPolling();
    done(QDialog::Rejected);
}

// May be called repeatedly: busy_ keeps a second call from popping a cursor that belongs to
// someone else. Tick relies on this when it ends polling and then throws, since Fail ends polling
// again.
void cDiscovery::EndPolling() {
    timer_.stop();
    if (busy_) QApplication::restoreOverrideCursor();
    busy_ = false;
}

// The address alone identifies a loader; a reply with a new name but a listed address counts as a
// repeat.
bool cDiscovery::Listed(const std::string& address) const {
    QTreeWidget* list = ui_->list101;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->text(kAddress).toStdString() == address) return true;
    return false;
}

void cDiscovery::Tick() {
    if (!busy_) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        busy_ = true;
    }
    try {
        // The fiftieth tick ends the polling without reading, so there are at most 49 reads. With
        // rows in the list the dialog stays open for the choice.
        if (++ticks_ >= kMaxTicks) {
            EndPolling();
            // Caught at the end of this method, so silence from the network takes the same path
            // through Fail as a link error.
            if (count_ == 0) throw AtSite<xTCErr>(error_site::kNoLoaderAnswered, kMsgNoLoaderAnswered);
            return;
        }
        // A read may take longer than the interval. The timer is restarted only after the row is
        // handled, so each wait is a full interval.
        timer_.stop();
        std::array<std::string, 5> texts;
        link_.ReadLoaderDiscoveryReply(texts[kName], texts[kAddress], texts[kPort], texts[kStatus], texts[kMac]);
        bool any = false;
        // Five empty texts mean that no reply was there to read on this tick; polling simply goes
        // on.
        for (const std::string& text : texts) any = any || !text.empty();
        if (any) {
            if (Listed(texts[kAddress])) {
                EndPolling();
                return;
            }
            auto* row = new QTreeWidgetItem;
            for (int column = 0; column < 5; ++column) row->setText(column, Qt8(texts[column]));
            // The newest loader goes on top, and the list takes ownership of the row.
            ui_->list101->insertTopLevelItem(0, row);
            ++count_;
            ui_->button102->setEnabled(true);
        }
        timer_.start();
    } catch (const xErr&) {
        Fail();
    }
}

void cDiscovery::Select() {
    const QList<QTreeWidgetItem*> selected = ui_->list101->selectedItems();
    if (selected.isEmpty()) return;
    // The cut to 255 counts characters before the conversion, so the stored bytes can be more.
    for (int column = 0; column < 5; ++column)
        chosenTexts_[column] = selected.front()->text(column).left(255).toLocal8Bit().toStdString();
    chosen_ = true;
    EndPolling();
    // A choice also ends as Rejected; callers must ask Chosen, not the dialog's result.
    done(QDialog::Rejected);
}

// ---- communications options ----

cDlgTargetOpt::cDlgTargetOpt(QWidget* parent, vl::OptionDialogsHost& host, CommunicationLinks links)
    : cDialogOpt(parent, host, kCommunicationsHelp), ui_(std::make_unique<Ui::DIALOG_COMMOPT>()), host_(host),
      links_(links), working_(links.communication.GetCommSettings()),
      rates_(links.communication.GetLoaderBaudRates()) {
    // working_ and rates_ are copies taken when the dialog is built. The controls are filled from
    // them, and cancelling leaves the live settings as they were.
    ui_->setupUi(this);
    BindButtons();
    FillPorts();
    FillCombo(ui_->combo102, vl::BaudRateChoices(), rates_.Bios);
    FillCombo(ui_->combo103, vl::StopBitChoices(), working_.StopBits);
    // Connected before the box gets its state, so that the ShowState call below already sets the
    // caption and the text.
    connect(ui_->check104, &TDSRCheckButton::StateShown, this, &cDlgTargetOpt::ShowDetection);
    ui_->check104->setChecked(working_.VerifyDsr != 0);
    ui_->check104->ShowState();
    // The TCP values are shown even while TCP is not offered, so that OK
    // keeps them as they were.
    ui_->edit110->setText(QString::fromLatin1(working_.NetworkAddress));
    ui_->edit121->setText(QString::number(working_.TcpPort));
    ui_->edit115->setText(QString::fromLocal8Bit(working_.TcpName));
    if (links_.settings.enableTCP) {
        (working_.UseTcp ? ui_->radio108 : ui_->radio109)->setChecked(true);
    } else {
        // With TCP not offered the serial radio is forced on, so OK stores UseTcp as 0 even if it
        // was 1.
        ui_->radio109->setChecked(true);
        ui_->group119->setEnabled(false);
        ui_->group119->hide();
    }
    // Called once by hand because the toggled signal is connected only afterwards and would miss
    // the initial state.
    EnableLinkControls();
    connect(ui_->radio108, &QRadioButton::toggled, this, &cDlgTargetOpt::EnableLinkControls);
    connect(ui_->button126, &QPushButton::clicked, this, &cDlgTargetOpt::CmDiscovery);
    adjustSize();
}

cDlgTargetOpt::~cDlgTargetOpt() = default;

void cDlgTargetOpt::FillPorts() {
    QComboBox* combo = ui_->combo101;
    // Long device names keep the dialog's width; the open list shows them whole.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(16);
    FillCombo(combo, vl::SerialPortChoices(), working_.Port);
    // Must run before the devices are added: up to here the row data are port numbers, while
    // device rows hold paths that toInt would turn into 0.
    for (int i = 0; i < combo->count(); ++i)
        combo->setItemData(i, QString::fromStdString(SerialDevicePath(combo->itemData(i).toInt())), Qt::ToolTipRole);
    for (const SerialDevice& device : ListSerialDevices(links_.deviceFolder)) {
        // The by-id name is preferred because ttyUSB numbers can change when adapters are plugged
        // in again.
        const QString stored = QString::fromStdString(device.byId.empty() ? device.path : device.byId);
        QString text = QString::fromStdString(device.path);
        if (!device.byId.empty())
            text += "  (" + QString::fromStdString(device.byId.substr(device.byId.find_last_of('/') + 1)) + ")";
        combo->addItem(text, stored);
        combo->setItemData(combo->count() - 1, stored, Qt::ToolTipRole);
    }
    const QString chosen = QString::fromLocal8Bit(working_.PortDevice);
    // No stored device: the port number selected by FillCombo stands.
    if (chosen.isEmpty()) return;
    int index = combo->findData(chosen);
    if (index < 0) {  // not plugged in now: kept as it was chosen
        combo->addItem(chosen, chosen);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

void cDlgTargetOpt::ShowDetection(bool on) {
    ui_->group107->setTitle(on ? vl::kDetectionOnCaption : vl::kDetectionOffCaption);
    ui_->edit127->setPlainText(QString::fromLatin1(on ? vl::kDetectionOnText : vl::kDetectionOffText));
}

void cDlgTargetOpt::EnableLinkControls() {
    const bool tcp = ui_->radio108->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->button126, ui_->edit110, ui_->static112, ui_->edit115,
                                                      ui_->edit121, ui_->static117, ui_->static124})
        w->setEnabled(tcp);
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->combo103, ui_->combo102, ui_->combo101, ui_->static111,
                                                      ui_->static113, ui_->static114, ui_->check104, ui_->group107,
                                                      ui_->edit127})
        w->setEnabled(!tcp);
    // Asked on opening and after each switch between serial and TCP.
    host_.CheckIncludeRst();
}

int DiscoveryRunner::Run(cDiscovery& discovery) { return discovery.Run(); }

DiscoveryRunner& DiscoveryRunner::Program() {
    static DiscoveryRunner program;
    return program;
}

void cDlgTargetOpt::CmDiscovery() {
    // Lives on the stack, so each return below also ends the discovery in the link through the
    // destructor.
    cDiscovery discovery(this, links_.link, links_.discoveryPort);
    links_.discovery.Run(discovery);
    // The failure may have come from a timer slot, and exceptions must not pass through Qt's event
    // loop. Rethrowing the stored pointer here gives ShowError the original exception object.
    if (std::exception_ptr failure = discovery.Failure()) {
        try {
            std::rethrow_exception(failure);
        } catch (xErr& error) {
            error.ShowError(links_.boxes, links_.mainWindow);
        }
        // The box belonged to the main window, so this dialog takes the activation back.
        activateWindow();
        setFocus();
        return;
    }
    if (!discovery.Chosen()) return;
    const auto& texts = discovery.ChosenTexts();
    ui_->edit110->setText(Qt8(texts[cDiscovery::kAddress]));
    ui_->edit115->setText(Qt8(texts[cDiscovery::kName]));
    ui_->edit121->setText(Qt8(texts[cDiscovery::kPort]));
}

// Collects the controls into working_, then checks the address and the port, and commits only if
// both pass. A refusal shows one box, puts the focus on the field at fault and returns false; the
// values collected so far stay in working_ but do not reach the live settings.
bool cDlgTargetOpt::CanClose() {
    // A port number, or a device chosen by its path (the number stays).
    const QVariant port = ui_->combo101->currentData();
    if (port.typeId() == QMetaType::QString) {
        // A non-empty PortDevice takes precedence over Port when the list is filled again, so
        // choosing a number must clear it.
        std::snprintf(working_.PortDevice, sizeof working_.PortDevice, "%s", port.toString().toLocal8Bit().constData());
    } else {
        working_.Port = port.toInt();
        working_.PortDevice[0] = '\0';
    }
    working_.StopBits = Selected(ui_->combo103);
    const int32_t baud = Selected(ui_->combo102);
    working_.CurrentBaudRate = baud;
    working_.UseTcp = ui_->radio108->isChecked() ? 1 : 0;
    const std::string address = Text(ui_->edit110);
    std::snprintf(working_.NetworkAddress, sizeof working_.NetworkAddress, "%s", address.c_str());
    std::snprintf(working_.TcpName, sizeof working_.TcpName, "%s", Text(ui_->edit115).c_str());
    bool good = true;
    if (working_.UseTcp) {
        // The address is checked first, so with two bad fields only the address is reported.
        if (std::optional<std::string> problem = vl::NetworkAddressProblem(address)) {
            links_.boxes.Show({this, *problem, "Address Error", vl::BoxKind::Plain, vl::BoxButtons::Ok});
            ui_->edit110->setFocus();
            good = false;
        } else if (std::optional<uint16_t> port = vl::ParseTcpPort(Text(ui_->edit121))) {
            working_.TcpPort = *port;
        } else {
            links_.boxes.Show({this, FormatNumbered(kMsgNumberRange, "TCP Port", 1, 65535), "Address Error",
                               vl::BoxKind::Plain, vl::BoxButtons::Ok});
            ui_->edit121->setFocus();
            good = false;
        }
    } else if (std::optional<uint16_t> port = vl::ParseTcpPort(Text(ui_->edit121))) {
        // Serial is chosen, so a port that does not parse is not reported and the earlier number
        // stays.
        working_.TcpPort = *port;
    }
    if (good) {
        working_.VerifyDsr = ui_->check104->isChecked() ? 1 : 0;
        // Must be compared before SetCommSettings replaces the live rate; afterwards the two would
        // always be equal.
        const bool rateChanged = baud != links_.communication.GetCommSettings().CurrentBaudRate;
        links_.communication.SetCommSettings(working_);
        // Only the last rate comes from the dialog; the other two go back as they were read.
        links_.communication.SetLoaderBaudRates(rates_.ColdLoader, rates_.PilotBios, baud);
        if (rateChanged) links_.compiler.ForceBiosReload();
    }
    // Also reached after a refusal; the section is then written from the live settings, which the
    // refused entries have not touched.
    links_.project.WriteComm();
    return good;
}
