#include "simboard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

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

// ---- the debug kernel ----

std::vector<std::pair<int, int>> Kinds(const std::vector<Frame>& frames) {
    std::vector<std::pair<int, int>> kinds;
    for (const Frame& f : frames) kinds.emplace_back(f.type, f.subtype);
    return kinds;
}

uint32_t Pc(const Frame& registers) {
    return uint32_t{registers.data[2]} << 16 | registers.data[25] | registers.data[26] << 8;
}

Bytes Breakpoint(uint32_t address, uint8_t mode) {
    return {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address >> 16), 0,
            mode, 0, 0};
}

const char* const kScript =
    "# a short program\n"
    "options 07 2 10\n"
    "path 4000 4010 0e:e123 __xexit__=4100,0001,00ff\n"
    "regs 1 1111 2222 3333 4444 d000 5555 6666 7777 8888 9999 aaaa 05\n"
    "watch 1 0 2a 00\n"
    "stdout 1 hi\\n\n"
    "input 2\n";

BoardScript Parsed() {
    BoardScript script;
    ScriptOptions options;
    std::string error;
    EXPECT_TRUE(ParseBoardScript(kScript, script, options, error)) << error;
    EXPECT_TRUE(options.given);
    EXPECT_EQ(options.maxWatches, 2);
    return script;
}

// A read's reply must fit one frame; a longer read is refused instead of
// being sent with a length field that has wrapped.
TEST(SimBoard, ReadsAreAnsweredUpToTheFrameLimitAndRefusedBeyond) {
    SimBoard board;
    const std::pair<uint16_t, bool> cases[] = {
        {SimBoard::kMaxReadCount, true}, {SimBoard::kMaxReadCount + 1, false}, {65530, false}, {65535, false}};
    for (const auto& [count, answered] : cases) {
        SCOPED_TRACE(count);
        const std::vector<Frame> replies = board.Handle({0, 2, Head(0, count, 0)});
        ASSERT_EQ(replies.size(), 1u);
        if (!answered) {
            EXPECT_EQ(replies[0], (Frame{0, 2 | 0x40, {}}));
            continue;
        }
        EXPECT_EQ(replies[0].data.size(), 6u + count);
        for (bool serial : {true, false}) {
            Decoder decoder(serial);
            std::vector<Frame> got;
            const Bytes bytes = Encode(serial, replies[0]);
            decoder.Feed(bytes.data(), bytes.size(), got);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], replies[0]);
        }
    }
}

TEST(SimBoardDebug, StartStopsAtTheFirstPlaceWithTheFlagsSequence) {
    SimBoard board;
    board.SetScript(Parsed());
    board.Handle({1, 16, {0x07}});
    board.SetMemory(0x4000, {0xC9});
    auto frames = board.Handle({1, 6, {}});
    EXPECT_EQ(Kinds(frames), (std::vector<std::pair<int, int>>{{1, 17}, {1, 19}, {1, 20}, {1, 18}, {1, 6}}));
    EXPECT_EQ(Pc(frames[0]), 0x4000u);
    EXPECT_EQ(frames[1].data.size(), 260u);
    EXPECT_EQ(frames[1].data[0], 0xC9);
    EXPECT_EQ(frames[2].data.size(), 32u);
    EXPECT_EQ(board.SendFlags(), 0x07);
}

TEST(SimBoardDebug, RunStopsAfterABreakpointStepAndHaltStayOnThePath) {
    SimBoard board;
    board.SetScript(Parsed());
    board.Handle({1, 6, {}});
    // A breakpoint one byte before 0e:e123 skips 4010.
    board.Handle({1, 2, Breakpoint(0x0EE122, 2)});
    board.Handle({1, 16, {0x02}});
    board.Handle({1, 9, {0x00, 0x60, 0x00, 0x00, 0x12}});
    auto run = board.Handle({1, 7, {}});
    // What the program did at the place it ran through comes first.
    EXPECT_EQ(Kinds(run), (std::vector<std::pair<int, int>>{{1, 7}, {1, 21}, {1, 14}, {1, 17}, {1, 18}, {1, 5}}));
    EXPECT_EQ(Pc(run[3]), 0x0EE123u);
    // The watch value given from place 1 on, the registered address and size.
    EXPECT_EQ(run[4].data, (Bytes{0x2a, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x60, 0x00, 0x00, 0x12}));

    auto step = board.Handle({1, 1, {0x09}});
    EXPECT_EQ(board.LastStep(), 0x09);
    EXPECT_EQ(Pc(step[1]), 0x4100u);
    EXPECT_EQ(step[1].data[18] | step[1].data[19] << 8, 0x0001);  // HL of the exit routine
    EXPECT_EQ(step[1].data[10] | step[1].data[11] << 8, 0x00FF);  // HL'
    EXPECT_EQ(Pc(board.Handle({1, 8, {}})[1]), 0x4100u);

    board.Handle({1, 2, Breakpoint(0x0EE122, 4)});
    EXPECT_TRUE(board.Breakpoints().empty());
    board.Handle({1, 6, {}});
    EXPECT_EQ(Kinds(board.Handle({1, 7, {}})), (std::vector<std::pair<int, int>>{{1, 7}}));
    EXPECT_TRUE(board.Running());
    EXPECT_EQ(Kinds(board.Halt()).back(), (std::pair<int, int>{1, 5}));
}

