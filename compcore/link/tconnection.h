// The packet layer of the target link: the handler table, frames built and
// parsed in fixed buffers, a receive thread running the frame state machine,
// passing each message to the UI thread, and requests that send and then
// wait (with resends and a time-out) for the board's answer.
//
// Two threads touch a link. The user-interface thread makes every request,
// opens and closes. The receive thread reads input and parses frames; it hands
// each message to the user-interface thread through the dispatcher and waits
// until that has run (or released it early). Concrete links supply the byte
// operations; TSerialFraming and TTcpFraming (link_framing.h) supply the two
// framings.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "commsettings.h"
#include "link_context.h"
#include "link_types.h"

class TConnection {
public:
    static constexpr uint32_t kMaxSendData = 16384;
    static constexpr uint32_t kMaxReceiveData = 32768;
    static constexpr uint32_t kFrameBufferSize = 65584;
    static constexpr uint32_t kInputBufferSize = 16384;
    static constexpr int kTypes = 2;
    static constexpr int kEntriesPerType = 64;
    static constexpr int kReplyTimerBase = 1000;

    explicit TConnection(LinkContext& context);
    // Concrete links stop the receive thread in their own destructor.
    virtual ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    virtual void SendPacket(uint8_t type, uint8_t subtype, const uint8_t* data, uint32_t length);
    // Returns the length of the reply copied into the entry's reply buffer.
    virtual uint32_t SendAndWait(uint8_t type, uint8_t subtype, const uint8_t* data, uint32_t length,
                                 bool alreadySent);
    // The data buffer holds replyCapacity bytes; an awaited reply is copied
    // into it. Returns the reply's length (0 for messages without a wait).
    virtual uint32_t Request(uint8_t type, uint8_t subtype, uint8_t* data, uint32_t length,
                             uint32_t replyCapacity);
    // The same, by the message's name (board_protocol.h).
    uint32_t Request(BoardMessage message, uint8_t* data, uint32_t length, uint32_t replyCapacity) {
        return Request(message.type, message.subtype, data, length, replyCapacity);
    }
    uint32_t Request(BoardMessage message, uint8_t* data, uint32_t length) {
        return Request(message.type, message.subtype, data, length, length);
    }
    uint32_t SendAndWait(BoardMessage message, const uint8_t* data, uint32_t length, bool alreadySent) {
        return SendAndWait(message.type, message.subtype, data, length, alreadySent);
    }
    virtual PacketHandlerEntry ExpectReply(uint8_t type, uint8_t subtype, bool expects,
                                           uint8_t* replyBuffer);
    virtual void SetLinkMode(int mode) = 0;
    virtual void WriteRaw(const uint8_t* data, uint32_t length) = 0;
    virtual void ReadRaw(uint8_t* buffer, uint32_t length) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    virtual void SetRetryCount(int count) = 0;
    virtual int GetRetryCount() const = 0;
    virtual int GetReplyTimeout() const = 0;
    virtual void SetReplyTimeout(int milliseconds) = 0;
    virtual void ReceiveLoop();
    virtual void Cancel() { cancel_ = true; }
    void ClearCancel() { cancel_ = false; }
    bool Cancelled() const { return cancel_.load(); }

    void RegisterHandler(uint8_t type, uint8_t subtype, PacketCallback callback, uintptr_t userValue,
                         bool sendAndWait, bool expectsReply);
    PacketHandlerEntry GetHandlerEntry(uint8_t type, uint8_t subtype) const;
    void RegisterHandler(BoardMessage message, PacketCallback callback, uintptr_t userValue, bool sendAndWait,
                         bool expectsReply) {
        RegisterHandler(message.type, message.subtype, callback, userValue, sendAndWait, expectsReply);
    }
    PacketHandlerEntry GetHandlerEntry(BoardMessage message) const {
        return GetHandlerEntry(message.type, message.subtype);
    }
    void RecordLinkEvent(int kind, int type, int subtype);
    // Copies the event out; clears it when present. Returns its present flag.
    bool TakeLinkEvent(LinkEvent& event);

    // The receive thread's exit code once it has ended; none while it runs
    // or before it ever ran.
    std::optional<int> ReceiveExitCode() const;
    int LinkModeValue() const { return linkMode_.load(); }

