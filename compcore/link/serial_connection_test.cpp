// The serial link over a pseudo-terminal, with the simulated board on the
// master side. The link's clock is paced by the board (a time-out fires only
// when the board has not answered) or, where no board answers, moved by the
// link's own waits; one case runs on the machine's clock.
#include "serial_connection.h"

#include <gtest/gtest.h>
#include <poll.h>

#include "board_rig.h"
#include "temp_folder.h"
#include <filesystem>
#include "fake_link_clock.h"
#include "fake_modem_lines.h"

namespace {

using simboard::Bytes;
using simboard::Frame;

// A link joined to a simulated board through a pseudo-terminal. The order of the members matters:
// the server uses the board and the loop uses the server, and the link comes last so that it is
// destroyed first, while everything it works with still exists.
template <class Clock = BoardPacedClock>
struct SerialBoard {
    PtyPair pty;
    simboard::SimBoard board;
    simboard::BoardServer server{board, true};
    LoopRig<Clock> loop{server};
    // Held by pointer so that a test can put a new link on the same board and terminal.
    std::unique_ptr<TSerialConnection> link;

    explicit SerialBoard(bool open = true, const CommSettings& settings = LinkSettings(PtyPair::kPort)) {
        server.ServePty(pty.Release());
        link = std::make_unique<TSerialConnection>(loop.context);
        link->SetSettings(settings);
        if (open) Open();
    }
    // Kept apart from the constructor because a link that replaces the first one has to be opened
    // and given its entries in the same way.
    void Open() {
        link->OpenPort(kModePackets);
        RegisterBoardEntries(*link);
    }
    int Request(uint8_t type, uint8_t subtype, Bytes& data, uint32_t capacity) {
        return CodeOf([&] {
            data.resize(std::max<size_t>(data.size(), capacity));
            link->Request(type, subtype, data.data(), static_cast<uint32_t>(data.size()), capacity);
        });
    }
    // Sends the 7-byte head and gets the answer in the same buffer, where the data follows 6
    // leading bytes. For a count of 3 the buffer holds 10 bytes and bytes 6 to 8 are returned.
    // After a failure the result is not board memory, so callers should look at the code.
    Bytes ReadMemory(uint32_t address, uint16_t count, int* code = nullptr) {
        Bytes data = MemoryHead(0, count, address);
        int got = CodeOf([&] {
            // The extra byte keeps the buffer at 7 or more, the length that is sent, even for a
            // count of 0.
            data.resize(6 + count + 1);
            link->Request(0, 2, data.data(), 7, static_cast<uint32_t>(data.size()));
        });
        if (code) *code = got;
        return Bytes(data.begin() + 6, data.begin() + 6 + count);
    }
};

// The one case on the machine's clock, with time for a loaded machine.
TEST(SerialLink, GoldenPollBothWays) {
    CommSettings settings = LinkSettings(PtyPair::kPort);
    settings.SerialResponseTimeout = 10000;
    SerialBoard<vl::SteadyLinkClock> rig(true, settings);
    Bytes sent;
    // Each frame replaces the one before, so after a single request this holds exactly that
    // request.
    rig.loop.context.SetSendTrace([&](const uint8_t* frame, size_t length) { sent.assign(frame, frame + length); });
    Bytes none;
    EXPECT_EQ(CodeOf([&] { rig.link->Request(0, 1, nullptr, 0, 0); }), 0);
    const Bytes golden = {0x7E, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x03, 0x36, 0x15};
    EXPECT_EQ(sent, golden);
    // Request and reply are both type 0, subtype 1 without data, so one byte sequence serves for
    // both directions.
    EXPECT_EQ(simboard::Encode(true, Frame{0, 1, {}}), golden);  // the board's reply
    EXPECT_EQ(rig.board.Arrivals().back(), (Frame{0, 1, {}}));
}

TEST(SerialLink, WrittenMemoryReadsBackInChunks) {
    SerialBoard<> rig;
    Bytes bytes(300);
    // The factor 13 is odd, so the pattern repeats only after 256 bytes. Byte 0 is 1 and byte 128
    // is 129, so chunks that were swapped or read from a wrong offset would not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    Bytes write = MemoryHead(0, 300, 0x12000);
    write.insert(write.end(), bytes.begin(), bytes.end());
    const auto writeSize = static_cast<uint32_t>(write.size());
    ASSERT_EQ(CodeOf([&] { rig.link->Request(0, 3, write.data(), writeSize, writeSize); }), 0);
    Bytes back;
    // The 300 bytes come back as chunks of 128, 128 and 44.
    for (uint32_t offset = 0; offset < 300; offset += 128) {
        uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(128, 300 - offset));
        int code = -1;
        Bytes chunk = rig.ReadMemory(0x12000 + offset, count, &code);
        ASSERT_EQ(code, 0);
        back.insert(back.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(back, bytes);
}

// Three ways to fail: the device is held by another link, the path does not exist, or the device
// opens but refuses its settings.
TEST(SerialLink, OpenFailures) {
    {
        SerialBoard<> rig;
        // The first link holds the terminal exclusively, so this one fails in OpenDevice although
        // the path is right.
        TSerialConnection second(rig.loop.context);
        second.SetSettings(LinkSettings(PtyPair::kPort));
        EXPECT_EQ(CodeOf([&] { second.OpenPort(kModeRaw); }), kLinkPortOpenFailed);
    }
    {
        LoopRig<vl::FakeLinkClock> loop;
        TSerialConnection link(loop.context);
        setenv("VLW_COM8", "/nonexistent/tty", 1);
        link.SetSettings(LinkSettings(8));
        EXPECT_EQ(CodeOf([&] { link.OpenPort(kModeRaw); }), kLinkPortOpenFailed);
        EXPECT_FALSE(link.IsOpen());
    }
    {
        SerialBoard<> rig(false);
        CommSettings settings = LinkSettings(PtyPair::kPort);
        // The device itself opens, then cfsetspeed refuses this rate. The port must be closed
        // again afterwards, because the same call had opened it.
        settings.CurrentBaudRate = 12345;
        rig.link->SetSettings(settings);
        EXPECT_EQ(CodeOf([&] { rig.link->OpenPort(kModeRaw); }), kLinkPortSettingsFailed);
        EXPECT_FALSE(rig.link->IsOpen());
    }
}

TEST(SerialLink, RawModeReadsAndWritesDirectly) {
    PtyPair pty;
    LoopRig<vl::FakeLinkClock> loop;
    TSerialConnection link(loop.context);
    link.SetSettings(LinkSettings(PtyPair::kPort));
    link.OpenPort(kModeRaw);
    // Raw mode adds no framing, so the master must receive exactly these four bytes.
    const Bytes raw = {0x7E, 0x7D, 0x02, 0x00};
    link.WriteRaw(raw.data(), static_cast<uint32_t>(raw.size()));
    Bytes arrived;
    pollfd fd = {pty.master, POLLIN, 0};
    // The bytes may arrive in pieces; each wait has up to 2000 ms of real time, independent of the
    // fake clock.
    while (arrived.size() < raw.size() && poll(&fd, 1, 2000) == 1) {
        uint8_t byte;
        if (read(pty.master, &byte, 1) == 1) arrived.push_back(byte);
    }
    EXPECT_EQ(arrived, raw);

    // The fake clock makes the looks instant; the looks after the first
    // wait on the port, which takes in what the kernel still carries to it,
    // so bytes written before a read are seen however slow the machine.
    uint8_t buffer[3];
    int64_t start = loop.clock.Now();
    EXPECT_EQ(CodeOf([&] { link.ReadRaw(buffer, 3); }), kLinkPortReadFailed);  // nothing after three looks
    // Two pauses of 10 ms lie between the three looks, about 20 ms on the fake clock and far below
    // the stall limit.
    EXPECT_LT(loop.clock.Now() - start, 100);
    const Bytes two = {0x41, 0x42};
    // Two of the three wanted bytes get the read past its looks, so this time it has to run into
    // the stall limit instead.
    ASSERT_EQ(write(pty.master, two.data(), 2), 2);
    start = loop.clock.Now();
    EXPECT_EQ(CodeOf([&] { link.ReadRaw(buffer, 3); }), kLinkPortReadFailed);
    EXPECT_GE(loop.clock.Now() - start, TSerialConnection::kStallLimitMs);
    // The failed read has already taken the two earlier bytes out of the terminal. Had they been
    // kept, the buffer would now begin with 0x41.
    ASSERT_EQ(write(pty.master, raw.data(), 3), 3);
    ASSERT_EQ(CodeOf([&] { link.ReadRaw(buffer, 3); }), 0);
    EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(raw.begin(), raw.begin() + 3));

    link.SetLinkMode(kModePackets);
    EXPECT_EQ(CodeOf([&] { link.WriteRaw(raw.data(), 1); }), kLinkNotRaw);
    EXPECT_EQ(CodeOf([&] { link.ReadRaw(buffer, 1); }), kLinkNotRaw);
    link.SetLinkMode(kModeRaw);
    // Going back to raw mode stops the receive thread, and such a requested stop reports 0, not an
    // error.
    EXPECT_EQ(link.ReceiveExitCode(), std::optional<int>(0));
}

TEST(SerialLink, ModemLinesFollowTheSettings) {
    // Both values are tried, because a line has to be switched off explicitly as well as on.
    for (int value : {0, 1}) {
        PtyPair pty;
        LoopRig<vl::FakeLinkClock> loop;
        // Records the line changes and supplies a status, as a pseudo-terminal has no modem lines
        // of its own.
        FakeModemLines lines;
        lines.SetStatus(kModemDsr);
        TSerialConnection link(loop.context, &lines);
        CommSettings settings = LinkSettings(PtyPair::kPort);
        settings.DtrControl = value;
        settings.RtsControl = value;
        link.SetSettings(settings);
        link.OpenPort(kModeRaw);
        auto changes = lines.Changes();
        // Exactly one change for each line, DTR before RTS, which is the order in
        // ApplyLineSettings.
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].line, 'D');
        EXPECT_EQ(changes[1].line, 'R');
        EXPECT_EQ(changes[0].on, value != 0);
        EXPECT_EQ(changes[1].on, value != 0);
        EXPECT_EQ(link.GetModemStatus(), 0x20u);
    }
}

