/*
 * Hooks the links' shared state into the dispatcher's session-end event and hands frames to the
 * packet log. Trace hooks run with the mutex held, so a hook is not replaced while it runs, and it
 * must not call these setters or trace methods itself.
 */
#include "link_context.h"

LinkContext::LinkContext(vl::Dispatcher& dispatcher, vl::LinkClock& clock)
    : dispatcher_(dispatcher), clock_(clock) {
    // A placeholder first, to learn the handler in place; then ours, which
    // keeps that one running after setting the flag.
    previousSessionEnd_ = dispatcher_.SetSessionEndHandler({});
    dispatcher_.SetSessionEndHandler([this, previous = previousSessionEnd_] {
        SetClosed();
        if (previous) previous();
    });
}

// The installed handler captures this, so it has to go. Contexts sharing a dispatcher must end in
// reverse order of creation.
LinkContext::~LinkContext() { dispatcher_.SetSessionEndHandler(previousSessionEnd_); }

void LinkContext::SetSendTrace(SendTraceHook hook) {
    std::lock_guard<std::mutex> guard(hookMutex_);
    sendTrace_ = std::move(hook);
}

void LinkContext::SetReceiveTrace(ReceiveTraceHook hook) {
    std::lock_guard<std::mutex> guard(hookMutex_);
    receiveTrace_ = std::move(hook);
}

void LinkContext::TraceSend(const uint8_t* frame, size_t length) {
    std::lock_guard<std::mutex> guard(hookMutex_);
    if (sendTrace_) sendTrace_(frame, length);
}

void LinkContext::TraceReceive(const uint8_t* header, const uint8_t* data, size_t length,
                               const uint8_t* check) {
    std::lock_guard<std::mutex> guard(hookMutex_);
    if (receiveTrace_) receiveTrace_(header, data, length, check);
}