TEST(SimBoardDebug, OutputRegistersAndWatchLimits) {
    SimBoard board;
    board.SetScript(Parsed());
    board.SetDebugOptions(0x07, 2, 0x10);
    board.Handle({1, 6, {}});
    auto step = board.Handle({1, 1, {0x08}});
    ASSERT_EQ(Kinds(step)[1], (std::pair<int, int>{1, 21}));
    EXPECT_EQ(step[1].data, (Bytes{'h', 'i', '\n'}));
    const Bytes& regs = step[2].data;
    EXPECT_EQ(regs[12] | regs[13] << 8, 0x1111);  // AF
    EXPECT_EQ(regs[0] | regs[1] << 8, 0xD000);    // SP
    EXPECT_EQ(regs[24], 0x05);
    board.Handle({1, 149, {}});
    EXPECT_EQ(board.StdoutAcks(), 1);

    // At most two watches (the options); (1,10) and (1,11) remove them.
    for (int i = 0; i < 3; ++i) board.Handle({1, 9, {static_cast<uint8_t>(i), 0x60, 0, 0, 4}});
    EXPECT_EQ(board.Watches().size(), 2u);
    board.Handle({1, 10, {0, 0}});
    ASSERT_EQ(board.Watches().size(), 1u);
    EXPECT_EQ(board.Watches()[0].first, 0x6001u);
    EXPECT_EQ(Kinds(board.Handle({1, 13, {}})), (std::vector<std::pair<int, int>>{{1, 13}, {1, 18}}));
    board.Handle({1, 11, {}});
    EXPECT_TRUE(board.Watches().empty());
    EXPECT_EQ(board.Handle({1, 25, {0, 0, 0}})[0].data, (Bytes{0x07, 2, 0x10}));
}

// The board's table holds as many breakpoints as its debug options say;
// past that a new one is refused, while clearing one and setting one that
// is already there still work.
TEST(SimBoardDebug, BreakpointsPastTheLimitAreRefused) {
    for (const uint8_t limit : {uint8_t{0}, uint8_t{3}, uint8_t{10}}) {
        SCOPED_TRACE(int{limit});
        SimBoard board;
        board.SetDebugOptions(0x07, 8, limit);
        int accepted = 0;
        for (uint32_t i = 0; i < 1000; ++i) {
            const std::vector<Frame> reply = board.Handle({1, 2, Breakpoint(0x4000 + i, 2)});
            ASSERT_EQ(reply.size(), 1u);
            if (reply[0].subtype == 2) {
                ++accepted;
            } else {
                EXPECT_EQ(reply[0], (Frame{1, 2 | 0x40, {}}));
            }
        }
        EXPECT_EQ(accepted, limit);
        EXPECT_EQ(board.Breakpoints().size(), limit);
        if (limit == 0) continue;
        EXPECT_EQ(board.Handle({1, 2, Breakpoint(0x4000, 18)})[0].subtype, 2);  // already set
        EXPECT_EQ(board.Handle({1, 2, Breakpoint(0x4000, 4)})[0].subtype, 2);
        EXPECT_EQ(board.Handle({1, 2, Breakpoint(0x9000, 2)})[0].subtype, 2);
        EXPECT_EQ(board.Handle({1, 2, Breakpoint(0x9001, 2)})[0].subtype, 2 | 0x40);
        EXPECT_EQ(board.Breakpoints().size(), limit);
    }
}

// A download into the upper half waits there until the loader starts the
// BIOS, which copies it down into place; writes below stay where they are.
TEST(SimBoard, StartingTheBiosPutsTheStreamedImageInPlace) {
    for (const BoardKind kind : {BoardKind::Scripted, BoardKind::Z180}) {
        SimBoard board(kind);
        Bytes streamed = Head(0, 3, 0x80000 + 0x1234);
        streamed.insert(streamed.end(), {0x11, 0x22, 0x33});
        Bytes below = Head(0, 1, 0x2000);
        below.push_back(0x44);
        ASSERT_EQ(board.Handle({0, 3, streamed}), (std::vector<Frame>{{0, 3, {}}}));
        ASSERT_EQ(board.Handle({0, 3, below}), (std::vector<Frame>{{0, 3, {}}}));
        EXPECT_EQ(board.Memory(0x1234, 3), (Bytes{0, 0, 0}));
        EXPECT_TRUE(board.Handle({0, 5, {1}}).empty());
        EXPECT_EQ(board.Memory(0x1234, 3), (Bytes{0x11, 0x22, 0x33}));
        EXPECT_EQ(board.Memory(0x81234, 3), (Bytes{0x11, 0x22, 0x33}));
        EXPECT_EQ(board.Memory(0x2000, 1), Bytes{0x44});
        EXPECT_EQ(board.Memory(0x82000, 1), Bytes{0});
        // Placed once: a later change below is not undone by the next start.
        board.SetMemory(0x1234, {0x55});
        board.Handle({0, 5, {1}});
        EXPECT_EQ(board.Memory(0x1234, 1), Bytes{0x55});
    }
}

// A responder that serves for days keeps only the latest requests in
// memory, though it takes every one.
TEST(DiscoveryResponder, KeepsOnlyTheLatestRequests) {
    DiscoveryResponder responder;
    responder.SetAnswering(false);
    const uint16_t port = responder.Start(0);
    ASSERT_NE(port, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const size_t total = 3 * DiscoveryResponder::kKeptRequests;
    for (size_t i = 0; i < total; ++i) {
        const uint8_t request[2] = {static_cast<uint8_t>(i), 0x5A};
        ASSERT_EQ(sendto(sender, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 2);
    }
    close(sender);
    ASSERT_TRUE(responder.WaitForRequests(total));
    EXPECT_EQ(responder.RequestCount(), total);
    const std::vector<Bytes> kept = responder.Requests();
    ASSERT_EQ(kept.size(), DiscoveryResponder::kKeptRequests);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], (Bytes{static_cast<uint8_t>(total - kept.size() + i), 0x5A})) << i;
    responder.Stop();
}

