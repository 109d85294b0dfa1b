// Requests and their waits on the fake clock, dispatch of received messages,
// and the mended faults of the reply copy and the wait's exits.
#include <gtest/gtest.h>

#include <cstring>

#include "link_context_probe.h"
#include "link_rig.h"

namespace {

// The replies checked against this fill do not contain 0xAA, so a changed byte means something was
// written there.
constexpr uint8_t kGuard = 0xAA;

struct Marker {
    std::atomic<int> count{0};
    static void Callback(const uint8_t*, uint16_t, uintptr_t user) { ++reinterpret_cast<Marker*>(user)->count; }
};

// Registers the entries the tests use: (0,2) and (0,3) wait for replies,
// (0,5) expects a reply without waiting, (1,14) is only sent, (1,5) is a
// board message with a callback.
template <class Rig>
void RegisterCommon(Rig& rig, Marker& marker) {
    rig.link->RegisterHandler(0, 2, nullptr, 0, true, true);
    rig.link->RegisterHandler(0, 3, nullptr, 0, true, true);
    // The last two arguments are the waiting flag and the reply flag, in that order.
    rig.link->RegisterHandler(0, 5, nullptr, 0, false, true);
    rig.link->RegisterHandler(1, 14, nullptr, 0, false, false);
    rig.link->RegisterHandler(1, 5, &Marker::Callback, reinterpret_cast<uintptr_t>(&marker), false, false);
}

// ---- waits on the fake clock ----

struct WaitCase {
    int retries;
    int replyOnSend;  // 0: never
    int expectedCode;
    size_t expectedSends;
    int64_t expectedClock;
};

TEST(SendAndWait, ResendsAndTimeOutOnTheFakeClock) {
    // Each unanswered send costs the 100 ms time-out. No retries give one send and 100 ms; ten
    // retries give eleven sends and 1100 ms; a reply to the third send comes after two time-outs,
    // at 200 ms.
    const WaitCase cases[] = {
        {0, 0, kLinkTimedOut, 1, 100},
        {10, 0, kLinkTimedOut, 11, 1100},
        {10, 3, 0, 3, 200},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "retries " << c.retries << " reply on " << c.replyOnSend);
        SerialRig rig(c.retries, 100);
        Marker marker;
        RegisterCommon(rig, marker);
        size_t sends = 0;
        rig.link->SetPeer([&](const Bytes&) {
            // The count is at least 1 when compared, so a replyOnSend of 0 never matches.
            if (++sends == size_t(c.replyOnSend)) rig.Push(rig.Frame(0, 2, {1, 2, 3}));
        });
        uint8_t buffer[8] = {};
        uint32_t length = 0;
        // One buffer serves both ways: seven bytes go out of it and up to eight may come back. The
        // length is that of the reply, hence 3 and not 7.
        EXPECT_EQ(rig.RequestCode(0, 2, buffer, 7, 8, &length), c.expectedCode);
        EXPECT_EQ(sends, c.expectedSends);
        EXPECT_EQ(rig.clock.Now(), c.expectedClock);
        if (c.expectedCode == 0) {
            EXPECT_EQ(length, 3u);
            EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));
        }
    }
}

TEST(SendAndWait, NegativeReplyCopiesDataAndFails) {
    SerialRig rig;
    Marker marker;
    RegisterCommon(rig, marker);
    // The bit 0x40 marks the reply as negative. The entry is found by subtype & 0x3F, so 0x42
    // still belongs to the request (0,2).
    rig.link->SetPeer([&](const Bytes&) { rig.Push(rig.Frame(0, 2 | 0x40, {0x5A, 0x5B})); });
    uint8_t buffer[4] = {};
    EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 4), kLinkNegativeReply);
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(buffer[1], 0x5B);
    LinkEvent event;
    EXPECT_FALSE(rig.link->TakeLinkEvent(event));  // the wait took it
}

// The user value carries the link itself, so a plain function can cancel the request during whose
// wait it is called.
void CancelLink(const uint8_t*, uint16_t, uintptr_t user) { reinterpret_cast<TConnection*>(user)->Cancel(); }

