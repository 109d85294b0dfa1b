// The request routines and the board's own messages, over a link in memory
// answered by the simulated board; byte values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "idblock.h"
#include "resources.h"
#include "target_comm_rig.h"
#include "xerr.h"

namespace {

using simboard::Bytes;
using simboard::Frame;

// The data of the frames the board received with this type and subtype.
std::vector<Bytes> DataOf(const FacadeRig& rig, uint8_t type, uint8_t subtype) {
    std::vector<Bytes> out;
    // Frames are kept in the order the board received them, so back() on the result is the newest
    // request and comparing the whole vector also checks how many were sent.
    for (const Frame& frame : rig.received)
        if (frame.type == type && frame.subtype == subtype) out.push_back(frame.data);
    return out;
}

TEST(TargetRequests, SystemPollFrame) {
    FacadeRig rig;
    rig.Open();
    rig.requests.SendSystemPoll();
    auto written = rig.factory.Written();
    ASSERT_EQ(written.size(), 1u);
    // The two bytes before the frame's last two are check sums of the six bytes after 0x7E: their
    // plain sum is 3 and the total of its running values is 2+2+2+3+3+3 = 15, sent as 0F 03.
    EXPECT_EQ(written[0], (Bytes{0x7E, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x03, 0x36, 0x15}));
    // The routine clears its status text when done, so the text itself has to be looked for among
    // the earlier entries.
    EXPECT_EQ(rig.pane.shown.back(), "");
    EXPECT_NE(std::find(rig.pane.shown.begin(), rig.pane.shown.end(), "Sending Poll"), rig.pane.shown.end());
}

TEST(TargetRequests, LogicalReadRunsThroughTheWindowIntoTheNextPage) {
    FacadeRig rig;
    Bytes memory(260);
    // The step of 7 makes neighbouring chunks differ (byte 0 is 0x01, byte 128 is 0x81), so a
    // chunk copied to the wrong place in the buffer would show.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + 1);
    // Page 5 at 0xEF80 is physical 0x13F80; the read goes on at 0xE000 of page 6, right after it.
    rig.board.SetMemory(0x13F80, memory);
    rig.Open();
    Bytes buffer(260);
    rig.requests.ReadTargetMemory(0x05EF80, 260, buffer.data());
    // 260 bytes go as 128 + 128 + 4. The first chunk ends at 0xEFFF, the window's last address, so
    // the next starts at 0xE000 with the page raised to 6. Page 6 at 0xE000 is physical 0x6000 +
    // 0xE000 = 0x14000, exactly 0x13F80 + 0x80. Counts and logical addresses travel low byte
    // first.
    EXPECT_EQ(DataOf(rig, 0, 2), (std::vector<Bytes>{{0x01, 0x80, 0x00, 0x80, 0xEF, 0x05, 0x05},
                                                     {0x01, 0x80, 0x00, 0x00, 0xE0, 0x06, 0x06},
                                                     {0x01, 0x04, 0x00, 0x80, 0xE0, 0x06, 0x06}}));
    EXPECT_EQ(buffer, memory);
}

TEST(TargetRequests, RootReadWrapsInPageZeroAndEmptyReadSendsNothing) {
    FacadeRig rig;
    rig.Open();
    Bytes buffer(256);
    rig.requests.ReadTargetMemory(0xEF80, 256, buffer.data());
    // Page 0 stays page 0 when the address passes 0xEFFF, unlike page 5 in the test above. The
    // leading byte differs too: 0x03 here, 0x01 for a nonzero page, 0x00 for physical requests.
    EXPECT_EQ(DataOf(rig, 0, 2), (std::vector<Bytes>{{0x03, 0x80, 0x00, 0x80, 0xEF, 0x00, 0x00},
                                                     {0x03, 0x80, 0x00, 0x00, 0xE0, 0x00, 0x00}}));
    // A count of 0 returns before any request is made, so the board still has just the two frames
    // from the first read.
    rig.requests.ReadTargetMemory(0x10000, 0, buffer.data());
    EXPECT_EQ(rig.received.size(), 2u);
}

TEST(TargetRequests, PhysicalReadAndWrites) {
    FacadeRig rig;
    rig.Open();
    Bytes buffer(200);
    rig.requests.ReadTargetPhysicalMemory(0x12345, 200, buffer.data());
    // Physical addresses run on without a window: 200 is 128 + 72 (0x48), and the second chunk
    // starts at 0x12345 + 0x80 = 0x123C5.
    EXPECT_EQ(DataOf(rig, 0, 2), (std::vector<Bytes>{{0x00, 0x80, 0x00, 0x45, 0x23, 0x01, 0x00},
                                                     {0x00, 0x48, 0x00, 0xC5, 0x23, 0x01, 0x00}}));
    const uint8_t bytes[] = {0xAA, 0xBB};
    rig.requests.WriteTargetMemory(0x4000, 2, bytes);
    EXPECT_EQ(DataOf(rig, 0, 3).back(), (Bytes{0x03, 0x02, 0x00, 0x00, 0x40, 0x00, 0x00, 0xAA, 0xBB}));
    rig.requests.WriteTargetPhysicalMemory(0x81234, 2, bytes);
    EXPECT_EQ(DataOf(rig, 0, 3).back(), (Bytes{0x00, 0x02, 0x00, 0x34, 0x12, 0x08, 0x00, 0xAA, 0xBB}));
    // Reading the simulated board's memory back shows the write landed at the address, beyond the
    // frame merely having the right bytes.
    EXPECT_EQ(rig.board.Memory(0x81234, 2), (Bytes{0xAA, 0xBB}));
}

TEST(TargetRequests, DataOfTheSmallRequests) {
    FacadeRig rig;
    rig.Open();
    EXPECT_TRUE(rig.requests.SetTargetBaudRate(115200));
    // 115200 is 0x0001C200, sent as four bytes, low byte first.
    EXPECT_EQ(DataOf(rig, 0, 6).back(), (Bytes{0x00, 0xC2, 0x01, 0x00}));
    rig.requests.SingleStepTarget(3, 0);
    EXPECT_EQ(DataOf(rig, 1, 1).back(), (Bytes{0x09}));
    // A step leaves a stop report outstanding, so the flag stays up after the request itself has
    // been answered.
    EXPECT_TRUE(rig.comm.Board().stopAwaited);
    rig.requests.AddTargetWatch(0x10, 0xE123, 300);
    // The logical address goes low byte first, then the page. The size has one byte in the
    // message: 300 is 0x12C and 0x2C is what travels.
    EXPECT_EQ(DataOf(rig, 1, 9).back(), (Bytes{0x23, 0xE1, 0x10, 0x00, 0x2C}));
    rig.requests.DeleteTargetWatch(0x0102);
    EXPECT_EQ(DataOf(rig, 1, 10).back(), (Bytes{0x02, 0x01}));
    // The flag belongs to the delete request alone and must be down again once the call returns.
    EXPECT_FALSE(rig.comm.Board().deletingWatch);
    rig.requests.ResetTargetViaLoader();
    EXPECT_EQ(DataOf(rig, 1, 55).back(), (Bytes{0x04}));
    rig.requests.SetTargetDebugTag(0x1234);
    // GetTargetDebugTag ignores failures and leaves its argument alone, so starting from 0 proves
    // that the tag came from the board.
    uint16_t tag = 0;
    rig.requests.GetTargetDebugTag(tag);
    EXPECT_EQ(tag, 0x1234);
    DebugOptions options = rig.requests.GetTargetDebugOptions();
    EXPECT_EQ(options.options, 7);
    EXPECT_EQ(options.maxWatches, 8);
    EXPECT_EQ(options.maxBreakpoints, 10);
}

TEST(TargetRequests, BreakpointAndSendFlagFrames) {
    FacadeRig rig;
    rig.Open();
    rig.requests.ToggleTargetBreakpoint(0x400F, 2, 0);
    rig.requests.SetTargetSendFlag(0, true);
    auto written = rig.factory.Written();
    ASSERT_EQ(written.size(), 2u);
    // The length field is 7: a four-byte address, the mode and a two-byte value.
    EXPECT_EQ(written[0], (Bytes{0x7E, 0x02, 0x00, 0x01, 0x02, 0x07, 0x00, 0x24, 0x0C, 0x0F, 0x40, 0x00, 0x00, 0x02,
                                 0x00, 0x00, 0x27, 0x8D}));
    // The whole flag byte is sent, not just the changed bit: 0x09 is bit 0 together with 0x08, and
    // the same value is kept in TargetSendFlags.
    EXPECT_EQ(written[1], (Bytes{0x7E, 0x02, 0x00, 0x01, 0x10, 0x01, 0x00, 0x42, 0x14, 0x09, 0x76, 0x73}));
    EXPECT_EQ(rig.comm.Board().TargetSendFlags, 9);
}

// A board whose table is full refuses a new breakpoint: the request says so
// instead of raising.
TEST(TargetRequests, ARefusedBreakpointIsFalse) {
    FacadeRig rig;
    rig.Open();
    // The last argument limits the board to one breakpoint, so the second address below has no
    // room.
    rig.board.SetDebugOptions(0x07, 8, 1);
    EXPECT_TRUE(rig.requests.ToggleTargetBreakpoint(0x400F, 2, 0));
    EXPECT_FALSE(rig.requests.ToggleTargetBreakpoint(0x401F, 2, 0));
    // Mode 4 on the address already set takes its breakpoint out, which frees the one place for
    // 0x401F.
    EXPECT_TRUE(rig.requests.ToggleTargetBreakpoint(0x400F, 4, 0));
    EXPECT_TRUE(rig.requests.ToggleTargetBreakpoint(0x401F, 2, 0));
    EXPECT_EQ(rig.board.Breakpoints(), std::vector<uint32_t>{0x401F});
    EXPECT_TRUE(rig.boxes.shown.empty());
}

TEST(TargetRequests, NegativeBaudReplyIsFalseAndFailedEraseIsTrue) {
    FacadeRig rig;
    // A refusal is the request's subtype with 0x40 added: 6 becomes 0x46 and 9 becomes 0x49.
    rig.board.OverrideReply(0, 6, Frame{0, 0x46, {}});
    rig.board.OverrideReply(0, 9, Frame{0, 0x49, {}});
    rig.Open();
    EXPECT_FALSE(rig.requests.SetTargetBaudRate(9600));
    // The result is reversed compared with the baud rate: true means the erase failed. The
    // override answers one request only, so the second erase gets the board's normal reply and
    // returns false.
    EXPECT_TRUE(rig.requests.EraseTargetFlash(0x80000));
    EXPECT_FALSE(rig.requests.EraseTargetFlash(0x80000));
}

TEST(TargetRequests, RegisterWriteKeepsPageCounterAndStatusOfTheLastRegisterMessage) {
    FacadeRig rig;
    Bytes registers(27);
    // Each byte holds 0x10 plus its own offset, so a register's value tells where it was read
    // from: SP 0x1110 comes from bytes 0 and 1, AF 0x1D1C from bytes 12 and 13.
    for (size_t i = 0; i < registers.size(); ++i) registers[i] = static_cast<uint8_t>(0x10 + i);
    rig.board.SetRegisters(registers);
    rig.Open();
    rig.requests.ReadTargetRegisters();
    const TargetRegisterSet& read = rig.requests.Registers();
    EXPECT_EQ(read.SP, 0x1110);
    EXPECT_EQ(read.AF, 0x1D1C);
    EXPECT_EQ(read.AltHL, 0x1B1A);
    // PC is put together from two places: byte 2 (0x12) is its top byte, and bytes 25 and 26
    // (0x29, 0x2A) are the low 16 bits.
    EXPECT_EQ(read.PC, 0x122A29u);
    EXPECT_EQ(rig.comm.Board().TargetStatusWord, 0x28);

    TargetRegisterSet changed;
    changed.SP = 0xA1A0;
    changed.HL = 0xB1B0;
    // This value must not reach the board: bytes 2, 25 and 26 of the write repeat what the last
    // register message held, so a caller can't move the program counter this way.
    changed.PC = 0x777777;
    rig.requests.WriteTargetRegisters(changed);
    Bytes sent = DataOf(rig, 1, 22).back();
    ASSERT_EQ(sent.size(), 27u);
    EXPECT_EQ(sent[0], 0xA0);
    EXPECT_EQ(sent[1], 0xA1);
    EXPECT_EQ(sent[2], 0x12);  // XPC from the board
    EXPECT_EQ(sent[3], 0x00);
    EXPECT_EQ(sent[18], 0xB0);
    EXPECT_EQ(sent[24], 0x28);  // status from the board
    EXPECT_EQ(sent[25], 0x29);  // PC from the board
    EXPECT_EQ(sent[26], 0x2A);
}

TEST(TargetRequests, ResetWithoutLinkRaises5033) {
    FacadeRig rig;
    // ErrorOf gives the raised code, or 0 when nothing was raised. Reset is the one here that
    // insists on a link.
    EXPECT_EQ(rig.ErrorOf([&] { rig.requests.ResetTarget(); }), 5033);
    // Other routines without a link do nothing.
    EXPECT_EQ(rig.ErrorOf([&] { rig.requests.SendSystemPoll(); }), 0);
}

TEST(TargetRequests, SecondRunWatchesBeforeResultsSendsNothing) {
    FacadeRig rig;
    rig.Open();
    rig.requests.RunTargetWatches();
    // The first run is still waiting for its results, so this call returns without a frame. The
    // results message sent below ends the wait, and the third call goes out again.
    rig.requests.RunTargetWatches();
    EXPECT_EQ(DataOf(rig, 1, 13).size(), 1u);
    rig.Send(Frame{1, 18, Bytes(30, 1)});
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.debugger.calls.empty(); }));
    EXPECT_EQ(rig.debugger.calls, (std::vector<std::string>{"watches"}));
    rig.requests.RunTargetWatches();
    EXPECT_EQ(DataOf(rig, 1, 13).size(), 2u);
}