TEST(SimBoardDebug, WithoutAScriptAStartStopsAtTheRegistersPc) {
    SimBoard board;
    Bytes registers(27, 0);
    registers[2] = 0x0E;
    registers[25] = 0x23;
    registers[26] = 0xE1;
    board.SetRegisters(registers);
    auto frames = board.Handle({1, 6, {}});
    EXPECT_EQ(Kinds(frames), (std::vector<std::pair<int, int>>{{1, 17}, {1, 6}}));
    EXPECT_EQ(Pc(frames[0]), 0x0EE123u);
    Bytes written(27, 0x11);
    board.Handle({1, 22, written});
    EXPECT_EQ(board.Handle({1, 17, {}})[0].data, written);
}

TEST(SimBoardDebug, ScriptErrorsNameTheirLine) {
    const char* const bad[] = {"path 4000 zz", "regs 0 1 2 3", "watch 0 0", "bogus 1", "options 1 2",
                               "path __xexit__=4000,1"};
    for (const char* text : bad) {
        BoardScript script;
        ScriptOptions options;
        std::string error;
        EXPECT_FALSE(ParseBoardScript(std::string("# first\n") + text, script, options, error)) << text;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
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

// The frames of the first read that completes one, on a socket or a
// pseudo-terminal; none once the other end has closed (or after kPatience).
std::vector<Frame> NextFrames(int fd, bool serial = false) {
    Decoder decoder(serial);
    std::vector<Frame> frames;
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (frames.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        pollfd ready = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        uint8_t bytes[4096];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) break;
        decoder.Feed(bytes, static_cast<size_t>(n), frames);
    }
    return frames;
}

}  // namespace

// A client that stays silent, or stops in the middle of a frame, holds the
// board only until its limit on the server's clock; then the next client's
// poll is answered.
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
        ManualClock clock;
        BoardServer server(board, false, ServerLimits{.idleMs = c.idleMs, .frameMs = c.frameMs}, clock);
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
        // The stalled client's time runs out once the board has it.
        for (int i = 0; i < 50 && server.IdleDrops() == 0; ++i) {
            clock.Advance(300);
            server.WaitForTurns(2);
        }
        const std::vector<Frame> answers = NextFrames(next);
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

// A client that sends reads and never takes the replies is dropped once its
// queue passes the limit; the board then serves the next client.
TEST(BoardServerTcp, AClientThatNeverReadsIsDroppedAtTheQueueLimit) {
    SimBoard board;
    BoardServer server(board, false);
    uint16_t port = 0;
    const int listener = ListenLoopback(port);
    ASSERT_GE(listener, 0);
    server.ServeTcp(listener);

    const int silent = ConnectLoopback(port);
    ASSERT_GE(silent, 0);
    const Bytes read = Encode(false, Frame{0, 2, Head(0, SimBoard::kMaxReadCount, 0)});
    Bytes burst;
    const size_t reads = 16 * BoardServer::kMaxQueuedBytes / SimBoard::kMaxReadCount;
    for (size_t i = 0; i < reads; ++i) burst.insert(burst.end(), read.begin(), read.end());
    ASSERT_EQ(send(silent, burst.data(), burst.size(), MSG_NOSIGNAL), ssize_t(burst.size()));

    // The silent client finds its connection closed: whatever the socket
    // holds runs out and then nothing more comes.
    ASSERT_TRUE(server.WaitUntil([&] { return server.QueueDrops() > 0; }));
    bool closed = false;
    while (!closed) {
        uint8_t bytes[65536];
        pollfd ready = {silent, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0) break;
        closed = recv(silent, bytes, sizeof bytes, 0) <= 0;
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(server.QueueDrops(), 1);
    EXPECT_EQ(server.IdleDrops(), 0);
    close(silent);

    const int next = ConnectLoopback(port);
    ASSERT_GE(next, 0);
    const Bytes poll = Encode(false, Frame{0, 4, {}});
    ASSERT_EQ(send(next, poll.data(), poll.size(), 0), ssize_t(poll.size()));
    const std::vector<Frame> answers = NextFrames(next);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].subtype, 4);
    close(next);
    server.Stop();
}

}  // namespace simboard