TEST(SendAndWait, CancelFromAHandler) {
    SerialRig rig;
    Marker marker;
    RegisterCommon(rig, marker);
    rig.link->RegisterHandler(1, 7, &CancelLink, reinterpret_cast<uintptr_t>(rig.link.get()), false, false);
    // The request gets no reply at all, only the message whose handler cancels, so the code can
    // come from nothing but the cancel.
    rig.link->SetPeer([&](const Bytes&) { rig.Push(rig.Frame(1, 7)); });
    uint8_t buffer[4] = {};
    EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 4), kLinkCancelled);
    rig.link->ClearCancel();
}

TEST(SendAndWait, QuitIsPostedAgainAndFails) {
    SerialRig rig;
    Marker marker;
    RegisterCommon(rig, marker);
    rig.link->SetPeer([&](const Bytes&) { rig.dispatcher.PostQuit(); });
    uint8_t buffer[4] = {};
    EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 4), kLinkQuit);
    // The request's wait took the quit off the queue. Finding one here shows that it was posted
    // again for the outer loop.
    EXPECT_EQ(rig.dispatcher.WaitNext().kind, vl::DispatchKind::Quit);

    // The entry and the nesting level were put back: the next wait is level 1.
    EXPECT_EQ(rig.link->GetHandlerEntry(0, 2).arrived, nullptr);
    EXPECT_EQ(LinkContextProbe::NestingLevel(rig.context), 0);
    // No level is negative, so -1 would reveal that the peer was not called.
    int levelAtSend = -1;
    rig.link->SetPeer([&](const Bytes&) {
        // Read while the request is sending, since the level is back at 0 once the request has
        // returned.
        levelAtSend = LinkContextProbe::NestingLevel(rig.context);
        rig.Push(rig.Frame(0, 2, {7}));
    });
    EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 4), 0);
    EXPECT_EQ(levelAtSend, 1);
    EXPECT_EQ(buffer[0], 7);
}

TEST(SendAndWait, EndOfSessionClosesTheWait) {
    SerialRig rig;
    Marker marker;
    RegisterCommon(rig, marker);
    // No reply follows, so a wait that missed the end of the session would run into its time-outs
    // and move the fake clock.
    rig.link->SetPeer([&](const Bytes&) { rig.dispatcher.PostEndSession(); });
    uint8_t buffer[4] = {};
    EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 4), kLinkClosed);
    EXPECT_EQ(rig.clock.Now(), 0);  // ended by the flag, not by a time-out
}

// The board hangs up while a request waits for its reply: the wait ends with
// the code the receive thread ended with, not after the time-outs.
TEST(SendAndWait, AHangUpDuringTheWaitEndsIt) {
    // With these settings an unnoticed hang-up would show as eleven sends and 1100 ms instead of
    // one send and 0 ms.
    SerialRig rig(10, 100);
    Marker marker;
    RegisterCommon(rig, marker);
    size_t sends = 0;
    // The receive thread has ended before the wait begins, so the fake
    // clock's time-outs cannot come first.
    rig.link->SetPeer([&](const Bytes&) {
        // Only the first send hangs up; a later one would just be counted and fail the check on
        // sends.
        if (++sends != 1) return;
        rig.link->HangUp(kLinkPeerClosed);
        rig.queued.WaitUntil([&] { return rig.link->ReceiveExitCode().has_value(); });
    });
    uint8_t buffer[4] = {};
    EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 4), kLinkPeerClosed);
    EXPECT_EQ(sends, 1u);
    EXPECT_EQ(rig.clock.Now(), 0);
}

// ---- dispatch ----