TEST(SerialLink, HangUpEndsTheThreadWithReadFailure) {
    PtyPair pty;
    LoopRig<vl::FakeLinkClock> loop;
    TSerialConnection link(loop.context);
    link.SetSettings(LinkSettings(PtyPair::kPort));
    link.OpenPort(kModePackets);
    RegisterBoardEntries(link);
    ::close(pty.Release());
    // Closing the master end hangs up the terminal, which the thread's poll reports without any
    // byte having arrived.
    ASSERT_TRUE(loop.PumpUntil([&] { return link.ReceiveExitCode().has_value(); }));
    EXPECT_EQ(*link.ReceiveExitCode(), kLinkPortReadFailed);
    // A request made after the thread has ended reports the reason the thread ended with.
    EXPECT_EQ(CodeOf([&] { link.Request(0, 1, nullptr, 0, 0); }), kLinkPortReadFailed);
}

TEST(SerialLink, BoardThatStopsReadingFailsTheWrite) {
    PtyPair pty;
    simboard::SimBoard board;
    simboard::BoardServer server(board, true);
    server.ServePty(pty.Release());
    // With nobody reading, the terminal's buffer fills up and further writes get EAGAIN.
    server.SetReading(false);
    LoopRig<vl::FakeLinkClock> loop;
    TSerialConnection link(loop.context);
    link.SetSettings(LinkSettings(PtyPair::kPort));
    link.OpenPort(kModePackets);
    link.RegisterHandler(1, 14, nullptr, 0, false, false);
    Bytes block(16384, 0x55);
    const auto blockSize = static_cast<uint32_t>(block.size());
    int code = 0;
    // The number of blocks that fit depends on the system, so the loop goes on until a write
    // fails. The bound of 200 blocks, 3,276,800 bytes, ends the test if none does.
    for (int i = 0; i < 200 && code == 0; ++i)
        code = CodeOf([&] { link.Request(1, 14, block.data(), blockSize, blockSize); });
    EXPECT_EQ(code, kLinkWriteWaitFailed);
    // Only the link's own waits move this clock: with pauses of 10 ms it takes about 500 rounds
    // without progress to reach the limit.
    EXPECT_GE(loop.clock.Now(), TSerialConnection::kStallLimitMs);
}