TEST(TargetRequests, BoardInfoAndShortReplies) {
    FacadeRig rig;
    rig.board.SetIdBlock(simboard::SimBoard::MakeIdBlock(0x1234));
    rig.Open();
    BoardInfo info = rig.requests.ReadBoardInfo();
    EXPECT_TRUE(CheckIdBlock(info.idBlock));
    EXPECT_EQ(info.productId, 0x1234);
    EXPECT_EQ(info.flashId, 0x0001);
    EXPECT_EQ(info.ramSize, 8);
    EXPECT_EQ(info.clockCode, 12);

    // 100 bytes can't fill the 132-byte ID block, so the reply is rejected as a whole. The other
    // two replies are short as well: 2 bytes for three option fields, and 10 data bytes after a
    // 6-byte lead where 16 were asked for.
    rig.board.OverrideReply(0, 4, Frame{0, 4, Bytes(100, 0)});
    EXPECT_EQ(rig.ErrorOf([&] { rig.requests.ReadBoardInfo(); }), 5033);
    rig.board.OverrideReply(1, 25, Frame{1, 25, Bytes(2, 0)});
    EXPECT_EQ(rig.ErrorOf([&] { rig.requests.GetTargetDebugOptions(); }), 5033);
    rig.board.OverrideReply(0, 2, Frame{0, 2, Bytes(6 + 10, 0)});
    Bytes buffer(16);
    EXPECT_EQ(rig.ErrorOf([&] { rig.requests.ReadTargetPhysicalMemory(0, 16, buffer.data()); }), 5033);
}

