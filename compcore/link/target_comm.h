// The face of the target link towards the environment: it opens and closes
// the one link to the board (keeping an open link whose settings did not
// change), cancels a running request, maps each failing link code to an
// xTCErr through one table, shows each operation's name in the status
// pane, writes the packet log while logging is on, hands the last link event
// to the main window's poll, and gives the millisecond clock and a wait that
// keeps the progress box alive.
//
// The request routines (TargetRequests) run through it: a driver routine
// brackets its work with BeginRequest/EndRequest and makes its request on
// CurrentLink().
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commsettings.h"
#include "link_context.h"
#include "modem_lines.h"
#include "msgbox.h"
#include "output_queue.h"
#include "packet_log.h"
#include "progress.h"
#include "status_text.h"
#include "target_registers.h"
#include "tconnection.h"

// Makes and opens the two kinds of link. The default one makes the real
// serial and TCP transports; tests give links over memory.
class LinkFactory {
public:
    virtual ~LinkFactory() = default;
    virtual std::unique_ptr<TConnection> MakeSerial(LinkContext& context) = 0;
    // Opens (or reopens with the link's settings) in the mode; raises xConnectionErr.
    virtual void OpenSerial(TConnection& link, int mode) = 0;
    virtual std::unique_ptr<TConnection> MakeTcp(LinkContext& context) = 0;
    virtual void ConnectTcp(TConnection& link, int mode) = 0;
};

class DefaultLinkFactory final : public LinkFactory {
public:
    // modemLines and outputQueue are optional: null uses the terminal
    // driver's.
    explicit DefaultLinkFactory(ModemLines* modemLines = nullptr, OutputQueue* outputQueue = nullptr)
        : modemLines_(modemLines), outputQueue_(outputQueue) {}
    std::unique_ptr<TConnection> MakeSerial(LinkContext& context) override;
    void OpenSerial(TConnection& link, int mode) override;
    std::unique_ptr<TConnection> MakeTcp(LinkContext& context) override;
    void ConnectTcp(TConnection& link, int mode) override;

private:
    ModemLines* modemLines_;
    OutputQueue* outputQueue_;
};

// Gives the network login the key that stands for the user's pass phrase:
// the 16-byte MD5 digest of the phrase. A provider that gets no phrase
// cancels the request in progress (CancelTargetRequest) and answers false.
// The shell's provider registers the link's handlers again before it asks,
// so that the board's messages during the login are handled.
class PassPhraseProvider {
public:
    static constexpr size_t kKeySize = 16;
    virtual ~PassPhraseProvider() = default;
    virtual bool ProvidePassPhraseDigest(uint8_t key[kKeySize]) = 0;
};

// What the board told the environment and what the requests keep between
// calls; the open puts it back to its start.
class TargetBoardState {
public:
    static constexpr size_t kWatchEntries = 256;
    static constexpr size_t kWatchEntrySize = 15;
    static constexpr size_t kWatchTableSize = kWatchEntries * kWatchEntrySize;
    static constexpr uint8_t kInitialSendFlags = 8;

    void ResetForOpen() {
        TargetSendFlags = kInitialSendFlags;
        WatchResults.fill(0);
        stopAwaited = programStarted = runningWatches = deletingWatch = false;
    }

    uint8_t TargetSendFlags = kInitialSendFlags;
    std::array<uint8_t, kWatchTableSize> WatchResults{};
    bool stopAwaited = false;
    bool programStarted = false;
    bool runningWatches = false;
    bool deletingWatch = false;
    TargetRegisterSet TargetRegisters;
    uint16_t TargetStatusWord = 0;
};

// A part that registers its message handlers on each link the facade opens.
class LinkRegistration {
public:
    virtual ~LinkRegistration() = default;
    virtual void RegisterHandlers(TConnection& link) = 0;
};

class TargetComm {
public:
    static constexpr const char* kDefaultDiscoveryAddress = "255.255.255.255";

    // pane is optional (no status bar yet).
    TargetComm(LinkContext& context, LinkFactory& factory, vl::MessageBoxes& boxes, vl::ProgressText& progress,
               StatusPane* pane = nullptr);
    ~TargetComm();
    TargetComm(const TargetComm&) = delete;
    TargetComm& operator=(const TargetComm&) = delete;

    // Opens or keeps the link; raises xTCErr on failure. provider is optional.
    void OpenTargetConnection(vl::WindowHandle window, const CommSettings& settings, int mode,
                              PassPhraseProvider* provider = nullptr);
    void CloseTargetConnection();
    void CancelTargetRequest();
    bool IsTargetConnectionOpen() const { return linkOpen_; }
    void InstallPacketLog();
    bool ReadLinkEvent(LinkEvent& event);
    void RecordLinkEvent(int kind, int type, int subtype);
    void ShowLinkEvent(int kind, int type, int subtype);
    // Raises xTCErr for the code; codes 253 to 255 only show a box and return.
    void RaiseTargetError(int code);

