// The raw loader memory commands over a pseudo-terminal to the simulated
// board in raw command mode, and the message-side operations over memory.
#include "raw_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "board_rig.h"
#include "compcore/link/recording_status_pane.h"
#include "target_comm_rig.h"
#include "temp_folder.h"

namespace {

using simboard::Bytes;
using simboard::RawFaults;
using simboard::SerialLoaderStage;

constexpr uint32_t kTopBlock = simboard::SimBoard::kMemorySize - 132;

// A whole raw session: a simulated board served on one end of a pseudo-terminal and the facade on
// the other. The order of the members matters, as later ones are built on earlier ones (server on
// board, clock on server, comm on context and factory) and are destroyed before them.
struct RawRig {
    PtyPair pty;
    simboard::SimBoard board;
    simboard::BoardServer server{board, true};
    BoardPacedClock clock{server};
    vl::QueueDispatcher dispatcher{clock};
    LinkContext context{dispatcher, clock};
    FakeModemLines lines;
    DefaultLinkFactory factory{&lines};
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    RecordingStatusPane pane;
    TargetComm comm{context, factory, boxes, progress, &pane};
    RawLoaderCommands raw{comm};

    explicit RawRig(const RawFaults& faults = {}) {
        // The stage and the faults are set before the server starts on the terminal, so they hold
        // from the first byte the board reads.
        board.SetSerialLoader(SerialLoaderStage::RawCommands);
        board.SetRawFaults(faults);
        server.ServePty(pty.Release());
        comm.OpenTargetConnection(nullptr, LinkSettings(PtyPair::kPort), kModeRaw);
    }
    // This runs before any member is destroyed, so the link closes while the server and the clock
    // still exist.
    ~RawRig() { comm.CloseTargetConnection(); }

    // What the board received, once it has been quiet for a while.
    Bytes BoardGot() {
        // The wait ends after 100 ms without a busy reading: each time the server is not quiet,
        // the window starts again. Five seconds end it in any case, so a board that never goes
        // quiet cannot hang the test.
        auto quietSince = std::chrono::steady_clock::now();
        const auto giveUp = quietSince + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < giveUp &&
               std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(100)) {
            if (!server.Quiet()) quietSince = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return board.RawArrivals();
    }
};

// Gives the message number of the xErr that call raises, or 0 when it raises nothing. Exceptions
// of other types pass through.
template <class F>
int RawRaisedNumber(F&& call) {
    try {
        call();
    } catch (const xErr& e) {
        return e.MessageNumber();
    }
    return 0;
}

// ---- memory writes and reads ----

TEST(RawMemory, WriteSendsHeadDataAndCheck) {
    RawRig rig;
    const uint8_t data[] = {0x10, 0x20, 0x30, 0x40};
    rig.raw.RawTargetWrite(4, 0, 0x4000, data);
    // The head is the command, the count, 0x4000 low byte first and the page, then its sum: A1 +
    // 04 + 40 = E5. The data follow with a sum of their own, 10 + 20 + 30 + 40 = A0.
    EXPECT_EQ(rig.BoardGot(), (Bytes{0xA1, 0x04, 0x00, 0x40, 0x00, 0xE5, 0x10, 0x20, 0x30, 0x40, 0xA0}));
    EXPECT_EQ(rig.board.Memory(0x4000, 4), Bytes(data, data + 4));
}

TEST(RawMemory, ReadUsesPageAndLogicalAddress) {
    RawRig rig;
    rig.board.SetMemory(0x12345, {1, 2, 3});
    uint8_t buffer[3] = {};
    // Page 0x10 stands for 0x10000, and adding 0x2345 gives the 0x12345 set above.
    rig.raw.RawTargetRead(3, 0x10, 0x2345, buffer);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));
}

// Each case is a board session of its own that waits for the board once or
// twice per attempt: the cases run as tests of their own.
struct RawRefusalCase {
    const char* name;
    RawFaults faults;
    bool write;
    int code;
};

// The fault counts are, in order, refused heads, refused data, wrong read checks and bad value
// replies. Three use up every attempt, while two in total leave the last attempt to succeed.
const RawRefusalCase kRawRefusalCases[] = {
    {"WriteHeadRefusedThreeTimes", {3, 0, 0, 0}, true, kRawHeadRefused},
    {"WriteDataRefusedThreeTimes", {0, 3, 0, 0}, true, kRawWriteUnanswered},
    {"WriteRecoversAfterTwoRefusals", {1, 1, 0, 0}, true, 0},
    {"ReadHeadRefusedThreeTimes", {3, 0, 0, 0}, false, kRawHeadRefused},
    {"ReadWithThreeBadChecks", {0, 0, 3, 0}, false, kRawReadCheck},
    {"ReadRecoversAfterTwoBadChecks", {0, 0, 2, 0}, false, 0},
};

