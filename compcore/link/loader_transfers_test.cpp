// The cold loader and the pilot BIOS: raw over a pseudo-terminal to the
// simulated board in serial loader mode, and as messages to a network loader.
#include "loader_transfers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "board_rig.h"
#include "compcore/link/recording_status_pane.h"
#include "link_checksum.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "fake_modem_lines.h"
#include "plain_progress_box.h"
#include "recording_message_boxes.h"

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
    LoopRig<BoardPacedClock> loop{server};
    ListedModemLines lines;
    DefaultLinkFactory factory{&lines};
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    RecordingStatusPane pane;
    TargetComm comm{loop.context, factory, boxes, progress, &pane};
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
    Bytes BoardGot() {
        EXPECT_TRUE(server.WaitUntil([this] { return server.Quiet(); }));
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

// A serial line at a low rate to a board that takes the pilot BIOS. What
// the link writes stays in the port's output queue and leaves it one byte
// every kPaceMs of the link clock; once the bytes of a step have all reached
// the board, the board's answer comes back. The link clock moves only when
// the link sleeps, and each sleep lets the line send what has come due, so
// a read that looks for the answer before the queue has drained finds
// nothing, however fast the machine.
// A read or a look at either end of the pseudo-terminal first takes in
// what the kernel still carries to it, so no byte on its way is missed,
// however slow the machine.
class SlowLine final : public OutputQueue, public vl::LinkClock {
public:
    static constexpr int64_t kPaceMs = 10;  // about 1,000 baud
    struct Step {
        size_t bytes;  // what the board waits for
        Bytes answer;
    };

    SlowLine(int master, std::vector<Step> steps) : master_(master), steps_(std::move(steps)) {
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~SlowLine() override { ::close(master_); }

    // Bytes not yet sent.
    int Queued(int fd) override {
        std::lock_guard<std::mutex> guard(mutex_);
        linkFd_ = fd;
        Take();
        return static_cast<int>(queue_.size());
    }
    int64_t Now() const override { return now_.load(); }
    void WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline) override {
        if (deadline < 0) {
            cv.wait_for(lock, std::chrono::milliseconds(1));
            return;
        }
        lock.unlock();
        SleepUntil(deadline);
        lock.lock();
    }
    void SleepUntil(int64_t deadline) override {
        std::lock_guard<std::mutex> guard(mutex_);
        Take();
        if (deadline > now_.load()) now_ = deadline;
        SendDue();
    }
    Bytes Arrived() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return arrived_;
    }

private:
    // What the link wrote and the line has not taken yet.
    void Take() {
        uint8_t bytes[256];
        ssize_t got;
        while ((got = ::read(master_, bytes, sizeof bytes)) > 0) {
            if (queue_.empty()) nextSendAt_ = std::max(nextSendAt_, now_.load() + kPaceMs);
            queue_.insert(queue_.end(), bytes, bytes + got);
        }
    }
    void SendDue() {
        while (!queue_.empty() && nextSendAt_ <= now_.load()) {
            arrived_.push_back(queue_.front());
            queue_.erase(queue_.begin());
            nextSendAt_ += kPaceMs;
            if (step_ < steps_.size() && ++sentInStep_ == steps_[step_].bytes) Answer(steps_[step_++].answer);
        }
    }
    // The answer is written back and taken in at the link's end, where the
    // link's count of waiting bytes then sees it.
    void Answer(const Bytes& answer) {
        sentInStep_ = 0;
        ASSERT_EQ(::write(master_, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
        pollfd look = {linkFd_, POLLIN, 0};
        if (linkFd_ >= 0) ::poll(&look, 1, 0);
    }

    mutable std::mutex mutex_;
    int master_;
    int linkFd_ = -1;
    std::vector<Step> steps_;
    size_t step_ = 0;
    size_t sentInStep_ = 0;
    Bytes queue_;
    Bytes arrived_;
    int64_t nextSendAt_ = 0;
    std::atomic<int64_t> now_{0};
};

// The pilot BIOS over a line that sends slower than the link writes: each
// raw read waits until the port's output queue has drained, so the board's
// echo and check are there when the reads look for them.
TEST(SerialPilotBios, ReadsWaitForASlowLineToSendWhatWasWritten) {
    uint16_t check = 0xCCCC;
    LinkChecksum(kPilotOnWire.data() + 8, 2, check);
    PtyPair pty;
    SlowLine line(pty.Release(), {{7, {0x6C}}, {3, {static_cast<uint8_t>(check), static_cast<uint8_t>(check >> 8)}}});
    vl::QueueDispatcher dispatcher{line};
    LinkContext context{dispatcher, line};
    FakeModemLines lines;
    DefaultLinkFactory factory{&lines, &line};
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    TargetComm comm{context, factory, boxes, progress};
    LoaderTransfers transfers{comm};
    TempFolder folder;
    comm.OpenTargetConnection(nullptr, LinkSettings(PtyPair::kPort), kModeRaw);
    comm.SetPilotBiosAddress(0x12345);

    EXPECT_EQ(transfers.DrivePilotBios(WriteFile(folder, kPilotFile), 57600), 0);
    EXPECT_EQ(line.Arrived(), kPilotOnWire);
    EXPECT_EQ(line.Queued(-1), 0);
    comm.CloseTargetConnection();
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

// A cold loader that is missing, or is no regular file of a loader's size
// (a FIFO nobody writes, a device that never ends, a folder, a huge file),
// is named at once, and its name is never waited on.
TEST(SerialColdLoader, MissingOrNoLoaderFile) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases = {
        {"missing", [](const std::string&) {}},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
        {"link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"huge file", [](const std::string& path) { WriteWholeFile(path, std::string(1 << 20, '\x80')); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        SerialLoaderRig rig(SerialLoaderStage::ColdLoader);
        const std::string file = rig.folder.Path() + "coldload.bin";
        make(file);
        try {
            rig.transfers.SendColdLoader(file, 2400);
            ADD_FAILURE() << "no exception";
        } catch (const xFileOpen& error) {
            EXPECT_EQ(error.MessageNumber(), kMsgColdLoaderUnreadable);
            EXPECT_NE(error.Text().find(file), std::string::npos) << error.Text();
        }
        // The board was reset and put in bootstrap mode before the file was looked for.
        EXPECT_EQ(rig.BoardGot(), (Bytes{0x80, 0x50, 0x40}));
        EXPECT_EQ(RaisedNumber([&] { rig.transfers.SendPilotBios(file, 57600); }), kMsgPilotBiosUnreadable);
    }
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
