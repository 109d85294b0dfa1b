// The communications options dialog and the network discovery dialog it
// runs (Designer forms commopt_dialog.ui, discovery_dialog.ui).
#pragma once
#include <QTimer>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "commsettings.h"
#include "dialog_opt.h"
#include "ide_settings.h"
#include "main_window_core.h"
#include "option_host.h"
#include "projects.h"
#include "target_comm.h"

namespace Ui {
class DIALOG_COMMOPT;
class DIALOG_DISCOVERY;
}  // namespace Ui

inline constexpr uint32_t kCommunicationsHelp = 0x1000D00;
inline constexpr uint16_t kDiscoveryPort = 4242;

// Lists the network loaders that answer the discovery request and lets the
// user choose one. The discovery starts with Start (Run does it); a timer
// reads a reply every 100 ms until 50 ticks have passed or a loader answers
// a second time. A failure ends the dialog and is kept for the caller.
class cDiscovery : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    static constexpr int kMaxTicks = 50;
    enum Column { kName, kAddress, kPort, kStatus, kMac };

    cDiscovery(QWidget* parent, TargetComm& link, uint16_t port = kDiscoveryPort);
    ~cDiscovery() override;

    // Starts the discovery and the timer, then runs the dialog modally
    // (not when the start failed).
    int Run();
    void Start();
    // One timer tick.
    void Tick();
    // Command 102 and a double click: the selected row becomes the choice.
    void Select();

    bool Chosen() const { return chosen_; }
    const std::array<std::string, 5>& ChosenTexts() const { return chosenTexts_; }
    // The failure that ended the dialog, if any.
    std::exception_ptr Failure() const { return failure_; }

private:
    friend class DiscoveryProbe;
    void EndPolling();
    void Fail();
    bool Listed(const std::string& address) const;

    std::unique_ptr<Ui::DIALOG_DISCOVERY> ui_;
    TargetComm& link_;
    uint16_t port_;
    QTimer timer_;
    bool chosen_ = false;
    int count_ = 0;
    int ticks_ = 0;
    bool busy_ = false;
    bool started_ = false;
    std::array<std::string, 5> chosenTexts_;
    std::exception_ptr failure_;
};

// Runs the discovery dialog (its Run in the program). A test derives and
// drives the discovery instead.
class DiscoveryRunner {
public:
    virtual ~DiscoveryRunner() = default;
    virtual int Run(cDiscovery& discovery);
    // The program's.
    static DiscoveryRunner& Program();
};

struct CommunicationLinks {
    CommunicationSettings& communication;
    TVLProject& project;
    vl::ShellCompiler& compiler;  // the BIOS reload
    const vl::IdeSettings& settings;  // "EnableTCP"
    TargetComm& link;             // the discovery
    QWidget* mainWindow;          // owner of a discovery failure's box
    vl::MessageBoxes& boxes;      // a refused address, a discovery failure
    DiscoveryRunner& discovery;   // command 126
    uint16_t discoveryPort = kDiscoveryPort;
    std::string deviceFolder = "/dev";  // where the serial devices are listed from
};

class cDlgTargetOpt : public cDialogOpt {
    Q_OBJECT
public:
    cDlgTargetOpt(QWidget* parent, vl::OptionDialogsHost& host, CommunicationLinks links);
    ~cDlgTargetOpt() override;
    bool CanClose() override;
    // Command 126.
    void CmDiscovery();

private:
    void EnableLinkControls();
    void ShowDetection(bool on);
    // The port list: COM1: to COM8: (by number), then the serial devices
    // that exist, each stored by its stable name when it has one.
    void FillPorts();

    std::unique_ptr<Ui::DIALOG_COMMOPT> ui_;
    vl::OptionDialogsHost& host_;
    CommunicationLinks links_;
    CommSettings working_;
    LoaderBaudRates rates_;
};
