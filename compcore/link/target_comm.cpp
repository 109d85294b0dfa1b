/*
 * Opens, reuses, reopens and closes the current link to the board and turns link failures into
 * errors for the environment. An open runs through DriverOpen, which keeps the present link when
 * CanReuse agrees and otherwise builds a new one with the factory; link exceptions become integer
 * codes there, and RaiseTargetError turns a code into an xTCErr or a box. serial_ and tcp_ own the
 * link objects while current_ only points at one of them, so it has to be cleared before that
 * owner is reset. nesting_ tells whether a request is running, which decides whether a cancel has
 * effect and whether a close may destroy the links.
 */
#include "target_comm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <md5.h>
#include <string.h>

#include "clock.h"
#include "error_sites.h"
#include "message_ids.h"
#include "resources.h"
#include "serial_connection.h"
#include "tcp_connection.h"
#include "xerr.h"

namespace {

constexpr int kMaxPollPauseMs = 10;
constexpr uint8_t kSessionStart = 3;
constexpr size_t kChallengeSize = 16;
// The first byte of a challenge. AnswerChallenge tests only for kChallengePhrase, so an unknown
// kind is handled like kChallengeOpen.
enum : uint8_t { kChallengeOpen = 0, kChallengePhrase = 1 };

struct CodeText {
    int code;
    MessageId message;
};

// The message of each link code that has its own; every other code raises
// the general link failure.
constexpr CodeText kRaisedTexts[] = {
    {kRawIdBlockMissing, kMsgIdBlockNoMarkers},
    {kRawIdBlockCrc, kMsgIdBlockCrc},
    {kRawWriteUnanswered, kMsgLoaderWriteRefused},
    {kRawHeadRefused, kMsgLoaderNoAck},
    {kRawReadCheck, kMsgLoaderReadCheck},
    {kRawWordReply, kMsgLoaderWordReadInvalid},
    {kRawByteReply, kMsgLoaderByteReadInvalid},
    {kPilotBiosFile, kMsgPilotBiosNotOpened},
    {kColdLoaderFile, kMsgColdLoaderNotOpened},
    {kColdLoaderNoDsr, kMsgColdLoaderNoDsr},
    {kLinkTimedOut, kMsgTargetTimeout},
    {kLinkCancelled, kMsgRequestCancelled},
    {kLinkPortSettingsFailed, kMsgSerialSettingsFailed},
    {kLinkPortOpenFailed, kMsgSerialOpenFailed},
};

// The codes of a board without a debug feature: only a box, no exception.
constexpr CodeText kBoxedTexts[] = {
    {kBoardWatchesOff, kMsgWatchesNotEnabled},
    {kBoardSteppingOff, kMsgSteppingNotEnabled},
    {kBoardBreakpointsOff, kMsgBreakpointsNotEnabled},
};

// N is deduced from the table, so rows can be added without a separate count. The result points
// into the static table, or is null for a code that has no row.
template <std::size_t N>
const CodeText* FindCode(const CodeText (&table)[N], int code) {
    for (const CodeText& entry : table)
        if (entry.code == code) return &entry;
    return nullptr;
}

}  // namespace

// ---- the default transports ----

std::unique_ptr<TConnection> DefaultLinkFactory::MakeSerial(LinkContext& context) {
    return std::make_unique<TSerialConnection>(context, modemLines_, outputQueue_);
}

void DefaultLinkFactory::OpenSerial(TConnection& link, int mode) {
    // The cast is unchecked: the link must come from MakeSerial of this class, as any other type
    // would be undefined behaviour.
    static_cast<TSerialConnection&>(link).OpenPort(mode);
}

std::unique_ptr<TConnection> DefaultLinkFactory::MakeTcp(LinkContext& context) {
    return std::make_unique<TEthernetConnection>(context);
}

void DefaultLinkFactory::ConnectTcp(TConnection& link, int mode) {
    // The same condition as in OpenSerial holds here, for links from MakeTcp.
    static_cast<TEthernetConnection&>(link).Connect(mode);
}

// ---- the facade ----

