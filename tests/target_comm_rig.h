// Test rig of the link facade and the request routines: links over memory
// made by a factory of their own, the simulated board answering every frame
// the link writes (in the writing thread, so on a fake clock nothing is ever
// late), recording boxes, status pane and debugger.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compcore/link/memory_transport.h"
#include "compcore/link/recording_status_pane.h"
#include "dispatcher.h"
#include "event_signal.h"
#include "link_context.h"
#include "linkclock.h"
#include "msgbox.h"
#include "progress.h"
#include "simboard.h"
#include "board_events.h"
#include "target_requests.h"
#include "xerr.h"
#include "fake_link_clock.h"
#include "plain_progress_box.h"
#include "recording_message_boxes.h"

// Makes links over memory. Each new link gets the board as its peer.
class MemoryLinkFactory final : public LinkFactory {
public:
    using Peer = std::function<void(TConnection& link, const std::vector<uint8_t>& frame)>;

    std::unique_ptr<TConnection> MakeSerial(LinkContext& context) override {
        auto link = std::make_unique<SerialMemoryConnection>(context, CommSettings{});
        Adopt(*link, true);
        ++serialMade;
        return link;
    }
    void OpenSerial(TConnection& link, int mode) override {
        if (failOpenCode) throw xConnectionErr{failOpenCode};
        static_cast<SerialMemoryConnection&>(link).Open(mode);
    }
    std::unique_ptr<TConnection> MakeTcp(LinkContext& context) override {
        auto link = std::make_unique<TcpMemoryConnection>(context, CommSettings{});
        Adopt(*link, false);
        ++tcpMade;
        return link;
    }
    void ConnectTcp(TConnection& link, int mode) override {
        if (failOpenCode) throw xConnectionErr{failOpenCode};
        static_cast<TcpMemoryConnection&>(link).Open(mode);
        if (onConnect) onConnect(link);
    }
    // Runs once a TCP link is connected (a loader sends its challenge there).
    std::function<void(TConnection&)> onConnect;

    // The newest link and whether it frames as serial.
    TConnection* last = nullptr;
    bool lastSerial = true;
    Peer peer;
    int serialMade = 0;
    int tcpMade = 0;
    int failOpenCode = 0;

    template <class Link>
    Link& As() {
        return static_cast<Link&>(*last);
    }
    void Push(const std::vector<uint8_t>& bytes) {
        if (lastSerial)
            As<SerialMemoryConnection>().PushInput(bytes);
        else
            As<TcpMemoryConnection>().PushInput(bytes);
    }
    std::vector<std::vector<uint8_t>> Written() {
        return lastSerial ? As<SerialMemoryConnection>().Written() : As<TcpMemoryConnection>().Written();
    }
    bool Quiet() {
        if (!last) return true;
        return lastSerial ? As<SerialMemoryConnection>().Quiet() : As<TcpMemoryConnection>().Quiet();
    }

private:
    template <class Link>
    void Adopt(Link& link, bool serial) {
        last = &link;
        lastSerial = serial;
        TConnection* self = &link;
        link.SetPeer([this, self](const std::vector<uint8_t>& frame) {
            if (peer) peer(*self, frame);
        });
    }
};

class RecordingDebugger final : public TargetDebugger {
public:
    void HandleTargetStop(uint16_t statusWord) override { calls.push_back("stop " + std::to_string(statusWord)); }
    void OnStdioInputRequest() override { calls.push_back("input"); }
    void RefreshWatchWindow() override { calls.push_back("watches"); }
    void StoreStopContext(const uint8_t*, uint16_t length) override {
        calls.push_back("context " + std::to_string(length));
    }
    void OnStackWords(const uint8_t*, uint16_t length) override { calls.push_back("stack " + std::to_string(length)); }
    void OnStdioText(const char* text, uint16_t length) override {
        calls.push_back("text " + std::string(text, length));
    }
    std::vector<std::string> calls;
};

inline CommSettings MemorySettings(bool tcp = false) {
    CommSettings settings;
    settings.SerialResponseTimeout = 100;
    settings.SerialRetryCount = 2;
    settings.EthernetResponseTimeout = 8000;
    settings.EthernetRetryCount = 0;
    settings.Port = 1;
    settings.CurrentBaudRate = 115200;
    settings.UseTcp = tcp ? 1 : 0;
    std::snprintf(settings.NetworkAddress, sizeof settings.NetworkAddress, "10.0.0.2");
    settings.TcpPort = 4244;
    return settings;
}

struct FacadeRig {
    vl::FakeLinkClock clock;
    vl::QueueDispatcher dispatcher{clock};
    // Raised for each event queued for the user-interface side.
    simboard::EventSignal queued;
    LinkContext context{dispatcher, clock};
    MemoryLinkFactory factory;
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    RecordingStatusPane pane;
    TargetComm comm{context, factory, boxes, progress, &pane};
    RecordingDebugger debugger;
    TargetRequests requests{comm};
    BoardEvents events{comm, requests, debugger};
    simboard::SimBoard board;
    // Frames the board received, decoded; the board answers while answering is set.
    std::vector<simboard::Frame> received;
    bool answering = true;
    std::unique_ptr<simboard::Decoder> decoder;
    // Runs on each received frame instead of the board when set; returns the replies.
    std::function<std::vector<simboard::Frame>(const simboard::Frame&)> script;

    FacadeRig() {
        dispatcher.SetWakeHook([this] { queued.Raise(); });
        clock.SetIdleProbe([this] { return factory.Quiet(); });
        factory.peer = [this](TConnection&, const std::vector<uint8_t>& bytes) { Board(bytes); };
        // A loader that asks for no phrase.
        factory.onConnect = [this](TConnection&) { Send(simboard::Frame{1, 63, {0}}); };
    }
    ~FacadeRig() {
        comm.CloseTargetConnection();
        clock.SetIdleProbe({});
    }

    void Open(bool tcp = false, int mode = kModePackets) { Open(MemorySettings(tcp), mode); }
    void Open(const CommSettings& settings, int mode = kModePackets) {
        comm.OpenTargetConnection(nullptr, settings, mode);
        requests.RegisterTargetHandlers();
        decoder = std::make_unique<simboard::Decoder>(factory.lastSerial);
    }

    void Board(const std::vector<uint8_t>& bytes) {
        std::vector<simboard::Frame> frames;
        if (!decoder) decoder = std::make_unique<simboard::Decoder>(factory.lastSerial);
        decoder->Feed(bytes.data(), bytes.size(), frames);
        for (const simboard::Frame& frame : frames) {
            received.push_back(frame);
            if (!answering) continue;
            std::vector<simboard::Frame> replies = script ? script(frame) : board.Handle(frame);
            if (!script && frame.type == 1 && frame.subtype == 56) replies = {simboard::Frame{1, 56, {}}};
            for (const simboard::Frame& reply : replies) factory.Push(simboard::Encode(factory.lastSerial, reply));
        }
    }

    // A frame from the board, unprompted.
    void Send(const simboard::Frame& frame) { factory.Push(simboard::Encode(factory.lastSerial, frame)); }

    // Runs the user-interface side until the condition holds, looking again
    // after each event queued for it (false after simboard::kPatience).
    bool PumpUntil(const std::function<bool()>& done) {
        return queued.WaitUntil([&] {
            dispatcher.RunPending();
            return done();
        });
    }

    // The message number of the xTCErr a call raises, 0 when none.
    template <class F>
    int ErrorOf(F&& call) {
        try {
            call();
        } catch (const xErr& e) {
            return e.MessageNumber();
        }
        return 0;
    }
};