    void SetLinkRetryCount(int count);
    int GetLinkRetryCount() const;
    void SetLinkTimeout(int milliseconds);
    int GetLinkTimeout() const;
    void SetPilotBiosAddress(uint32_t address) { pilotBiosAddress_ = address; }
    uint32_t GetPilotBiosAddress() const { return pilotBiosAddress_; }

    // Waits on the link clock, polling the progress box at least every 10 ms;
    // its xUserCancel ends the wait.
    void WaitMilliseconds(int milliseconds);

    void SetStatusText(const std::string& text) { ::SetStatusText(pane_, text); }
    void ShowConnectionText(const CommSettings& settings) { ::ShowConnectionText(pane_, settings); }

    // The "Enable TC Logging" setting and where the log goes.
    void SetPacketLogging(bool on) { logging_ = on; }
    bool PacketLogging() const { return logging_; }

    // The network loader discovery on the TCP link object (made for no
    // window when none exists). Each raises xTCErr on failure; a read that
    // finds no complete reply leaves the five texts as they were.
    void StartLoaderDiscovery(uint16_t port);
    void ReadLoaderDiscoveryReply(std::string& name, std::string& address, std::string& port, std::string& status,
                                  std::string& mac);
    void EndLoaderDiscovery();

    // ---- the driver's side, for the request routines ----
    TConnection* CurrentLink() const { return current_; }
    // The serial link object, open or not (the loader transfers reopen it).
    TConnection* SerialLinkObject() const { return serial_.get(); }
    // Raises the nesting count and clears the current link's cancel flag.
    void BeginRequest();
    void EndRequest();
    bool DriverCancelled() const { return cancel_; }
    void ClearDriverCancel() { cancel_ = false; }
    const CommSettings& LastOpenSettings() const { return lastSettings_; }
    // Opens the link anew with the values of the last open, keeping the
    // nesting count and the cancel state; then the hooks are installed and
    // the registration hook runs. Returns the link code (0 on success).
    int ReopenLink();
    // The parts that register handlers on every link (the request layer,
    // the board's own messages) join while they exist; ReopenLink has each
    // register on the new link.
    void JoinRegistration(LinkRegistration& part) { registrations_.push_back(&part); }
    void LeaveRegistration(LinkRegistration& part);
    // Each part registers its handlers on the current link (none: nothing).
    void RegisterHandlers();

    TargetBoardState& Board() { return board_; }
    LinkContext& Context() const { return context_; }
    vl::MessageBoxes& Boxes() const { return boxes_; }

private:
    friend class TargetCommProbe;

    int DriverOpen(vl::WindowHandle window, const CommSettings& settings, int mode, PassPhraseProvider* provider);
    bool CanReuse(vl::WindowHandle window, const CommSettings& settings, int mode);
    void OpenSerialLink(const CommSettings& settings, int mode);
    void OpenTcpLink(vl::WindowHandle window, const CommSettings& settings, int mode,
                     PassPhraseProvider* provider);
    static void OnLoginChallenge(const uint8_t* data, uint16_t length, uintptr_t self);
    void AnswerChallenge(const uint8_t* data, uint16_t length);
    int DriverClose();
    void DestroyLinks();
    void ShowBox(const std::string& text);
    // Runs a discovery step on the TCP link object; 0 or the link code.
    template <class Step>
    int DriveDiscovery(bool makeLink, Step step);

    LinkContext& context_;
    LinkFactory& factory_;
    vl::MessageBoxes& boxes_;
    vl::ProgressText& progress_;
    StatusPane* pane_;

    std::unique_ptr<TConnection> serial_;
    std::unique_ptr<TConnection> tcp_;
    TConnection* current_ = nullptr;
    bool haveLastOpen_ = false;
    vl::WindowHandle lastWindow_ = nullptr;
    CommSettings lastSettings_{};
    int lastMode_ = kModeNone;
    PassPhraseProvider* lastProvider_ = nullptr;
    PassPhraseProvider* loginProvider_ = nullptr;  // the provider of the TCP open under way
    int nesting_ = 0;
    bool cancel_ = false;
    uint32_t pilotBiosAddress_ = 0;

    bool linkOpen_ = false;
    bool logging_ = false;
    PacketLog log_;
    TargetBoardState board_;
    std::vector<LinkRegistration*> registrations_;
    std::string discoveryAddress_ = kDefaultDiscoveryAddress;
};

// Keeps the facade's request nesting count up while a routine talks to the
// board, also when it leaves by an exception.
class RequestScope {
public:
    explicit RequestScope(TargetComm& comm) : comm_(comm) { comm_.BeginRequest(); }
    ~RequestScope() { comm_.EndRequest(); }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    TargetComm& comm_;
};