TargetComm::TargetComm(LinkContext& context, LinkFactory& factory, vl::MessageBoxes& boxes,
                       vl::ProgressText& progress, StatusPane* pane)
    : context_(context), factory_(factory), boxes_(boxes), progress_(progress), pane_(pane) {}

TargetComm::~TargetComm() {
    // The context is only borrowed and can outlive log_, so both traces are emptied before the
    // links and members go.
    context_.SetSendTrace({});
    context_.SetReceiveTrace({});
    DestroyLinks();
}

void TargetComm::DestroyLinks() {
    // Cleared first, so that current_ never points at a destroyed link.
    current_ = nullptr;
    serial_.reset();
    tcp_.reset();
}

void TargetComm::BeginRequest() {
    // A cancel left over from an earlier request means nothing to a new one.
    if (nesting_ == 0) cancel_ = false;
    ++nesting_;
    // The link's own flag is cleared at every level, but cancel_ only at the outermost: an inner
    // request begun at nesting 1 leaves it set, so the outer routine still sees the cancel through
    // DriverCancelled.
    if (current_) current_->ClearCancel();
}

void TargetComm::EndRequest() { --nesting_; }

void TargetComm::OpenTargetConnection(vl::WindowHandle window, const CommSettings& settings, int mode,
                                      PassPhraseProvider* provider) {
    SetStatusText("Opening Connection");
    int code = DriverOpen(window, settings, mode, provider);
    if (code != 0) RaiseTargetError(code);
    // This is also reached when the link was kept, so a repeated open resets the board state even
    // though no new link was made.
    board_.ResetForOpen();
    linkOpen_ = true;
    if (logging_) log_.Open();
    SetStatusText("");
}

int TargetComm::DriverOpen(vl::WindowHandle window, const CommSettings& settings, int mode,
                           PassPhraseProvider* provider) {
    nesting_ = 0;
    cancel_ = false;
    // The open itself counts as a request. CancelTargetRequest ignores calls at nesting 0, so
    // without this a login that gets no pass phrase could not end the open.
    BeginRequest();
    int code = 0;
    try {
        if (!CanReuse(window, settings, mode)) {
            if (settings.UseTcp)
                OpenTcpLink(window, settings, mode, provider);
            else
                OpenSerialLink(settings, mode);
        }
        // Recorded only after success: a failed open throws past these lines and leaves the
        // earlier values for ReopenLink and LastOpenSettings.
        haveLastOpen_ = true;
        lastWindow_ = window;
        lastSettings_ = settings;
        lastMode_ = mode;
        lastProvider_ = provider;
    } catch (const xConnectionErr& e) {
        code = e.code;
    }
    EndRequest();
    return code;
}

// Decides whether the current link can serve the new open. It is not a pure test: a TCP link that
// differs only in mode is switched to the new mode here, while a serial link must match in mode
// too. Settings that are not compared, such as SerialResponseTimeout, do not reach a kept link.
bool TargetComm::CanReuse(vl::WindowHandle window, const CommSettings& settings, int mode) {
    if (!haveLastOpen_ || !current_ || !current_->IsOpen()) return false;
    // A link whose receive thread has ended answers nothing any more.
    if (current_->ReceiveExitCode().has_value()) return false;
    // UseTcp is compared as a truth value, so two different nonzero values still count as the same
    // kind of link.
    if (window != lastWindow_ || (settings.UseTcp != 0) != (lastSettings_.UseTcp != 0)) return false;
    if (settings.UseTcp) {
        // The whole arrays are compared, including bytes behind a terminator, so different
        // leftovers there also lead to a new link.
        if (std::memcmp(settings.NetworkAddress, lastSettings_.NetworkAddress, sizeof settings.NetworkAddress) ||
            settings.TcpPort != lastSettings_.TcpPort ||
            std::memcmp(settings.TcpName, lastSettings_.TcpName, sizeof settings.TcpName))
            return false;
        if (mode != lastMode_) current_->SetLinkMode(mode);
        return true;
    }
    return settings.Port == lastSettings_.Port && settings.CurrentBaudRate == lastSettings_.CurrentBaudRate &&
           settings.DtrControl == lastSettings_.DtrControl && settings.RtsControl == lastSettings_.RtsControl &&
           settings.StopBits == lastSettings_.StopBits && mode == lastMode_;
}

