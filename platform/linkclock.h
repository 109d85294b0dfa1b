// The millisecond clock of the target link. Every wait, time-out and timer of
// the link reads it, so tests can run a link on a fake clock that moves only
// when they advance it or when a wait would otherwise sleep.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vl {

class LinkClock {
public:
    virtual ~LinkClock() = default;
    virtual int64_t Now() const = 0;
    // Waits on cv (lock held) until it is notified or the clock reaches the
    // deadline (negative: none). It may return early; callers loop.
    virtual void WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                        int64_t deadline) = 0;
    // Blocks the calling thread until the clock reaches the deadline.
    virtual void SleepUntil(int64_t deadline) = 0;
};

// The steady clock of the machine.
class SteadyLinkClock final : public LinkClock {
public:
    int64_t Now() const override;
    void WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                int64_t deadline) override;
    void SleepUntil(int64_t deadline) override;
};

}  // namespace vl
