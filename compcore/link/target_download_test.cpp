// DownloadFileToTarget: the pass on a fake clock over memory, and the whole
// round over a pseudo-terminal with the simulated board, faults included,
// on a link clock the board paces.
#include <gtest/gtest.h>

#include <random>

#include "board_rig.h"
#include "idblock.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "plain_progress_box.h"
#include "recording_message_boxes.h"

namespace {

using simboard::Bytes;
using simboard::Frame;

// A fixed seed gives the same bytes on every run, since the standard pins down the output of
// std::mt19937; the cast keeps the low eight bits of each draw.
Bytes RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The mask drops the top two bits of the subtype, so a frame marked 0x43 counts together with
// plain 3.
size_t Count(const std::vector<Frame>& frames, uint8_t type, uint8_t subtype) {
    return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [&](const Frame& f) {
        return f.type == type && (f.subtype & 0x3F) == subtype;
    }));
}

// The image is stored as prog.bdl while source names prog.c, so a download finds it only if the
// extension is replaced. The 384 bytes make three blocks of 128, at offsets 0, 128 and 256.
struct DownloadRig : FacadeRig {
    TempFolder folder;
    Bytes image = RandomBytes(384, 7);  // three blocks
    std::string source;

    DownloadRig() {
        folder.AddFile("prog.bdl", AsText(image));
        source = folder.Path() + "prog.c";
    }
    int Download(const DownloadFilter& filter = {}) {
        return ErrorOf([&] {
            requests.DownloadFileToTarget(source, "bdl", 0, 0x40000, static_cast<uint32_t>(image.size()), filter, 128,
                                          0);
        });
    }
};

TEST(TargetDownload, FilterRefusingEveryBlockSendsNothing) {
    DownloadRig rig;
    rig.Open();
    // With no block accepted the pass has sent 0 and answered 0, so the wait returns before it
    // sets a timer and the fake clock does not move.
    EXPECT_EQ(rig.Download([](uint32_t, uint16_t) { return false; }), 0);
    EXPECT_TRUE(rig.received.empty());
    EXPECT_EQ(rig.clock.Now(), 0);
}

TEST(TargetDownload, FilterSeesBlockOffsetsAndItsArgument) {
    DownloadRig rig;
    rig.Open();
    std::vector<uint32_t> offsets;
    EXPECT_EQ(rig.Download([&](uint32_t offset, uint16_t argument) {
        EXPECT_EQ(argument, 128);
        offsets.push_back(offset);
        // Only the middle block is refused, yet its offset was recorded first: the filter is asked
        // about every block, whatever it said before.
        return offset != 128;
    }), 0);
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 128, 256}));
    EXPECT_EQ(Count(rig.received, 0, 3), 2u);
    EXPECT_EQ(rig.board.Memory(0x40000, 128), Bytes(rig.image.begin(), rig.image.begin() + 128));
    // 0x40080 is the base plus 128, where the refused block would have gone; it still reads as
    // zeros.
    EXPECT_EQ(rig.board.Memory(0x40080, 128), Bytes(128, 0));
}

TEST(TargetDownload, SilenceEndsThePassOneTimeoutAfterTheLastReply) {
    DownloadRig rig;
    int writes = 0;
    std::vector<std::pair<int, int64_t>> seen;  // subtype, time
    rig.script = [&](const Frame& in) {
        seen.push_back({in.subtype, rig.clock.Now()});
        // The short circuit counts write frames only. Writes one and two reach the board, and from
        // the third on every frame, reads included, goes unanswered.
        if (in.type == 0 && in.subtype == 3 && ++writes <= 2) return rig.board.Handle(in);
        return std::vector<Frame>{};
    };
    rig.Open();
    EXPECT_EQ(rig.Download(), 5160);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[2].first, 3);
    EXPECT_EQ(seen[3].first, 2);  // the repair's first read
    // Entry 2 is the third write and entry 3 the first read of the repair, so the gap between them
    // is the time-out that runs from the last counted reply.
    EXPECT_EQ(seen[3].second - seen[2].second, 8000);
    EXPECT_EQ(Count(rig.received, 0, 3), 3u);  // the repair wrote nothing: its reads got no answer
}

