// Test rig of the target link: a fake clock, a plain-queue dispatcher, a link
// context and a memory link of either framing, with a board-side frame
// encoder of its own (independent of the link's) and a pump that runs the
// user-interface side until a condition holds, looking again at each event
// queued for it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "compcore/link/memory_transport.h"
#include "dispatcher.h"
#include "link_context.h"
#include "event_signal.h"
#include "linkclock.h"
#include "fake_link_clock.h"

using Bytes = std::vector<uint8_t>;

// The check as the board computes it.
inline uint16_t BoardCheck(const Bytes& bytes, uint16_t start = 0) {
    unsigned low = start & 0xFF, high = start >> 8;
    for (uint8_t b : bytes) {
        high += b;
        if (high > 255) high -= 255;
        low += high;
        if (low > 255) low -= 255;
    }
    return static_cast<uint16_t>(low | high << 8);
}

// A frame as the board sends it; corruptCheck flips a bit of the data check.
inline Bytes BoardFrame(bool serial, uint8_t type, uint8_t subtype, const Bytes& data,
                        bool corruptCheck = false) {
    Bytes header = {0x02, 0x00, type, subtype, static_cast<uint8_t>(data.size()),
                    static_cast<uint8_t>(data.size() >> 8)};
    uint16_t headerCheck = BoardCheck(header);
    header.push_back(static_cast<uint8_t>(headerCheck));
    header.push_back(static_cast<uint8_t>(headerCheck >> 8));
    Bytes body = header;
    body.insert(body.end(), data.begin(), data.end());
    uint16_t check = BoardCheck(body);
    if (corruptCheck) check ^= 0x0100;
    body.push_back(static_cast<uint8_t>(check));
    body.push_back(static_cast<uint8_t>(check >> 8));
    if (!serial) return body;
    Bytes frame = {0x7E};
    for (uint8_t b : body) {
        if (b == 0x7E || b == 0x7D) {
            frame.push_back(0x7D);
            frame.push_back(b ^ 0x20);
        } else {
            frame.push_back(b);
        }
    }
    return frame;
}

// Type and subtype of a frame the link wrote.
inline std::pair<int, int> FrameKind(bool serial, const Bytes& frame) {
    size_t at = serial ? 1 : 0;
    Bytes plain;
    for (size_t i = at; i < frame.size() && plain.size() < 4; ++i) {
        if (serial && frame[i] == 0x7D) {
            plain.push_back(frame[++i] ^ 0x20);
        } else {
            plain.push_back(frame[i]);
        }
    }
    return {plain[2], plain[3]};
}

template <class Link>
struct LinkRig {
    static constexpr bool kSerial = std::is_same_v<Link, SerialMemoryConnection>;

    vl::FakeLinkClock clock;
    vl::QueueDispatcher dispatcher{clock};
    LinkContext context{dispatcher, clock};
    simboard::EventSignal queued;
    std::unique_ptr<Link> link;

    explicit LinkRig(int retries = 10, int timeout = 100) {
        dispatcher.SetWakeHook([this] { queued.Raise(); });
        CommSettings settings;
        settings.SerialResponseTimeout = timeout;
        settings.SerialRetryCount = retries;
        settings.EthernetResponseTimeout = timeout;
        settings.EthernetRetryCount = retries;
        link = std::make_unique<Link>(context, settings);
        clock.SetIdleProbe([this] { return link->Quiet(); });
        link->Open(kModePackets);
    }
    ~LinkRig() {
        link->Close();
        clock.SetIdleProbe({});
    }

    Bytes Frame(uint8_t type, uint8_t subtype, const Bytes& data = {}, bool corrupt = false) const {
        return BoardFrame(kSerial, type, subtype, data, corrupt);
    }
    void Push(const Bytes& bytes) { link->PushInput(bytes); }

    // Runs the user-interface side until the condition holds, looking again
    // after each event queued for it (false after simboard::kPatience).
    bool PumpUntil(const std::function<bool()>& done) {
        return queued.WaitUntil([&] {
            dispatcher.RunPending();
            return done();
        });
    }
    bool ThreadEnded() {
        return PumpUntil([&] { return link->ReceiveExitCode().has_value(); });
    }

    // The code of a request, 0 when it succeeds.
    int RequestCode(uint8_t type, uint8_t subtype, uint8_t* data, uint32_t length, uint32_t capacity,
                    uint32_t* replyLength = nullptr) {
        try {
            uint32_t got = link->Request(type, subtype, data, length, capacity);
            if (replyLength) *replyLength = got;
            return 0;
        } catch (const xConnectionErr& e) {
            return e.code;
        }
    }
};

using SerialRig = LinkRig<SerialMemoryConnection>;
using TcpRig = LinkRig<TcpMemoryConnection>;
