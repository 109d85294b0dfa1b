// The link facade: the error table, opening and keeping links, closing during
// a request, the packet log, link events and the status texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "appglobals.h"
#include "resources.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "text_pattern.h"
#include "fake_link_clock.h"
#include "recording_message_boxes.h"
#include "reset_globals.h"
#include "xerr_probe.h"

namespace {

TEST(TargetComm, ErrorTableGivesTheMessageNumbers) {
    struct Case {
        int code;
        int number;
    };
    // Both sides are plain numbers instead of the named constants, so renumbering a code or a
    // message makes the test fail.
    const Case cases[] = {{4122, 5033}, {5000, 4000}, {6008, 5033}, {6007, 5152}, {5001, 5151}, {4105, 5160},
                          {2000, 5162}, {2001, 5161}, {4124, 5163}, {6000, 5153}, {6006, 5159}, {3007, 5033}};
    FacadeRig rig;
    for (const Case& c : cases) {
        try {
            rig.comm.RaiseTargetError(c.code);
            // ADD_FAILURE does not leave the loop, so the remaining codes are still checked.
            ADD_FAILURE() << c.code << " raised nothing";
        } catch (const xTCErr& e) {
            EXPECT_EQ(e.MessageNumber(), c.number) << c.code;
            // RaiseTargetError throws from one error site whatever the code, so file and line are
            // the same for each case.
            EXPECT_STREQ(XErrProbe::SourceFile(e), "compcore\\tc");
            EXPECT_EQ(XErrProbe::Line(e), 1219);
        }
    }
    EXPECT_EQ(rig.pane.shown.back(), "Communication error");
}

TEST(TargetComm, CodesWithOnlyABoxReturn) {
    FacadeRig rig;
    const MessageId numbers[] = {kMsgWatchesNotEnabled, kMsgSteppingNotEnabled, kMsgBreakpointsNotEnabled};
    for (int code = 253; code <= 255; ++code) {
        EXPECT_NO_THROW(rig.comm.RaiseTargetError(code));
        // One box is added per code: the count must be 1 after 253 and 3 after 255. The message
        // array follows the order of the codes, so 253 takes index 0.
        ASSERT_EQ(rig.boxes.shown.size(), static_cast<size_t>(code - 252));
        EXPECT_EQ(rig.boxes.shown.back().text, GetResourceString(numbers[code - 253]));
        EXPECT_EQ(rig.boxes.shown.back().caption, "error");
    }
}

TEST(TargetComm, StageStringLeadsTheText) {
    FacadeRig rig;
    // RaiseTargetError takes no stage argument; the stage is global state that this scope object
    // sets, and it has to be in force when the message is formatted.
    vl::TargetStageScope downloading(vl::TargetStage::Download);
    try {
        rig.comm.RaiseTargetError(4105);
        FAIL();
    } catch (const xTCErr& e) {
        std::string stage = GetResourceString(kMsgStageLoadProgram);
        EXPECT_EQ(e.FormatMessage(), stage + GetResourceString(kMsgTargetTimeout));
    }
    vl::ResetGlobals();
}

TEST(TargetComm, LinkEventsAreShownWithTheirNumbers) {
    FacadeRig rig;
    rig.comm.ShowLinkEvent(kEventNegativeReply, 1, 0x59);
    rig.comm.ShowLinkEvent(kEventUnhandled, 0, 7);
    rig.comm.ShowLinkEvent(kEventBadFrame, 1, 2);
    // Asserted rather than expected, because the lines below index the list.
    ASSERT_EQ(rig.boxes.shown.size(), 3u);
    EXPECT_EQ(rig.boxes.shown[0].text, FormatNumbered(kMsgNegativeReplyEvent, 1, 0x59));
    EXPECT_EQ(rig.boxes.shown[1].text, FormatNumbered(kMsgUnhandledEvent, 0, 7));
    EXPECT_EQ(rig.boxes.shown[2].text, FormatNumbered(kMsgBadFrameEvent, 1, 2));
}

TEST(TargetComm, SameSerialSettingsKeepTheLinkAndItsHandlers) {
    FacadeRig rig;
    rig.Open();
    TConnection* first = rig.comm.CurrentLink();
    CommSettings changed = MemorySettings();
    // CanReuse does not compare this field, so the second open must keep the link.
    changed.SerialResponseTimeout = 900;
    rig.comm.OpenTargetConnection(nullptr, changed, kModePackets);
    EXPECT_EQ(rig.comm.CurrentLink(), first);
    EXPECT_EQ(rig.factory.serialMade, 1);
    // The open registers no part's handlers itself, so an entry that is still present shows that
    // the object was left untouched.
    EXPECT_NE(first->GetHandlerEntry(1, 21).callback, nullptr);
    // The kept link still has its old timeout; the 900 takes effect only when the changed baud
    // rate below forces a new link.
    EXPECT_EQ(rig.comm.GetLinkTimeout(), 100);
    EXPECT_TRUE(rig.comm.IsTargetConnectionOpen());

    changed.CurrentBaudRate = 57600;
    rig.comm.OpenTargetConnection(nullptr, changed, kModePackets);
    EXPECT_EQ(rig.factory.serialMade, 2);
    EXPECT_EQ(rig.comm.GetLinkTimeout(), 900);
}

TEST(TargetComm, TcpLinkIsKeptWhenOnlyTheModeChanges) {
    FacadeRig rig;
    rig.Open(true, kModePackets);
    TConnection* first = rig.comm.CurrentLink();
    // Only the mode differs, so CanReuse switches the existing object to raw instead of refusing
    // it.
    rig.comm.OpenTargetConnection(nullptr, MemorySettings(true), kModeRaw);
    EXPECT_EQ(rig.comm.CurrentLink(), first);
    EXPECT_EQ(rig.factory.tcpMade, 1);
    EXPECT_EQ(first->LinkModeValue(), kModeRaw);
    CommSettings other = MemorySettings(true);
    // The port is part of the comparison, so this open has to make a second object.
    other.TcpPort = 4245;
    rig.comm.OpenTargetConnection(nullptr, other, kModePackets);
    EXPECT_EQ(rig.factory.tcpMade, 2);
}

TEST(TargetComm, LinkWhoseThreadEndedIsOpenedAnew) {
    FacadeRig rig;
    rig.Open();
    rig.factory.As<SerialMemoryConnection>().HangUp(kLinkPeerClosed);
    // The receive thread ends at its own time, so the test pumps until the exit code is there;
    // opening earlier could still find a link fit for reuse.
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.comm.CurrentLink()->ReceiveExitCode().has_value(); }));
    rig.Open();
    EXPECT_EQ(rig.factory.serialMade, 2);
    EXPECT_NO_THROW(rig.requests.SendSystemPoll());
}

