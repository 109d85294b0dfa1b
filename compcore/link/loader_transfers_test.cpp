// The cold loader and the pilot BIOS: raw over a pseudo-terminal to the
// simulated board in serial loader mode, and as messages to a network loader.
#include "loader_transfers.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "board_rig.h"
#include "compcore/link/recording_status_pane.h"
#include "target_comm_rig.h"
#include "temp_folder.h"

namespace {

using simboard::Bytes;
using simboard::Frame;
using simboard::SerialLoaderStage;

// Modem lines whose status readings follow a list (the last one repeats).
class ListedModemLines final : public ModemLines {
public:
    void SetDtr(int, bool on) override { changes.push_back({'D', on}); }
    void SetRts(int, bool on) override { changes.push_back({'R', on}); }
    uint32_t ReadStatus(int) override { return statuses[std::min(reads++, statuses.size() - 1)]; }
    bool HasStatus(int) override { return hasStatus; }
    std::vector<FakeModemLines::Change> changes;
    bool hasStatus = true;
    std::vector<uint32_t> statuses = {0};
    size_t reads = 0;
};

std::string Lines(const std::vector<FakeModemLines::Change>& changes, size_t from) {
    std::string text;
    for (size_t i = from; i < changes.size(); ++i)
        text += std::string(1, changes[i].line) + (changes[i].on ? "1 " : "0 ");
    return text;
}

std::string WriteFile(TempFolder& folder, const Bytes& bytes) {
    return folder.AddFile("loader.bin", std::string(bytes.begin(), bytes.end()));
}

struct SerialLoaderRig {
    PtyPair pty;
    simboard::SimBoard board;
    simboard::BoardServer server{board, true};
    BoardPacedClock clock{server};
    vl::QueueDispatcher dispatcher{clock};
    LinkContext context{dispatcher, clock};
    ListedModemLines lines;
    DefaultLinkFactory factory{&lines};
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    RecordingStatusPane pane;
    TargetComm comm{context, factory, boxes, progress, &pane};
    LoaderTransfers transfers{comm};
    TempFolder folder;
    size_t linesAtOpen = 0;

    explicit SerialLoaderRig(SerialLoaderStage stage, bool wrongEcho = false, bool wrongCheck = false,
                             bool verifyDsr = false) {
        board.SetSerialLoader(stage, wrongEcho, wrongCheck);
        server.ServePty(pty.Release());
        CommSettings settings = LinkSettings(PtyPair::kPort);
        settings.VerifyDsr = verifyDsr;
        comm.OpenTargetConnection(nullptr, settings, kModeRaw);
        comm.SetPilotBiosAddress(0x12345);
        linesAtOpen = lines.changes.size();
    }
    ~SerialLoaderRig() { comm.CloseTargetConnection(); }

