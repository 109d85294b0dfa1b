// The serial link over a terminal device: the device chosen by its path, or
// for port N the device named by the environment variable VLW_COM<N>, else
// /dev/ttyS<N-1>. The port is opened
// exclusively, raw, 8 data bits, no parity, no flow control. In packet mode
// the receive thread polls the port and an eventfd that Close uses to wake
// it; in raw mode the user-interface thread reads and writes directly.
#pragma once
#include <memory>
#include <string>

#include "link_framing.h"
#include "modem_lines.h"
#include "output_queue.h"

#include <vector>

#include "commsettings.h"

std::string SerialDevicePath(int port);
std::string SerialDevicePath(const CommSettings& settings);

// A serial device of this computer: its path under the device folder and,
// for an adapter the system names by its identity, that stable name.
struct SerialDevice {
    std::string path;    // "/dev/ttyUSB0"
    std::string byId;    // "/dev/serial/by-id/usb-FTDI_..."; empty: none
};
// The serial devices that exist in the folder (/dev): ttyS*, ttyUSB* and
// ttyACM*, each kind in the order of its number, with their by-id names.
std::vector<SerialDevice> ListSerialDevices(const std::string& deviceFolder = "/dev");

class TSerialConnection final : public TSerialFraming {
public:
    static constexpr int64_t kStallLimitMs = 5000;  // no progress on a read or write

    // modemLines and outputQueue are optional: null uses the terminal
    // driver's.
    explicit TSerialConnection(LinkContext& context, ModemLines* modemLines = nullptr,
                               OutputQueue* outputQueue = nullptr);
    ~TSerialConnection() override;

    // Opens the port unless it is open, applies the settings, then the mode.
    void OpenPort(int mode);

    void SetLinkMode(int mode) override;
    void WriteRaw(const uint8_t* data, uint32_t length) override;
    void ReadRaw(uint8_t* buffer, uint32_t length) override;
    bool IsOpen() const override;
    void Close() override;

    void PurgeInput();
    void WaitOutputEmpty();
    void WaitOutputRoom();
    void BusyWait(int milliseconds);
    uint32_t GetModemStatus();
    bool HasModemStatus();

protected:
    void WriteBytes(const uint8_t* frame, uint32_t length) override;
    void WaitForInput() override;
    uint32_t ReadInput() override;
    void WakeReceiveThread() override;

private:
    void OpenDevice();
    void ApplyLineSettings();
    void ClosePort();
    uint32_t ReadPacketInput();
    uint32_t ReadRawInput();
    [[noreturn]] void ReadFailed();
    int BytesWaiting() const;

    TtyModemLines ttyLines_;
    ModemLines& modemLines_;
    TtyOutputQueue ttyQueue_;
    OutputQueue& outputQueue_;
    std::atomic<int> fd_{-1};
    int wakeFd_ = -1;
    uint32_t rawReadCount_ = 0;
};
