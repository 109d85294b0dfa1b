/*
 * Tests the communications options dialog and the discovery dialog against real collaborators
 * where that is practical. One rig holds the live settings, a project file, the link with its fake
 * clock and a recording set of message boxes; each test opens dialogs on it, works their controls
 * by object name and then looks at the settings, the file and the boxes. Serial tests use a
 * pseudo-terminal behind a temporary device folder. Discovery tests talk over loopback to a
 * simulator process or an in-process responder, with a script standing in for the modal loop where
 * the test must act while the dialog runs.
 */
#include "comm_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QAbstractItemView>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "board_rig.h"
#include "compcore/link/recording_status_pane.h"
#include "discovery_probe.h"
#include "event_wait.h"
#include "option_test_support.h"
#include "project_fixture.h"
#include "resources.h"
#include "screenshot.h"
#include "status_text.h"
#include "target_comm_probe.h"
#include "serial_connection.h"
#include "temp_folder.h"
#include <filesystem>
#include <fstream>
#include <poll.h>
#include "fake_link_clock.h"
#include "plain_progress_box.h"
#include "plain_shell_compiler.h"

namespace comm_dialogs_test {

using vl::test::Control;
using vl::test::RecordingHost;

// The discovery driven by the test (unset: its own loop).
struct ScriptedDiscovery final : DiscoveryRunner {
    // Set anew by a test before it calls CmDiscovery; the script's return value takes the place of
    // the dialog's result.
    std::function<int(cDiscovery&)> run;
    int Run(cDiscovery& discovery) override { return run ? run(discovery) : DiscoveryRunner::Run(discovery); }
};

// The order of the members matters: comm is built from loop, factory, the fixture's boxes,
// progress and pane, so these come before it and are destroyed after it.
struct CommRig {
    ProjectFixture fixture;
    ScriptedDiscovery discovery;
    std::unique_ptr<TVLProject> project = fixture.Project("p.vlp", "[Files]\r\n");
    LoopRig<vl::FakeLinkClock> loop;
    DefaultLinkFactory factory;
    vl::PlainProgressBox progress;
    RecordingStatusPane pane;
    TargetComm comm{loop.context, factory, fixture.boxes, progress, &pane};
    vl::PlainShellCompiler compiler;
    vl::test::IdeSettingsRig ide{"comm_settings.reg"};
    vl::IdeSettings& settings = ide.settings;
    RecordingHost host;
    QWidget mainWindow;
    uint16_t discoveryPort = kDiscoveryPort;
    std::string deviceFolder = "/dev";

