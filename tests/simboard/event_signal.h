// A count of things that happened, raised by the thread that made them
// happen, for waits that look again at each one instead of at a clock: the
// board's turns, the events queued for the user-interface thread.
#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace simboard {

// How long a test waits for something that should happen at once: long
// enough for any loaded machine, short enough that a fault ends the test.
inline constexpr std::chrono::seconds kPatience{60};

class EventSignal {
public:
    void Raise() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++count_;
        }
        raised_.notify_all();
    }
    uint64_t Count() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return count_;
    }
    // Waits until the count has passed seen, or at most `most`.
    void WaitPast(uint64_t seen, std::chrono::milliseconds most) const {
        std::unique_lock<std::mutex> lock(mutex_);
        raised_.wait_for(lock, most, [&] { return count_ != seen; });
    }
    // Looks at done() now and again after each raise until it holds; false
    // when it still does not after `patience`. `between` bounds each wait,
    // for conditions that also change without a raise.
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds between = std::chrono::milliseconds::max(),
                   std::chrono::milliseconds patience = kPatience) const {
        const auto giveUp = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const uint64_t seen = Count();
            if (done()) return true;
            const auto now = std::chrono::steady_clock::now();
            if (now >= giveUp) return false;
            WaitPast(seen, std::min(between, std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - now)));
        }
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable raised_;
    uint64_t count_ = 0;
};

}  // namespace simboard
