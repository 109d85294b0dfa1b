// Stand-in for the communication settings record until the projects room
// brings the real one; same fields, same order.
#pragma once
#include <cstdint>

struct CommSettings {
    int32_t SerialResponseTimeout = 0;
    int32_t EthernetResponseTimeout = 0;
    int32_t SerialPollInterval = 0;
    int32_t EthernetPollInterval = 0;
    int32_t SerialRetryCount = 0;
    int32_t EthernetRetryCount = 0;
    int32_t Port = 0;
    int32_t CurrentBaudRate = 0;
    int32_t DtrControl = 0;
    int32_t RtsControl = 0;
    int32_t StopBits = 0;
    int32_t UseTcp = 0;
    int32_t VerifyDsr = 0;
    char NetworkAddress[16] = {};
    uint16_t TcpPort = 0;
    char TcpName[256] = {};

    bool operator==(const CommSettings&) const = default;
};