void TargetComm::OpenSerialLink(const CommSettings& settings, int mode) {
    // The old serial object is destroyed before its successor is made. A current TCP link is left
    // alone here and merely stops being current below.
    if (current_ == serial_.get()) current_ = nullptr;
    serial_.reset();
    serial_ = factory_.MakeSerial(context_);
    // Set before the open, so that a cancel arriving meanwhile reaches this link.
    current_ = serial_.get();
    // OpenSerial is given only the mode, so the port and its parameters must already be on the
    // link.
    serial_->SetSettings(settings);
    factory_.OpenSerial(*serial_, mode);
}

void TargetComm::OpenTcpLink(vl::WindowHandle, const CommSettings& settings, int mode,
                             PassPhraseProvider* provider) {
    if (current_ == tcp_.get()) current_ = nullptr;
    tcp_.reset();
    tcp_ = factory_.MakeTcp(context_);
    current_ = tcp_.get();
    TConnection& link = *tcp_;
    // The challenge handler has no parameter for the provider, so AnswerChallenge picks it up from
    // this member.
    loginProvider_ = provider;
    // The handlers are registered before ConnectTcp, so a challenge that follows the connection at
    // once finds them. The callback is a plain function, so this object travels as an integer and
    // has to stay alive as long as the link can call it.
    link.RegisterHandler(board::kLoginChallenge, OnLoginChallenge, reinterpret_cast<uintptr_t>(this), true, false);
    link.RegisterHandler(board::kLoginAnswer, nullptr, 0, false, false);
    link.RegisterHandler(board::kLoginSession, nullptr, 0, true, true);
    link.SetSettings(settings);
    factory_.ConnectTcp(link, mode);
    // Nothing is sent: the wait ends when the loader's challenge was answered.
    link.SendAndWait(board::kLoginChallenge, nullptr, 0, true);
    uint8_t session = kSessionStart;
    // Failures up to this point leave the function and fail the open; only the session request may
    // fail without consequence.
    try {
        link.Request(board::kLoginSession, &session, 1, 1);
    } catch (const xConnectionErr&) {
        // A loader that does not confirm the session is still usable.
    }
}

void TargetComm::OnLoginChallenge(const uint8_t* data, uint16_t length, uintptr_t self) {
    reinterpret_cast<TargetComm*>(self)->AnswerChallenge(data, length);
}

// The answer to a challenge: MD5 of its 16 bytes followed by the key for the
// kind that asks for the phrase, else 16 zero bytes. Neither key nor answer
// outlives the call.
void TargetComm::AnswerChallenge(const uint8_t* data, uint16_t length) {
    uint8_t challenge[kChallengeSize] = {};
    // The test on length keeps the unsigned subtraction from wrapping at 0. A message of 9 bytes
    // fills 8 challenge bytes and leaves 8 zero; one of 20 bytes supplies the 16 and its last 3
    // are ignored.
    if (length > 1) std::memcpy(challenge, data + 1, std::min<size_t>(length - 1u, kChallengeSize));
    const uint8_t kind = length > 0 ? data[0] : 0;
    uint8_t answer[MD5_DIGEST_LENGTH] = {};
    if (kind == kChallengePhrase) {
        uint8_t key[PassPhraseProvider::kKeySize] = {};
        // A missing provider counts as a refusal: no answer is sent, and the cancel ends the wait
        // in OpenTcpLink.
        if (!loginProvider_ || !loginProvider_->ProvidePassPhraseDigest(key)) {
            // The provider may have written part of the key before giving up. explicit_bzero is
            // used because a compiler may drop a memset on a buffer that is not read again.
            explicit_bzero(key, sizeof key);
            CancelTargetRequest();
            return;
        }
        MD5_CTX md5;
        MD5Init(&md5);
        MD5Update(&md5, challenge, sizeof challenge);
        MD5Update(&md5, key, sizeof key);
        MD5Final(answer, &md5);
        explicit_bzero(key, sizeof key);
        // The hash context can still hold key bytes or state derived from them, so it is wiped
        // too.
        explicit_bzero(&md5, sizeof md5);
    }
    if (TConnection* link = current_) {
        try {
            link->Request(board::kLoginAnswer, answer, sizeof answer, sizeof answer);
        } catch (const xConnectionErr&) {
            // The open's wait meets the same failure.
        }
    }
    explicit_bzero(answer, sizeof answer);
}

