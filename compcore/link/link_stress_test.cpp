// Both threads of a link under load, on the real clock, for ThreadSanitizer:
// requests answered at once, board messages pushed from another thread, and
// closes while hand-overs are pending or running. The replies come at once;
// the reply time-out only bounds a fault, with time for a loaded machine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "link_rig.h"

namespace {

struct Rig {
    vl::SteadyLinkClock clock;
    vl::QueueDispatcher dispatcher{clock};
    LinkContext context{dispatcher, clock};
    simboard::EventSignal queued;
    std::unique_ptr<SerialMemoryConnection> link;

    Rig() {
        // The hook is set before Open, because from then on messages can be queued, and PumpUntil
        // depends on the wake that goes with them.
        dispatcher.SetWakeHook([this] { queued.Raise(); });
        CommSettings settings;
        settings.SerialResponseTimeout = 60000;
        // Without retries a lost reply ends the request as a time-out instead of being covered up
        // by a resend.
        settings.SerialRetryCount = 0;
        link = std::make_unique<SerialMemoryConnection>(context, settings);
        link->Open(kModePackets);
    }
    void Push(uint8_t type, uint8_t subtype, const Bytes& data = {}) {
        link->PushInput(BoardFrame(true, type, subtype, data));
    }
    // Runs the queued hand-overs on the calling thread inside the wait's condition, so done() sees
    // their effects each time it is evaluated.
    bool PumpUntil(const std::function<bool()>& done) {
        return queued.WaitUntil([&] {
            dispatcher.RunPending();
            return done();
        });
    }
};

struct Counter {
    std::atomic<int> count{0};
    static void Callback(const uint8_t* data, uint16_t length, uintptr_t user) {
        auto* self = reinterpret_cast<Counter*>(user);
        // The volatile sum forces a read of every byte, so ThreadSanitizer can notice a race on
        // the received data.
        volatile uint8_t sum = 0;
        for (uint16_t i = 0; i < length; ++i) sum = sum + data[i];
        ++self->count;
    }
};

TEST(LinkStress, RequestsCallbacksAndBoardMessagesTogether) {
    Rig rig;
    Counter boardMessages;
    rig.link->RegisterHandler(0, 2, nullptr, 0, true, true);
    rig.link->RegisterHandler(1, 5, &Counter::Callback, reinterpret_cast<uintptr_t>(&boardMessages), false,
                              false);
    uint8_t serial = 0;
    // The round's number stands at both ends with a flag and an escape byte between, so the reply
    // has to survive unstuffing to come back as four bytes.
    rig.link->SetPeer([&](const Bytes&) { rig.Push(0, 2, {serial, 0x7E, 0x7D, serial}); });

    constexpr int kBoardMessages = 300;
    std::thread board([&] {
        for (int i = 0; i < kBoardMessages; ++i) {
            // For i = 125 and 126 the data is sixteen escape or flag bytes, the longest a message
            // gets by stuffing.
            rig.Push(1, 5, Bytes(16, static_cast<uint8_t>(i)));
            if (i % 16 == 0) std::this_thread::yield();
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Wraps to 0 at i = 256, yet neighbouring rounds still differ, so a reply left from the
        // round before would be noticed.
        serial = static_cast<uint8_t>(i);
        uint8_t buffer[8] = {};
        uint32_t length = rig.link->Request(0, 2, buffer, 1, sizeof buffer);
        ASSERT_EQ(length, 4u);
        ASSERT_EQ(buffer[0], serial);
        ASSERT_EQ(buffer[3], serial);
    }
    board.join();
    // Some messages may have been counted already during the requests' own waits; this runs those
    // that remain.
    EXPECT_TRUE(rig.PumpUntil([&] { return boardMessages.count == kBoardMessages; }));
    EXPECT_EQ(boardMessages.count, kBoardMessages);
    rig.link->Close();
    EXPECT_EQ(rig.link->ReceiveExitCode(), std::optional<int>(0));
}

// The dispatcher does not run before Close, so the count must stay 0 however many messages the
// receive thread got through. Even rounds close at once, possibly with frames still unread.
TEST(LinkStress, CloseWithHandOversPendingReturns) {
    for (int round = 0; round < 20; ++round) {
        Rig rig;
        Counter counter;
        rig.link->RegisterHandler(1, 5, &Counter::Callback, reinterpret_cast<uintptr_t>(&counter), false, false);
        for (int i = 0; i < 5; ++i) rig.Push(1, 5, {1, 2, 3});
        // Every other round closes once the first hand-over is queued.
        if (round % 2) rig.queued.WaitUntil([&] { return rig.queued.Count() > 0; });
        rig.link->Close();
        rig.dispatcher.RunPending();  // what was queued is dropped unrun
        EXPECT_EQ(counter.count, 0);
    }
}

// Closes the link from its own callback without releasing the sender first. The closed flag is set
// after Close returns, so seeing it proves that the call came back.
struct Closer {
    TConnection* link = nullptr;
    std::atomic<bool> closed{false};
    static void Callback(const uint8_t*, uint16_t, uintptr_t user) {
        auto* self = reinterpret_cast<Closer*>(user);
        self->link->Close();
        self->closed = true;
    }
};

TEST(LinkStress, CloseFromInsideAnUnreleasedCallbackReturns) {
    for (int round = 0; round < 20; ++round) {
        Rig rig;
        Closer closer{rig.link.get()};
        Counter counter;
        rig.link->RegisterHandler(1, 7, &Closer::Callback, reinterpret_cast<uintptr_t>(&closer), false, false);
        rig.link->RegisterHandler(1, 5, &Counter::Callback, reinterpret_cast<uintptr_t>(&counter), false, false);
        // The closing message goes first, so the three behind it meet a link that is closing, and
        // their callback must not run even when the dispatcher is pumped again.
        rig.Push(1, 7);
        for (int i = 0; i < 3; ++i) rig.Push(1, 5);
        ASSERT_TRUE(rig.PumpUntil([&] { return closer.closed.load(); }));
        EXPECT_EQ(rig.link->ReceiveExitCode(), std::optional<int>(0));
        rig.dispatcher.RunPending();
        EXPECT_EQ(counter.count, 0);
    }
}

}  // namespace
