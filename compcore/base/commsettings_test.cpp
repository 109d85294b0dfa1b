/*
 * Checks that the settings store starts zeroed and hands back whole what was put in, and that the
 * fixed-array text helpers cut and clear. The clearing matters to the store as well: records
 * compare array by array, so bytes left behind a terminator would make two equal texts differ.
 */
#include "commsettings.h"

#include <gtest/gtest.h>

#include <string>

#include "fixed_text.h"

TEST(CommunicationSettings, StartsAllZero) {
    CommunicationSettings store;
    const CommSettings& current = store.GetCommSettings();
    EXPECT_EQ(current, CommSettings{});
    EXPECT_EQ(current.Port, 0);
    EXPECT_EQ(current.TcpName[0], '\0');
}

TEST(CommunicationSettings, SetThenGetGivesTheWholeRecord) {
    CommunicationSettings store;
    CommSettings settings;
    settings.SerialResponseTimeout = 100;
    settings.EthernetPollInterval = 30000;
    settings.StopBits = 2;
    settings.TcpPort = 65535;
    CopyFixedText(settings.NetworkAddress, "192.168.100.200");
    // 255 characters fill TcpName up to its terminator, the longest text that comes back uncut.
    CopyFixedText(settings.TcpName, std::string(255, 'n'));
    store.SetCommSettings(settings);
    const CommSettings& back = store.GetCommSettings();
    EXPECT_EQ(back, settings);
    EXPECT_EQ(FixedText(back.TcpName), std::string(255, 'n'));
    EXPECT_EQ(FixedText(back.NetworkAddress), "192.168.100.200");
}

TEST(CommunicationSettings, LoaderBaudRatesReplaceTogether) {
    CommunicationSettings store;
    store.SetLoaderBaudRates(9600, 19200, 38400);
    EXPECT_EQ(store.GetLoaderBaudRates(), (LoaderBaudRates{9600, 19200, 38400}));
}

TEST(FixedText, CutsToTheArrayLessItsTerminatorAndClearsTheRest) {
    char text[6];
    std::memset(text, 'x', sizeof text);
    CopyFixedText(text, "abcdefgh");
    EXPECT_EQ(FixedText(text), "abcde");
    CopyFixedText(text, "ab");
    EXPECT_EQ(FixedText(text), "ab");
    // Nothing of the longer "abcde" may remain: indexes 2 to 5 are zero.
    for (int i = 2; i < 6; ++i) EXPECT_EQ(text[i], '\0');
}