TEST(TargetComm, FailedOpenKeepsTheValuesOfTheLastOpen) {
    FacadeRig rig;
    rig.Open();
    rig.factory.failOpenCode = 2000;
    CommSettings other = MemorySettings();
    // The other port keeps CanReuse from accepting the open link, as otherwise the failing open
    // would not be tried at all.
    other.Port = 2;
    EXPECT_EQ(rig.ErrorOf([&] { rig.comm.OpenTargetConnection(nullptr, other, kModePackets); }), 5162);
    // DriverOpen stores the settings after a successful open only, so port 1 from the first open
    // remains.
    EXPECT_EQ(rig.comm.LastOpenSettings().Port, 1);
}

TEST(TargetComm, CloseDuringARequestCancelsIt) {
    FacadeRig rig;
    rig.Open();
    // With the board silent, the poll is still waiting when the posted close runs, so the close
    // meets a nesting count above 0.
    rig.answering = false;
    rig.dispatcher.Post([&] { rig.comm.CloseTargetConnection(); });
    // 5163 is the number the table test expects for code 4124.
    EXPECT_EQ(rig.ErrorOf([&] { rig.requests.SendSystemPoll(); }), 5163);
    // The first close only cancelled the request. The next one runs at nesting 0 and can destroy
    // the links.
    EXPECT_TRUE(rig.comm.IsTargetConnectionOpen());
    rig.comm.CloseTargetConnection();
    EXPECT_FALSE(rig.comm.IsTargetConnectionOpen());
    EXPECT_EQ(rig.comm.CurrentLink(), nullptr);
}

