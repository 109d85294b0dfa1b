// The TCP open's login: the challenge answered with MD5 of the challenge and
// the key, the session start, and what happens when any step goes wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "board_rig.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "plain_progress_box.h"
#include "recording_message_boxes.h"

namespace {

using simboard::Bytes;
using simboard::Frame;

// MD5 of "secret".
const Bytes kSecretKey = {0x5e, 0xbe, 0x22, 0x94, 0xec, 0xd0, 0xe0, 0xf0,
                          0x8e, 0xab, 0x76, 0x90, 0xd2, 0xa6, 0xee, 0x69};

// Stands in for the pass phrase prompt: it counts how often it is asked and either hands over the
// fixed digest or cancels, as a test chooses.
class FakeProvider final : public PassPhraseProvider {
public:
    explicit FakeProvider(FacadeRig& rig) : rig_(rig) {}
    bool ProvidePassPhraseDigest(uint8_t key[kKeySize]) override {
        ++calls;
        // Registers the handlers in the middle of the login, so the loader's (1,57) already has
        // its callback when the answer goes out.
        rig_.requests.RegisterTargetHandlers();
        if (cancel) {
            // Cancels the request as well as returning false, and leaves key unwritten; the open
            // then ends with 5163.
            rig_.comm.CancelTargetRequest();
            return false;
        }
        // Copies all 16 bytes of the digest, so key must have room for them.
        std::copy(kSecretKey.begin(), kSecretKey.end(), key);
        return true;
    }
    int calls = 0;
    bool cancel = false;

private:
    FacadeRig& rig_;
};

struct LoginRig : FacadeRig {
    FakeProvider provider{*this};
    // The loader's behaviour after the answer: confirm the session, or drop
    // the line on a wrong answer.
    bool dropOnAnswer = false;
    // Or: the loader's word comes at once after the answer, while the login
    // still waits, and the session start is still confirmed.
    bool wordOnAnswer = false;

