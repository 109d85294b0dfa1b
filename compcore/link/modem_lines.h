// The modem control lines of a serial port: DTR and RTS out, the status
// bits (DSR and the rest) in. A pseudo-terminal has no lines; that is no error.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

enum : uint32_t { kModemCts = 0x10, kModemDsr = 0x20, kModemRing = 0x40, kModemCarrier = 0x80 };

class ModemLines {
public:
    virtual ~ModemLines() = default;
    virtual void SetDtr(int fd, bool on) = 0;
    virtual void SetRts(int fd, bool on) = 0;
    // The port's modem-status bits in the link's own form (kModemCts and on).
    virtual uint32_t ReadStatus(int fd) = 0;
    // False for a line that reports no modem status at all (a pseudo-terminal):
    // nothing can be learnt from its DSR bit.
    virtual bool HasStatus(int fd) = 0;
};

// The lines of a real port through the terminal driver.
class TtyModemLines final : public ModemLines {
public:
    void SetDtr(int fd, bool on) override;
    void SetRts(int fd, bool on) override;
    uint32_t ReadStatus(int fd) override;
    bool HasStatus(int fd) override;
};