TEST(Request, LengthLimitAndRegistration) {
    TcpRig rig;
    Marker marker;
    RegisterCommon(rig, marker);
    Bytes data(16385, 0x11);
    EXPECT_EQ(rig.RequestCode(1, 14, data.data(), 16385, 16385), kLinkDataTooLong);
    EXPECT_EQ(rig.link->WrittenCount(), 0u);
    // 16384 is the largest length accepted. This entry is only sent, so the request succeeds
    // without a peer to answer it.
    EXPECT_EQ(rig.RequestCode(1, 14, data.data(), 16384, 16384), 0);
    ASSERT_EQ(rig.link->WrittenCount(), 1u);
    // TCP escapes nothing, so the size is exact: 8 header bytes, 16384 of data and 2 of check.
    EXPECT_EQ(rig.link->Written()[0].size(), 16394u);
    // Not registered is checked before the length.
    EXPECT_EQ(rig.RequestCode(1, 40, data.data(), 16385, 16385), kLinkUnregistered);
    EXPECT_EQ(rig.RequestCode(1, 40, data.data(), 1, 1), kLinkUnregistered);
}

TEST(Request, MessageNobodyHandlesEndsTheThread) {
    // An entry registered without a callback or a reply must end the same way as no entry at all.
    for (bool registeredEmpty : {false, true}) {
        SerialRig rig;
        Marker marker;
        RegisterCommon(rig, marker);
        if (registeredEmpty) rig.link->RegisterHandler(1, 9, nullptr, 0, false, false);
        // The top bits of the subtype are masked off, 0x89 & 0x3F = 9, which is why the event
        // below reports 9.
        rig.Push(rig.Frame(1, 9 | 0x80, {1}));
        ASSERT_TRUE(rig.ThreadEnded());
        EXPECT_EQ(*rig.link->ReceiveExitCode(), kLinkUnregistered);
        LinkEvent event;
        ASSERT_TRUE(rig.link->TakeLinkEvent(event));
        EXPECT_EQ(event.kind, kEventUnhandled);
        EXPECT_EQ(event.type, 1);
        EXPECT_EQ(event.subtype, 9);
        uint8_t buffer[4] = {};
        // The entry (0,2) is registered; the request fails because the receive thread has ended,
        // and it returns the code that thread ended with.
        EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 4), kLinkUnregistered);
    }
}

struct Nested {
    SerialRig* rig;
    int code = -1;
    static void Callback(const uint8_t*, uint16_t, uintptr_t user) {
        auto* self = reinterpret_cast<Nested*>(user);
        // Must come before the request: the sender of this message would otherwise stay held by
        // the callback while the request waits for a frame that has yet to be received.
        self->rig->dispatcher.ReleaseSender();
        uint8_t buffer[4] = {};
        self->code = self->rig->RequestCode(1, 6, buffer, 1, 4);
    }
};

TEST(Request, ReleasingCallbackMayRequestWhileAnotherWaits) {
    SerialRig rig;
    Marker marker;
    RegisterCommon(rig, marker);
    Nested nested{&rig};
    rig.link->RegisterHandler(1, 6, nullptr, 0, true, true);
    rig.link->RegisterHandler(1, 8, &Nested::Callback, reinterpret_cast<uintptr_t>(&nested), false, false);
    std::vector<int> levels;
    // The outer request (0,2) is sent at level 1 and answered with the message (1,8). Its callback
    // sends (1,6) at level 2, and that send is answered with the replies to both requests.
    rig.link->SetPeer([&](const Bytes& frame) {
        levels.push_back(LinkContextProbe::NestingLevel(rig.context));
        auto [type, subtype] = FrameKind(true, frame);
        if (type == 0) rig.Push(rig.Frame(1, 8));
        if (type == 1) {
            rig.Push(rig.Frame(1, 6, {6}));
            // The outer reply comes while the inner request is in progress, so it has to be kept
            // for the outer entry and must not be taken for the inner reply.
            rig.Push(rig.Frame(0, 2, {2}));
        }
    });
    uint8_t buffer[4] = {};
    EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 4), 0);
    EXPECT_EQ(nested.code, 0);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(levels, (std::vector<int>{1, 2}));  // timers 1001 and 1002
    EXPECT_EQ(rig.clock.Now(), 0);
}

// ---- mended faults ----

