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

// Records what was set and answers a status the test chooses.
class FakeModemLines final : public ModemLines {
public:
    struct Change {
        char line;  // 'D' DTR, 'R' RTS
        bool on;
    };
    void SetDtr(int, bool on) override { Record('D', on); }
    void SetRts(int, bool on) override { Record('R', on); }
    uint32_t ReadStatus(int) override {
        std::lock_guard<std::mutex> guard(mutex_);
        return status_;
    }
    bool HasStatus(int) override {
        std::lock_guard<std::mutex> guard(mutex_);
        return hasStatus_;
    }
    void SetHasStatus(bool has) {
        std::lock_guard<std::mutex> guard(mutex_);
        hasStatus_ = has;
    }
    void SetStatus(uint32_t status) {
        std::lock_guard<std::mutex> guard(mutex_);
        status_ = status;
    }
    std::vector<Change> Changes() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return changes_;
    }

private:
    void Record(char line, bool on) {
        std::lock_guard<std::mutex> guard(mutex_);
        changes_.push_back({line, on});
    }
    mutable std::mutex mutex_;
    std::vector<Change> changes_;
    uint32_t status_ = 0;
    bool hasStatus_ = true;
};