TEST(TargetComm, RetryAndTimeoutReachTheLink) {
    FacadeRig rig;
    // There is no link yet, so the value is dropped and reads back as 0; the same call has to be
    // repeated after the open.
    rig.comm.SetLinkRetryCount(5);
    EXPECT_EQ(rig.comm.GetLinkRetryCount(), 0);
    rig.Open();
    rig.comm.SetLinkRetryCount(5);
    rig.comm.SetLinkTimeout(250);
    EXPECT_EQ(rig.comm.GetLinkRetryCount(), 5);
    EXPECT_EQ(rig.comm.GetLinkTimeout(), 250);
}

// Replaces each time stamp, such as (12:34:56:789), with (t), so that the log can be compared with
// a fixed text. The last group may have two or more digits.
std::string WithoutTimes(const std::string& text) {
    return text_pattern::Replaced(text, R"(\(\d\d:\d\d:\d\d:\d\d+\))", "(t)");
}

TEST(TargetComm, PacketLogWritesBothDirections) {
    TempFolder folder;
    const std::string work = folder.EnterSubfolder("work");  // the log goes to the current directory
    FacadeRig rig;
    // Must come before the open, because OpenTargetConnection opens the log only if logging is
    // already on.
    rig.comm.SetPacketLogging(true);
    rig.Open();
    rig.comm.InstallPacketLog();
    rig.requests.SendSystemPoll();
    // Closes the log as well, so the file is complete before it is read.
    rig.comm.CloseTargetConnection();
    // The 11 bytes sent are a header of 9, an empty body and a trailer of 2. The received packet
    // has the same bytes but is logged split into these three parts.
    EXPECT_EQ(WithoutTimes(ReadWholeFile(work + "tcout.txt")),
              "\r\nSending 11 bytes: (t)\r\n7e 02 00 00 01 00 00 0f 03 36 15 \r\n"
              "\r\nPacket received (t)\r\n[H:009]: 7e 02 00 00 01 00 00 0f 03 \r\n[B:000]: \r\n"
              "[F:002]: 36 15 \r\n");
}

TEST(TargetComm, NoLogFileWithLoggingOff) {
    TempFolder folder;
    const std::string work = folder.EnterSubfolder("work");
    FacadeRig rig;
    rig.Open();
    // Called on purpose with logging off: the method has to check the setting itself.
    rig.comm.InstallPacketLog();
    rig.requests.SendSystemPoll();
    EXPECT_FALSE(std::filesystem::exists(work + "tcout.txt"));
}

TEST(TargetComm, StatusTextsOfOpenAndClose) {
    FacadeRig rig;
    rig.Open();
    rig.comm.CloseTargetConnection();
    EXPECT_EQ(rig.pane.shown, (std::vector<std::string>{"Opening Connection", "", "Closing Connection", ""}));
    CommSettings settings = MemorySettings();
    EXPECT_EQ(ConnectionText(settings), "COM1: 115200");
    // PortDevice and the baud rate no longer matter once UseTcp is set, since ConnectionText tests
    // it first.
    settings.UseTcp = 1;
    EXPECT_EQ(ConnectionText(settings), "10.0.0.2: 4244");
    // Zeroed settings have neither TCP nor a device name, so the text falls through to the COM
    // form.
    EXPECT_EQ(ConnectionText(CommSettings{}), "COM0: 0");
    SetStatusText(nullptr, "harmless");
}

// Stands in for a user who cancels: the third poll throws. The count runs on across waits.
class CancellingProgress final : public vl::ProgressText {
public:
    void SetText(const std::string&) override {}
    void Poll() override {
        if (++polls == 3) throw xUserCancel("test", 1);
    }
    int polls = 0;
};

TEST(TargetComm, WaitPollsTheProgressBoxUntilItsDeadline) {
    vl::FakeLinkClock clock;
    vl::QueueDispatcher dispatcher{clock};
    LinkContext context{dispatcher, clock};
    MemoryLinkFactory factory;
    vl::RecordingMessageBoxes boxes;
    CancellingProgress progress;
    TargetComm comm{context, factory, boxes, progress};
    comm.WaitMilliseconds(15);
    EXPECT_EQ(clock.Now(), 15);
    // The polls fall at 0 and 10 ms; at 15 the deadline is reached and the loop ends without
    // another.
    EXPECT_EQ(progress.polls, 2);
    // Two polls are already counted, so the first poll of this wait is the third and throws before
    // any sleep, leaving the clock at 15.
    EXPECT_THROW(comm.WaitMilliseconds(1000), xUserCancel);
    EXPECT_LT(clock.Now(), 1000);
}

}  // namespace