// GoogleTest finds this by overload and prints the case's name instead of its raw bytes.
void PrintTo(const RawRefusalCase& c, std::ostream* out) { *out << c.name; }

class RawMemoryFaults : public testing::TestWithParam<RawRefusalCase> {};

TEST_P(RawMemoryFaults, RefusalsAndBadChecksEndInTheirCodes) {
    const RawRefusalCase& c = GetParam();
    RawRig rig(c.faults);
    rig.board.SetMemory(0x4000, {0x5A});
    uint8_t byte = 0x5A;
    uint8_t got = 0;
    const int code = c.write ? rig.raw.DriveRawWrite(1, 0, 0x4000, &byte) : rig.raw.DriveRawRead(1, 0, 0x4000, &got);
    EXPECT_EQ(code, c.code);
    if (!c.write) {
        // After a failure the byte must still be 0, since DriveRawRead copies nothing until a
        // check holds.
        EXPECT_EQ(got, c.code == 0 ? 0x5A : 0);
    }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RawMemoryFaults, testing::ValuesIn(kRawRefusalCases),
                         [](const testing::TestParamInfo<RawRefusalCase>& info) { return std::string(info.param.name); });

TEST(RawMemory, ErrorsRaiseThroughTheTable) {
    RawRig rig(RawFaults{3, 0, 0, 0});
    uint8_t byte = 0;
    // Three refused heads end in kRawHeadRefused (6003), which the facade raises as message 5156.
    EXPECT_EQ(RawRaisedNumber([&] { rig.raw.RawTargetWrite(1, 0, 0x4000, &byte); }), 5156);
}

// ---- value reads ----

TEST(RawValues, ByteAndWordWithTheirChecks) {
    RawRig rig;
    rig.board.SetRawValues(0x5C, 0xBEEF);
    EXPECT_EQ(rig.raw.RawTargetReadByte(), 0x5C);
    EXPECT_EQ(rig.raw.RawTargetReadWord(), 0xBEEF);
    // One command byte per value: a reply that checks at once is not asked for again.
    EXPECT_EQ(rig.BoardGot(), (Bytes{0xA3, 0xA4}));
}

// Each bad reply costs a pause and a wait for the board: the sessions below
// are tests of their own.
TEST(RawValues, BadRepliesAreAskedAgain) {
    RawRig rig(RawFaults{0, 0, 0, 2});
    rig.board.SetRawValues(0x5C, 0);
    EXPECT_EQ(rig.raw.RawTargetReadByte(), 0x5C);
    // The first command and one repeat after each of the two bad replies make three.
    EXPECT_EQ(rig.BoardGot(), (Bytes{0xA3, 0xA3, 0xA3}));
}

TEST(RawValues, ThirdBadWordReplyFails) {
    RawRig rig(RawFaults{0, 0, 0, 3});
    uint16_t word = 0;
    EXPECT_EQ(rig.raw.DriveReadWord(word), kRawWordReply);
}

TEST(RawValues, ThirdBadByteReplyRaises) {
    RawRig rig(RawFaults{0, 0, 0, 3});
    // The link code is kRawByteReply (6006); 5159 is the message number it is raised as.
    EXPECT_EQ(RawRaisedNumber([&] { rig.raw.RawTargetReadByte(); }), 5159);
}

// ---- the identification block ----

TEST(RawIdBlock, ReadFromTheTopOfMemory) {
    RawRig rig;
    const Bytes block = simboard::SimBoard::MakeIdBlock(0x2A01, 132);
    rig.board.PlaceIdBlockAtTop(block);
    uint8_t got[132];
    ASSERT_TRUE(rig.raw.ReadIdBlockRaw(got));
    EXPECT_EQ(Bytes(got, got + 132), block);
    EXPECT_TRUE(rig.boxes.shown.empty());
    // The tail first (page F1, EFF0, 16 bytes), then the whole block.
    const Bytes wire = rig.BoardGot();
    // Two reads with a 6-byte head each; the acknowledgements and data travel the other way and
    // are not counted.
    ASSERT_GE(wire.size(), 12u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 6), (Bytes{0xA2, 16, 0xF0, 0xEF, 0xF1, 0x82}));
    // 132 bytes from 0xF1000 + 0xEF7C = 0xFFF7C, which is 0x84 below the top. The head's sixth
    // byte, the sum, is left out of the comparison.
    EXPECT_EQ(Bytes(wire.begin() + 6, wire.begin() + 11), (Bytes{0xA2, 132, 0x7C, 0xEF, 0xF1}));
}

