#include "simboard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include <cstring>

namespace simboard {
namespace {

TEST(SimBoardCodec, EncodesAndDecodesBothFramings) {
    const Frame frames[] = {{0, 1, {}}, {1, 14, {0x7E}}, {0, 2, {0x7D, 0x7E, 0x02, 0x00}}};
    for (bool serial : {true, false}) {
        Decoder decoder(serial);
        std::vector<Frame> got;
        for (const Frame& frame : frames) {
            Bytes bytes = Encode(serial, frame);
            decoder.Feed(bytes.data(), bytes.size(), got);
        }
        ASSERT_EQ(got.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(got[i], frames[i]);
        Bytes bad = Encode(serial, frames[2], true);
        decoder.Feed(bad.data(), bad.size(), got);
        EXPECT_EQ(got.size(), 3u);
        EXPECT_EQ(decoder.BadFrames(), 1);
    }
    EXPECT_EQ(Encode(true, Frame{0, 1, {}}),
              (Bytes{0x7E, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x03, 0x36, 0x15}));
}

TEST(SimBoardCodec, IdBlockCrc) {
    const char* text = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), 0x31C3);
}

Bytes Head(uint8_t mode, uint16_t count, uint32_t address, uint8_t page = 0) {
    if (mode == 0)
        return {0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(address),
                static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address >> 16),
                static_cast<uint8_t>(address >> 24)};
    return {mode, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(address),
            static_cast<uint8_t>(address >> 8), page, page};
}

TEST(SimBoard, MemoryModesAndReplies) {
    SimBoard board;
    Bytes write = Head(1, 2, 0xE010, 5);
    write.push_back(0xAB);
    write.push_back(0xCD);
    ASSERT_EQ(board.Handle({0, 3, write}), (std::vector<Frame>{{0, 3, {}}}));
    EXPECT_EQ(board.Memory(5 * 4096 + 0xE010, 2), (Bytes{0xAB, 0xCD}));
    auto physical = board.Handle({0, 2, Head(0, 2, 5 * 4096 + 0xE010)});
    EXPECT_EQ(physical[0].data, (Bytes{0, 0, 0, 0, 0, 0, 0xAB, 0xCD}));
    board.SetMemory(0x4000, {1, 2});
    EXPECT_EQ(board.Handle({0, 2, Head(3, 2, 0x4000)})[0].data, (Bytes{0, 0, 0, 0, 0, 0, 1, 2}));

    Bytes shortWrite = Head(0, 3, 0);
    shortWrite.push_back(1);
    EXPECT_EQ(board.Handle({0, 3, shortWrite})[0].subtype, 3 | 0x40);
    EXPECT_EQ(board.Handle({0, 4, {}})[0].data.size(), 140u);
    EXPECT_TRUE(board.Handle({0, 5, {1}}).empty());
    EXPECT_TRUE(board.Handle({1, 149, {}}).empty());
    EXPECT_EQ(board.Handle({1, 17, {}})[0].data.size(), 27u);
    board.Handle({1, 26, {0x34, 0x12}});
    EXPECT_EQ(board.Handle({1, 27, {0, 0}})[0].data, (Bytes{0x34, 0x12}));
    EXPECT_EQ(board.Handle({1, 54, {}}), (std::vector<Frame>{{1, 54, {}}}));
    EXPECT_EQ(board.Handle({1, 44, {}}), (std::vector<Frame>{{0, 0, {1, 1, 44}}}));

    board.OverrideReply(0, 1, std::nullopt);
    EXPECT_TRUE(board.Handle({0, 1, {}}).empty());
    EXPECT_EQ(board.Handle({0, 1, {}}).size(), 1u);
}

}  // namespace
}  // namespace simboard

namespace simboard {
namespace {

int ListenLoopback(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) return -1;
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

int ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The frames that arrive on the socket within the time.
std::vector<Frame> FramesWithin(int fd, int milliseconds) {
    Decoder decoder(false);
    std::vector<Frame> frames;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (frames.empty() && std::chrono::steady_clock::now() < end) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        uint8_t bytes[512];
        const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
        if (n <= 0) break;
        decoder.Feed(bytes, static_cast<size_t>(n), frames);
    }
    return frames;
}

}  // namespace

// A client that stays silent, or stops in the middle of a frame, holds the
// board only until its limit; then the next client's poll is answered.
TEST(BoardServerTcp, StalledClientsAreDroppedAndTheNextIsServed) {
    const Bytes poll = Encode(false, Frame{0, 4, {}});
    struct Case {
        const char* name;
        int idleMs;
        int frameMs;
        Bytes sent;
    };
    const Case cases[] = {
        {"silent", 300, 60000, {}},
        {"half a frame", 60000, 300, Bytes(poll.begin(), poll.begin() + static_cast<long>(poll.size() / 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimBoard board;
        BoardServer server(board, false);
        server.SetIdleLimits(c.idleMs, c.frameMs);
        uint16_t port = 0;
        const int listener = ListenLoopback(port);
        ASSERT_GE(listener, 0);
        server.ServeTcp(listener);

        const int stalled = ConnectLoopback(port);
        ASSERT_GE(stalled, 0);
        if (!c.sent.empty()) ASSERT_EQ(send(stalled, c.sent.data(), c.sent.size(), 0), ssize_t(c.sent.size()));
        const int next = ConnectLoopback(port);
        ASSERT_GE(next, 0);
        ASSERT_EQ(send(next, poll.data(), poll.size(), 0), ssize_t(poll.size()));
        const std::vector<Frame> answers = FramesWithin(next, 5000);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].subtype, 4);
        EXPECT_EQ(server.IdleDrops(), 1);
        // The stalled client finds its connection closed.
        uint8_t byte = 0;
        EXPECT_EQ(recv(stalled, &byte, 1, 0), 0);
        close(stalled);
        close(next);
        server.Stop();
    }
}

}  // namespace simboard
