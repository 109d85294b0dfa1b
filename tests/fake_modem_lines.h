// Modem lines for tests: records what was set and answers a status the test chooses.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "modem_lines.h"

// One mutex guards the log and the status, so the code under test may use the lines from its own
// thread while the test changes or reads them. The port argument is ignored: all ports share one
// state.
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
    // Returns a copy made under the lock, so later changes do not disturb it.
    std::vector<Change> Changes() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return changes_;
    }

private:
    // Every call is logged in order, including one that repeats the line's current level.
    void Record(char line, bool on) {
        std::lock_guard<std::mutex> guard(mutex_);
        changes_.push_back({line, on});
    }
    mutable std::mutex mutex_;
    std::vector<Change> changes_;
    uint32_t status_ = 0;
    bool hasStatus_ = true;
};