namespace simboard {
namespace {

// ---- a Z180 board under hostile programs ----

// The smallest program a Z180 board starts: the BIOS's reset code jumps
// through its program word, the start-up code points I at its table, and
// the program's first statement (a statement restart) follows at
// kFirstStatement, then the program's code.
constexpr uint16_t kFirstStatement = 0x0208;
constexpr uint16_t kEndlessLoop = 0x0300;  // jr $

void LoadSmallestProgram(SimBoard& board, bool withStatement) {
    board.SetMemory(0x0000, {0xC3, 0x40, 0x00});        // jp 0x0040
    // The reset code sets the MMU (CBAR as at reset), then enters the program:
    // ld a, 0xF0; out0 (0x3A), a; ld hl, (0x0100); jp (hl)
    board.SetMemory(0x0040, {0x3E, 0xF0, 0xED, 0x39, 0x3A, 0x2A, 0x00, 0x01, 0xE9});
    board.SetMemory(0x0200, {0x3E, 0x01, 0xED, 0x47, 0x21, 0x00, 0x00, 0xE5});  // ld a, 1; ld i, a; ld hl, 0; push hl
    board.SetMemory(kFirstStatement, withStatement ? Bytes{0xEF, 0x18, 0xFE} : Bytes{0x18, 0xFE});
    board.SetMemory(kEndlessLoop, {0x18, 0xFE});
}

uint16_t ProgramCounter(SimBoard& board) {
    const Bytes registers = board.Handle({1, 17, {}}).at(0).data;
    return static_cast<uint16_t>(registers[25] | registers[26] << 8);
}

// Runs the board's turns until it sends the report; the number of turns
// taken, or -1 when it has not come after the given number.
int TurnsUntil(SimBoard& board, uint8_t report, int turns) {
    for (int turn = 1; turn <= turns; ++turn)
        for (const Frame& frame : board.Advance())
            if (frame.type == 1 && frame.subtype == report) return turn;
    return -1;
}

// Memory full of DD or FD prefixes (a program's store loop can write them,
// since the model keeps flash writable): every prefix byte is a step of the
// run's budget, a stop request ends the run, and a watch whose code is such
// a chain comes back.
TEST(Z180BoardPrefixes, AChainOfPrefixesAsLongAsMemoryCountsAgainstEveryBudget) {
    ExecutionLimits limits;
    limits.sliceSteps = 1000;
    limits.sliceTime = std::chrono::hours(1);
    limits.stopFallbackSteps = 5000;
    limits.stopFallbackTime = std::chrono::hours(1);
    limits.watchSteps = 1000;
    for (const uint8_t prefix : {uint8_t{0xDD}, uint8_t{0xFD}}) {
        SCOPED_TRACE(int{prefix});
        SimBoard board(BoardKind::Z180, limits);
        LoadSmallestProgram(board, true);
        ASSERT_TRUE(board.Handle({1, 6, {}}).empty());
        ASSERT_GE(TurnsUntil(board, 6, 100), 1);
        ASSERT_EQ(ProgramCounter(board), kFirstStatement + 1);
        board.SetMemory(0, Bytes(0x10000, prefix));

        // One turn is the slice's steps, one prefix byte each.
        ASSERT_EQ(board.Handle({1, 7, {}}), (std::vector<Frame>{{1, 7, {}}}));
        EXPECT_TRUE(board.Advance().empty());
        EXPECT_TRUE(board.Running());
        EXPECT_EQ(ProgramCounter(board), kFirstStatement + 1 + 1000);

        // The stop request meets no statement: the fallback stops it.
        EXPECT_EQ(board.Handle({1, 8, {}}), (std::vector<Frame>{{1, 8, {}}}));
        EXPECT_EQ(TurnsUntil(board, 5, 10), 6);
        EXPECT_FALSE(board.Running());

        // A watch whose code is the chain ends at its budget with zero bytes.
        ASSERT_EQ(board.Handle({1, 9, {0x00, 0x40, 0x00, 0x00, 0x10}}), (std::vector<Frame>{{1, 9, {}}}));
        const std::vector<Frame> watches = board.Handle({1, 13, {}});
        ASSERT_EQ(Kinds(watches), (std::vector<std::pair<int, int>>{{1, 13}, {1, 18}}));
        EXPECT_EQ(Bytes(watches[1].data.begin(), watches[1].data.begin() + 10), Bytes(10, 0));

        // The program runs on from where it stood.
        const uint16_t stoppedAt = ProgramCounter(board);
        board.Handle({1, 7, {}});
        board.Advance();
        EXPECT_EQ(ProgramCounter(board), static_cast<uint16_t>(stoppedAt + 1000));
    }
}

// ---- bursts ----

int CountArrived(const SimBoard& board, uint8_t subtype) {
    const std::vector<Frame> arrivals = board.Arrivals();
    return static_cast<int>(std::count_if(arrivals.begin(), arrivals.end(),
                                          [subtype](const Frame& f) { return f.type == 1 && f.subtype == subtype; }));
}

Bytes Burst(const Frame& frame, int count, bool serial = false) {
    const Bytes one = Encode(serial, frame);
    Bytes burst;
    for (int i = 0; i < count; ++i) burst.insert(burst.end(), one.begin(), one.end());
    return burst;
}

// A Z180 board whose starts and watch runs each take their whole time
// budget: its start runs into a loop before any statement, or its program
// stands at its first statement with eight watches whose code never returns.
struct SlowBoard {
    explicit SlowBoard(bool stopped) : board(BoardKind::Z180, Limits()) {
        LoadSmallestProgram(board, stopped);
        board.SetNetworkLoader("", 0, Bytes(16, 0x5A));
        if (!stopped) return;
        board.Handle({1, 6, {}});
        TurnsUntil(board, 6, 1000);
        for (int i = 0; i < 8; ++i)
            board.Handle({1, 9, {static_cast<uint8_t>(kEndlessLoop), static_cast<uint8_t>(kEndlessLoop >> 8), 0, 0, 2}});
    }
    static ExecutionLimits Limits() {
        ExecutionLimits limits;
        limits.startTime = std::chrono::milliseconds(20);
        limits.watchSteps = 1'000'000'000;
        limits.watchesTime = std::chrono::milliseconds(20);
        return limits;
    }
    SimBoard board;
};

struct BurstCase {
    const char* name;
    bool stopped;
    uint8_t subtype;
};
const BurstCase kBursts[] = {{"starts", false, 6}, {"watch runs", true, 13}};

// 400 requests that each take the board's whole budget, from a client that
// then goes: what it left is dropped, and the next client is greeted.
TEST(BoardServerBursts, ADepartedClientsRequestsAreDropped) {
    for (const BurstCase& c : kBursts) {
        SCOPED_TRACE(c.name);
        SlowBoard slow(c.stopped);
        BoardServer server(slow.board, false);
        uint16_t port = 0;
        const int listener = ListenLoopback(port);
        ASSERT_GE(listener, 0);
        server.ServeTcp(listener);

        const int burster = ConnectLoopback(port);
        ASSERT_GE(burster, 0);
        ASSERT_EQ(NextFrames(burster).size(), 1u);  // the greeting
        Bytes burst = Encode(false, Frame{1, 62, Bytes(16, 0)});  // the login (kind 0: any answer)
        const Bytes requests = Burst(Frame{1, c.subtype, {}}, 400);
        burst.insert(burst.end(), requests.begin(), requests.end());
        ASSERT_EQ(send(burster, burst.data(), burst.size(), MSG_NOSIGNAL), ssize_t(burst.size()));
        close(burster);

        const int next = ConnectLoopback(port);
        ASSERT_GE(next, 0);
        const std::vector<Frame> greeting = NextFrames(next);
        ASSERT_EQ(greeting.size(), 1u);
        EXPECT_EQ(greeting[0].subtype, 63);
        EXPECT_LT(CountArrived(slow.board, c.subtype), 20);
        close(next);
        server.Stop();
    }
}

// On a pseudo-terminal the client that goes is the one that closes the
// line: what it left is dropped, and the next one to open it is answered.
TEST(BoardServerBursts, ADepartedPtyClientsRequestsAreDropped) {
    for (const BurstCase& c : kBursts) {
        SCOPED_TRACE(c.name);
        SlowBoard slow(c.stopped);
        int master = -1, slave = -1;
        char name[128] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        BoardServer server(slow.board, true);
        server.ServePty(master);
        const Bytes burst = Burst(Frame{1, c.subtype, {}}, 400, true);
        ASSERT_EQ(write(slave, burst.data(), burst.size()), ssize_t(burst.size()));
        ASSERT_TRUE(server.WaitUntil([&] { return server.Received() > 0; }));
        // Past the hang-up, the request in hand and a departed client's few.
        const int mostArrived = CountArrived(slow.board, c.subtype) + 1 + BoardServer::kDepartedRequests;
        close(slave);
        ASSERT_TRUE(server.WaitUntil([&] { return server.HangUps() == 1; }));

        const int next = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(next, 0);
        tcflush(next, TCIFLUSH);  // answers the departed client left unread
        const Bytes poll = Encode(true, Frame{0, 4, {}});
        ASSERT_EQ(write(next, poll.data(), poll.size()), ssize_t(poll.size()));
        const std::vector<Frame> answers = NextFrames(next, true);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].subtype, 4);
        EXPECT_LE(CountArrived(slow.board, c.subtype), mostArrived);
        close(next);
        server.Stop();
    }
}