    // What the board received once it has taken everything written.
    // What the board received, once it has been quiet for a while: a loaded
    // machine can leave written bytes unread by the board for some time.
    Bytes BoardGot() {
        auto quietSince = std::chrono::steady_clock::now();
        const auto giveUp = quietSince + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < giveUp &&
               std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(200)) {
            if (!server.Quiet()) quietSince = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return board.RawArrivals();
    }
    std::string LineChanges() const { return Lines(lines.changes, linesAtOpen); }
};

template <class F>
int RaisedNumber(F&& call) {
    try {
        call();
    } catch (const xErr& e) {
        return e.MessageNumber();
    }
    return 0;
}

// ---- the pilot BIOS image ----

TEST(PilotBiosImage, HeaderAndImageFromTheFirst0xCC) {
    struct Case {
        Bytes file;
        bool found;
        Bytes header;
        Bytes image;
    };
    const Case cases[] = {
        {{0xAA, 0xBB, 0xCC, 0x01, 0x02}, true, {0x45, 0x23, 0x01, 0x00, 0x03, 0x00, 0x6C}, {0xCC, 0x01, 0x02}},
        {{0xCC, 0x01, 0xCC}, true, {0x45, 0x23, 0x01, 0x00, 0x03, 0x00, 0x6C}, {0xCC, 0x01, 0xCC}},
        {{0xAA, 0xBB}, false, {}, {}},
        {{}, false, {}, {}},
    };
    for (const Case& c : cases) {
        PilotBiosImage pilot;
        ASSERT_EQ(BuildPilotBiosImage(c.file, 0x12345, pilot), c.found);
        if (!c.found) continue;
        EXPECT_EQ(Bytes(pilot.header, pilot.header + 7), c.header);
        EXPECT_EQ(pilot.image, c.image);
    }
}

// ---- serial ----

const Bytes kPilotFile = {0xAA, 0xBB, 0xCC, 0x01, 0x02};
const Bytes kPilotOnWire = {0x45, 0x23, 0x01, 0x00, 0x03, 0x00, 0x6C, 0xCC, 0x01, 0x02};

TEST(SerialPilotBios, HeaderEchoImageAndCheck) {
    SerialLoaderRig rig(SerialLoaderStage::PilotHeader);
    rig.transfers.SendPilotBios(WriteFile(rig.folder, kPilotFile), 57600);
    EXPECT_EQ(rig.BoardGot(), kPilotOnWire);
    EXPECT_EQ(rig.board.LoaderStage(), SerialLoaderStage::Done);  // the board saw its check answered
    EXPECT_EQ(rig.LineChanges(), "D0 R1 ");
    EXPECT_EQ(rig.comm.SerialLinkObject()->Settings().CurrentBaudRate, 57600);
    EXPECT_EQ(rig.comm.LastOpenSettings().CurrentBaudRate, 115200);
    EXPECT_NE(std::find(rig.pane.shown.begin(), rig.pane.shown.end(), "Sending pilot bios"), rig.pane.shown.end());
}

TEST(SerialPilotBios, WrongEchoStopsBeforeTheImage) {
    SerialLoaderRig rig(SerialLoaderStage::PilotHeader, true, false);
    EXPECT_EQ(rig.transfers.DrivePilotBios(WriteFile(rig.folder, kPilotFile), 57600), kPilotBiosCheck);
    EXPECT_EQ(rig.BoardGot(), Bytes(kPilotOnWire.begin(), kPilotOnWire.begin() + 7));
}

TEST(SerialPilotBios, WrongCheckFails) {
    SerialLoaderRig rig(SerialLoaderStage::PilotHeader, false, true);
    EXPECT_EQ(rig.transfers.DrivePilotBios(WriteFile(rig.folder, kPilotFile), 57600), kPilotBiosCheck);
    EXPECT_EQ(rig.BoardGot(), kPilotOnWire);
    EXPECT_EQ(RaisedNumber([&] { rig.transfers.SendPilotBios(WriteFile(rig.folder, kPilotFile), 57600); }), 5033);
}

TEST(SerialPilotBios, MissingFileOrNo0xCC) {
    SerialLoaderRig rig(SerialLoaderStage::PilotHeader);
    EXPECT_EQ(rig.transfers.DrivePilotBios(rig.folder.Path() + "none.bin", 57600), kPilotBiosFile);
    EXPECT_EQ(rig.transfers.DrivePilotBios(WriteFile(rig.folder, {0xAA, 0xBB}), 57600), kPilotBiosFile);
    EXPECT_EQ(RaisedNumber([&] { rig.transfers.SendPilotBios(rig.folder.Path() + "none.bin", 57600); }),
              kMsgPilotBiosUnreadable);
    EXPECT_TRUE(rig.BoardGot().empty());
}

const Bytes kColdLoaderFile = {0x11, 0x22, 0x33, 0x80, 0x24, 0x80};

TEST(SerialColdLoader, ResetCommandsTripletsAndStart) {
    SerialLoaderRig rig(SerialLoaderStage::ColdLoader);
    EXPECT_TRUE(rig.transfers.SendColdLoader(WriteFile(rig.folder, kColdLoaderFile), 2400));
    EXPECT_EQ(rig.BoardGot(), (Bytes{0x80, 0x50, 0x40, 0x80, 0x0E, 0x20, 0x11, 0x22, 0x33, 0x80, 0x0E, 0x30, 0x80,
                                     0x24, 0x80}));
    EXPECT_EQ(rig.board.LoaderStage(), SerialLoaderStage::PilotHeader);
    // DTR on, then off across the two reopens; RTS on in both.
    EXPECT_EQ(rig.LineChanges(), "D1 R1 D0 R1 ");
    EXPECT_EQ(rig.lines.reads, 2u);
    EXPECT_EQ(rig.comm.SerialLinkObject()->Settings().CurrentBaudRate, 2400);
    EXPECT_EQ(rig.comm.LastOpenSettings().CurrentBaudRate, 115200);
    EXPECT_EQ(rig.comm.LastOpenSettings().DtrControl, 1);
}

// A board answering frames is put into its loader by the bootstrap bytes
// after the reset, takes the cold loader and the pilot BIOS, and answers
// frames again as the pilot BIOS.
TEST(SerialColdLoader, BootstrapBytesResetAFramedBoardIntoItsLoader) {
    SerialLoaderRig rig(SerialLoaderStage::Off);
    EXPECT_TRUE(rig.transfers.SendColdLoader(WriteFile(rig.folder, kColdLoaderFile), 2400));
    rig.BoardGot();
    EXPECT_EQ(rig.board.LoaderStage(), SerialLoaderStage::PilotHeader);
    rig.transfers.SendPilotBios(rig.folder.AddFile("pilot.bin", std::string(kPilotFile.begin(), kPilotFile.end())),
                                57600);
    rig.BoardGot();
    EXPECT_EQ(rig.board.LoaderStage(), SerialLoaderStage::Off);
    EXPECT_FALSE(rig.board.SerialLoaderMode());
}

TEST(SerialColdLoader, DsrDecidesOnlyWhenVerified) {
    struct Case {
        bool verify;
        std::vector<uint32_t> statuses;
        int code;
        bool hasStatus = true;
    };
    const Case cases[] = {
        {true, {kModemDsr, kModemDsr}, kColdLoaderNoDsr},
        {true, {0, 0}, kColdLoaderNoDsr},
        {true, {0, kModemDsr | kModemCts}, 0},
        {true, {kModemDsr, kModemCts}, 0},
        {false, {kModemDsr, kModemDsr}, 0},
        {true, {0, 0}, 0, false},  // a line without modem status is not asked
    };
    // The answer is read from the modem status alone: the board's pauses
    // would only cost each case its waits for a quiet board.
    for (const Case& c : cases) {
        SerialLoaderRig rig(SerialLoaderStage::ColdLoader, false, false, c.verify);
        rig.lines.statuses = c.statuses;
        rig.lines.hasStatus = c.hasStatus;
        LoaderTransfers transfers(rig.comm, ColdLoadPauses{0, 0, 0, 0});
        EXPECT_EQ(transfers.DriveColdLoader(WriteFile(rig.folder, kColdLoaderFile), 2400), c.code);
    }
    SerialLoaderRig rig(SerialLoaderStage::ColdLoader, false, false, true);
    rig.lines.statuses = {kModemDsr};
    LoaderTransfers transfers(rig.comm, ColdLoadPauses{0, 0, 0, 0});
    EXPECT_EQ(RaisedNumber([&] { transfers.SendColdLoader(WriteFile(rig.folder, kColdLoaderFile), 2400); }), 4000);
}

// A pseudo-terminal reports no modem lines: the real line driver says so.
TEST(SerialColdLoader, PseudoTerminalHasNoModemStatus) {
    PtyPair pty;
    const int slave = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    TtyModemLines lines;
    EXPECT_FALSE(lines.HasStatus(slave));
    ::close(slave);
}

TEST(SerialColdLoader, MissingFile) {
    SerialLoaderRig rig(SerialLoaderStage::ColdLoader);
    const std::string missing = rig.folder.Path() + "none.bin";
    try {
        rig.transfers.SendColdLoader(missing, 2400);
        ADD_FAILURE() << "no exception";
    } catch (const xFileOpen& error) {
        EXPECT_EQ(error.MessageNumber(), kMsgColdLoaderUnreadable);
        EXPECT_NE(error.Text().find(missing), std::string::npos) << error.Text();
    }
    // The board was reset and put in bootstrap mode before the file was looked for.
    EXPECT_EQ(rig.BoardGot(), (Bytes{0x80, 0x50, 0x40}));
}

TEST(SerialColdLoader, WithoutStartTripletSendsAtMostTheLimit) {
    SerialLoaderRig rig(SerialLoaderStage::ColdLoader);
    EXPECT_TRUE(rig.transfers.SendColdLoader(WriteFile(rig.folder, {0x01, 0x02, 0x03, 0x04}), 2400));
    Bytes got = rig.BoardGot();
    const size_t triplets = LoaderTransfers::kMaxColdLoaderTriplets;
    ASSERT_EQ(got.size(), 6 + 3 * triplets + 6);
    EXPECT_EQ(Bytes(got.begin() + 6, got.begin() + 12), (Bytes{0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF}));
    EXPECT_TRUE(std::all_of(got.begin() + 12, got.end() - 6, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(Bytes(got.end() - 6, got.end()), (Bytes{0x80, 0x0E, 0x30, 0x80, 0x24, 0x80}));
}

TEST(LoaderTransfers, SerialTransferAfterTheLinkWasClosed) {
    FacadeRig rig;
    rig.Open(false);
    rig.comm.CloseTargetConnection();
    LoaderTransfers transfers(rig.comm);
    TempFolder folder;
    EXPECT_EQ(transfers.DriveColdLoader(WriteFile(folder, kColdLoaderFile), 2400), kLinkClosed);
    EXPECT_EQ(transfers.DrivePilotBios(WriteFile(folder, kPilotFile), 57600), kLinkClosed);
}

// ---- TCP ----

struct TcpLoaderRig : FacadeRig {
    LoaderTransfers transfers{comm};
    TempFolder folder;
    std::vector<int> retriesSeen;

    TcpLoaderRig() {
        Open(true);
        received.clear();  // the login's frames
        comm.SetPilotBiosAddress(0x12345);
        comm.SetLinkRetryCount(3);
        script = [this](const Frame& in) {
            retriesSeen.push_back(comm.GetLinkRetryCount());
            return board.Handle(in);
        };
    }
};

TEST(TcpLoaderTransfers, PilotBiosHeaderThenWholeImage) {
    TcpLoaderRig rig;
    rig.transfers.SendPilotBios(WriteFile(rig.folder, kPilotFile), 57600);
    ASSERT_EQ(rig.received.size(), 2u);
    EXPECT_EQ(rig.received[0],
              (Frame{1, 54, {0x00, 0xE1, 0x00, 0x00, 0x07, 0x00, 0x45, 0x23, 0x01, 0x00, 0x03, 0x00, 0x6C, 0x00}}));
    EXPECT_EQ(rig.received[1], (Frame{1, 60, {0x00, 0xE1, 0x00, 0x00, 0x03, 0x00, 0xCC, 0x01, 0x02}}));
    EXPECT_EQ(rig.retriesSeen, (std::vector<int>{0, 0}));
    EXPECT_EQ(rig.comm.GetLinkRetryCount(), 3);
}

TEST(TcpLoaderTransfers, PilotBiosFailures) {
    TcpLoaderRig rig;
    EXPECT_EQ(rig.transfers.DrivePilotBios(rig.folder.Path() + "none.bin", 57600), kLinkFileMissing);
    EXPECT_EQ(rig.transfers.DrivePilotBios(WriteFile(rig.folder, {0x01}), 57600), kPilotBiosFile);
    // The loader refuses the header: the image is not sent, the retry count is back.
    rig.board.OverrideReply(1, 54, Frame{1, 54 | 0x40, {}});
    EXPECT_EQ(rig.transfers.DrivePilotBios(WriteFile(rig.folder, kPilotFile), 57600), kLinkNegativeReply);
    ASSERT_EQ(rig.received.size(), 1u);
    EXPECT_EQ(rig.comm.GetLinkRetryCount(), 3);
}

TEST(TcpLoaderTransfers, ColdLoaderIsOneMessage) {
    TcpLoaderRig rig;
    EXPECT_TRUE(rig.transfers.SendColdLoader(WriteFile(rig.folder, kColdLoaderFile), 2400));
    ASSERT_EQ(rig.received.size(), 1u);
    EXPECT_EQ(rig.received[0], (Frame{1, 61, {0x06, 0x00, 0x11, 0x22, 0x33, 0x80, 0x24, 0x80}}));
    EXPECT_EQ(rig.retriesSeen, (std::vector<int>{0}));
    EXPECT_EQ(rig.comm.GetLinkRetryCount(), 3);
    EXPECT_EQ(rig.transfers.DriveColdLoader(rig.folder.Path() + "none.bin", 2400), kLinkFileMissing);
}

}  // namespace