    // The challenge is captured by value because the callback runs later, when the connection is
    // made. With nullopt no callback is set and the loader stays silent.
    explicit LoginRig(std::optional<Bytes> challenge) {
        factory.onConnect = nullptr;
        if (challenge)
            factory.onConnect = [this, challenge](TConnection&) { Send(Frame{1, 63, *challenge}); };
        script = [this](const Frame& in) {
            // A wait that ends takes any event with it, so the loader's word
            // comes once the login's own wait is over.
            if (in.type == 1 && in.subtype == 56 && dropOnAnswer) {
                // The word is sent before the hang-up, while the line is still up. No reply frame
                // follows, so the session start is never confirmed.
                Send(Frame{1, 57, {}});
                factory.As<TcpMemoryConnection>().HangUp(kLinkPeerClosed);
                return std::vector<Frame>{};
            }
            // This frame replaces the board's own reply to the answer; the (1,56) that follows
            // falls through to the next line and is confirmed as usual.
            if (in.type == 1 && in.subtype == 62 && wordOnAnswer) return std::vector<Frame>{Frame{1, 57, {}}};
            if (in.type == 1 && in.subtype == 56) return std::vector<Frame>{Frame{1, 56, {}}};
            return board.Handle(in);
        };
    }
    int OpenCode() {
        return ErrorOf([&] { comm.OpenTargetConnection(nullptr, MemorySettings(true), kModePackets, &provider); });
    }
    // Collects the data of the type 1 frames with this subtype in order of arrival, so a
    // comparison also shows how many were sent.
    std::vector<Bytes> Sent(uint8_t subtype) {
        std::vector<Bytes> out;
        for (const Frame& frame : received)
            if (frame.type == 1 && frame.subtype == subtype) out.push_back(frame.data);
        return out;
    }
};

// Builds 17 bytes: the kind, then 00 to 0f as the challenge proper.
Bytes Challenge(uint8_t kind) {
    Bytes challenge = {kind};
    for (uint8_t i = 0; i < 16; ++i) challenge.push_back(i);
    return challenge;
}

TEST(TargetLogin, PhraseChallengeIsAnsweredWithTheDigest) {
    LoginRig rig(Challenge(1));
    EXPECT_EQ(rig.OpenCode(), 0);
    EXPECT_EQ(rig.provider.calls, 1);
    // These 16 bytes are the digest over the challenge 00 to 0f and the key above; the phrase
    // itself never goes over the line.
    EXPECT_EQ(rig.Sent(62), (std::vector<Bytes>{{0x07, 0x99, 0x19, 0x4f, 0x8c, 0x39, 0x81, 0x39, 0x7e, 0x0a, 0x72,
                                                  0x23, 0x05, 0xe1, 0xfd, 0xdf}}));
    EXPECT_EQ(rig.Sent(56), (std::vector<Bytes>{{0x03}}));
    // Exactly two frames go out, and the answer must be the first: the session start follows it.
    ASSERT_EQ(rig.received.size(), 2u);
    EXPECT_EQ(rig.received[0].subtype, 62);
    EXPECT_TRUE(rig.comm.IsTargetConnectionOpen());
}

TEST(TargetLogin, OtherKindsAreAnsweredWithZeros) {
    // Neither 0 nor 5 is the phrase kind 1, so the provider is not asked, and sixteen zero bytes
    // go out in place of a digest.
    for (uint8_t kind : {0, 5}) {
        LoginRig rig(Challenge(kind));
        EXPECT_EQ(rig.OpenCode(), 0);
        EXPECT_EQ(rig.provider.calls, 0);
        EXPECT_EQ(rig.Sent(62), (std::vector<Bytes>{Bytes(16, 0)}));
    }
}

TEST(TargetLogin, ShortChallengeReadsAsZeroPadded) {
    // Only 8 of the 16 challenge bytes arrive. The second rig gets the same bytes with the zeros
    // written out, and equal answers show that the missing ones were read as 0.
    LoginRig rig(Bytes{1, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
    LoginRig full(Bytes{1, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(rig.OpenCode(), 0);
    EXPECT_EQ(full.OpenCode(), 0);
    EXPECT_EQ(rig.Sent(62), full.Sent(62));
}

TEST(TargetLogin, ProviderCancelling) {
    LoginRig rig(Challenge(1));
    rig.provider.cancel = true;
    EXPECT_EQ(rig.OpenCode(), 5163);
    // The cancel comes before the digest is worked out, so no answer may have left.
    EXPECT_TRUE(rig.Sent(62).empty());
}

TEST(TargetLogin, NoChallengeTimesOut) {
    LoginRig rig(std::nullopt);
    EXPECT_EQ(rig.OpenCode(), 5160);
    // The fake clock shows one full wait of 8000 for the challenge. Nothing was sent, because the
    // login speaks only after the loader has.
    EXPECT_EQ(rig.clock.Now(), 8000);
    EXPECT_TRUE(rig.received.empty());
}

TEST(TargetLogin, WrongPhraseOpensButTheLinkIsGone) {
    LoginRig rig(Challenge(1));
    // The drop happens at the session start (1,56), not at the answer (1,62), so both frames of
    // the login have gone out by then.
    rig.dropOnAnswer = true;
    // The open itself reports no error; the refusal shows only in the event and in the next
    // request.
    EXPECT_EQ(rig.OpenCode(), 0);
    LinkEvent event;
    EXPECT_TRUE(rig.comm.ReadLinkEvent(event));
    EXPECT_EQ(event.kind, kEventLoaderDropped);
    rig.requests.RegisterTargetHandlers();
    EXPECT_EQ(rig.ErrorOf([&] { rig.requests.SendDebugPoll(); }), 5033);
}

TEST(TargetLogin, LoaderWordDuringTheLoginStaysForTheMainWindow) {
    LoginRig rig(Challenge(1));
    // The word arrives between the answer and the confirmed session start. The waits of the login
    // must leave its event in place, or nobody would learn of it after the open.
    rig.wordOnAnswer = true;
    EXPECT_EQ(rig.OpenCode(), 0);
    LinkEvent event;
    EXPECT_TRUE(rig.comm.ReadLinkEvent(event));
    EXPECT_EQ(event.kind, kEventLoaderDropped);
}

TEST(TargetLogin, LogMasksTheAnswer) {
    TempFolder folder;
    const std::string work = folder.EnterSubfolder("work");  // the log goes to the current directory
    LoginRig rig(Challenge(1));
    rig.comm.SetPacketLogging(true);
    rig.comm.InstallPacketLog();
    rig.comm.OpenTargetConnection(nullptr, MemorySettings(true), kModePackets, &rig.provider);
    rig.comm.InstallPacketLog();
    rig.comm.CloseTargetConnection();
    // The log opens after the open; a second open writes the login into it.
    std::string log = ReadWholeFile(work + "tcout.txt");
    EXPECT_EQ(log.find("07 99 19"), std::string::npos);
    EXPECT_EQ(log.find("5e be 22"), std::string::npos);
}

TEST(TargetLogin, LoggedLoginFrameShowsOnlyItsHeader) {
    TempFolder folder;
    PacketLog log;
    log.Open(folder.Path() + "log.txt");
    // Type 0x01 and subtype 0x3E (62) mark this as the login answer. The first eight bytes are
    // expected in clear and the four behind them as xx.
    const uint8_t frame[] = {0x02, 0x00, 0x01, 0x3E, 0x02, 0x00, 0x41, 0x42, 0xAA, 0xBB, 0xCC, 0xDD};
    log.WriteSent(frame, sizeof frame);
    log.Close();
    std::string text = ReadWholeFile(folder.Path() + "log.txt");
    EXPECT_NE(text.find("02 00 01 3e 02 00 41 42 xx xx xx xx \r\n"), std::string::npos) << text;
}

// ---- the simulated network loader on 127.0.0.1 ----

class KeyProvider final : public PassPhraseProvider {
public:
    // Does the same on a real TCP link as the fake provider does in memory, without the choice to
    // cancel.
    explicit KeyProvider(TargetRequests& requests) : requests_(requests) {}
    bool ProvidePassPhraseDigest(uint8_t key[kKeySize]) override {
        requests_.RegisterTargetHandlers();
        std::copy(kSecretKey.begin(), kSecretKey.end(), key);
        return true;
    }

private:
    TargetRequests& requests_;
};

struct LoopbackLoader {
    simboard::SimBoard board;
    simboard::BoardServer server{board, false};
    LoopRig<BoardPacedClock> loop{server};
    DefaultLinkFactory factory;
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    TargetComm comm{loop.context, factory, boxes, progress};
    RecordingDebugger debugger;
    TargetRequests requests{comm};
    BoardEvents events{comm, requests, debugger};
    KeyProvider provider{requests};
    uint16_t port = 0;

    explicit LoopbackLoader(const std::string& phrase) {
        Bytes challenge = Challenge(1);
        // The loader gets the kind as a separate argument, so the first byte of the built
        // challenge is cut off and 16 remain.
        board.SetNetworkLoader(phrase, 1, Bytes(challenge.begin() + 1, challenge.end()));
        server.ServeTcp(Listen(port));
    }
    // Closes the link while the server, the loop and the handlers it uses still exist; members are
    // destroyed only after this body.
    ~LoopbackLoader() { comm.CloseTargetConnection(); }
    // timeout: how long the session start waits for the loader's word.
    void Open(int timeout = 1000) {
        CommSettings settings = LinkSettings(0);
        settings.EthernetResponseTimeout = timeout;
        settings.UseTcp = 1;
        settings.TcpPort = port;
        comm.OpenTargetConnection(nullptr, settings, kModePackets, &provider);
        requests.RegisterTargetHandlers();
    }
};

TEST(TargetLogin, LoopbackLoaderTakesTheRightPhrase) {
    LoopbackLoader rig("secret");
    rig.Open();
    const Bytes answer = {0x07, 0x99, 0x19, 0x4f, 0x8c, 0x39, 0x81, 0x39,
                          0x7e, 0x0a, 0x72, 0x23, 0x05, 0xe1, 0xfd, 0xdf};
    // Challenge and key are those of the in-memory test, so the answer must be the same 16 bytes.
    // Comparing the whole list also rules out any extra frame.
    EXPECT_EQ(rig.board.Arrivals(), (std::vector<Frame>{Frame{1, 62, answer}, Frame{1, 56, {0x03}}}));
    EXPECT_EQ(CodeOf([&] { rig.requests.SendDebugPoll(); }), 0);
}

TEST(TargetLogin, LoopbackLoaderDropsAWrongPhrase) {
    LoopbackLoader rig("not the secret");
    // The short time-out keeps the session start from waiting long for a confirmation that a wrong
    // phrase will not bring.
    rig.Open(100);
    LinkEvent event;
    // The event arrives through the loop, so the loop has to be pumped until it can be read. The
    // read that succeeds also fills event for the check below.
    ASSERT_TRUE(rig.loop.PumpUntil([&] { return rig.comm.ReadLinkEvent(event); }));
    EXPECT_EQ(event.kind, kEventLoaderDropped);
    try {
        rig.requests.SendDebugPoll();
        // Reached only if the poll throws nothing; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "the request went through";
    } catch (const xErr& e) {
        // The line is gone (5033), or the hang-up has not reached the link
        // yet and the poll goes unanswered (5160).
        EXPECT_TRUE(e.MessageNumber() == 5033 || e.MessageNumber() == 5160) << e.MessageNumber();
    }
}

}  // namespace
