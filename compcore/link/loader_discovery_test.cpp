// Finding network loaders over UDP on 127.0.0.1 with ports chosen at run
// time: the request, the resends on the fake link clock, the reply's texts.
// Each wait is for the datagram itself: a datagram on the loopback may come
// a moment after its send returns on a loaded machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "board_rig.h"
#include "compcore/link/recording_status_pane.h"
#include "simboard.h"
#include "target_comm.h"
#include "target_comm_probe.h"
#include "xerr.h"
#include "fake_link_clock.h"
#include "plain_progress_box.h"
#include "recording_message_boxes.h"

namespace {

using simboard::Bytes;

// The five texts, set to marks that show whether a read touched them.
struct Texts {
    std::string name = "-", address = "-", port = "-", status = "-", mac = "-";
    bool Untouched() const { return name == "-" && address == "-" && port == "-" && status == "-" && mac == "-"; }
};

struct DiscoveryRig {
    LoopRig<vl::FakeLinkClock> loop;
    DefaultLinkFactory factory;
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    RecordingStatusPane pane;
    // Built from the members above it, so it must stay below them; it is then also destroyed
    // before them.
    TargetComm comm{loop.context, factory, boxes, progress, &pane};
    simboard::DiscoveryResponder responder;
    uint16_t port = 0;

    DiscoveryRig() {
        // Zero asks for a port chosen at run time, and a returned zero means that none was had.
        // Fatal gtest assertions cannot be used in a constructor, hence the abort.
        port = responder.Start(0);
        if (port == 0) std::abort();
        // The default address is the broadcast one; this keeps the datagrams on the machine and
        // within reach of the responder.
        TargetCommProbe::SetDiscoveryAddress(comm, "127.0.0.1");
    }
    // A test may have ended discovery itself, as the first one does, so this can be the second
    // call.
    ~DiscoveryRig() { comm.EndLoaderDiscovery(); }