int TargetComm::ReopenLink() {
    if (!haveLastOpen_) return kLinkClosed;
    if (current_) current_->Close();
    try {
        if (lastSettings_.UseTcp)
            OpenTcpLink(lastWindow_, lastSettings_, lastMode_, lastProvider_);
        else
            OpenSerialLink(lastSettings_, lastMode_);
    } catch (const xConnectionErr& e) {
        return e.code;
    }
    // The parts' handlers belong to the replaced link object and must be registered again.
    // OpenTargetConnection does neither of these two steps, so its caller has to.
    RegisterHandlers();
    InstallPacketLog();
    return 0;
}

// The list holds borrowed pointers, so a part must leave before it is destroyed, or
// RegisterHandlers would call a dead object. A part that joined twice is removed completely.
void TargetComm::LeaveRegistration(LinkRegistration& part) {
    registrations_.erase(std::remove(registrations_.begin(), registrations_.end(), &part), registrations_.end());
}

void TargetComm::RegisterHandlers() {
    TConnection* link = CurrentLink();
    if (!link) return;
    // A part must not join or leave from inside this call, since changing the vector would
    // invalidate the running loop.
    for (LinkRegistration* part : registrations_) part->RegisterHandlers(*link);
}

void TargetComm::CloseTargetConnection() {
    SetStatusText("Closing Connection");
    // During a request the links are closed but linkOpen_ stays true and the log stays open; a
    // further close after the request has ended completes the work.
    if (DriverClose() == kLinkClosedInRequest) {
        CancelTargetRequest();
        return;
    }
    linkOpen_ = false;
    log_.Close();
    SetStatusText("");
}

int TargetComm::DriverClose() {
    // Both objects are closed: an older link of the other kind must not keep
    // a receive thread running after the close.
    if (serial_) serial_->Close();
    if (tcp_) tcp_->Close();
    // A routine further up the stack may still be using the link pointer, so the objects are
    // destroyed only when no request is running.
    if (nesting_ > 0) return kLinkClosedInRequest;
    DestroyLinks();
    return 0;
}

void TargetComm::CancelTargetRequest() {
    if (!current_ || nesting_ <= 0) return;
    current_->Cancel();
    cancel_ = true;
    // The wake comes last, so that a wait it ends finds the cancel already recorded on the link
    // and in cancel_.
    context_.Dispatcher().Wake();
}

void TargetComm::InstallPacketLog() {
    // Has no effect before a link exists, so it must be called after the open.
    if (logging_ && current_) log_.InstallOn(context_);
}

bool TargetComm::ReadLinkEvent(LinkEvent& event) {
    // Reset first, so the caller gets an empty event rather than old contents when there is no
    // link.
    event = LinkEvent{};
    if (!current_) return false;
    return current_->TakeLinkEvent(event);
}

void TargetComm::RecordLinkEvent(int kind, int type, int subtype) {
    if (current_) current_->RecordLinkEvent(kind, type, subtype);
}

void TargetComm::ShowBox(const std::string& text) {
    boxes_.Show({nullptr, text, "error", vl::BoxKind::Error, vl::BoxButtons::Ok});
}

void TargetComm::ShowLinkEvent(int kind, int type, int subtype) {
    switch (kind) {
    case kEventNegativeReply: ShowBox(FormatNumbered(kMsgNegativeReplyEvent, type, subtype)); break;
    case kEventUnhandled: ShowBox(FormatNumbered(kMsgUnhandledEvent, type, subtype)); break;
    case kEventBadFrame: ShowBox(FormatNumbered(kMsgBadFrameEvent, type, subtype)); break;
    case kEventLoaderDropped: ShowBox("Loader dropped connection with Velmora"); break;
    default: break;
    }
}