// ---- the board's own messages ----

TEST(TargetHandlers, StdioTextIsHandedOnAndAcknowledged) {
    FacadeRig rig;
    rig.Open();
    rig.Send(Frame{1, 21, {'h', 'i'}});
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.factory.Written().size() == 1; }));
    EXPECT_EQ(rig.debugger.calls, (std::vector<std::string>{"text hi"}));
    // The acknowledgement is the message's subtype with 0x80 added: 21 is 0x15, giving 0x95. The
    // header sums here are kept modulo 255: the second reaches 463, and 463 - 255 = 208 is 0xD0.
    EXPECT_EQ(rig.factory.Written()[0], (Bytes{0x7E, 0x02, 0x00, 0x01, 0x95, 0x00, 0x00, 0xD0, 0x98, 0x3C, 0x02}));
}

TEST(TargetHandlers, WatchResultsFillTheTableAndDropTheRest) {
    FacadeRig rig;
    rig.Open();
    Bytes results(4000);
    for (size_t i = 0; i < results.size(); ++i) results[i] = static_cast<uint8_t>(i % 251);
    rig.Send(Frame{1, 18, results});
    // Waiting on the table's last byte means the copy has finished. Its value is 3839 % 251 = 74,
    // so a table still full of zeros can't end the wait early.
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.comm.Board().WatchResults[3839] == results[3839]; }));
    EXPECT_TRUE(std::equal(rig.comm.Board().WatchResults.begin(), rig.comm.Board().WatchResults.end(),
                           results.begin()));
    uint8_t value[10];
    rig.requests.GetWatchResultValue(1, value);
    // Each result takes 15 bytes, so value 1 starts at byte 15.
    EXPECT_EQ(value[0], results[15]);
    EXPECT_TRUE(rig.debugger.calls.empty());  // no watch run was waiting
}