// Counts acknowledgements. The handler's user value carries the object's address, and the atomic
// count allows raising and reading it on different threads.
struct Acks {
    std::atomic<int> count{0};
    static void Callback(const uint8_t*, uint16_t, uintptr_t user) { ++reinterpret_cast<Acks*>(user)->count; }
};

TEST(SerialLink, StreamOfBlocksWithoutWaitingIsAllWritten) {
    SerialBoard<> rig;
    Acks acks;
    rig.link->RegisterHandler(0, 3, &Acks::Callback, reinterpret_cast<uintptr_t>(&acks), false, false);
    constexpr int kBlocks = 4000;
    Bytes expected;
    for (int i = 0; i < kBlocks; ++i) {
        // Block i goes to address 128 * i, so the 4000 blocks fill 512,000 bytes of memory without
        // a gap.
        Bytes block = MemoryHead(0, 128, 128u * i);
        // Neighbouring blocks differ by one in each byte, so a block that is lost or written twice
        // shows up in the comparison.
        for (int b = 0; b < 128; ++b) block.push_back(static_cast<uint8_t>(i + b * 3));
        // The 7-byte head is part of the request but not of the memory.
        expected.insert(expected.end(), block.begin() + 7, block.end());
        const auto size = static_cast<uint32_t>(block.size());
        rig.link->Request(0, 3, block.data(), size, size);
    }
    // Later blocks may still be on their way when the loop ends, so memory is compared only after
    // all acknowledgements are in.
    ASSERT_TRUE(rig.loop.PumpUntil([&] { return acks.count == kBlocks; }));
    EXPECT_EQ(acks.count, kBlocks);
    EXPECT_EQ(rig.board.Memory(0, expected.size()), expected);
}