TEST(Mends, LongReplyWritesNothingPastTheBuffer) {
    SerialRig rig;
    Marker marker;
    RegisterCommon(rig, marker);
    // Twenty bytes come for a capacity of 16. The array has 24, so an unbounded copy would
    // overwrite the guard bytes 16 to 19 and still stay inside it.
    rig.link->SetPeer([&](const Bytes&) { rig.Push(rig.Frame(0, 2, Bytes(20, 0x33))); });
    uint8_t buffer[24];
    std::memset(buffer, kGuard, sizeof buffer);
    EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 16), kLinkReplyLength);
    for (size_t i = 16; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], kGuard) << i;
}

TEST(Mends, RepliesNobodyWaitsForAreDropped) {
    SerialRig rig;
    Marker marker;
    RegisterCommon(rig, marker);
    rig.link->SetPeer([&](const Bytes&) { rig.Push(rig.Frame(0, 2, {1})); });
    uint8_t first[4] = {};
    ASSERT_EQ(rig.RequestCode(0, 2, first, 1, 4), 0);
    // The first reply was written here rightly; the refill makes any later write through a kept
    // pointer visible.
    std::memset(first, kGuard, sizeof first);

    // A duplicated reply after the request returned, and a reply to an entry
    // that expects one without waiting.
    uint8_t unwaited[4];
    std::memset(unwaited, kGuard, sizeof unwaited);
    // Without a peer the request for (0,5) gets no answer yet; its reply is pushed by hand below,
    // after the request has returned.
    rig.link->SetPeer({});
    ASSERT_EQ(rig.RequestCode(0, 5, unwaited, 1, 4), 0);
    rig.Push(rig.Frame(0, 2, {9, 9, 9, 9}));
    rig.Push(rig.Frame(0, 5, {8, 8, 8, 8}));
    // Frames are handled in the order pushed, so once this message is counted, both unwanted
    // replies have been dealt with and the guards can be checked.
    rig.Push(rig.Frame(1, 5));
    ASSERT_TRUE(rig.PumpUntil([&] { return marker.count == 1; }));
    for (uint8_t b : first) EXPECT_EQ(b, kGuard);
    for (uint8_t b : unwaited) EXPECT_EQ(b, kGuard);
    // An unwanted reply is dropped and the receive thread goes on, whereas a message without a
    // handler ends it.
    EXPECT_FALSE(rig.link->ReceiveExitCode().has_value());

    // A full request afterwards shows that the dropped replies left nothing behind that would
    // disturb the next wait.
    rig.link->SetPeer([&](const Bytes&) { rig.Push(rig.Frame(0, 3, {4})); });
    uint8_t next[4] = {};
    EXPECT_EQ(rig.RequestCode(0, 3, next, 1, 4), 0);
    EXPECT_EQ(next[0], 4);
}

TEST(Mends, RequestAfterCloseFailsAsClosed) {
    SerialRig rig;
    Marker marker;
    RegisterCommon(rig, marker);
    rig.link->Close();
    EXPECT_EQ(rig.link->ReceiveExitCode(), std::optional<int>(0));
    uint8_t buffer[4] = {};
    EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 4), kLinkClosed);
    // This entry does not wait for a reply, so the refusal has to come before the write and not
    // from a wait.
    EXPECT_EQ(rig.RequestCode(1, 14, buffer, 1, 4), kLinkClosed);
    EXPECT_EQ(rig.link->WrittenCount(), 0u);
}

TEST(Mends, CloseDuringARequestCancelsIt) {
    SerialRig rig;
    Marker marker;
    RegisterCommon(rig, marker);
    rig.link->SetPeer([&](const Bytes&) {
        // Posted, not called from the send, so both calls run from the request's own wait. Cancel
        // comes first, and the request must report that and not the close.
        rig.dispatcher.Post([&] {
            rig.link->Cancel();
            rig.link->Close();
        });
    });
    uint8_t buffer[4] = {};
    EXPECT_EQ(rig.RequestCode(0, 2, buffer, 1, 4), kLinkCancelled);
}

}  // namespace