    // The starting point the tests compare against: serial port 2 at 115200, with TCP values
    // filled in although serial is in use.
    CommRig() {
        CommSettings live;
        live.Port = 2;
        live.CurrentBaudRate = 115200;
        live.StopBits = 0;
        std::snprintf(live.NetworkAddress, sizeof live.NetworkAddress, "10.0.0.9");
        live.TcpPort = 4244;
        std::snprintf(live.TcpName, sizeof live.TcpName, "board");
        fixture.communication.SetCommSettings(live);
        // Three different rates, so that a mix-up between them shows in a test.
        fixture.communication.SetLoaderBaudRates(2400, 57600, 115200);
        // Sends the requests to the local machine instead of out on the network.
        TargetCommProbe::SetDiscoveryAddress(comm, "127.0.0.1");
    }
    // Ends a discovery that a test left running while the loop and the other members that comm
    // uses still exist.
    ~CommRig() { comm.EndLoaderDiscovery(); }
    // Made anew for each dialog, so a test changes discoveryPort or deviceFolder before calling
    // it. The references point into the rig, which must outlive the dialog.
    CommunicationLinks Links() {
        return {.communication = fixture.communication,
                .project = *project,
                .compiler = compiler,
                .settings = settings,
                .link = comm,
                .mainWindow = &mainWindow,
                .boxes = fixture.boxes,
                .discovery = discovery,
                .discoveryPort = discoveryPort,
                .deviceFolder = deviceFolder};
    }
    const CommSettings& Live() const { return fixture.communication.GetCommSettings(); }
};

// Binary mode keeps the file's line ends as they are; a file that cannot be opened gives an empty
// string.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text must match a row exactly. A miss gives index -1, which clears the selection instead of
// failing here.
void Choose(QDialog& dialog, const char* combo, const char* text) {
    QComboBox& box = Control<QComboBox>(dialog, combo);
    box.setCurrentIndex(box.findText(text));
}

TEST(CommunicationsOptions, OpeningShowsTheCurrentValues) {
    CommRig rig;
    // Live returns a const reference, so a change goes through a copy that is set back.
    CommSettings live = rig.Live();
    // The numbered ports end at 8; the dialog is expected to fall back to the first row.
    live.Port = 9;
    live.VerifyDsr = 1;
    rig.fixture.communication.SetCommSettings(live);
    cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
    EXPECT_EQ(Control<QComboBox>(dialog, "combo101").currentText(), "COM1:") << "no port 9";
    EXPECT_EQ(Control<QComboBox>(dialog, "combo102").currentText(), "115200");
    // The stored value 0 is shown as one stop bit.
    EXPECT_EQ(Control<QComboBox>(dialog, "combo103").currentText(), "1");
    EXPECT_EQ(Control<QGroupBox>(dialog, "group107").title(), "Processor &Detection (Enabled)");
    EXPECT_TRUE(Control<QPlainTextEdit>(dialog, "edit127").toPlainText().startsWith("Verify the processor."));
    EXPECT_EQ(Control<QLineEdit>(dialog, "edit110").text(), "10.0.0.9");
    // Fifteen characters hold the longest dotted address, 255.255.255.255.
    EXPECT_EQ(Control<QLineEdit>(dialog, "edit110").maxLength(), 15);
    EXPECT_EQ(Control<QLineEdit>(dialog, "edit121").text(), "4244");
    EXPECT_TRUE(Control<QRadioButton>(dialog, "radio109").isChecked());
    EXPECT_FALSE(Control<QLineEdit>(dialog, "edit110").isEnabled()) << "serial chosen";
    EXPECT_TRUE(Control<QComboBox>(dialog, "combo101").isEnabled());
    // Building the dialog alone must already have asked the host once.
    EXPECT_GE(rig.host.includeRstChecks, 1);
    // The box's click shows its state.
    Control<QCheckBox>(dialog, "check104").click();
    EXPECT_EQ(Control<QGroupBox>(dialog, "group107").title(), "Processor &Detection (Disabled)");
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, "edit127").toPlainText(), "Assume a valid target is connected.");
    // The count is taken here because the opening has raised it already; only the growth caused by
    // the switch matters.
    const int checks = rig.host.includeRstChecks;
    Control<QRadioButton>(dialog, "radio108").setChecked(true);
    EXPECT_TRUE(Control<QLineEdit>(dialog, "edit110").isEnabled());
    EXPECT_FALSE(Control<QComboBox>(dialog, "combo101").isEnabled());
    EXPECT_GT(rig.host.includeRstChecks, checks);
    dialog.show();
    EXPECT_SCREENSHOT(dialog, "option_communications");
}