TEST(TargetHandlers, StopAndStartReports) {
    FacadeRig rig;
    rig.Open();
    rig.requests.StopTargetProgram();
    EXPECT_TRUE(rig.comm.Board().stopAwaited);
    // The board answers, then sends its stop report.
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.debugger.calls.empty(); }));
    EXPECT_FALSE(rig.comm.Board().stopAwaited);
    EXPECT_EQ(rig.debugger.calls, (std::vector<std::string>{"stop 0"}));

    // The script answers the start request with a stop report of its own, so the program stops
    // while the start is still under way.
    rig.script = [](const Frame& in) {
        return in.type == 1 && in.subtype == 6 ? std::vector<Frame>{Frame{1, 6, {}}} : std::vector<Frame>{};
    };
    rig.requests.StartTargetProgram();
    // The stop was handled before the call returned, with no pumping here. Start must not raise
    // either flag again afterwards, or the environment would wait for a stop that has already
    // come.
    EXPECT_FALSE(rig.comm.Board().stopAwaited);
    EXPECT_FALSE(rig.comm.Board().programStarted);
    EXPECT_EQ(rig.debugger.calls.back(), "stop 0");
    EXPECT_EQ(rig.debugger.calls.size(), 2u);
}

TEST(TargetHandlers, OtherReportsReachTheDebugger) {
    FacadeRig rig;
    rig.Open();
    rig.Send(Frame{1, 14, {}});
    rig.Send(Frame{1, 19, Bytes(5, 0)});
    rig.Send(Frame{1, 20, Bytes(8, 0)});
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.debugger.calls.size() == 3; }));
    EXPECT_EQ(rig.debugger.calls, (std::vector<std::string>{"input", "context 5", "stack 8"}));
}