void TargetComm::RaiseTargetError(int code) {
    SetStatusText("Communication error");
    // Handled ahead of the tables because its text needs the device name and the system error,
    // which the context keeps and a bare code cannot carry.
    if (code == kLinkPortOpenFailed) {
        const LinkContext::PortFailure& failure = context_.LastPortFailure();
        throw AtSite<xTCErr>(error_site::kTargetLinkFailure, kMsgSerialOpenFailed,
                             FormatNumbered(kMsgSerialOpenFailed, failure.device, std::strerror(failure.systemError)));
    }
    if (const CodeText* boxed = FindCode(kBoxedTexts, code)) {
        ShowBox(GetResourceString(boxed->message));
        return;
    }
    const CodeText* raised = FindCode(kRaisedTexts, code);
    throw AtSite<xTCErr>(error_site::kTargetLinkFailure, raised ? raised->message : kMsgLinkFailed);
}

// The count is kept on the link alone: without a link it is dropped, and a link made later does
// not receive it. The timeout below works the same way.
void TargetComm::SetLinkRetryCount(int count) {
    if (current_) current_->SetRetryCount(count);
}

int TargetComm::GetLinkRetryCount() const { return current_ ? current_->GetRetryCount() : 0; }

void TargetComm::SetLinkTimeout(int milliseconds) {
    if (current_) current_->SetReplyTimeout(milliseconds);
}

int TargetComm::GetLinkTimeout() const { return current_ ? current_->GetReplyTimeout() : 0; }


void TargetComm::WaitMilliseconds(int milliseconds) {
    vl::LinkClock& clock = context_.Clock();
    // A negative time counts as 0, and then the loop ends without a single poll.
    const int64_t deadline = clock.Now() + std::max(milliseconds, 0);
    for (int64_t now = clock.Now(); now < deadline; now = clock.Now()) {
        progress_.Poll();
        // Sleeps at most 10 ms and never past the deadline: a wait of 15 ms starting at 0 polls at
        // 0 and 10 and sleeps until 10 and then 15. An exception from Poll leaves the wait at
        // once.
        clock.SleepUntil(std::min(deadline, now + kMaxPollPauseMs));
    }
}

// ---- loader discovery ----

template <class Step>
int TargetComm::DriveDiscovery(bool makeLink, Step step) {
    // The new object is stored in tcp_ but does not become current_, so a discovery can run beside
    // an open serial link.
    if (!tcp_ && makeLink) tcp_ = factory_.MakeTcp(context_);
    auto* link = dynamic_cast<TEthernetConnection*>(tcp_.get());
    // With makeLink false, having no suitable link means there is nothing to do and counts as
    // success.
    if (!link) return makeLink ? kLinkClosed : 0;
    try {
        step(*link);
    } catch (const xConnectionErr& e) {
        return e.code;
    }
    return 0;
}

void TargetComm::StartLoaderDiscovery(uint16_t port) {
    SetStatusText("Initializing Discovery");
    int code = DriveDiscovery(true, [&](TEthernetConnection& link) {
        link.StartLoaderDiscovery(port, discoveryAddress_);
    });
    if (code != 0) RaiseTargetError(code);
    SetStatusText("");
}

void TargetComm::ReadLoaderDiscoveryReply(std::string& name, std::string& address, std::string& port,
                                          std::string& status, std::string& mac) {
    SetStatusText("Discovering attached loaders");
    DiscoveredLoader loader;
    bool found = false;
    int code = DriveDiscovery(true, [&](TEthernetConnection& link) { found = link.ReadLoaderDiscoveryReply(loader); });
    if (code != 0) RaiseTargetError(code);
    if (found) {
        name = loader.name;
        address = loader.address;
        port = loader.port;
        status = loader.status;
        mac = loader.mac;
    }
    SetStatusText("");
}

void TargetComm::EndLoaderDiscovery() {
    SetStatusText("Ending Discovery");
    // Passing false avoids making a link object merely to end a discovery that never began.
    DriveDiscovery(false, [](TEthernetConnection& link) { link.EndLoaderDiscovery(); });
    SetStatusText("");
}
