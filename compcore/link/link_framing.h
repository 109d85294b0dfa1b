// The two framings of the link, as the byte operations of TConnection.
//
// Serial: the flag 0x7E, then header, data and check, each byte 0x7E or 0x7D
// sent as 0x7D and the byte XOR 0x20. A 0x7E anywhere in the input starts
// hunting again. Retry count and reply time-out are the serial settings.
//
// TCP: header, data and check as they are (a frame is data length + 10
// bytes); any byte met while hunting starts a frame, and a 0x02 right after a
// failed header starts the next one. Retry count and reply time-out are the
// Ethernet settings.
#pragma once
#include "tconnection.h"

class TSerialFraming : public TConnection {
public:
    using TConnection::TConnection;
    void SetRetryCount(int count) override { MutableSettings().SerialRetryCount = count; }
    int GetRetryCount() const override { return Settings().SerialRetryCount; }
    int GetReplyTimeout() const override { return Settings().SerialResponseTimeout; }
    void SetReplyTimeout(int milliseconds) override { MutableSettings().SerialResponseTimeout = milliseconds; }

protected:
    uint8_t NextByte() override;
    void UnstuffByte(uint8_t* buffer, uint32_t& position, uint8_t byte) override;
    void BeginFrame(uint8_t byte, uint32_t& position) override;
    uint32_t BuildFrame() override;
};

class TTcpFraming : public TConnection {
public:
    using TConnection::TConnection;
    void SetRetryCount(int count) override { MutableSettings().EthernetRetryCount = count; }
    int GetRetryCount() const override { return Settings().EthernetRetryCount; }
    int GetReplyTimeout() const override { return Settings().EthernetResponseTimeout; }
    void SetReplyTimeout(int milliseconds) override {
        MutableSettings().EthernetResponseTimeout = milliseconds;
    }

protected:
    uint8_t NextByte() override;
    void UnstuffByte(uint8_t* buffer, uint32_t& position, uint8_t byte) override;
    void BeginFrame(uint8_t byte, uint32_t& position) override;
    uint32_t BuildFrame() override;
};
