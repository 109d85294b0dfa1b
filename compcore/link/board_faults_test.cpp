// Faults of the simulated board met by the serial link over a pty, on a
// link clock the board paces: a time-out fires when the board has not
// answered, and a held-back reply falls due on the same clock.
#include <gtest/gtest.h>

#include "board_rig.h"

namespace {

using simboard::Bytes;
using simboard::Frame;

struct FaultRig {
    PtyPair pty;
    simboard::SimBoard board;
    LinkPacedServerClock boardClock;
    simboard::BoardServer server{board, true, simboard::ServerLimits{}, boardClock};
    LoopRig<BoardPacedClock> loop{server};
    TSerialConnection link{loop.context};

    FaultRig(const simboard::Faults& faults, int timeout, int retries) {
        boardClock.Follow(loop.clock);
        server.SetFaults(faults);
        server.ServePty(pty.Release());
        CommSettings settings = LinkSettings(PtyPair::kPort);
        settings.SerialResponseTimeout = timeout;
        settings.SerialRetryCount = retries;
        link.SetSettings(settings);
        link.OpenPort(kModePackets);
        RegisterBoardEntries(link);
    }
    int Options(Bytes& out) {
        out.assign(3, 0);
        return CodeOf([&] { link.Request(1, 25, out.data(), 3, 3); });
    }
};

TEST(BoardFaults, DroppedRequestSucceedsOnTheResend) {
    simboard::Faults faults;
    faults.dropNext = 1;
    FaultRig rig(faults, 200, 3);
    EXPECT_EQ(CodeOf([&] { rig.link.Request(0, 1, nullptr, 0, 0); }), 0);
    EXPECT_EQ(rig.loop.clock.Now(), 200);  // one time-out, then the resend's reply
    EXPECT_EQ(rig.server.Received(), 2);
    EXPECT_EQ(rig.board.Arrivals().size(), 1u);
}

TEST(BoardFaults, CorruptedReplyIsABadFrame) {
    simboard::Faults faults;
    faults.corruptNext = 1;
    FaultRig rig(faults, 200, 0);
    EXPECT_EQ(CodeOf([&] { rig.link.Request(0, 1, nullptr, 0, 0); }), kLinkTimedOut);
    ASSERT_TRUE(rig.loop.PumpUntil([&] { return rig.link.ReceiveExitCode().has_value(); }));
    EXPECT_EQ(*rig.link.ReceiveExitCode(), kLinkBadFrame);
    LinkEvent event;
    ASSERT_TRUE(rig.link.TakeLinkEvent(event));
    EXPECT_EQ(event.kind, kEventBadFrame);
    Bytes options;
    EXPECT_EQ(rig.Options(options), kLinkBadFrame);
}

TEST(BoardFaults, DuplicatedReplyIsDropped) {
    simboard::Faults faults;
    faults.duplicateNext = 1;
    FaultRig rig(faults, 500, 0);
    EXPECT_EQ(CodeOf([&] { rig.link.Request(0, 1, nullptr, 0, 0); }), 0);
    Bytes options;
    EXPECT_EQ(rig.Options(options), 0);
    EXPECT_EQ(options, (Bytes{0x07, 8, 10}));
    EXPECT_FALSE(rig.link.ReceiveExitCode().has_value());
}

TEST(BoardFaults, ReplyDelayedPastTheTimeOut) {
    simboard::Faults faults;
    faults.delayMs = 600;
    FaultRig rig(faults, 400, 2);
    EXPECT_EQ(CodeOf([&] { rig.link.Request(0, 1, nullptr, 0, 0); }), 0);
    // Sent at 0 and again at 400; the first reply comes at 600.
    EXPECT_EQ(rig.loop.clock.Now(), 600);
    EXPECT_EQ(rig.board.Arrivals().size(), 2u);
    // The second reply comes at 1000 with nobody waiting; then something else is asked.
    rig.loop.clock.SleepUntil(1001);
    rig.loop.dispatcher.RunPending();
    Bytes options;
    EXPECT_EQ(rig.Options(options), 0);
    EXPECT_EQ(options, (Bytes{0x07, 8, 10}));
}

}  // namespace