// A pseudo-terminal board and the path of its line, raw as vlwsim leaves it.
struct PtyLine {
    explicit PtyLine(BoardServer& server) {
        int slave = -1;
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        close(slave);
        path = name;
        server.ServePty(master);
    }
    int Open() const { return open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }
    int master = -1;
    std::string path;
};

// Writes `bytes` to a loader on the line and returns its one-byte answer;
// -1 when it does not come (within kPatience).
int LoaderAnswer(int fd, const Bytes& bytes) {
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return -1;
    pollfd ready = {fd, POLLIN, 0};
    uint8_t answer = 0;
    if (poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) != 1 ||
        read(fd, &answer, 1) != 1)
        return -1;
    return answer;
}

// The cold loader's last triplet, and a pilot header for no image (its
// bytes add up to 10, the board's echo).
const Bytes kColdLoaderStart = {0x80, 0x24, 0x80};
const Bytes kHeaderWithoutImage = {1, 2, 3, 4, 0, 0, 9};

// A real line delivers what was written before the port closed: a client
// that sends a message it wants no answer to and at once closes the line to
// open it again (as the link does when it changes the baud rate) has the
// message handled before its next request, and that request is answered.
TEST(BoardServerPty, WhatAClientWroteJustBeforeClosingReachesTheBoard) {
    SimBoard board;
    BoardServer server(board, true);
    PtyLine line(server);
    ASSERT_FALSE(line.path.empty());
    const Bytes request = Encode(true, Frame{0, 4, {}});
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const int before = line.Open();
        ASSERT_GE(before, 0);
        const Bytes message = Encode(true, Frame{0, 4, {static_cast<uint8_t>(i)}});
        ASSERT_EQ(write(before, message.data(), message.size()), ssize_t(message.size()));
        close(before);
        const int after = line.Open();
        ASSERT_GE(after, 0);
        tcflush(after, TCIFLUSH);  // answers an earlier client left unread
        ASSERT_EQ(write(after, request.data(), request.size()), ssize_t(request.size()));
        ASSERT_TRUE(server.WaitUntil([&] { return server.Received() >= 2 * (i + 1); }));
        EXPECT_FALSE(NextFrames(after, true).empty());
        close(after);
        expected.push_back(i);
        expected.push_back(-1);
    }
    server.Stop();
    std::vector<int> arrived;
    for (const Frame& frame : board.Arrivals()) arrived.push_back(frame.data.empty() ? -1 : frame.data[0]);
    EXPECT_EQ(arrived, expected);
}