    void Read(Texts& texts) {
        comm.ReadLoaderDiscoveryReply(texts.name, texts.address, texts.port, texts.status, texts.mac);
    }
    // Reads once the responder's reply waits at the link's reply port.
    void ReadReply(Texts& texts) {
        // Replies go to the port one above the request port.
        EXPECT_TRUE(DatagramWaiting(static_cast<uint16_t>(port + 1)));
        Read(texts);
    }
    // The wait's result is not looked at: if it runs out, the returned count is too small and the
    // caller's ASSERT_GE fails.
    size_t RequestsSeen(size_t atLeast) {
        responder.WaitForRequests(atLeast);
        return responder.RequestCount();
    }
};

Bytes Name(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(LoaderDiscovery, RequestAndReplyThroughTheFacade) {
    DiscoveryRig rig;
    EXPECT_EQ(TargetComm::kDefaultDiscoveryAddress, std::string("255.255.255.255"));
    simboard::DiscoveryReply reply;
    reply.status = 2;
    reply.name = Name("board-7");
    const uint8_t ip[] = {0xC0, 0xA8, 0x01, 0x05};
    const uint8_t mac[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::copy(std::begin(ip), std::end(ip), reply.ip);
    std::copy(std::begin(mac), std::end(mac), reply.mac);
    reply.port = 4244;
    rig.responder.SetReply(reply);

    rig.comm.StartLoaderDiscovery(rig.port);
    ASSERT_GE(rig.RequestsSeen(1), 1u);
    // The expected request is 84 bytes long: the ten of head, then zeros to the end.
    Bytes request(84, 0);
    const Bytes head = {0x01, 0x00, 0x00, 0x01, 'm', 'y', 'n', 'a', 'm', 'e'};
    std::copy(head.begin(), head.end(), request.begin());
    EXPECT_EQ(rig.responder.Requests()[0], request);

    Texts texts;
    rig.ReadReply(texts);
    EXPECT_EQ(texts.name, "board-7");
    EXPECT_EQ(texts.address, "192.168.1.5");
    EXPECT_EQ(texts.port, "4244");
    EXPECT_EQ(texts.status, "Waiting");
    // Each byte becomes two lower-case hex digits, so 0x00 keeps its leading zero.
    EXPECT_EQ(texts.mac, "00:1a:2b:3c:4d:5e");
    rig.comm.EndLoaderDiscovery();
    // Checks only that each text was shown at some time, not the order or how often.
    for (const char* status : {"Initializing Discovery", "Discovering attached loaders", "Ending Discovery"})
        EXPECT_NE(std::find(rig.pane.shown.begin(), rig.pane.shown.end(), status), rig.pane.shown.end()) << status;
}

TEST(LoaderDiscovery, ReplyTexts) {
    struct Case {
        uint16_t status;
        const char* text;
    };
    // The 3 is there for values without a text of their own; 255 shows that the known ones do not
    // form an unbroken range.
    const Case cases[] = {{0, "Running"}, {1, "Programmed"}, {2, "Waiting"}, {255, "Error"}, {3, "unknown status"}};
    for (const Case& c : cases) {
        simboard::DiscoveryReply reply;
        reply.status = c.status;
        EXPECT_EQ(DecodeDiscoveryReply(simboard::EncodeDiscoveryReply(reply).data()).status, c.text);
    }
    // A name that fills its 40 bytes without a zero ends there.
    simboard::DiscoveryReply reply;
    reply.name = Bytes(40, 'N');
    Bytes bytes = simboard::EncodeDiscoveryReply(reply);
    // The name fills bytes 4 to 43. The X bytes behind it would turn up in the text if decoding
    // ran past the field in search of a zero.
    std::fill(bytes.begin() + 44, bytes.begin() + 48, 'X');
    EXPECT_EQ(DecodeDiscoveryReply(bytes.data()).name, std::string(40, 'N'));
}

TEST(LoaderDiscovery, NoReplyOrAShortOneLeavesTheTexts) {
    DiscoveryRig rig;
    // Requests are still counted but not answered, so the reads below find no datagram.
    rig.responder.SetAnswering(false);
    rig.comm.StartLoaderDiscovery(rig.port);
    ASSERT_GE(rig.RequestsSeen(1), 1u);
    Texts texts;
    rig.Read(texts);
    EXPECT_TRUE(texts.Untouched());

    // Moving the clock sends nothing by itself; the next read notices that the resend is due and
    // sends it.
    rig.loop.clock.Advance(TEthernetConnection::kDiscoveryResendMs);
    rig.Read(texts);  // the resend
    ASSERT_GE(rig.RequestsSeen(2), 2u);
    EXPECT_TRUE(texts.Untouched());

    // A reply cut short, as the responder would send it, is dropped.
    simboard::DiscoveryReply reply;
    reply.name = Name("short");
    reply.length = 50;
    const Bytes shortReply = simboard::EncodeDiscoveryReply(reply);
    // The responder is silent, so the test sends the short reply to the reply port from a socket
    // of its own.
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(rig.port + 1));
    ASSERT_EQ(sendto(sender, shortReply.data(), shortReply.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(shortReply.size()));
    close(sender);
    // Waits for the datagram first, so untouched texts mean that the reply was dropped and not
    // that it had yet to arrive.
    rig.ReadReply(texts);
    EXPECT_TRUE(texts.Untouched());
}

// Counts the requests on a socket of the test's own; a request that is
// sent is waited for.
TEST(LoaderDiscovery, TwoResendsASecondApartOnTheLinkClock) {
    LoopRig<vl::FakeLinkClock> loop;
    int listener = -1;
    uint16_t port = 0;
    // The port is left zero in the address, so bind takes a free one and getsockname tells which.
    for (int attempt = 0; attempt < 50 && listener < 0; ++attempt) {
        listener = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
        port = ntohs(at.sin_port);
        // The reply port is one higher, and 65536 does not fit in 16 bits, so this port is given
        // back and another one tried.
        if (port == 65535) {
            close(listener);
            listener = -1;
        }
    }
    ASSERT_GE(listener, 0);
    // Blocks only when a request is expected, and only until the first datagram is there; then it
    // counts what is queued without waiting. With 0 expected it returns at once, so a late
    // datagram would be counted by a later call.
    auto drain = [&](int expected) {
        if (expected > 0) {
            pollfd ready = {listener, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(simboard::kPatience).count()));
        }
        int count = 0;
        uint8_t buffer[128];
        while (recv(listener, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++count;
        return count;
    };
    TEthernetConnection link(loop.context);
    DiscoveredLoader loader;
    int code = CodeOf([&] { link.StartLoaderDiscovery(port, "127.0.0.1"); });
    // Only the request port was chosen as free. Another program may hold the one above it, which
    // says nothing about the link.
    if (code == kLinkDiscoveryBind) GTEST_SKIP() << "the reply port is taken";
    ASSERT_EQ(code, 0);
    EXPECT_EQ(drain(1), 1);
    // The clock stands at 0, 999, 1000, 1500, 2000, 3000 and 8000 after the steps. Resends fall at
    // 1000 and 2000 only; the last two steps show that no third one follows.
    const struct {
        int64_t advance;
        int requests;
    } steps[] = {{0, 0}, {999, 0}, {1, 1}, {500, 0}, {500, 1}, {1000, 0}, {5000, 0}};
    for (const auto& step : steps) {
        loop.clock.Advance(step.advance);
        // Nobody answers, so each read returns false; it is called because the read is what sends
        // a due request.
        EXPECT_FALSE(link.ReadLoaderDiscoveryReply(loader));
        EXPECT_EQ(drain(step.requests), step.requests) << "at " << loop.clock.Now();
    }
    link.EndLoaderDiscovery();
    // A request sent when none was due would come before this one.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const uint8_t mark = 0;
    ASSERT_EQ(sendto(listener, &mark, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
    // The one datagram is the mark the listener sent to itself; a count of two would reveal an
    // extra request queued ahead of it.
    EXPECT_EQ(drain(1), 1);
    close(listener);
}

TEST(LoaderDiscovery, Failures) {
    LoopRig<vl::FakeLinkClock> loop;
    TEthernetConnection link(loop.context);
    // The reply port taken by another socket.
    int taken = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    // Address and port are both zero, so the socket takes a free port on all local addresses,
    // including the one the link would use.
    bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t size = sizeof at;
    getsockname(taken, reinterpret_cast<sockaddr*>(&at), &size);
    const uint16_t busy = ntohs(at.sin_port);
    // The link binds the port above the one it is given, so busy - 1 makes it try the taken port.
    EXPECT_EQ(CodeOf([&] { link.StartLoaderDiscovery(static_cast<uint16_t>(busy - 1), "127.0.0.1"); }),
              kLinkDiscoveryBind);
    close(taken);
    // With the port free again the same call gets past the bind, and the bad address makes it fail
    // at the send.
    EXPECT_EQ(CodeOf([&] { link.StartLoaderDiscovery(static_cast<uint16_t>(busy - 1), "not an address"); }),
              kLinkDiscoverySend);

    // Through the facade a failure raises the link's message.
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    DefaultLinkFactory factory;
    TargetComm comm(loop.context, factory, boxes, progress);
    TargetCommProbe::SetDiscoveryAddress(comm, "not an address");
    try {
        comm.StartLoaderDiscovery(busy);
        // Without this a call that raises nothing would pass the test, as the check stands in the
        // catch block.
        ADD_FAILURE() << "no error raised";
    } catch (const xErr& e) {
        // The facade reports by xErr with a message number, where the direct calls above are
        // judged by the link's code.
        EXPECT_EQ(e.MessageNumber(), 5033);
    }
}

}  // namespace
