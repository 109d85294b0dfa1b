#include "linkclock.h"

#include <chrono>
#include <thread>

namespace vl {

int64_t SteadyLinkClock::Now() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyLinkClock::WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                             int64_t deadline) {
    if (deadline < 0) {
        cv.wait(lock);
        return;
    }
    int64_t left = deadline - Now();
    if (left > 0) cv.wait_for(lock, std::chrono::milliseconds(left));
}

void SteadyLinkClock::SleepUntil(int64_t deadline) {
    for (int64_t left = deadline - Now(); left > 0; left = deadline - Now())
        std::this_thread::sleep_for(std::chrono::milliseconds(left));
}

void FakeLinkClock::SetIdleProbe(std::function<bool()> probe) {
    std::lock_guard<std::mutex> guard(probeMutex_);
    idleProbe_ = std::move(probe);
}

bool FakeLinkClock::Idle() {
    std::lock_guard<std::mutex> guard(probeMutex_);
    return !idleProbe_ || idleProbe_();
}

void FakeLinkClock::JumpTo(int64_t deadline) {
    int64_t now = now_.load();
    while (now < deadline && !now_.compare_exchange_weak(now, deadline)) {
    }
}

void FakeLinkClock::WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           int64_t deadline) {
    if (deadline >= 0 && Idle()) {
        JumpTo(deadline);
        return;
    }
    cv.wait_for(lock, std::chrono::milliseconds(1));
}

void FakeLinkClock::SleepUntil(int64_t deadline) { JumpTo(deadline); }

}  // namespace vl
