// Checks, frames built and parsed back, and the receive state machine.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "link_checksum.h"
#include "link_rig.h"

namespace {

// Collects what callbacks receive, on which thread, and the event present then.
struct Received {
    std::mutex mutex;
    std::vector<Bytes> messages;
    std::vector<std::thread::id> threads;
    std::vector<uintptr_t> userValues;
    TConnection* link = nullptr;
    std::vector<int> eventKindsSeen;

    // The user value is the object's address. Its lowest bit is masked off, so an odd value still
    // leads to the same object, while the value is stored unchanged for the test to compare.
    static void Callback(const uint8_t* data, uint16_t length, uintptr_t user) {
        auto* self = reinterpret_cast<Received*>(user & ~uintptr_t(1));
        std::lock_guard<std::mutex> guard(self->mutex);
        self->messages.emplace_back(data, data + length);
        self->threads.push_back(std::this_thread::get_id());
        self->userValues.push_back(user);
        if (self->link) {
            LinkEvent event;
            // -1 records that no event was present when the callback ran.
            self->eventKindsSeen.push_back(self->link->TakeLinkEvent(event) ? event.kind : -1);
        }
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(mutex);
        return messages.size();
    }
    uintptr_t Value() { return reinterpret_cast<uintptr_t>(this); }
};

TEST(LinkChecksum, GoldenValues) {
    const Bytes ff01 = {0xFF, 0x01}, cc = {0xCC}, one_two = {0x01, 0x02};
    // 0xFF + 0x01 wraps to 1 in both sums, hence 0x0101.
    EXPECT_EQ(LinkChecksum(ff01.data(), ff01.size()), 0x0101);
    EXPECT_EQ(LinkChecksum(cc.data(), cc.size()), 0xCCCC);
    uint16_t check = 0xCCCC;
    // The check goes on from 0xCCCC: the byte sum runs CC, CD, CF and the sum of sums CC, 9A, 6A,
    // which gives 0xCF6A.
    LinkChecksum(one_two.data(), one_two.size(), check);
    EXPECT_EQ(check, 0xCF6A);
}

struct GoldenFrame {
    bool serial;
    uint8_t type, subtype;
    Bytes data, frame;
};

// The header check covers the six bytes after the start byte, low byte first: for the first frame
// the sums are 0x03 and 0x0F, stored as 0F 03. The final check runs on over the header check and
// the data. Serial frames open with 0x7E, so a 0x7E further on is sent as 7D 5E, whether it is
// data, as in the third frame, or a check byte, as in the fourth. Checks are taken over the
// unescaped bytes.
const GoldenFrame kGolden[] = {
    {true, 0, 1, {}, {0x7E, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x03, 0x36, 0x15}},
    {false, 1, 24, {}, {0x02, 0x00, 0x01, 0x18, 0x00, 0x00, 0x58, 0x1B, 0x5A, 0x8E}},
    {true, 1, 14, {0x7E}, {0x7E, 0x02, 0x00, 0x01, 0x0E, 0x01, 0x00, 0x3C, 0x12, 0x7D, 0x5E, 0xC9, 0xDE}},
    {true, 0, 38, {}, {0x7E, 0x02, 0x00, 0x00, 0x26, 0x00, 0x00, 0x7D, 0x5E, 0x28, 0xF3, 0xCE}},
    {true, 0, 2, {0x01, 0x80, 0x00, 0x80, 0xEF, 0x05, 0x05},
     {0x7E, 0x02, 0x00, 0x00, 0x02, 0x07, 0x00, 0x20, 0x0B, 0x01, 0x80, 0x00, 0x80, 0xEF, 0x05, 0x05, 0xE7,
      0x32}},
};

// Sends the golden message and compares the bytes written, then feeds those same bytes back in.
// The handler is registered before the push so that it is in place when the frame arrives.
template <class Rig>
void BuildAndParse(const GoldenFrame& golden) {
    Rig rig;
    rig.link->SendPacket(golden.type, golden.subtype, golden.data.data(),
                         static_cast<uint32_t>(golden.data.size()));
    ASSERT_EQ(rig.link->WrittenCount(), 1u);
    EXPECT_EQ(rig.link->Written()[0], golden.frame);
    EXPECT_EQ(BoardFrame(golden.serial, golden.type, golden.subtype, golden.data), golden.frame);

    Received received;
    rig.link->RegisterHandler(golden.type, golden.subtype, &Received::Callback, received.Value(), false,
                              false);
    rig.Push(golden.frame);
    ASSERT_TRUE(rig.PumpUntil([&] { return received.Count() == 1; }));
    EXPECT_EQ(received.messages[0], golden.data);
    // No exit code means the receive thread is still running after a good frame.
    EXPECT_FALSE(rig.link->ReceiveExitCode().has_value());
}

TEST(LinkFrames, GoldenFramesAreBuiltExactlyAndParseBack) {
    for (const GoldenFrame& golden : kGolden) {
        SCOPED_TRACE(testing::Message() << int(golden.type) << "," << int(golden.subtype));
        if (golden.serial)
            BuildAndParse<SerialRig>(golden);
        else
            BuildAndParse<TcpRig>(golden);
    }
}

// ---- the receive machine ----

template <class Rig>
struct MachineCase {
    Rig rig;
    Received received;
    MachineCase() {
        rig.link->RegisterHandler(1, 5, &Received::Callback, received.Value(), false, false);
        rig.link->RegisterHandler(0, 2, &Received::Callback, received.Value(), true, true);
    }
};

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ReceiveMachine, SerialFlagMidFrameAbandonsSilently) {
    // One cut falls inside the header, the other right after the escape byte 0x7D. In both, the
    // 0x7E that follows must start a new frame and not be taken as the escaped byte.
    const Bytes cuts[] = {{0x7E, 0x02, 0x00, 0x01}, {0x7E, 0x02, 0x00, 0x01, 0x05, 0x7D}};
    for (const Bytes& cut : cuts) {
        MachineCase<SerialRig> c;
        c.rig.Push(Cat(cut, c.rig.Frame(1, 5, {0x11, 0x7E, 0x22})));
        ASSERT_TRUE(c.rig.PumpUntil([&] { return c.received.Count() == 1; }));
        EXPECT_EQ(c.received.messages[0], (Bytes{0x11, 0x7E, 0x22}));
        LinkEvent event;
        EXPECT_FALSE(c.rig.link->TakeLinkEvent(event));
        EXPECT_FALSE(c.rig.link->ReceiveExitCode().has_value());
    }
}

