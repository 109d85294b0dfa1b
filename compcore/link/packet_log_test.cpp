/*
 * Compares whole log files with the expected text, under a fixed clock so that the time is the
 * same in every run. One case drives the log through a link's trace hooks, one calls WriteReceived
 * directly, and the last checks that no file appears before the log is opened.
 */
#include "packet_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link_rig.h"
#include "temp_folder.h"

namespace {

LogTime FixedTime() { return LogTime{1, 2, 3, 45}; }

TEST(PacketLog, PollSentAndAnsweredInTheLogFormat) {
    TempFolder folder;
    std::string path = folder.Path() + "tcout.txt";
    {
        PacketLog log(FixedTime);
        SerialRig rig;
        log.Open(path);
        log.InstallOn(rig.context);
        rig.link->RegisterHandler(0, 1, nullptr, 0, true, true);
        rig.link->SetPeer([&](const Bytes&) { rig.Push(rig.Frame(0, 1)); });
        ASSERT_EQ(rig.RequestCode(0, 1, nullptr, 0, 0), 0);
        rig.link->Close();
        // The hooks point into log, so they are emptied while it still exists. Its destructor at
        // the end of the block closes the file before it is read below.
        rig.context.SetSendTrace({});
        rig.context.SetReceiveTrace({});
    }
    EXPECT_EQ(ReadWholeFile(path),
              "\r\nSending 11 bytes: (01:02:03:45)\r\n7e 02 00 00 01 00 00 0f 03 36 15 \r\n"
              "\r\nPacket received (01:02:03:45)\r\n[H:009]: 7e 02 00 00 01 00 00 0f 03 \r\n"
              "[B:000]: \r\n[F:002]: 36 15 \r\n");
}

TEST(PacketLog, DataRunsSixteenBytesToALine) {
    TempFolder folder;
    std::string path = folder.Path() + "log.txt";
    PacketLog log(FixedTime);
    log.Open(path);
    // The log shows 21 and 20 as 15 and 14, in hex, while the count in [B:020] is decimal.
    uint8_t header[9] = {0x7E, 2, 0, 1, 21, 20, 0, 0xAA, 0xBB};
    uint8_t data[20];
    for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(i);
    uint8_t check[2] = {0x12, 0x34};
    log.WriteReceived(header, data, 20, check);
    log.Close();
    EXPECT_EQ(ReadWholeFile(path),
              "\r\nPacket received (01:02:03:45)\r\n[H:009]: 7e 02 00 01 15 14 00 aa bb \r\n"
              "[B:020]: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \r\n10 11 12 13 \r\n"
              "[F:002]: 12 34 \r\n");
}

// The log's default name is relative: the file lands in the current
// directory, which the case makes an empty folder of its own.
TEST(PacketLog, ClosedLogWritesNothing) {
    TempFolder folder;
    folder.EnterSubfolder("work");
    PacketLog log;
    uint8_t byte = 1;
    // With no file open, WriteSent returns before it formats anything.
    log.WriteSent(&byte, 1);
    EXPECT_FALSE(std::filesystem::exists(PacketLog::kDefaultFileName));
    log.Open();
    EXPECT_TRUE(std::filesystem::exists(PacketLog::kDefaultFileName));
}

}  // namespace