TEST(SerialLink, ReopenAfterHangUpKeepsMemoryAndDropsStaleBytes) {
    SerialBoard<> rig;
    rig.board.SetMemory(0x300, {9, 8, 7});
    rig.board.OverrideReply(0, 1, Frame{0, 1, {}}, 1);
    ASSERT_EQ(CodeOf([&] { rig.link->Request(0, 1, nullptr, 0, 0); }), 0);
    rig.server.SendUnprompted(Frame{1, 44, {}});  // would end a fresh link if it stayed
    rig.link->Close();
    // The board's side must have seen the hang-up before a new link opens the same terminal.
    ASSERT_TRUE(rig.server.WaitUntil([&] { return rig.server.HangUps() >= 1; }));
    rig.link = std::make_unique<TSerialConnection>(rig.loop.context);
    rig.link->SetSettings(LinkSettings(PtyPair::kPort));
    rig.Open();
    int code = -1;
    EXPECT_EQ(rig.ReadMemory(0x300, 3, &code), (Bytes{9, 8, 7}));
    EXPECT_EQ(code, 0);
    // The flush in OpenDevice has to drop the unprompted frame; had it reached the new link, the
    // thread would have ended and left an exit code.
    EXPECT_FALSE(rig.link->ReceiveExitCode().has_value());
}

