/*
 * Runs the link's waits on the machine's steady clock, in whole milliseconds, unaffected by
 * changes to the system time.
 */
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
    // A deadline already reached returns without releasing the lock.
    if (left > 0) cv.wait_for(lock, std::chrono::milliseconds(left));
}

void SteadyLinkClock::SleepUntil(int64_t deadline) {
    // Measures again after each sleep, so it returns only once Now reaches the deadline.
    for (int64_t left = deadline - Now(); left > 0; left = deadline - Now())
        std::this_thread::sleep_for(std::chrono::milliseconds(left));
}

}  // namespace vl
