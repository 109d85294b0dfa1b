/*
 * Builds outgoing packets with their checksums, parses incoming bytes back into packets, and
 * matches replies with the calls that wait for them. SendPacket fills the outgoing buffers, which
 * the transport's BuildFrame and WriteBytes put on the line. On the receive thread, ReceiveLoop
 * feeds TakeByte, a state machine that ends in DispatchPacket; that fills a waiting reply buffer
 * or runs a callback through the dispatcher. SendAndWait pumps that same dispatcher, so hand-overs
 * still get through during a wait. Both threads share the handler table and one link event under
 * entryMutex_. StartReceiveThread must come before Request.
 */
#include "tconnection.h"

#include <cstring>
#include <system_error>

#include "link_checksum.h"

namespace {

// Received header layout: start byte, then the 8 header bytes.
constexpr int kRxType = 3;
constexpr int kRxSubtype = 4;
constexpr int kRxLength = 5;
constexpr int kRxCheck = 7;
// One past the last header index: position 0 holds the start byte and 1 to 8 the header, so the
// header is whole when the position reaches 9.
constexpr uint32_t kRxHeaderEnd = 9;

// Receive states.
constexpr int kHunting = 0;
constexpr int kHeader = 1;
constexpr int kData = 2;
constexpr int kCheck = 3;
// Set by HeaderComplete. The next byte, whatever its value, makes TakeByte hand the frame on as
// bad, which ends the receive thread.
constexpr int kBadHeader = 5;

// Low byte first: the bytes 0x34 0x12 read as 0x1234.
uint16_t ReadU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

void WriteU16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

TConnection::TConnection(LinkContext& context) : context_(context) {
    outgoingHeader_[0] = kFrameFlag;
    outgoingHeader_[1] = kHeaderStart;
}

TConnection::~TConnection() {
    // A concrete link has stopped its thread already; this only guards
    // against a thread left running by a link that did not.
    if (thread_.joinable()) {
        // WakeReceiveThread cannot be called from here: the derived object is already gone and the
        // function is pure virtual in this class.
        stop_ = true;
        context_.Dispatcher().WakeSenders();
        thread_.join();
    }
}

// Bits of the subtype outside the mask do not matter, so subtypes that differ only there share one
// entry. The type is not checked: callers compare it with kTypes first, and hold entryMutex_ while
// they use the reference.
PacketHandlerEntry& TConnection::Entry(uint8_t type, uint8_t subtype) {
    return handlers_[type][subtype & kSubtypeEntryMask];
}

const PacketHandlerEntry& TConnection::Entry(uint8_t type, uint8_t subtype) const {
    return handlers_[type][subtype & kSubtypeEntryMask];
}

void TConnection::RegisterHandler(uint8_t type, uint8_t subtype, PacketCallback callback,
                                  uintptr_t userValue, bool sendAndWait, bool expectsReply) {
    if (type >= kTypes) return;
    std::lock_guard<std::mutex> guard(entryMutex_);
    PacketHandlerEntry& entry = Entry(type, subtype);
    // Starts from a fresh entry, which also drops the arrived pointer and reply buffer of a wait
    // in progress; register before requests are made.
    entry = PacketHandlerEntry{};
    entry.callback = callback;
    entry.userValue = userValue;
    entry.registered = true;
    entry.sendAndWait = sendAndWait;
    entry.expectsReply = expectsReply;
}

// Returns a copy, so the caller can run the callback without holding the lock. A callback that
// makes a request or registers a handler takes entryMutex_ itself, and a std::mutex cannot be
// locked twice by one thread.
PacketHandlerEntry TConnection::GetHandlerEntry(uint8_t type, uint8_t subtype) const {
    if (type >= kTypes) return {};
    std::lock_guard<std::mutex> guard(entryMutex_);
    return Entry(type, subtype);
}

PacketHandlerEntry TConnection::ExpectReply(uint8_t type, uint8_t subtype, bool expects,
                                            uint8_t* replyBuffer) {
    if (type >= kTypes) return {};
    std::lock_guard<std::mutex> guard(entryMutex_);
    PacketHandlerEntry& entry = Entry(type, subtype);
    entry.expectsReply = expects;
    entry.replyBuffer = expects ? replyBuffer : nullptr;
    return entry;
}

void TConnection::RecordLinkEvent(int kind, int type, int subtype) {
    std::lock_guard<std::mutex> guard(entryMutex_);
    // There is one slot: a new event replaces one that nobody has taken yet.
    event_ = LinkEvent{kind, type, subtype, true};
}

bool TConnection::TakeLinkEvent(LinkEvent& event) {
    std::lock_guard<std::mutex> guard(entryMutex_);
    // With nothing pending only the present flag is written; the caller's other fields keep their
    // old values.
    event.present = event_.present;
    if (event_.present) {
        event = event_;
        event_.present = false;
    }
    return event.present;
}

// A finished wait takes only a negative reply: any other event (the loader
// dropping the line during a login, say) stays for the main window's poll.
bool TConnection::TakeNegativeReply() {
    std::lock_guard<std::mutex> guard(entryMutex_);
    if (!event_.present || event_.kind != kEventNegativeReply) return false;
    event_.present = false;
    return true;
}

// The board closed the line: no reply can come. (A thread ended by a bad
// frame leaves its event for the main window's poll, and the wait runs out.)
bool TConnection::BoardHungUp() const { return threadEnded_.load() && exitCode_.load() == kLinkPeerClosed; }

std::optional<int> TConnection::ReceiveExitCode() const {
    if (!threadEnded_.load()) return std::nullopt;
    return exitCode_.load();
}

// The outgoing header has the same layout as the received one, so the receive offset for the
// length fits here too.
uint32_t TConnection::OutgoingDataLength() const { return ReadU16(&outgoingHeader_[kRxLength]); }

// ---- sending ----

void TConnection::SendPacket(uint8_t type, uint8_t subtype, const uint8_t* data, uint32_t length) {
    if (length > kMaxSendData) throw xConnectionErr{kLinkDataTooLong};
    uint8_t* header = &outgoingHeader_[1];
    header[1] = 0;
    header[2] = type;
    header[3] = subtype;
    WriteU16(&header[4], static_cast<uint16_t>(length));
    // The header check covers the six bytes before it and must come after the length is written. A
    // receiver can then reject a damaged length before it reads any data.
    WriteU16(&header[6], LinkChecksum(header, 6));
    if (data && length) std::memcpy(outgoingData_.data(), data, length);
    // The second check runs on from the eight header bytes, header check included, into the data.
    // CheckComplete adds up in the same order. BuildFrame gets no arguments, so header, data and
    // check must all be in place before it is called.
    outgoingCheck_ = 0;
    LinkChecksum(header, PacketHeader::kSize, outgoingCheck_);
    LinkChecksum(outgoingData_.data(), length, outgoingCheck_);
    uint32_t frameLength = BuildFrame();
    context_.TraceSend(frame_.data(), frameLength);
    WriteBytes(frame_.data(), frameLength);
}

void TConnection::CheckReceiveThread() const {
    // The ended flag is tested before the active one, so a thread that died of an error reports
    // its own code and not just a closed link.
    if (threadEnded_.load()) {
        int code = exitCode_.load();
        // A thread stopped on purpose leaves nothing to answer: the link is closed.
        throw xConnectionErr{code == kLinkStopped ? kLinkClosed : code};
    }
    // No receive thread: a serial link in raw mode, or never opened.
    if (!threadActive_.load()) throw xConnectionErr{kLinkClosed};
}

// The data buffer serves both ways: its first length bytes are sent, and an awaited reply
// overwrites it from the start, up to replyCapacity bytes. A message registered without
// sendAndWait is only sent and gives 0.
uint32_t TConnection::Request(uint8_t type, uint8_t subtype, uint8_t* data, uint32_t length,
                              uint32_t replyCapacity) {
    CheckReceiveThread();
    if (type >= kTypes) throw xConnectionErr{kLinkUnregistered};
    bool sendAndWait = false;
    {
        std::lock_guard<std::mutex> guard(entryMutex_);
        PacketHandlerEntry& entry = Entry(type, subtype);
        if (!entry.registered) throw xConnectionErr{kLinkUnregistered};
        if (length > kMaxSendData) throw xConnectionErr{kLinkDataTooLong};
        sendAndWait = entry.sendAndWait;
        // The reply buffer is set only for a request that stays to receive
        // the reply; SendAndWait clears it again on every way out.
        if (sendAndWait && entry.expectsReply) {
            entry.replyBuffer = data;
            entry.replyCapacity = data ? replyCapacity : 0;
        }
    }
    // The lock's block has closed by now, as SendAndWait takes entryMutex_ again.
    if (sendAndWait) return SendAndWait(type, subtype, data, length, false);
    SendPacket(type, subtype, data, length);
    return 0;
}

// Sends the packet and pumps UI events until the receive thread sets the arrived flag. With 2
// retries and a 500 ms time-out it sends at 0, 500 and 1000 ms and gives up at 1500 ms. With
// alreadySent the same periods run, but nothing is sent.
uint32_t TConnection::SendAndWait(uint8_t type, uint8_t subtype, const uint8_t* data, uint32_t length,
                                  bool alreadySent) {
    if (type >= kTypes) throw xConnectionErr{kLinkUnregistered};
    vl::Dispatcher& dispatcher = context_.Dispatcher();
    int retries = GetRetryCount();
    context_.ClearClosed();
    // Events dispatched below can start another request inside this wait. Adding the wait level to
    // the base gives each nested wait its own timer.
    const int timerId = kReplyTimerBase + context_.EnterWait();
    std::atomic<bool> arrived{false};
    std::atomic<bool>* previousArrived;
    {
        std::lock_guard<std::mutex> guard(entryMutex_);
        PacketHandlerEntry& entry = Entry(type, subtype);
        // The flag lives on this stack frame. The outer wait's pointer is kept so that a nested
        // wait on the same entry can put it back. All this is set before the send, or a quick
        // reply could find no flag to set.
        previousArrived = entry.arrived;
        entry.arrived = &arrived;
        entry.replyLength = 0;
        entry.replyTooLong = false;
    }
    uint32_t replyLength = 0;
    bool replyTooLong = false;
    // Every way out puts the entry back, kills the timer and lowers the level.
    auto restore = [&] {
        std::lock_guard<std::mutex> guard(entryMutex_);
        PacketHandlerEntry& entry = Entry(type, subtype);
        entry.arrived = previousArrived;
        entry.replyBuffer = nullptr;
        entry.replyCapacity = 0;
        replyLength = entry.replyLength;
        replyTooLong = entry.replyTooLong;
    };
    struct Guard {
        std::function<void()> onExit;
        ~Guard() { onExit(); }
    } guard{[&] {
        restore();
        dispatcher.KillTimer(timerId);
        context_.LeaveWait();
    }};

    if (!alreadySent) SendPacket(type, subtype, data, length);
    dispatcher.SetTimer(timerId, GetReplyTimeout());
    bool timedOut = false;
    while (!arrived.load()) {
        // Looked at before each WaitNext: whoever changes one of these conditions must also wake
        // the dispatcher, as ReceiveThreadMain and SetArrived do.
        if (context_.IsClosed() || cancel_.load() || BoardHungUp()) break;
        vl::DispatchEvent event = dispatcher.WaitNext();
        if (event.kind == vl::DispatchKind::Timer && event.timerId == timerId) {
            dispatcher.KillTimer(timerId);
            if (retries <= 0) {
                timedOut = true;
                break;
            }
            --retries;
            if (!alreadySent) SendPacket(type, subtype, data, length);
            dispatcher.SetTimer(timerId, GetReplyTimeout());
            continue;
        }
        if (event.kind == vl::DispatchKind::Quit) {
            // The quit is posted again so that the loops further out see it too.
            dispatcher.PostQuit();
            throw xConnectionErr{kLinkQuit};
        }
        dispatcher.Dispatch(event);
    }
    // Detaches the flag and buffer and fetches the reply length before the outcome is judged. The
    // guard repeats this on the way out, with the same result.
    restore();
    if (timedOut) throw xConnectionErr{kLinkTimedOut};
    // A cancel wins even over a reply that has arrived. The flag stays set, so later waits end
    // here too until ClearCancel is called.
    if (cancel_.load()) throw xConnectionErr{kLinkCancelled};
    if (TakeNegativeReply()) throw xConnectionErr{kLinkNegativeReply};
    // A reply that arrived just before the board hung up still counts, hence the test of the
    // arrived flag.
    if (!arrived.load() && BoardHungUp()) throw xConnectionErr{kLinkPeerClosed};
    if (!arrived.load()) throw xConnectionErr{kLinkClosed};
    if (replyTooLong) throw xConnectionErr{kLinkReplyLength};
    return replyLength;
}

// ---- the receive thread ----

void TConnection::StartReceiveThread() {
    // The flags and parser state are reset before the thread exists, since it reads them from its
    // first step. An earlier thread must have been joined: assigning to a joinable std::thread
    // terminates the program.
    stop_ = false;
    threadEnded_ = false;
    exitCode_ = kLinkStopped;
    receiveState_ = kHunting;
    escapePending_ = false;
    linkMode_ = kModePackets;
    threadActive_ = true;
    try {
        thread_ = std::thread([this] { ReceiveThreadMain(); });
    } catch (const std::system_error&) {
        threadActive_ = false;
        throw xConnectionErr{kLinkThreadFailed};
    }
}

void TConnection::StopReceiveThread() {
    // The flag goes up before the wake-ups, so a thread roused from a read or a hand-over finds it
    // set and ends instead of blocking again.
    stop_ = true;
    if (!thread_.joinable()) return;
    WakeReceiveThread();
    context_.Dispatcher().WakeSenders();
    thread_.join();
}

// While a stop is under way the given code gives way to kLinkStopped, so a read that fails because
// the link is being closed does not count as an error.
void TConnection::EndReceiveThread(int code) { throw ThreadEnd{stop_.load() ? kLinkStopped : code}; }

void TConnection::ReceiveThreadMain() {
    int code = kLinkStopped;
    try {
        while (!stop_.load()) ReceiveLoop();
    } catch (const ThreadEnd& end) {
        code = end.code;
    } catch (...) {
        code = kLinkTimedOut;
    }
    // The code is stored before the ended flag, because readers test the flag and then read the
    // code. Both come before Wake, or the waiting request could look too early and go back to
    // sleep.
    exitCode_ = code;
    threadEnded_ = true;
    // A request waiting in the pump looks at the link again.
    context_.Dispatcher().Wake();
    threadActive_ = false;
}

// A frame may be split over several reads: state and position are members, so parsing goes on
// where the last byte left it.
void TConnection::ReceiveLoop() {
    if (stop_.load()) EndReceiveThread(kLinkStopped);
    WaitForInput();
    SetInput(0);
    while (ReadInput() != 0) {
        inputPosition_ = 0;
        while (inputCount_ > 0) TakeByte(NextByte());
    }
}

void TConnection::TakeByte(uint8_t byte) {
    switch (receiveState_) {
    case kHunting:
        receivePosition_ = 0;
        expectedLength_ = 0;
        // Nothing in this class leaves kHunting for kHeader; BeginFrame has to do that through
        // SetReceiveState once it recognises a start.
        BeginFrame(byte, receivePosition_);
        return;
    case kHeader:
        UnstuffByte(receivedHeader_.data(), receivePosition_, byte);
        if (receivePosition_ == kRxHeaderEnd) HeaderComplete();
        return;
    case kData:
        // A packet without data has no data phase: the byte in hand is already the first check
        // byte and falls through to kCheck. The position is still 0 from HeaderComplete.
        if (expectedLength_ > 0) {
            UnstuffByte(receivedData_.data(), receivePosition_, byte);
            if (receivePosition_ == expectedLength_) {
                receivePosition_ = 0;
                receiveState_ = kCheck;
            }
            return;
        }
        receiveState_ = kCheck;
        [[fallthrough]];
    case kCheck:
        UnstuffByte(receivedCheck_.data(), receivePosition_, byte);
        if (receivePosition_ == 2) CheckComplete();
        return;
    case kBadHeader:
        HandOnFrame(false);
        return;
    default:
        receiveState_ = kHunting;
        return;
    }
}

void TConnection::HeaderComplete() {
    uint16_t length = ReadU16(&receivedHeader_[kRxLength]);
    uint16_t check = LinkChecksum(&receivedHeader_[1], 6);
    // The limit keeps the data phase inside receivedData_: a length of 32768 just fits, 32769 is
    // refused even with a correct check.
    if (length > kMaxReceiveData || check != ReadU16(&receivedHeader_[kRxCheck])) {
        receiveState_ = kBadHeader;
        return;
    }
    expectedLength_ = length;
    receivePosition_ = 0;
    receiveState_ = kData;
}

void TConnection::CheckComplete() {
    uint16_t check = 0;
    LinkChecksum(&receivedHeader_[1], PacketHeader::kSize, check);
    LinkChecksum(receivedData_.data(), expectedLength_, check);
    HandOnFrame(check == ReadU16(receivedCheck_.data()));
}

uint16_t TConnection::ReceivedLength() const { return ReadU16(&receivedHeader_[kRxLength]); }

void TConnection::HandOnFrame(bool good) {
    if (stop_.load()) EndReceiveThread(kLinkStopped);
    // After a bad frame the length field may hold anything, so the trace is given no data bytes.
    uint16_t length = good ? ReceivedLength() : 0;
    context_.TraceReceive(receivedHeader_.data(), receivedData_.data(), length, receivedCheck_.data());
    DispatchPacket(good);
    receivedHeader_.fill(0);
    receivedData_.fill(0);
    receivedCheck_.fill(0);
    receiveState_ = kHunting;
    if (stop_.load()) EndReceiveThread(kLinkStopped);
}

void TConnection::DispatchPacket(bool good) {
    uint8_t type = receivedHeader_[kRxType];
    uint8_t subtype = receivedHeader_[kRxSubtype];
    if (!good) {
        RecordLinkEvent(kEventBadFrame, type, subtype & kSubtypeEntryMask);
        EndReceiveThread(kLinkBadFrame);
    }
    PacketHandlerEntry entry;
    // The type comes off the line and can exceed the table; the entry then stays empty and the
    // packet is treated as unhandled. An entry that expects a reply takes the first branch below,
    // so its callback is not run.
    if (type < kTypes) entry = GetHandlerEntry(type, subtype);
    uint16_t length = ReceivedLength();
    if (entry.registered && entry.expectsReply) {
        DispatchReply(entry, type, subtype, length);
    } else if (entry.registered && entry.callback) {
        DispatchToCallback(entry, type, subtype, length);
    } else {
        RecordLinkEvent(kEventUnhandled, type, subtype & kSubtypeEntryMask);
        EndReceiveThread(kLinkUnregistered);
    }
}

void TConnection::DispatchReply(PacketHandlerEntry&, uint8_t type, uint8_t subtype, uint16_t length) {
    // Recorded before the arrived flag is set, so the woken waiter finds the event in
    // TakeNegativeReply.
    if (subtype & kSubtypeNegative) RecordLinkEvent(kEventNegativeReply, type, subtype);
    {
        // The copy and the waiter's release of its buffer share this lock, so
        // a reply nobody waits for any more is dropped, never written.
        std::lock_guard<std::mutex> guard(entryMutex_);
        PacketHandlerEntry& live = Entry(type, subtype);
        if (live.replyBuffer) {
            live.replyLength = length;
            // A reply is copied whole or not at all: 20 bytes for a capacity of 16 leave the
            // buffer untouched, and SendAndWait throws kLinkReplyLength.
            if (length > live.replyCapacity)
                live.replyTooLong = true;
            else
                std::memcpy(live.replyBuffer, receivedData_.data(), length);
        }
    }
    // The empty job makes the receive thread wait its turn with the UI thread before it reports
    // the arrival.
    HandOver([] {});
    SetArrived(type, subtype);
}

void TConnection::DispatchToCallback(PacketHandlerEntry& entry, uint8_t type, uint8_t subtype,
                                     uint16_t length) {
    if (subtype & kSubtypeNegative) RecordLinkEvent(kEventNegativeReply, type, subtype);
    {
        std::lock_guard<std::mutex> guard(entryMutex_);
        PacketHandlerEntry& live = Entry(type, subtype);
        // The entry and the callback get a pointer into receivedData_, not a copy. HandOnFrame
        // zeroes that buffer after dispatch, so bytes needed later must be copied by the callback.
        live.receivedData = receivedData_.data();
        live.receivedLength = length;
    }
    const uint8_t* data = receivedData_.data();
    PacketCallback callback = entry.callback;
    uintptr_t userValue = entry.userValue;
    HandOver([callback, data, length, userValue] { callback(data, length, userValue); });
    SetArrived(type, subtype);
}

void TConnection::HandOver(std::function<void()> work) {
    if (stop_.load()) EndReceiveThread(kLinkStopped);
    if (context_.Dispatcher().SendSync(std::move(work), stop_) == vl::HandOverResult::Abandoned)
        EndReceiveThread(kLinkStopped);
}

void TConnection::SetArrived(uint8_t type, uint8_t subtype) {
    {
        std::lock_guard<std::mutex> guard(entryMutex_);
        PacketHandlerEntry& live = Entry(type, subtype);
        // Restoring the entry takes the same lock, so this never writes to the flag of a wait that
        // has already returned.
        if (live.arrived) live.arrived->store(true);
    }
    context_.Dispatcher().Wake();
}
