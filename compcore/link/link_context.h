// What all links share: the dispatcher and clock they run on, the packet
// log's trace hooks, a closed flag that makes every pending wait give up, and
// how deep requests are nested in each other's waits (each depth has its own
// timer id).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "dispatcher.h"
#include "linkclock.h"

// Gets every frame as written: bytes and length.
using SendTraceHook = std::function<void(const uint8_t* frame, size_t length)>;
// Gets the 9 received header bytes (start byte first), the data and the 2 check bytes.
using ReceiveTraceHook =
    std::function<void(const uint8_t* header, const uint8_t* data, size_t length, const uint8_t* check)>;

class LinkContext {
public:
    // Quit and end-of-session events dispatched while the context lives set
    // the closed flag.
    LinkContext(vl::Dispatcher& dispatcher, vl::LinkClock& clock);
    ~LinkContext();
    LinkContext(const LinkContext&) = delete;
    LinkContext& operator=(const LinkContext&) = delete;

    vl::Dispatcher& Dispatcher() const { return dispatcher_; }
    vl::LinkClock& Clock() const { return clock_; }

    void SetClosed() { closed_ = true; }
    void ClearClosed() { closed_ = false; }
    bool IsClosed() const { return closed_.load(); }

    // User-interface thread only. EnterWait returns the new level.
    int EnterWait() { return ++nestingLevel_; }
    void LeaveWait() { --nestingLevel_; }

    void SetSendTrace(SendTraceHook hook);
    void SetReceiveTrace(ReceiveTraceHook hook);
    void TraceSend(const uint8_t* frame, size_t length);
    void TraceReceive(const uint8_t* header, const uint8_t* data, size_t length, const uint8_t* check);

    // Why a serial port did not open, for the message that says so: the
    // device's path and the system's error number (user-interface thread).
    struct PortFailure {
        std::string device;
        int systemError = 0;
    };
    void NotePortFailure(PortFailure failure) { portFailure_ = std::move(failure); }
    const PortFailure& LastPortFailure() const { return portFailure_; }

private:
    friend class LinkContextProbe;

    vl::Dispatcher& dispatcher_;
    vl::LinkClock& clock_;
    std::function<void()> previousSessionEnd_;
    std::atomic<bool> closed_{false};
    int nestingLevel_ = 0;
    std::mutex hookMutex_;
    SendTraceHook sendTrace_;
    ReceiveTraceHook receiveTrace_;
    PortFailure portFailure_;
};