// The cold loader ends with its start triplet and the link opens the line
// again at the pilot BIOS's rate at once: the pilot header is answered.
TEST(BoardServerPty, TheColdLoadersLastTripletBeforeAReopenStartsThePilotStage) {
    SimBoard board;
    BoardServer server(board, true);
    PtyLine line(server);
    ASSERT_FALSE(line.path.empty());
    for (int cycle = 0; cycle < 100; ++cycle) {
        SCOPED_TRACE(cycle);
        board.SetSerialLoader(SerialLoaderStage::ColdLoader);
        const int loader = line.Open();
        ASSERT_GE(loader, 0);
        ASSERT_EQ(write(loader, kColdLoaderStart.data(), kColdLoaderStart.size()), 3);
        close(loader);
        const int pilot = line.Open();
        ASSERT_GE(pilot, 0);
        EXPECT_EQ(LoaderAnswer(pilot, kHeaderWithoutImage), 10);
        close(pilot);
    }
    server.Stop();
}

// A transfer that failed half-way leaves the board in its loader; the next
// client's reset bytes start the cold loader again (a real line's modem
// lines would), while the same bytes inside a transfer are its data.
TEST(BoardServerPty, ANewClientsResetBytesRestartABoardLeftInItsLoader) {
    SimBoard board;
    BoardServer server(board, true);
    PtyLine line(server);
    ASSERT_FALSE(line.path.empty());
    const Bytes reset = {0x80, 0x50, 0x40};
    const Bytes longImage = {1, 2, 3, 4, 0x00, 0x10, 0};  // 4096 bytes to come
    board.SetSerialLoader(SerialLoaderStage::PilotHeader);
    const int failed = line.Open();
    ASSERT_GE(failed, 0);
    ASSERT_GE(LoaderAnswer(failed, longImage), 0);
    // Reset bytes in the middle of the image are image bytes.
    ASSERT_EQ(write(failed, reset.data(), reset.size()), 3);
    ASSERT_TRUE(server.WaitUntil([&] { return board.RawArrivals().size() >= 10; }));
    EXPECT_EQ(board.LoaderStage(), SerialLoaderStage::PilotImage);
    close(failed);
    // The next attempt comes after the failed client's turn has ended.
    ASSERT_TRUE(server.WaitUntil([&] { return server.HangUps() > 0; }));
    ASSERT_EQ(server.HangUps(), 1);

    const int next = line.Open();
    ASSERT_GE(next, 0);
    Bytes attempt = reset;
    attempt.insert(attempt.end(), kColdLoaderStart.begin(), kColdLoaderStart.end());
    attempt.insert(attempt.end(), kHeaderWithoutImage.begin(), kHeaderWithoutImage.end());
    EXPECT_EQ(LoaderAnswer(next, attempt), 10);
    close(next);
    server.Stop();
}

// A stop (vlwsim's SIGTERM) ends the server in the middle of a burst from
// a client that stays, after the request in hand.
TEST(BoardServerBursts, AStopEndsTheServerInTheMiddleOfABurst) {
    for (const BurstCase& c : kBursts) {
        SCOPED_TRACE(c.name);
        SlowBoard slow(c.stopped);
        BoardServer server(slow.board, false);
        uint16_t port = 0;
        const int listener = ListenLoopback(port);
        ASSERT_GE(listener, 0);
        server.ServeTcp(listener);
        const int client = ConnectLoopback(port);
        ASSERT_GE(client, 0);
        ASSERT_EQ(NextFrames(client).size(), 1u);
        const Bytes burst = Burst(Frame{1, c.subtype, {}}, 400);
        ASSERT_EQ(send(client, burst.data(), burst.size(), MSG_NOSIGNAL), ssize_t(burst.size()));
        // (The board's own lock is busy while it works; the server's count is not.)
        ASSERT_TRUE(server.WaitUntil([&] { return server.Received() > 0; }));
        const int mostArrived = CountArrived(slow.board, c.subtype) + 1;  // and the request in hand
        server.Stop();
        EXPECT_LE(CountArrived(slow.board, c.subtype), mostArrived);
        close(client);
    }
}

// ---- silence ----

// The network loader's login: MD5 of the challenge and MD5 of the phrase.
Bytes LoginAnswer(const Bytes& challenge, const std::string& phrase) {
    Bytes both = challenge;
    const Bytes key = Md5(Bytes(phrase.begin(), phrase.end()));
    both.insert(both.end(), key.begin(), key.end());
    return Md5(both);
}