TEST(RawIdBlock, MissingOrBrokenBlocksShowTheirBox) {
    struct Case {
        const char* name;
        Bytes block;
        const char* box;
    };
    Bytes badCrc = simboard::SimBoard::MakeIdBlock(0x2A01, 132);
    // Offset 10 lies outside the tail, so the markers and the size still hold and only the CRC can
    // refuse the block.
    badCrc[10] ^= 1;
    Bytes noMarkers = simboard::SimBoard::MakeIdBlock(0x2A01, 132);
    // Offset 131 is the second byte of the last marker pair.
    noMarkers[131] = 0;
    const Case cases[] = {
        {"crc", badCrc, "id block crc failed"},
        {"markers", noMarkers, "id block not present on target"},
        {"size 0", simboard::SimBoard::MakeIdBlock(0x2A01, 0), "id block not present on target"},
        {"size past the block", simboard::SimBoard::MakeIdBlock(0x2A01, 200), "id block not present on target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A session for each case, so that the list of boxes holds only the one this case showed.
        RawRig rig;
        rig.board.PlaceIdBlockAtTop(c.block);
        uint8_t got[132];
        EXPECT_FALSE(rig.raw.ReadIdBlockRaw(got));
        ASSERT_EQ(rig.boxes.shown.size(), 1u);
        EXPECT_EQ(rig.boxes.shown[0].text, c.box);
        EXPECT_EQ(rig.boxes.shown[0].caption, "info");
    }
}

TEST(RawIdBlock, OversizedBlockIsNotReadAtAll) {
    RawRig rig;
    // 200 would fit the head's one-byte count but not the 132-byte buffer, so the size test must
    // refuse it before a second head goes out.
    rig.board.PlaceIdBlockAtTop(simboard::SimBoard::MakeIdBlock(0x2A01, 200));
    uint8_t got[132];
    EXPECT_EQ(rig.raw.DriveReadIdBlock(got), kRawIdBlockMissing);
    EXPECT_EQ(rig.BoardGot().size(), 6u);  // only the tail's head
}

// ---- over a message link ----

TEST(RawOverMessages, WriteOnTcpDoesNothing) {
    FacadeRig rig;
    rig.Open(true);
    uint8_t byte = 1;
    const size_t before = rig.factory.Written().size();
    EXPECT_EQ(rig.ErrorOf([&] { RawLoaderCommands(rig.comm).RawTargetWrite(1, 0, 0x4000, &byte); }), 0);
    // Code 0 alone would not show that the write was skipped; the unchanged amount of written data
    // does.
    EXPECT_EQ(rig.factory.Written().size(), before);
}

TEST(RawOverMessages, RawBytesOnAPacketLinkShowTheirBox) {
    FacadeRig rig;
    rig.Open();
    RawLoaderCommands raw(rig.comm);
    uint8_t byte = 1;
    // Neither call raises: OnRawLink turns kLinkNotRaw into a box, so the second call still runs
    // and adds its own.
    raw.WriteRawBytes(&byte, 1);
    raw.ReadRawBytes(&byte, 1);
    ASSERT_EQ(rig.boxes.shown.size(), 2u);
    EXPECT_EQ(rig.boxes.shown[0].text, "Attempting to send raw data over non-raw connection");
    EXPECT_EQ(rig.boxes.shown[1].text, "Attempting to read raw data over non-raw connection");
    EXPECT_EQ(rig.boxes.shown[1].caption, "error");
    raw.SetTargetLinkMode(kModeRaw);
    raw.WriteRawBytes(&byte, 1);
    // Still two boxes: once the same link is in raw mode, the write that was refused before goes
    // through.
    EXPECT_EQ(rig.boxes.shown.size(), 2u);
}

TEST(RawOverMessages, BiosFileGoesAsOneMessage) {
    FacadeRig rig;
    rig.Open();
    TempFolder folder;
    const std::string path = folder.AddFile("bios.bin", "ABCDEF");
    RawLoaderCommands raw(rig.comm);
    // The extension is replaced, so bios.bin is the file read, and only four of its six bytes are
    // sent.
    raw.SendBiosFile(folder.Path() + "bios.c", ".bin", 4);
    ASSERT_EQ(rig.received.size(), 1u);
    EXPECT_EQ(rig.received[0], (simboard::Frame{1, 58, {4, 0, 'A', 'B', 'C', 'D'}}));
    // The text is searched for in the whole list because SendBiosFile sets an empty text after a
    // successful send.
    EXPECT_NE(std::find(rig.pane.shown.begin(), rig.pane.shown.end(), "Sending BIOS"), rig.pane.shown.end());
    // A count past the file's end, or no file: nothing goes out.
    EXPECT_EQ(raw.DriveSendBiosFile(path, "", 7), 4003);
    EXPECT_EQ(raw.DriveSendBiosFile(folder.Path() + "none.bin", "", 1), 4003);
    // Only the earlier message is there, as both failures return before the link is used.
    EXPECT_EQ(rig.received.size(), 1u);
}

}  // namespace