// Builds a header with a valid check for whatever length it is given, so a test can reach the
// length rule itself. No escaping is done: the check bytes are 62 C9 for 32769 and E1 49 for 1,
// but another length could produce 0x7E or 0x7D, which a serial link would misread.
Bytes HeaderClaiming(bool serial, uint16_t length) {
    Bytes header = {0x02, 0x00, 0x01, 0x45, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    uint16_t check = BoardCheck(header);
    header.push_back(static_cast<uint8_t>(check));
    header.push_back(static_cast<uint8_t>(check >> 8));
    // The start byte goes in last because the check does not cover it.
    if (serial) header.insert(header.begin(), 0x7E);
    return header;
}

template <class Rig>
void OverlongHeaderIsBadFrame() {
    MachineCase<Rig> c;
    // 32769 is one more than the largest accepted length, which LargestDataIsAccepted sends.
    c.rig.Push(Cat(HeaderClaiming(Rig::kSerial, 32769), {0x33}));
    ASSERT_TRUE(c.rig.ThreadEnded());
    EXPECT_EQ(*c.rig.link->ReceiveExitCode(), kLinkBadFrame);
    LinkEvent event;
    ASSERT_TRUE(c.rig.link->TakeLinkEvent(event));
    EXPECT_EQ(event.kind, kEventBadFrame);
    EXPECT_EQ(event.type, 1);
    // The header carried 0x45; the event reports the subtype without the 0x40 bit.
    EXPECT_EQ(event.subtype, 0x05);
    uint8_t buffer[4] = {};
    // A request made after the receive thread has ended gets the same code that ended it.
    EXPECT_EQ(c.rig.RequestCode(0, 2, buffer, 4, 4), kLinkBadFrame);
}

TEST(ReceiveMachine, HeaderOverLimitIsBadFrame) {
    OverlongHeaderIsBadFrame<SerialRig>();
    OverlongHeaderIsBadFrame<TcpRig>();
}

TEST(ReceiveMachine, LargestDataIsAccepted) {
    MachineCase<TcpRig> c;
    Bytes data(32768);
    // As 7 is odd, 256 successive bytes take 256 different values, so lost or shifted data would
    // show in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    c.rig.Push(c.rig.Frame(1, 5, data));
    ASSERT_TRUE(c.rig.PumpUntil([&] { return c.received.Count() == 1; }));
    EXPECT_EQ(c.received.messages[0], data);
}

template <class Rig>
void FailedHeaderThenStartKeepsNextFrame(uint8_t start) {
    MachineCase<Rig> c;
    Bytes bad = HeaderClaiming(Rig::kSerial, 1);
    // This turns the check's high byte from 0x49 into 0x48, so the header fails while its length
    // stays plausible.
    bad[bad.size() - 1] ^= 0x01;  // header check wrong
    Bytes next = c.rig.Frame(1, 5, {0x44});
    // The case depends on the byte right after the bad header being a start byte, so that is
    // confirmed before anything is pushed.
    ASSERT_EQ(next[0], start);
    c.rig.Push(Cat(bad, next));
    ASSERT_TRUE(c.rig.PumpUntil([&] { return c.received.Count() == 1; }));
    EXPECT_EQ(c.received.messages[0], Bytes{0x44});
    LinkEvent event;
    EXPECT_FALSE(c.rig.link->TakeLinkEvent(event));
    EXPECT_FALSE(c.rig.link->ReceiveExitCode().has_value());
}

TEST(ReceiveMachine, FailedHeaderFollowedByStartByteIsNotReported) {
    FailedHeaderThenStartKeepsNextFrame<SerialRig>(0x7E);
    FailedHeaderThenStartKeepsNextFrame<TcpRig>(0x02);
}

template <class Rig>
void BadDataCheckEndsThread() {
    MachineCase<Rig> c;
    // The last argument makes the frame's data check wrong. Subtype 0x45 would otherwise reach the
    // handler for 5, so a count of zero shows that the check is made before delivery.
    c.rig.Push(c.rig.Frame(1, 0x45, {1, 2, 3}, true));
    ASSERT_TRUE(c.rig.ThreadEnded());
    EXPECT_EQ(*c.rig.link->ReceiveExitCode(), kLinkBadFrame);
    LinkEvent event;
    ASSERT_TRUE(c.rig.link->TakeLinkEvent(event));
    EXPECT_EQ(event.kind, kEventBadFrame);
    EXPECT_EQ(event.subtype, 0x05);
    EXPECT_EQ(c.received.Count(), 0u);
}

TEST(ReceiveMachine, BadDataCheckIsBadFrame) {
    BadDataCheckEndsThread<SerialRig>();
    BadDataCheckEndsThread<TcpRig>();
}

TEST(ReceiveMachine, CallbackRunsOnUiThreadWithDataLengthAndUserValue) {
    MachineCase<SerialRig> c;
    // With the link set, the callback also takes the event that is present while it runs, which is
    // how the negative reply is seen below.
    c.received.link = c.rig.link.get();
    c.rig.Push(c.rig.Frame(1, 5 | 0x40, {9, 8}));
    ASSERT_TRUE(c.rig.PumpUntil([&] { return c.received.Count() == 1; }));
    EXPECT_EQ(c.received.messages[0], (Bytes{9, 8}));
    // The callback runs on the thread that pumps, here the test's own.
    EXPECT_EQ(c.received.threads[0], std::this_thread::get_id());
    EXPECT_EQ(c.received.userValues[0], c.received.Value());
    EXPECT_EQ(c.received.eventKindsSeen[0], kEventNegativeReply);
}

TEST(ReceiveMachine, ReceiveTraceSeesHeaderDataAndCheck) {
    MachineCase<SerialRig> c;
    Bytes traced;
    c.rig.context.SetReceiveTrace([&](const uint8_t* header, const uint8_t* data, size_t length,
                                      const uint8_t* check) {
        traced.assign(header, header + 9);
        traced.insert(traced.end(), data, data + length);
        traced.insert(traced.end(), check, check + 2);
    });
    Bytes frame = c.rig.Frame(1, 5, {0x7D});
    c.rig.Push(frame);
    ASSERT_TRUE(c.rig.PumpUntil([&] { return c.received.Count() == 1; }));
    c.rig.link->Close();
    Bytes plain = {0x7E, 0x02, 0x00, 0x01, 0x05, 0x01, 0x00};
    EXPECT_EQ(Bytes(traced.begin(), traced.begin() + 7), plain);
    // Nine header bytes come first, so index 9 is the data byte. It travelled as an escaped pair
    // but is traced as the single byte 0x7D, which makes 9 + 1 + 2 = 12 bytes in all.
    EXPECT_EQ(traced[9], 0x7D);
    EXPECT_EQ(traced.size(), 12u);
}

}  // namespace
