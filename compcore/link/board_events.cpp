/*
 * Turns messages from the board into calls on the debugger. Construction joins the link
 * registration, through which RegisterHandlers is given a connection, and each static handler gets
 * this object back from the integer registered with it. The stop, start and watch handlers settle
 * flags in the shared board state, then release the dispatcher's sender, and only then let the
 * debugger act.
 */
#include "board_events.h"

#include <algorithm>
#include <cstring>

#include "target_requests.h"
#include "xerr.h"

BoardEvents::BoardEvents(TargetComm& comm, TargetRequests& requests, TargetDebugger& debugger)
    : comm_(comm), requests_(requests), debugger_(debugger) {
    comm_.JoinRegistration(*this);
}

BoardEvents::~BoardEvents() { comm_.LeaveRegistration(*this); }

void BoardEvents::RegisterHandlers(TConnection& link) {
    // The link is handed a bare address, so no handler may run once this object is gone.
    const uintptr_t self = reinterpret_cast<uintptr_t>(this);
    auto handler = [&](BoardMessage message, PacketCallback callback, bool wait) {
        link.RegisterHandler(message, callback, self, wait, false);
    };
    using namespace board;
    handler(kStartProgram, OnStartReport, true);
    handler(kStopReport, OnStopReport, false);
    handler(kStdioInput, OnInputRequest, false);
    handler(kWatchResults, OnWatchResults, false);
    handler(kStopContext, OnStopContext, false);
    handler(kStackWords, OnStackWords, false);
    handler(kStdioText, OnStdioText, false);
}

void BoardEvents::ReleaseReceiveThread() { comm_.Context().Dispatcher().ReleaseSender(); }

void BoardEvents::OnStopReport(const uint8_t*, uint16_t, uintptr_t self) {
    auto& me = *reinterpret_cast<BoardEvents*>(self);
    me.comm_.Board().stopAwaited = false;
    me.ReleaseReceiveThread();
    me.debugger_.HandleTargetStop(me.comm_.Board().TargetStatusWord);
}

void BoardEvents::OnStartReport(const uint8_t*, uint16_t, uintptr_t self) {
    auto& me = *reinterpret_cast<BoardEvents*>(self);
    me.comm_.Board().stopAwaited = false;
    // While this flag is set, OnWatchResults stores what arrives but neither releases the sender
    // nor refreshes the window.
    me.comm_.Board().programStarted = false;
    me.ReleaseReceiveThread();
    me.debugger_.HandleTargetStop(me.comm_.Board().TargetStatusWord);
}

void BoardEvents::OnInputRequest(const uint8_t*, uint16_t, uintptr_t self) {
    reinterpret_cast<BoardEvents*>(self)->debugger_.OnStdioInputRequest();
}

void BoardEvents::OnWatchResults(const uint8_t* data, uint16_t length, uintptr_t self) {
    auto& me = *reinterpret_cast<BoardEvents*>(self);
    TargetBoardState& board = me.comm_.Board();
    // The cap keeps an overlong message inside the buffer; a short one leaves the old bytes after
    // its end in place.
    std::memcpy(board.WatchResults.data(), data, std::min<size_t>(length, board.WatchResults.size()));
    // The results copied above stay stored even when the handler ends here.
    if (board.deletingWatch || board.programStarted || !board.runningWatches) return;
    board.runningWatches = false;
    me.ReleaseReceiveThread();
    me.debugger_.RefreshWatchWindow();
}

void BoardEvents::OnStopContext(const uint8_t* data, uint16_t length, uintptr_t self) {
    reinterpret_cast<BoardEvents*>(self)->debugger_.StoreStopContext(data, length);
}

void BoardEvents::OnStackWords(const uint8_t* data, uint16_t length, uintptr_t self) {
    reinterpret_cast<BoardEvents*>(self)->debugger_.OnStackWords(data, length);
}

void BoardEvents::OnStdioText(const uint8_t* data, uint16_t length, uintptr_t self) {
    auto& me = *reinterpret_cast<BoardEvents*>(self);
    // The debugger gets the text before the sender is released and before the board is told it was
    // taken.
    me.debugger_.OnStdioText(reinterpret_cast<const char*>(data), length);
    me.ReleaseReceiveThread();
    try {
        me.requests_.SendTargetMessage(board::kStdioTextTaken.type, board::kStdioTextTaken.subtype, nullptr, 0);
    } catch (const xErr&) {
        // The next request or poll meets the same link failure.
    }
}
