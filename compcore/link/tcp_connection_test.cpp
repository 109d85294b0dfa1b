// The TCP link against the simulated board on 127.0.0.1. The link's clock
// is paced by the board (a time-out fires only when the board has not
// answered), stands still where only the connect's outcome may end a wait,
// or is moved by the link's own waits; one case runs on the machine's
// clock.
#include "tcp_connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "board_rig.h"
#include "fake_link_clock.h"
#include "tconnection_probe.h"

namespace {

using simboard::Bytes;
using simboard::Frame;

CommSettings TcpSettings(uint16_t port) {
    CommSettings settings = LinkSettings(0);
    settings.UseTcp = 1;
    settings.TcpPort = port;
    return settings;
}

// A clock that never moves: a connect ends by its outcome, a cancel or a
// quit, never by its time-out.
class StillClock final : public vl::LinkClock {
public:
    int64_t Now() const override { return 0; }
    void WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t) override { cv.wait(lock); }
    void SleepUntil(int64_t) override { ADD_FAILURE() << "a sleep on a clock that never moves"; }
};

// The board's own limits on a silent or half-sent client never run out:
// its clock stays put.
template <class Clock = BoardPacedClock>
struct TcpBoard {
    simboard::SimBoard board;
    simboard::ManualClock boardClock;
    simboard::BoardServer server{board, false, simboard::ServerLimits{}, boardClock};
    LoopRig<Clock> loop{server};
    uint16_t port = 0;
    std::unique_ptr<TEthernetConnection> link;

    explicit TcpBoard(bool connect = true, int replyTimeout = 1000) {
        server.ServeTcp(Listen(port));
        link = std::make_unique<TEthernetConnection>(loop.context);
        CommSettings settings = TcpSettings(port);
        settings.EthernetResponseTimeout = replyTimeout;
        link->SetSettings(settings);
        if (connect) Connect();
    }
    void Connect() {
        link->Connect(kModePackets);
        RegisterBoardEntries(*link);
    }
};