// The serial devices of the computer are listed after the port numbers: a
// USB adapter (here a pseudo-terminal behind a device folder of the test's
// own) under its device name, stored by its stable by-id name; the link then
// opens that path and reaches the terminal.
TEST(CommunicationsOptions, TheSerialDevicesAreListedAndTheChosenOneIsStoredAndOpened) {
    PtyPair pty;
    TempFolder dev;
    // The device node is a link to the terminal's slave side, so opening it reaches the
    // pseudo-terminal.
    std::filesystem::create_symlink(pty.slavePath, dev.Path() + "ttyUSB0");
    // Empty files are enough for the two other devices, since they are only listed and not opened.
    dev.AddFile("ttyS0", "");
    dev.AddFile("ttyACM1", "");
    std::filesystem::create_directories(dev.Path() + "serial/by-id");
    const std::string byId = dev.Path() + "serial/by-id/usb-Velmora_Test_Board_0001-if00-port0";
    // The target is relative to the link's own folder: two levels up from serial/by-id is the
    // device folder.
    std::filesystem::create_symlink("../../ttyUSB0", byId);
    CommRig rig;
    rig.deviceFolder = dev.Path();
    {
        cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
        QComboBox& ports = Control<QComboBox>(dialog, "combo101");
        EXPECT_EQ(ports.currentText(), "COM2:");
        QStringList texts;
        // Rows 0 to 7 are COM1: to COM8:, so the devices begin at row 8.
        for (int i = 8; i < ports.count(); ++i) texts << ports.itemText(i);
        // The expected order is ttyS, ttyUSB, ttyACM, which is not alphabetical. Only the USB
        // adapter has a by-id name, so only its row carries one in brackets.
        EXPECT_EQ(texts, (QStringList{QString::fromStdString(dev.Path() + "ttyS0"),
                                      QString::fromStdString(dev.Path() + "ttyUSB0") +
                                          "  (usb-Velmora_Test_Board_0001-if00-port0)",
                                      QString::fromStdString(dev.Path() + "ttyACM1")}));
        dialog.show();
        // Row 9 is the second device, the USB adapter.
        ports.setCurrentIndex(9);
        EXPECT_SCREENSHOT(dialog, "option_communications_devices");
        ports.showPopup();
        EXPECT_SCREENSHOT(*ports.view()->window(), "option_communications_device_list");
        ports.hidePopup();
        ASSERT_TRUE(dialog.CanClose());
    }
    // The stored path is the by-id link itself, not the ttyUSB0 node it leads to.
    EXPECT_EQ(std::string(rig.Live().PortDevice), byId);
    EXPECT_EQ(rig.Live().Port, 2) << "the number stays for a later choice by number";
    // An accepted OK also writes the device to the project file.
    EXPECT_NE(FileText(rig.fixture.PathOf("p.vlp")).find("port device=" + byId), std::string::npos);
    EXPECT_EQ(ConnectionText(rig.Live()), byId + ": 115200");
    {  // opened again, the stored device is the choice
        cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
        EXPECT_EQ(Control<QComboBox>(dialog, "combo101").currentData().toString().toStdString(), byId);
    }

    // Opens the stored path: the by-id link leads to ttyUSB0, and that to the terminal whose
    // master side the test reads.
    TSerialConnection link(rig.loop.context);
    link.SetSettings(rig.Live());
    link.OpenPort(kModeRaw);
    ASSERT_TRUE(link.IsOpen());
    const uint8_t byte = 0x5A;
    link.WriteRaw(&byte, 1);
    // Waits at most two seconds, so that a lost byte fails the test instead of blocking in read.
    pollfd wait{pty.master, POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 2000), 1);
    uint8_t arrived = 0;
    ASSERT_EQ(::read(pty.master, &arrived, 1), 1);
    EXPECT_EQ(arrived, byte);
    link.Close();

    // Choosing a port by number again forgets the device.
    {
        cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
        Choose(dialog, "combo101", "COM3:");
        ASSERT_TRUE(dialog.CanClose());
    }
    EXPECT_EQ(std::string(rig.Live().PortDevice), "");
    EXPECT_EQ(rig.Live().Port, 3);
}