TEST(TargetDownload, BlockRefusedOnceIsRepaired) {
    DownloadRig rig;
    bool refused = false;
    rig.script = [&](const Frame& in) {
        if (in.type == 0 && in.subtype == 3 && !refused) {
            refused = true;
            // 0x43 is subtype 3 with the refusal bit 0x40 set. The board never handles this write,
            // so its memory keeps the old bytes for the repair to find.
            return std::vector<Frame>{Frame{0, 0x43, {}}};
        }
        return rig.board.Handle(in);
    };
    rig.Open();
    EXPECT_EQ(rig.Download(), 0);
    EXPECT_EQ(rig.board.Memory(0x40000, rig.image.size()), rig.image);
    // Three writes come from the pass and one from the repair, which reads all three blocks back
    // but rewrites only the one that differs.
    EXPECT_EQ(Count(rig.received, 0, 3), 4u);
}

TEST(TargetDownload, BlocksRefusedAlwaysFailAndTheLinkStaysUsable) {
    DownloadRig rig;
    rig.board.OverrideReply(0, 3, Frame{0, 0x43, {}}, -1);
    rig.Open();
    // The repair reads the first block, finds it different and has its write refused on each of
    // its five attempts; the refusal is the code that remains, and it surfaces as 5033.
    EXPECT_EQ(rig.Download(), 5033);
    EXPECT_NO_THROW(rig.requests.SendSystemPoll());
    LinkEvent event;
    // The pass takes each refusal it counts off the link again, so none may be left over for the
    // next poll of events.
    EXPECT_FALSE(rig.comm.ReadLinkEvent(event));
}

TEST(TargetDownload, CancelEndsWithoutRepair) {
    DownloadRig rig;
    rig.script = [&](const Frame&) { return std::vector<Frame>{}; };
    rig.Open();
    // Posted ahead of the download, the cancel runs once the pass lets the dispatcher handle
    // pending work.
    rig.dispatcher.Post([&] { rig.comm.CancelTargetRequest(); });
    EXPECT_EQ(rig.Download(), 5163);
    EXPECT_EQ(Count(rig.received, 0, 2), 0u);
    // The pass clears the cancel flag itself on its way out; left set, it would also end the next
    // request.
    EXPECT_FALSE(rig.comm.DriverCancelled());
}

TEST(TargetDownload, MissingFileIs4003) {
    DownloadRig rig;
    rig.Open();
    // The file is opened before anything is sent, and a missing one ends the download without a
    // repair, so the board receives no frame at all.
    EXPECT_EQ(rig.ErrorOf([&] {
        rig.requests.DownloadFileToTarget(rig.folder.Path() + "none.c", "bdl", 0, 0, 128, {}, 128, 0);
    }), 5033);
    EXPECT_TRUE(rig.received.empty());
}

// ---- over a pseudo-terminal ----

// The serial links of the real factory; every open after the first goes on
// once the board has seen the old line hang up, so nothing of the old line
// reaches the new one.
class HangUpPacedFactory final : public LinkFactory {
public:
    explicit HangUpPacedFactory(simboard::BoardServer& server) : server_(server) {}
    std::unique_ptr<TConnection> MakeSerial(LinkContext& context) override { return links_.MakeSerial(context); }
    void OpenSerial(TConnection& link, int mode) override {
        if (opens_++ > 0) {
            // The count is compared with the one noted at the previous reopen, so each reopen
            // waits for a fresh hang-up. The old line must already be closed by then, because
            // nothing here closes it.
            server_.WaitUntil([this] { return server_.HangUps() > hangUpsSeen_; });
            hangUpsSeen_ = server_.HangUps();
        }
        links_.OpenSerial(link, mode);
    }
    std::unique_ptr<TConnection> MakeTcp(LinkContext& context) override { return links_.MakeTcp(context); }
    void ConnectTcp(TConnection& link, int mode) override { links_.ConnectTcp(link, mode); }

private:
    simboard::BoardServer& server_;
    DefaultLinkFactory links_;
    int opens_ = 0;
    int hangUpsSeen_ = 0;
};

// The order of the members matters: server refers to board, loop and factory to server, and comm
// to several members above it. They are destroyed in reverse, after the destructor has closed the
// connection.
struct PtyFacade {
    PtyPair pty;
    simboard::SimBoard board;
    simboard::BoardServer server{board, true};
    LoopRig<BoardPacedClock> loop{server};
    HangUpPacedFactory factory{server};
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    TargetComm comm{loop.context, factory, boxes, progress};
    RecordingDebugger debugger;
    TargetRequests requests{comm};
    BoardEvents events{comm, requests, debugger};
    TempFolder folder;

