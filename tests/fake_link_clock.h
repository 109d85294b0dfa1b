#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "linkclock.h"

namespace vl {

// A clock that tests move. A wait with a deadline jumps the clock to that
// deadline at once, but only while the idle probe (when one is set) says that
// no other thread is still working on something that could end the wait;
// until then it waits one real millisecond at a time.
class FakeLinkClock final : public LinkClock {
public:
    explicit FakeLinkClock(int64_t start = 0) : now_(start) {}
    int64_t Now() const override { return now_.load(); }
    void Advance(int64_t milliseconds) { now_ += milliseconds; }
    void SetIdleProbe(std::function<bool()> probe) {
        std::lock_guard<std::mutex> guard(probeMutex_);
        idleProbe_ = std::move(probe);
    }
    void WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                int64_t deadline) override {
        if (deadline >= 0 && Idle()) {
            JumpTo(deadline);
            return;
        }
        cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    void SleepUntil(int64_t deadline) override { JumpTo(deadline); }

private:
    bool Idle() {
        std::lock_guard<std::mutex> guard(probeMutex_);
        return !idleProbe_ || idleProbe_();
    }
    void JumpTo(int64_t deadline) {
        int64_t now = now_.load();
        while (now < deadline && !now_.compare_exchange_weak(now, deadline)) {
        }
    }

    std::atomic<int64_t> now_;
    std::mutex probeMutex_;
    std::function<bool()> idleProbe_;
};

}  // namespace vl