TEST(CommunicationsOptions, ABaudRateChangeMarksTheBiosForReloadOnlyOnASuccessfulOk) {
    struct Case {
        const char* rate;
        bool tcp;
        const char* address;
        bool closes;
        bool reload;
    };
    // The live rate is 115200. The first row changes it, the second keeps it, and the third
    // changes it but is refused because the address has only three parts.
    const Case cases[] = {
        {"57600", false, "10.0.0.9", true, true},
        {"115200", false, "10.0.0.9", true, false},
        {"57600", true, "1.2.3", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // A fresh rig for every case, because an accepted OK changes the live settings and the
        // reload mark.
        CommRig rig;
        cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
        Choose(dialog, "combo102", c.rate);
        Choose(dialog, "combo101", "COM3:");
        if (c.tcp) Control<QRadioButton>(dialog, "radio108").setChecked(true);
        // Set in the serial cases too, where the address is stored without being checked.
        Control<QLineEdit>(dialog, "edit110").setText(c.address);
        EXPECT_EQ(dialog.CanClose(), c.closes);
        EXPECT_EQ(rig.compiler.IsBiosReloadNeeded(), c.reload);
        if (c.closes) {
            EXPECT_EQ(rig.Live().Port, 3);
            EXPECT_EQ(rig.Live().CurrentBaudRate, atoi(c.rate));
            EXPECT_EQ(rig.fixture.communication.GetLoaderBaudRates().Bios, atoi(c.rate));
            // The dialog passes the other rates through; the rig's 57600 must still be there.
            EXPECT_EQ(rig.fixture.communication.GetLoaderBaudRates().PilotBios, 57600);
        } else {
            EXPECT_EQ(rig.Live().Port, 2) << "a refusal changes nothing";
        }
        EXPECT_EQ(rig.fixture.Value("p.vlp", "COMM", "Port"), c.closes ? "3" : "2")
            << "the COMM section is written in every case";
    }
}

TEST(CommunicationsOptions, TcpAddressesAndPortsAreChecked) {
    struct Case {
        const char* address;
        const char* port;
        const char* message;
        const char* focus;
    };
    // Each row spoils one field only: two bad addresses with a good port, then ports just below
    // and well above the range with a good address.
    const Case cases[] = {
        {"1.2.3", "4244", "Invalid Address", "edit110"},
        {"", "4244", "Address cannot be blank", "edit110"},
        {"10.0.0.1", "70000", "TCP Port must be a number from 1 to 65535.", "edit121"},
        {"10.0.0.1", "0", "TCP Port must be a number from 1 to 65535.", "edit121"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CommRig rig;
        cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
        Control<QRadioButton>(dialog, "radio108").setChecked(true);
        Control<QLineEdit>(dialog, "edit110").setText(c.address);
        Control<QLineEdit>(dialog, "edit121").setText(c.port);
        // Shown first, so that being visible after the click proves that OK was refused.
        dialog.show();
        // Goes through the button, so the path from OK to CanClose is covered as well.
        Control<QPushButton>(dialog, "ok").click();
        EXPECT_TRUE(dialog.isVisible());
        // The checks below index the first box, so the test must stop when there is none.
        ASSERT_EQ(rig.fixture.boxes.shown.size(), 1u);
        EXPECT_EQ(rig.fixture.boxes.shown[0].text, c.message);
        EXPECT_EQ(rig.fixture.boxes.shown[0].caption, "Address Error");
        EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QWidget*>(c.focus));
        EXPECT_EQ(rig.Live().UseTcp, 0);
        EXPECT_EQ(rig.fixture.Value("p.vlp", "COMM", "Use TCP"), "0") << "written from the unchanged settings";
    }
    CommRig rig;
    cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
    Control<QRadioButton>(dialog, "radio108").setChecked(true);
    Control<QLineEdit>(dialog, "edit110").setText("10.1.2.3");
    // The highest port that is still accepted.
    Control<QLineEdit>(dialog, "edit121").setText("65535");
    EXPECT_TRUE(dialog.CanClose());
    EXPECT_EQ(rig.Live().UseTcp, 1);
    EXPECT_STREQ(rig.Live().NetworkAddress, "10.1.2.3");
    EXPECT_EQ(rig.Live().TcpPort, 65535);
}

TEST(CommunicationsOptions, WithoutTcpOnlyTheSerialGroupShowsAndTheTcpValuesStay) {
    CommRig rig;
    rig.settings.enableTCP = 0;
    CommSettings live = rig.Live();
    // The stored settings ask for TCP although it is not offered, so the dialog has to fall back
    // to serial.
    live.UseTcp = 1;
    rig.fixture.communication.SetCommSettings(live);
    cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
    dialog.show();
    for (const char* name : {"radio108", "radio109", "edit110", "edit115", "edit121", "button126", "static112",
                             "static117", "static124", "group119"})
        EXPECT_FALSE(dialog.findChild<QWidget*>(name)->isVisible()) << name;
    EXPECT_TRUE(Control<QComboBox>(dialog, "combo101").isVisible());
    EXPECT_TRUE(Control<QComboBox>(dialog, "combo101").isEnabled());
    EXPECT_SCREENSHOT(dialog, "option_communications_serial_only");
    ASSERT_TRUE(dialog.CanClose());
    EXPECT_EQ(rig.Live().UseTcp, 0);
    // The hidden fields were filled on opening, so OK writes back the same address and name.
    EXPECT_STREQ(rig.Live().NetworkAddress, "10.0.0.9");
    EXPECT_STREQ(rig.Live().TcpName, "board");
}

// ---- discovery ----

// vlwsim answering discovery requests on a port of its choice.
class SimulatedLoader {
public:
    // Starts the simulator as a child process and reads the port it chose from its standard
    // output. The read blocks until the child prints or its end of the pipe closes. On failure
    // port_ stays 0, which the tests check before going on.
    SimulatedLoader() {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child's standard output becomes the pipe, where the parent expects the port
            // number.
            dup2(out[1], 1);
            close(out[0]);
            execl(VLWSIM_PATH, VLWSIM_PATH, "--discovery", "0", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
        // The parent must close its copy of the write end; otherwise a child that dies without
        // printing would leave the read below waiting for ever.
        close(out[1]);
        FILE* lines = fdopen(out[0], "r");
        unsigned port = 0;
        if (lines && std::fscanf(lines, "%u", &port) == 1) port_ = static_cast<uint16_t>(port);
        if (lines) std::fclose(lines);
    }
    ~SimulatedLoader() {
        // After a failed pipe or fork pid_ is -1, and kill with -1 would signal every process the
        // user is allowed to signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Collects the child, so that it does not remain as a zombie.
            waitpid(pid_, nullptr, 0);
        }
    }
    uint16_t Port() const { return port_; }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// The loaders the dialog lists.
int Rows(cDiscovery& discovery) { return Control<QTreeWidget>(discovery, "list101").topLevelItemCount(); }

// Runs Qt's loop, where the discovery's own timer ticks, until the condition
// holds or the discovery stops polling (it gives up after its ticks).
template <class Condition>
bool TickUntil(cDiscovery& discovery, Condition condition) {
    LoopUntil([&] { return condition() || !DiscoveryProbe::Polling(discovery); });
    // The loop may have ended because polling stopped, so the condition itself decides the result.
    return condition();
}

TEST(Discovery, ALoaderIsListedOnceAndChosenByButtonOrDoubleClick) {
    SimulatedLoader loader;
    ASSERT_NE(loader.Port(), 0);
    CommRig rig;
    rig.discoveryPort = loader.Port();
    cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
    Control<QRadioButton>(dialog, "radio108").setChecked(true);
    // Both passes use the same options dialog, while CmDiscovery builds a new discovery dialog for
    // each.
    for (bool doubleClick : {false, true}) {
        SCOPED_TRACE(doubleClick ? "double click" : "button 102");
        rig.discovery.run = [&](cDiscovery& discovery) {
            QTreeWidget& list = Control<QTreeWidget>(discovery, "list101");
            EXPECT_EQ(list.columnCount(), 5);
            EXPECT_EQ(list.columnWidth(2), 80);
            EXPECT_FALSE(Control<QPushButton>(discovery, "button102").isEnabled());
            // Start instead of Run: the script turns the event loop itself and needs no modal
            // loop.
            discovery.Start();
            EXPECT_TRUE(TickUntil(discovery, [&] { return Rows(discovery) == 1; }));
            EXPECT_TRUE(Control<QPushButton>(discovery, "button102").isEnabled());
            QTreeWidgetItem* row = list.topLevelItem(0);
            EXPECT_EQ(row->text(0), "vlwsim");
            EXPECT_EQ(row->text(1), "127.0.0.1");
            EXPECT_EQ(row->text(2), "0");
            EXPECT_EQ(row->text(3), "Running");
            EXPECT_EQ(row->text(4), "02:00:00:00:00:01");
            EXPECT_TRUE(QApplication::overrideCursor() != nullptr) << "busy while polling";
            // The resend a second later brings the same loader again: polling ends.
            rig.loop.clock.Advance(1000);
            // With the repeated address the dialog stops polling by itself, without a failure, and
            // keeps its single row.
            EXPECT_TRUE(TickUntil(discovery, [&] { return !DiscoveryProbe::Polling(discovery); }));
            EXPECT_EQ(Rows(discovery), 1);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "cursor restored";
            if (!doubleClick) {
                discovery.show();
                EXPECT_SCREENSHOT(discovery, "option_discovery");
                discovery.Select();
                // Without a selection Select returns early: nothing is chosen and the dialog is
                // not closed.
                EXPECT_FALSE(discovery.Chosen()) << "no row selected";
                list.setCurrentItem(row);
                Control<QPushButton>(discovery, "button102").click();
            } else {
                // The handler reads the selection and not the signal's arguments, so the row must
                // be selected before the signal is sent.
                list.setCurrentItem(row);
                Q_EMIT list.itemDoubleClicked(row, 0);
            }
            EXPECT_TRUE(discovery.Chosen());
            // Same as the dialog's own result after a choice; CmDiscovery goes by Chosen.
            return QDialog::Rejected;
        };
        // Cleared so that the address found afterwards comes from this pass and not from the one
        // before.
        Control<QLineEdit>(dialog, "edit110").clear();
        dialog.CmDiscovery();
        EXPECT_EQ(Control<QLineEdit>(dialog, "edit110").text(), "127.0.0.1");
        EXPECT_EQ(Control<QLineEdit>(dialog, "edit115").text(), "vlwsim");
        EXPECT_EQ(Control<QLineEdit>(dialog, "edit121").text(), "0");
    }
}

TEST(Discovery, ASecondLoaderIsListedAboveTheFirst) {
    simboard::DiscoveryResponder responder;
    simboard::DiscoveryReply reply;
    reply.name = {'a'};
    responder.SetReply(reply);
    // Asks for any free port and gets back the one in use; 0 means that the start failed.
    const uint16_t port = responder.Start(0);
    ASSERT_NE(port, 0);
    CommRig rig;
    cDiscovery discovery(nullptr, rig.comm, port);
    discovery.Start();
    ASSERT_TRUE(TickUntil(discovery, [&] { return Rows(discovery) == 1; }));
    reply.name = {'b'};
    // The new address is what makes this a second loader. With the name alone changed, the reply
    // would count as a repeat and end the polling.
    reply.ip[3] = 2;
    responder.SetReply(reply);
    // Moves the fake clock one second on, so the next request goes out without a real wait.
    rig.loop.clock.Advance(1000);
    ASSERT_TRUE(TickUntil(discovery, [&] { return Rows(discovery) == 2; }));
    QTreeWidget& list = Control<QTreeWidget>(discovery, "list101");
    EXPECT_EQ(list.topLevelItem(0)->text(1), "127.0.0.2") << "newest first";
    EXPECT_EQ(list.topLevelItem(1)->text(1), "127.0.0.1");
}

TEST(Discovery, NoAnswerEndsWithTheErrorOverTheMainWindow) {
    simboard::DiscoveryResponder responder;
    // The responder holds its port but stays silent, so the requests arrive and no reply ever
    // comes.
    responder.SetAnswering(false);
    const uint16_t port = responder.Start(0);
    ASSERT_NE(port, 0);
    CommRig rig;
    rig.discoveryPort = port;
    cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
    dialog.show();
    int ticks = 0;
    rig.discovery.run = [&](cDiscovery& discovery) {
        discovery.Start();
        // Calls Tick directly instead of waiting for the timer. The bound of 100 keeps the test
        // from looping for ever if polling does not end.
        while (DiscoveryProbe::Polling(discovery) && ticks < 100) {
            discovery.Tick();
            ++ticks;
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        return discovery.result();
    };
    dialog.CmDiscovery();
    // Polling must end on the fiftieth tick exactly, counting the one that gives up.
    EXPECT_EQ(ticks, cDiscovery::kMaxTicks);
    ASSERT_EQ(rig.fixture.boxes.shown.size(), 1u);
    // Searches for the message inside the text, since the box may show more than the message
    // alone.
    EXPECT_NE(rig.fixture.boxes.shown[0].text.find(GetResourceString(kMsgNoLoaderAnswered)), std::string::npos);
    EXPECT_EQ(rig.fixture.boxes.shown[0].owner, static_cast<void*>(&rig.mainWindow));
    EXPECT_TRUE(dialog.isVisible()) << "the communications dialog stays open";
    // The socket was closed: the reply port can be bound again.
    int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Replies come to the port one above the discovery port.
    at.sin_port = htons(static_cast<uint16_t>(port + 1));
    // This bind would fail if the link still held its socket.
    EXPECT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    close(socketFd);
}

TEST(Discovery, ATakenReplyPortShowsTheLinksMessage) {
    // Another socket holds the port the replies come to.
    int taken = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, and getsockname below tells which one it was.
    bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t size = sizeof at;
    getsockname(taken, reinterpret_cast<sockaddr*>(&at), &size);
    CommRig rig;
    // One below the taken port, so that the reply port falls exactly on it.
    rig.discoveryPort = static_cast<uint16_t>(ntohs(at.sin_port) - 1);
    cDlgTargetOpt dialog(nullptr, rig.host, rig.Links());
    dialog.CmDiscovery();  // the start fails: no modal loop runs
    close(taken);
    ASSERT_EQ(rig.fixture.boxes.shown.size(), 1u);
    EXPECT_NE(rig.fixture.boxes.shown[0].text.find(GetResourceString(kMsgLinkFailed)), std::string::npos)
        << rig.fixture.boxes.shown[0].text;
}

TEST(Discovery, TheRealTimerPollsUntilTheLoaderAnswers) {
    SimulatedLoader loader;
    ASSERT_NE(loader.Port(), 0);
    CommRig rig;
    cDiscovery discovery(nullptr, rig.comm, loader.Port());
    // No Run here, so the dialog is not modal; the test's own loop lets the timer fire.
    discovery.Start();
    EXPECT_TRUE(LoopUntil([&] { return Rows(discovery) == 1; }));
}

}  // namespace comm_dialogs_test
