/*
 * Gives a steady millisecond count that wraps after about 49.7 days.
 */
#include "clock.h"

#include <chrono>

uint32_t CurrentMilliseconds() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}
