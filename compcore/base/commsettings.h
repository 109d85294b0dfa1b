// The communication settings of the target link and the three loader baud
// rates, with the one current copy of each that the project, the options
// dialog, the compile commands and the link read and replace. The store is
// an object: the shell owns the current one and hands it to its users.
#pragma once
#include <cstdint>

// Copied whole wherever it is handed on; an open link keeps its own copy and
// compares it with the current one to decide whether it can be reused.
struct CommSettings {
    int32_t SerialResponseTimeout = 0;    // ms
    int32_t EthernetResponseTimeout = 0;  // ms
    int32_t SerialPollInterval = 0;       // ms
    int32_t EthernetPollInterval = 0;     // ms
    int32_t SerialRetryCount = 0;
    int32_t EthernetRetryCount = 0;
    int32_t Port = 0;             // serial port number, the first port is 1
    // The serial device chosen by its path (/dev/ttyUSB0, a /dev/serial/by-id
    // name); empty: the device of the port number.
    char PortDevice[256] = {};
    int32_t CurrentBaudRate = 0;  // the rate the serial link opens at
    int32_t DtrControl = 0;
    int32_t RtsControl = 0;
    int32_t StopBits = 0;  // 2: two stop bits, 0: one
    int32_t UseTcp = 0;    // nonzero: the TCP link, else the serial one
    int32_t VerifyDsr = 0;
    char NetworkAddress[16] = {};
    uint16_t TcpPort = 0;
    char TcpName[256] = {};

    bool operator==(const CommSettings&) const = default;
};

struct LoaderBaudRates {
    int32_t ColdLoader = 2400;
    int32_t PilotBios = 57600;
    int32_t Bios = 115200;

    bool operator==(const LoaderBaudRates&) const = default;
};

// The current communication settings (all zero until a project sets them)
// and loader baud rates.
class CommunicationSettings {
public:
    const CommSettings& GetCommSettings() const { return comm_; }
    void SetCommSettings(CommSettings settings) { comm_ = settings; }

    const LoaderBaudRates& GetLoaderBaudRates() const { return baud_; }
    void SetLoaderBaudRates(int32_t coldLoader, int32_t pilotBios, int32_t bios) {
        baud_ = LoaderBaudRates{coldLoader, pilotBios, bios};
    }

private:
    CommSettings comm_;
    LoaderBaudRates baud_;
};