// The one case on the machine's clock, with time for a loaded machine.
TEST(TcpLink, RequestAndReply) {
    TcpBoard<vl::SteadyLinkClock> rig(true, 10000);
    rig.board.SetMemory(0x100, {1, 2, 3, 4});
    Bytes data = MemoryHead(0, 4, 0x100);
    data.resize(10);
    ASSERT_EQ(CodeOf([&] { rig.link->Request(0, 2, data.data(), 7, 10); }), 0);
    EXPECT_EQ(Bytes(data.begin() + 6, data.end()), (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(rig.link->IsOpen());
    rig.link->Close();
    EXPECT_FALSE(rig.link->IsOpen());
}

TEST(TcpLink, ClosedPortFailsToConnect) {
    uint16_t port = 0;
    ::close(Listen(port));
    LoopRig<StillClock> loop;
    TEthernetConnection link(loop.context);
    link.SetSettings(TcpSettings(port));
    EXPECT_EQ(CodeOf([&] { link.Connect(kModePackets); }), kLinkConnectFailed);
    EXPECT_FALSE(link.IsOpen());
}

// A listener that never accepts, with its one queue slot taken.
struct FullListener {
    uint16_t port = 0;
    int listener = Listen(port, 0);
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FullListener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~FullListener() {
        ::close(filler);
        ::close(listener);
    }
};

TEST(TcpLink, ConnectTimesOutOnTheLinkClock) {
    FullListener full;
    LoopRig<vl::FakeLinkClock> loop;
    TEthernetConnection link(loop.context);
    link.SetSettings(TcpSettings(full.port));
    EXPECT_EQ(CodeOf([&] { link.Connect(kModePackets); }), kLinkTimedOut);
    EXPECT_EQ(loop.clock.Now(), TEthernetConnection::kConnectTimeoutMs);
    EXPECT_FALSE(link.IsOpen());
}

TEST(TcpLink, ConnectCancelledAndQuit) {
    FullListener full;
    LoopRig<StillClock> loop;
    TEthernetConnection link(loop.context);
    link.SetSettings(TcpSettings(full.port));
    loop.dispatcher.Post([&] { link.Cancel(); });
    EXPECT_EQ(CodeOf([&] { link.Connect(kModePackets); }), kLinkCancelled);
    EXPECT_FALSE(link.Cancelled());
    loop.dispatcher.PostQuit();
    EXPECT_EQ(CodeOf([&] { link.Connect(kModePackets); }), kLinkQuit);
    EXPECT_EQ(loop.dispatcher.WaitNext().kind, vl::DispatchKind::Quit);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(TConnectionProbe::ReceiveThreadRunning(link));
}

TEST(TcpLink, BoardClosingEndsTheThread) {
    TcpBoard<> rig(false);
    simboard::Faults faults;
    faults.closeAfter = 1;
    rig.server.SetFaults(faults);
    rig.Connect();
    uint8_t c = 'x';
    ASSERT_EQ(CodeOf([&] { rig.link->Request(1, 14, &c, 1, 1); }), 0);
    ASSERT_TRUE(rig.loop.PumpUntil([&] { return rig.link->ReceiveExitCode().has_value(); }));
    EXPECT_EQ(*rig.link->ReceiveExitCode(), kLinkPeerClosed);
    EXPECT_EQ(CodeOf([&] { rig.link->Request(0, 1, nullptr, 0, 0); }), kLinkPeerClosed);
}

// A board that drops the connection with a reset has hung up: a request
// ends at once with that, not after its time-outs (the clock never moves).
TEST(TcpLink, ABoardThatResetsTheConnectionHasHungUp) {
    uint16_t port = 0;
    const int listener = Listen(port);
    LoopRig<StillClock> loop;
    TEthernetConnection link(loop.context);
    link.SetSettings(TcpSettings(port));
    link.Connect(kModePackets);
    const int board = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(board, 0);
    const linger abort{1, 0};
    setsockopt(board, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(board);
    ::close(listener);
    ASSERT_TRUE(loop.PumpUntil([&] { return link.ReceiveExitCode().has_value(); }));
    EXPECT_EQ(*link.ReceiveExitCode(), kLinkPeerClosed);
    EXPECT_EQ(CodeOf([&] { link.Request(0, 1, nullptr, 0, 0); }), kLinkPeerClosed);
}

TEST(TcpLink, RawCallsAndWritesAfterPeerClose) {
    TcpBoard<> rig;
    uint8_t byte = 1;
    EXPECT_EQ(CodeOf([&] { rig.link->WriteRaw(&byte, 1); }), kLinkNotRaw);
    rig.link->SetLinkMode(kModeRaw);
    EXPECT_EQ(CodeOf([&] { rig.link->WriteRaw(&byte, 1); }), 0);
    EXPECT_EQ(CodeOf([&] { rig.link->ReadRaw(&byte, 1); }), 0);

    rig.server.Stop();
    // What the link sends to the closed end is refused; once the refusal is
    // back (nothing sent waits for the other end), a write fails.
    int code = 0;
    Bytes block(4096, 0);
    for (int i = 0; i < 100 && code == 0; ++i) {
        code = CodeOf([&] { rig.link->SendPacket(1, 14, block.data(), static_cast<uint32_t>(block.size())); });
        ASSERT_TRUE(rig.server.WaitUntil(LinesQuiet, std::chrono::milliseconds(1)));
    }
    EXPECT_TRUE(code == EPIPE || code == ECONNRESET) << code;
}

TEST(TcpLink, PeerThatStopsReadingFailsTheWrite) {
    TcpBoard<vl::FakeLinkClock> rig(false);
    // The fake clock stays put until the connect has completed.
    rig.loop.clock.SetIdleProbe([] { return false; });
    rig.Connect();
    rig.loop.clock.SetIdleProbe({});
    rig.server.SetReading(false);
    int code = 0;
    Bytes block(16384, 0x55);
    for (int i = 0; i < 2000 && code == 0; ++i)
        code = CodeOf([&] { rig.link->SendPacket(1, 14, block.data(), static_cast<uint32_t>(block.size())); });
    EXPECT_EQ(code, ETIMEDOUT);
}

TEST(TcpLink, ManyCyclesLeaveNoThreadOrDescriptor) {
    TcpBoard<> rig(false);
    int descriptors = OpenDescriptors();
    int threads = Threads();
    for (int i = 0; i < 200; ++i) {
        rig.Connect();
        ASSERT_EQ(CodeOf([&] { rig.link->Request(1, 24, nullptr, 0, 0); }), 0) << i;
        rig.link->Close();
    }
    // The board closes its end of the last connection on its own thread.
    EXPECT_TRUE(rig.server.WaitUntil([&] { return OpenDescriptors() == descriptors; }));
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(Threads(), threads);
}

}  // namespace