    explicit PtyFacade(const simboard::Faults& faults = {}) {
        // The faults are set before the server starts on the line, so they apply from the first
        // frame.
        server.SetFaults(faults);
        server.ServePty(pty.Release());
    }
    ~PtyFacade() { comm.CloseTargetConnection(); }

    void Open(int replyTimeout, int downloadTimeout, int retries = 3) {
        CommSettings settings = LinkSettings(PtyPair::kPort);
        settings.SerialResponseTimeout = replyTimeout;
        settings.SerialRetryCount = retries;
        // The download pass takes its time-out from EthernetResponseTimeout on a serial link too,
        // while single requests are governed by the serial values above.
        settings.EthernetResponseTimeout = downloadTimeout;
        comm.OpenTargetConnection(nullptr, settings, kModePackets);
        requests.RegisterTargetHandlers();
        comm.InstallPacketLog();
    }
    std::string AddImage(const Bytes& image) {
        folder.AddFile("prog.bdl", AsText(image));
        return folder.Path() + "prog.c";
    }
};

TEST(TargetDownloadPty, BoardInfoDownloadAndReadBack) {
    PtyFacade rig;
    rig.board.SetIdBlock(simboard::SimBoard::MakeIdBlock(0x0A51));
    rig.Open(1000, 2000);
    BoardInfo info = rig.requests.ReadBoardInfo();
    EXPECT_TRUE(CheckIdBlock(info.idBlock));
    EXPECT_EQ(info.productId, 0x0A51);

    Bytes image = RandomBytes(1024, 3);
    std::string source = rig.AddImage(image);
    rig.requests.DownloadFileToTarget(source, "bdl", 0, 0x4000, 1024, {}, 128, 0);
    std::vector<Frame> arrivals = rig.board.Arrivals();
    // 1024 bytes in blocks of 128 make eight writes. The arrivals are copied before the read-back,
    // which adds frames of its own.
    EXPECT_EQ(Count(arrivals, 0, 3), 8u);
    EXPECT_EQ(rig.server.Received(), 9);  // board info and eight blocks, each answered
    Bytes back(1024);
    rig.requests.ReadTargetPhysicalMemory(0x4000, 1024, back.data());
    EXPECT_EQ(back, image);
}

// Dozens of frames go missing or arrive corrupted, in the download pass and
// in the repair that reads blocks back; the image still lands whole. Each
// fault costs a reply time-out (on the link clock only), and the fault rates
// are high enough that the faults stay many.
TEST(TargetDownloadPty, CorruptedAndDroppedFramesAreRepaired) {
    simboard::Faults faults;
    faults.corruptPercent = 8;
    faults.dropPercent = 8;
    faults.seed = 45;
    PtyFacade rig(faults);
    rig.Open(10, 100, 8);
    Bytes image = RandomBytes(32 * 1024, 11);
    std::string source = rig.AddImage(image);
    rig.requests.DownloadFileToTarget(source, "bdl", 0, 0x10000, static_cast<uint32_t>(image.size()), {}, 128, 0);
    EXPECT_EQ(rig.board.Memory(0x10000, image.size()), image);
    // The lower bounds show that the faults really struck; without them a run in which nothing was
    // lost would pass as well.
    EXPECT_GE(rig.server.Dropped(), 40);
    EXPECT_GE(rig.server.Corrupted(), 40);
}

TEST(TargetDownloadPty, SilentBoardFailsInBoundedTime) {
    PtyFacade rig;
    rig.Open(50, 300);
    // The board stops reading only after the link is open, so the open succeeds and the download
    // alone meets the silence.
    rig.server.SetReading(false);
    Bytes image = RandomBytes(4096, 5);
    std::string source = rig.AddImage(image);
    // Stays 0 if nothing is thrown, so the check for 5160 also proves that the download failed.
    int number = 0;
    try {
        rig.requests.DownloadFileToTarget(source, "bdl", 0, 0x10000, 4096, {}, 128, 0);
    } catch (const xTCErr& e) {
        number = e.MessageNumber();
    }
    EXPECT_EQ(number, 5160);
    // The repair stops at the first block it cannot mend, so the time does not grow with the 32
    // blocks of the image.
    EXPECT_LT(rig.loop.clock.Now(), 20000);
}

}  // namespace