// Silence longer than the idle limit (on the server's clock) closes only a
// connection to a board without a login that has not spoken; a logged-in
// one, one whose login answer the board still waits for (a person typing
// the pass phrase), or one that spoke to a board without a login is
// answered after it.
TEST(BoardServerTcp, SilenceEndsOnlyAConnectionThatNeverSpokeToABoardWithoutLogin) {
    const Bytes challenge(16, 0x5A);
    const Bytes login = Encode(false, Frame{1, 62, LoginAnswer(challenge, "phrase")});
    struct Case {
        const char* name;
        bool loader;
        Bytes sent;
        bool stays;
        Bytes late;  // sent after the silence, before the poll
    };
    const Case cases[] = {
        {"logged in", true, login, true, {}},
        {"the login answered late", true, {}, true, login},
        {"spoke to a board without login", false, Encode(false, Frame{0, 4, {}}), true, {}},
        {"silent to a board without login", false, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimBoard board;
        if (c.loader) board.SetNetworkLoader("phrase", 1, challenge);
        ManualClock clock;
        BoardServer server(board, false, ServerLimits{.idleMs = 10000, .frameMs = 2000}, clock);
        uint16_t port = 0;
        const int listener = ListenLoopback(port);
        ASSERT_GE(listener, 0);
        server.ServeTcp(listener);
        const int client = ConnectLoopback(port);
        ASSERT_GE(client, 0);
        if (c.loader) ASSERT_EQ(NextFrames(client).size(), 1u);
        if (!c.sent.empty()) {
            ASSERT_EQ(send(client, c.sent.data(), c.sent.size(), 0), ssize_t(c.sent.size()));
            if (!c.loader) ASSERT_EQ(NextFrames(client).size(), 1u);
        }
        if (!c.sent.empty()) ASSERT_TRUE(server.WaitUntil([&] { return server.Received() > 0; }));

        // Time goes by on the server's clock while it serves the connection.
        for (int i = 0; i < 5 && server.IdleDrops() == 0; ++i) {
            clock.Advance(60'000);
            server.WaitForTurns(2);
        }
        EXPECT_EQ(server.IdleDrops(), c.stays ? 0 : 1);
        Bytes poll = c.late;
        const Bytes ask = Encode(false, Frame{0, 4, {}});
        poll.insert(poll.end(), ask.begin(), ask.end());
        send(client, poll.data(), poll.size(), MSG_NOSIGNAL);
        // A refused login would be answered with the loader's hang-up.
        const std::vector<Frame> answers = NextFrames(client);
        EXPECT_EQ(answers.size(), c.stays ? 1u : 0u);
        if (!answers.empty()) EXPECT_EQ(answers[0].subtype, 4);
        close(client);
        server.Stop();
    }
}

// ---- a busy client ----

// A logged-in client of a board over TCP that takes the frames as they come.
class BusyClient {
public:
    explicit BusyClient(uint16_t port) : fd_(ConnectLoopback(port)) {}
    ~BusyClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }
    // The greeting taken and the login (kind 0: any answer) given.
    bool LogIn() {
        Frame greeting;
        return Next(greeting) && greeting.subtype == 63 && Send(Encode(false, Frame{1, 62, Bytes(16, 0)}));
    }
    bool Send(const Bytes& bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // The next frame; false when the board closed the connection or sent
    // nothing for three minutes (a sanitizer build on a loaded machine takes
    // half a minute over the longest wait here).
    bool Next(Frame& frame) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (frames_.empty() && std::chrono::steady_clock::now() < giveUp) {
            pollfd ready = {fd_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            uint8_t bytes[4096];
            const ssize_t n = recv(fd_, bytes, sizeof bytes, 0);
            if (n <= 0) return false;
            std::vector<Frame> got;
            decoder_.Feed(bytes, static_cast<size_t>(n), got);
            frames_.insert(frames_.end(), got.begin(), got.end());
        }
        if (frames_.empty()) return false;
        frame = frames_.front();
        frames_.erase(frames_.begin());
        return true;
    }
    // Frames up to the first of (type, subtype), which is kept in `found`.
    bool Until(uint8_t type, uint8_t subtype, std::vector<Frame>& before, Frame& found) {
        while (Next(found)) {
            if (found.type == type && found.subtype == subtype) return true;
            before.push_back(found);
        }
        return false;
    }

private:
    int fd_;
    Decoder decoder_{false};
    std::vector<Frame> frames_;
};

struct TcpBoard {
    explicit TcpBoard(SimBoard& board, const ServerLimits& limits = {}) : server(board, false, limits) {
        const int listener = ListenLoopback(port);
        if (listener >= 0) server.ServeTcp(listener);
    }
    ~TcpBoard() { server.Stop(); }
    BoardServer server;
    uint16_t port = 0;
};

// A network loader answers nothing but the login until the right answer
// has come: the memory reads and writes and the register request of a
// client that skips the login go unanswered and untaken. With the right
// answer the same requests are answered; a wrong one is met with (1,57)
// and the end of the connection.
TEST(BoardServerTcp, ALoaderAnswersNothingButTheLoginUntilItIsGiven) {
    const Bytes challenge(16, 0x5A);
    Bytes write = Head(0, 2, 0x4000);
    write.insert(write.end(), {0xAB, 0xCD});
    const auto burst = [](const std::vector<Frame>& frames) {
        Bytes bytes;
        for (const Frame& frame : frames) {
            const Bytes one = Encode(false, frame);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        return bytes;
    };
    const Bytes skipped = burst({{0, 3, write}, {0, 2, Head(0, 2, 0x4000)}, {1, 17, {}}});
    const Bytes after = burst({{0, 2, Head(0, 2, 0x4000)}, {1, 17, {}}});
    for (const char* phrase : {"phrase", "not the phrase"}) {
        SCOPED_TRACE(phrase);
        const bool right = std::string(phrase) == "phrase";
        SimBoard board;
        board.SetNetworkLoader("phrase", 1, challenge);
        TcpBoard tcp(board);
        BusyClient client(tcp.port);
        ASSERT_TRUE(client.Connected());
        Frame frame;
        ASSERT_TRUE(client.Next(frame));
        ASSERT_EQ(frame.subtype, 63);
        ASSERT_TRUE(client.Send(skipped));
        ASSERT_TRUE(client.Send(Encode(false, Frame{1, 62, LoginAnswer(challenge, phrase)})));
        client.Send(after);
        std::vector<Frame> answers;
        while (answers.size() < 2 && client.Next(frame)) answers.push_back(frame);
        if (right) {
            ASSERT_EQ(answers.size(), 2u);
            EXPECT_EQ(answers[0], (Frame{0, 2, {0, 0, 0, 0, 0, 0, 0, 0}})) << "the skipped write was not taken";
            EXPECT_EQ(answers[1].subtype, 17);
        } else {
            EXPECT_EQ(answers, (std::vector<Frame>{Frame{1, 57, {}}}));
            EXPECT_EQ(board.Memory(0x4000, 2), (Bytes{0, 0}));
        }
    }
}

// Watch runs that take the board 20 ms each, then a 4 KB write, in one
// write: the board's time on the watches is not the client's delay in the
// middle of the write's frame, so every request is answered.
TEST(BoardServerBusyClient, TheFrameClockDoesNotCountTheBoardsOwnWork) {
    SlowBoard slow(true);
    TcpBoard tcp(slow.board, ServerLimits{.idleMs = 10000, .frameMs = 300});
    BusyClient client(tcp.port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.LogIn());
    Bytes burst = Burst(Frame{1, 13, {}}, 100);
    Bytes write = Head(0, 4096, 0x40000);
    write.insert(write.end(), 4096, 0xA5);
    const Bytes writeFrame = Encode(false, Frame{0, 3, write});
    burst.insert(burst.end(), writeFrame.begin(), writeFrame.end());
    ASSERT_TRUE(client.Send(burst));

    std::vector<Frame> before;
    Frame written;
    ASSERT_TRUE(client.Until(0, 3, before, written)) << before.size() << " frames before the connection ended";
    EXPECT_EQ(written, (Frame{0, 3, {}}));
    EXPECT_EQ(std::count_if(before.begin(), before.end(), [](const Frame& f) { return f.subtype == 13; }), 100);
    EXPECT_EQ(slow.board.Memory(0x40000 + 4095, 1), Bytes{0xA5});
    EXPECT_EQ(tcp.server.IdleDrops(), 0);
}

// 400 watch runs of 20 ms each in one write: the first reply goes out while
// most of them still wait, not after the whole read.
TEST(BoardServerBusyClient, RepliesGoOutBetweenRequests) {
    SlowBoard slow(true);
    TcpBoard tcp(slow.board);
    BusyClient client(tcp.port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.LogIn());
    ASSERT_TRUE(client.Send(Burst(Frame{1, 13, {}}, 400)));
    Frame first;
    ASSERT_TRUE(client.Next(first));
    EXPECT_EQ(first, (Frame{1, 13, {}}));
    EXPECT_LT(CountArrived(slow.board, 13), 200);
}

// 2,000 starts of a program that never reaches a statement, each allowed a
// second, then a stop and a register read: the starts do not hold the stop
// and the read up, since the program runs between the board's turns and a
// start gives way to the next request.
TEST(BoardServerBusyClient, AStopAndARegisterReadAfterTwoThousandStartsAreAnswered) {
    ExecutionLimits limits;
    limits.startTime = std::chrono::seconds(1);
    SimBoard board(BoardKind::Z180, limits);
    LoadSmallestProgram(board, false);
    board.SetNetworkLoader("", 0, Bytes(16, 0x5A));
    TcpBoard tcp(board);
    BusyClient client(tcp.port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.LogIn());
    Bytes burst = Burst(Frame{1, 6, {}}, 2000);
    for (const Frame& last : {Frame{1, 8, {}}, Frame{1, 17, {}}}) {
        const Bytes bytes = Encode(false, last);
        burst.insert(burst.end(), bytes.begin(), bytes.end());
    }
    ASSERT_TRUE(client.Send(burst));
    std::vector<Frame> before;
    Frame stopped, registers;
    ASSERT_TRUE(client.Until(1, 8, before, stopped));
    ASSERT_TRUE(client.Until(1, 17, before, registers));
    EXPECT_EQ(registers.data.size(), SimBoard::kRegisterSize);
    // The program, caught in its loop before any statement, stops there.
    ASSERT_TRUE(client.Until(1, 5, before, stopped));
    EXPECT_EQ(ProgramCounter(board), kFirstStatement);
}

// A program left running by an earlier session: once the BIOS is started
// it stands still, however long the debugger takes to start it, and the
// debugger's start runs it to its first statement.
TEST(BoardServerBusyClient, AfterTheBiosStartTheProgramWaitsForTheDebuggersStart) {
    SimBoard board(BoardKind::Z180);
    LoadSmallestProgram(board, true);
    // Behind its first statement the program counts in 0x8000 for ever.
    board.SetMemory(kFirstStatement + 1, {0x21, 0x00, 0x80, 0x34, 0x18, 0xFD});  // ld hl, 0x8000; inc (hl); jr
    board.SetNetworkLoader("", 0, Bytes(16, 0x5A));
    TcpBoard tcp(board);
    BusyClient client(tcp.port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.LogIn());
    std::vector<Frame> before;
    Frame report;
    ASSERT_TRUE(client.Send(Encode(false, Frame{1, 6, {}})));
    ASSERT_TRUE(client.Until(1, 6, before, report));
    ASSERT_TRUE(client.Send(Encode(false, Frame{1, 7, {}})));
    ASSERT_TRUE(client.Until(1, 7, before, report));
    const auto counter = [&client, &before] {
        Frame read;
        if (!client.Send(Encode(false, Frame{0, 2, Head(0, 1, 0x8000)})) || !client.Until(0, 2, before, read))
            return -1;
        return int{read.data.back()};
    };
    // Running: the count moves from one read to another.
    const int running = counter();
    int moved = running;
    for (int i = 0; i < 1000 && moved == running; ++i) moved = counter();
    ASSERT_NE(moved, running);

    ASSERT_TRUE(client.Send(Encode(false, Frame{0, 5, {1}})));
    const int atBiosStart = counter();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(counter(), atBiosStart) << "read " << i;
    EXPECT_FALSE(board.Running());

    ASSERT_TRUE(client.Send(Encode(false, Frame{1, 6, {}})));
    ASSERT_TRUE(client.Until(1, 6, before, report));
    EXPECT_EQ(ProgramCounter(board), kFirstStatement + 1);
}

}  // namespace
}  // namespace simboard