TEST(TargetHandlers, SystemNakShowsItsThreeBytes) {
    FacadeRig rig;
    rig.Open();
    rig.Send(Frame{0, 0, {0x01, 0x00, 0x07}});
    // Bytes missing from a short message are shown as 00, and the hex digits are lower case.
    rig.Send(Frame{0, 0, {0xAB}});
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.boxes.shown.size() == 2; }));
    EXPECT_EQ(rig.boxes.shown[0].text, "System Nak - reason: 01 type: 00, subtype: 07");
    EXPECT_EQ(rig.boxes.shown[0].caption, "error");
    EXPECT_EQ(rig.boxes.shown[1].text, "System Nak - reason: ab type: 00, subtype: 00");
}

TEST(TargetHandlers, ErrorTextTakesOnlyWhatArrivedAndCancelsTheRequest) {
    FacadeRig rig;
    rig.script = [](const Frame& in) {
        // Bytes 2 and 3 hold 0xFFFF, far more than the five characters that follow. The text
        // starts at byte 4 and ends with the received data.
        if (in.type == 1 && in.subtype == 25) return std::vector<Frame>{Frame{0, 63, {0, 0, 0xFF, 0xFF, 'o', 'u', 'c', 'h', '!'}}};
        return std::vector<Frame>{};
    };
    rig.Open();
    // The error text ends the pending request with its own code, 5163, instead of the 5033 that a
    // short reply gives.
    EXPECT_EQ(rig.ErrorOf([&] { rig.requests.GetTargetDebugOptions(); }), 5163);
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "ouch!");
    EXPECT_EQ(rig.boxes.shown[0].caption, "error");
}

TEST(TargetHandlers, ErrorTextStopsAtItsZero) {
    FacadeRig rig;
    rig.Open();
    rig.Send(Frame{0, 63, {0, 0, 9, 0, 'a', 'b', 0, 'c'}});
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.boxes.shown.size() == 1; }));
    EXPECT_EQ(rig.boxes.shown[0].text, "ab");
}

TEST(TargetHandlers, LoaderDroppedIsEventKindThree) {
    FacadeRig rig;
    rig.Open();
    rig.Send(Frame{1, 57, {}});
    LinkEvent event;
    // The handler only queues an event with the frame's type and subtype. No box appears until
    // ShowLinkEvent is called, which is why exactly one is counted below.
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.comm.ReadLinkEvent(event); }));
    EXPECT_EQ(event.kind, kEventLoaderDropped);
    EXPECT_EQ(event.type, 1);
    EXPECT_EQ(event.subtype, 57);
    rig.comm.ShowLinkEvent(event.kind, event.type, event.subtype);
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "Loader dropped connection with Velmora");
    EXPECT_EQ(rig.boxes.shown[0].caption, "error");
}

}  // namespace
