// The messages the board starts by itself (a program started or stopped, an
// input request, watch results, the stop context, stack words, standard
// output) and the debugger that takes them. The request layer only sends;
// these handlers are registered beside its entries on every link, by a part
// made once the debugger exists.
#pragma once
#include <cstdint>

#include "target_comm.h"

class TargetRequests;

// The debugger's side of the board's own messages. Runs on the
// user-interface thread inside the link's hand-over.
class TargetDebugger {
public:
    virtual ~TargetDebugger() = default;
    virtual void HandleTargetStop(uint16_t statusWord) = 0;
    virtual void OnStdioInputRequest() = 0;
    virtual void RefreshWatchWindow() = 0;
    virtual void StoreStopContext(const uint8_t* data, uint16_t length) = 0;
    virtual void OnStackWords(const uint8_t* data, uint16_t length) = 0;
    virtual void OnStdioText(const char* text, uint16_t length) = 0;
};

class BoardEvents final : private LinkRegistration {
public:
    // Joins the link's registration until it goes.
    BoardEvents(TargetComm& comm, TargetRequests& requests, TargetDebugger& debugger);
    ~BoardEvents() override;
    BoardEvents(const BoardEvents&) = delete;
    BoardEvents& operator=(const BoardEvents&) = delete;

private:
    void RegisterHandlers(TConnection& link) override;
    void ReleaseReceiveThread();

    static void OnStopReport(const uint8_t* data, uint16_t length, uintptr_t self);
    static void OnStartReport(const uint8_t* data, uint16_t length, uintptr_t self);
    static void OnInputRequest(const uint8_t* data, uint16_t length, uintptr_t self);
    static void OnWatchResults(const uint8_t* data, uint16_t length, uintptr_t self);
    static void OnStopContext(const uint8_t* data, uint16_t length, uintptr_t self);
    static void OnStackWords(const uint8_t* data, uint16_t length, uintptr_t self);
    static void OnStdioText(const uint8_t* data, uint16_t length, uintptr_t self);

    TargetComm& comm_;
    TargetRequests& requests_;
    TargetDebugger& debugger_;
};