    void SetSettings(const CommSettings& settings) { settings_ = settings; }
    const CommSettings& Settings() const { return settings_; }

protected:
    virtual void WriteBytes(const uint8_t* frame, uint32_t length) = 0;
    virtual void WaitForInput() = 0;
    // Fills the input buffer (SetInput) and returns the byte count.
    virtual uint32_t ReadInput() = 0;
    virtual uint8_t NextByte() = 0;
    virtual void UnstuffByte(uint8_t* buffer, uint32_t& position, uint8_t byte) = 0;
    virtual void BeginFrame(uint8_t byte, uint32_t& position) = 0;
    virtual uint32_t BuildFrame() = 0;
    // Makes a receive thread blocked in WaitForInput or ReadInput look at the
    // stop flag.
    virtual void WakeReceiveThread() = 0;

    // For the transports. Starts the receive thread in packet mode.
    void StartReceiveThread();
    // Sets the stop flag, wakes the thread and any hand-over it waits in,
    // and joins it. Safe from inside a handed-over callback.
    void StopReceiveThread();
    // Ends the receive thread (unwinds to its start routine) with the code,
    // or with 0 when the stop flag is set.
    [[noreturn]] void EndReceiveThread(int code);
    bool StopRequested() const { return stop_.load(); }
    void RequestStop() { stop_ = true; }
    void SetLinkModeValue(int mode) { linkMode_ = mode; }
    LinkContext& Context() const { return context_; }
    CommSettings& MutableSettings() { return settings_; }

    // The byte layer's view of the buffers.
    uint8_t* ReceivedHeader() { return receivedHeader_.data(); }
    const uint8_t* OutgoingHeader() const { return outgoingHeader_.data(); }
    const uint8_t* OutgoingData() const { return outgoingData_.data(); }
    uint32_t OutgoingDataLength() const;
    uint16_t OutgoingCheck() const { return outgoingCheck_; }
    uint8_t* FrameBuffer() { return frame_.data(); }
    uint8_t* InputBuffer() { return input_.data(); }
    // The last read: count bytes from the start of the input buffer.
    void SetInput(uint32_t count) {
        inputCount_ = count;
        inputPosition_ = 0;
    }
    uint8_t TakeInputByte() {
        --inputCount_;
        return input_[inputPosition_++];
    }
    int ReceiveState() const { return receiveState_; }
    void SetReceiveState(int state) { receiveState_ = state; }
    bool EscapePending() const { return escapePending_; }
    void SetEscapePending(bool pending) { escapePending_ = pending; }

private:
    friend class TConnectionProbe;

    struct ThreadEnd {
        int code;
    };

    void ReceiveThreadMain();
    void CheckReceiveThread() const;
    bool BoardHungUp() const;
    void TakeByte(uint8_t byte);
    void HeaderComplete();
    void CheckComplete();
    void HandOnFrame(bool good);
    void DispatchPacket(bool good);
    void DispatchReply(PacketHandlerEntry& entry, uint8_t type, uint8_t subtype, uint16_t length);
    void DispatchToCallback(PacketHandlerEntry& entry, uint8_t type, uint8_t subtype, uint16_t length);
    void HandOver(std::function<void()> work);
    bool TakeNegativeReply();
    void SetArrived(uint8_t type, uint8_t entryIndex);
    uint16_t ReceivedLength() const;
    PacketHandlerEntry& Entry(uint8_t type, uint8_t subtype);
    const PacketHandlerEntry& Entry(uint8_t type, uint8_t subtype) const;

    LinkContext& context_;
    std::atomic<bool> stop_{false};
    mutable std::mutex entryMutex_;  // the handler table and the event
    std::array<std::array<PacketHandlerEntry, kEntriesPerType>, kTypes> handlers_{};
    std::array<uint8_t, kFrameBufferSize> frame_{};
    std::array<uint8_t, 1 + PacketHeader::kSize> receivedHeader_{};
    std::array<uint8_t, 1 + PacketHeader::kSize> outgoingHeader_{};
    std::array<uint8_t, kMaxReceiveData> receivedData_{};
    std::array<uint8_t, kMaxReceiveData> outgoingData_{};
    std::array<uint8_t, 2> receivedCheck_{};
    uint16_t outgoingCheck_ = 0;
    std::atomic<int> linkMode_{kModeNone};
    CommSettings settings_{};
    uint32_t inputCount_ = 0;
    uint32_t inputPosition_ = 0;
    std::array<uint8_t, kInputBufferSize> input_{};
    int receiveState_ = 0;
    uint32_t receivePosition_ = 0;
    uint32_t expectedLength_ = 0;
    std::thread thread_;
    std::atomic<bool> threadActive_{false};
    std::atomic<bool> threadEnded_{false};
    std::atomic<int> exitCode_{0};
    std::atomic<bool> cancel_{false};
    bool escapePending_ = false;
    LinkEvent event_{};
};