TEST(SerialLink, ManyCyclesLeaveNoThreadOrDescriptor) {
    SerialBoard<> rig(false);
    // Counted after the rig is built, so the server's thread and the link's eventfd belong to the
    // baseline and only what the cycles leave behind makes a difference.
    int descriptors = OpenDescriptors();
    int threads = Threads();
    for (int i = 0; i < 200; ++i) {
        // Even rounds open straight into packet mode, so the next call changes nothing; odd rounds
        // open raw and start the thread with that call.
        rig.link->OpenPort(i % 2 ? kModeRaw : kModePackets);
        rig.link->SetLinkMode(kModePackets);
        RegisterBoardEntries(*rig.link);
        ASSERT_EQ(CodeOf([&] { rig.link->Request(0, 1, nullptr, 0, 0); }), 0) << i;
        rig.link->SetLinkMode(kModeRaw);
        rig.link->Close();
        // Round i must bring the count to i + 1. Waiting for it keeps one cycle's hang-up from
        // running into the next open.
        ASSERT_TRUE(rig.server.WaitUntil([&] { return rig.server.HangUps() > i; }));
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(Threads(), threads);
}

}  // namespace

namespace {

// Only ttyS<n>, ttyUSB<n> and ttyACM<n> are serial devices; each kind keeps
// the order of its numbers (10 after 9), and a stable by-id name is found
// for the device its link points at.
TEST(SerialDevices, TheListHoldsTheSerialKindsInTheirOrderWithTheirStableNames) {
    TempFolder dev;
    // Created out of order on purpose. The last four must be left out: tty0 and null have no
    // serial prefix, ttySx has no number and ttyUSB has nothing after its prefix.
    for (const char* name : {"ttyUSB10", "ttyUSB9", "ttyS1", "ttyACM0", "ttyS0", "tty0", "ttySx", "ttyUSB", "null"})
        dev.AddFile(name, "");
    std::filesystem::create_directories(dev.Path() + "serial/by-id");
    // The link is relative to its own folder, two levels below the device folder.
    std::filesystem::create_symlink("../../ttyUSB9", dev.Path() + "serial/by-id/usb-Maker_Adapter-if00");
    std::vector<std::string> listed;
    for (const SerialDevice& device : ListSerialDevices(dev.Path()))
        listed.push_back(device.path.substr(dev.Path().size()) + (device.byId.empty() ? "" : " = " + device.byId.substr(dev.Path().size())));
    // The kinds follow the order ttyS, ttyUSB, ttyACM, not the alphabet, and 9 comes before 10.
    EXPECT_EQ(listed, (std::vector<std::string>{"ttyS0", "ttyS1", "ttyUSB9 = serial/by-id/usb-Maker_Adapter-if00",
                                                "ttyUSB10", "ttyACM0"}));
    EXPECT_TRUE(ListSerialDevices(dev.Path() + "missing").empty());
}

// A device chosen by its path wins over the port number and VLW_COM<n>.
TEST(SerialDevices, AChosenDeviceIsThePathOpened) {
    CommSettings settings = LinkSettings(8);
    // The variable is set first so that the chosen path has something to win over.
    setenv("VLW_COM8", "/nonexistent/tty8", 1);
    EXPECT_EQ(SerialDevicePath(settings), "/nonexistent/tty8");
    std::snprintf(settings.PortDevice, sizeof settings.PortDevice, "/dev/serial/by-id/usb-x");
    EXPECT_EQ(SerialDevicePath(settings), "/dev/serial/by-id/usb-x");
    unsetenv("VLW_COM8");
    // An empty field means no chosen device. As the variable is gone too, port 8 falls through to
    // ttyS7.
    settings.PortDevice[0] = '\0';
    EXPECT_EQ(SerialDevicePath(settings), "/dev/ttyS7");
}

}  // namespace
