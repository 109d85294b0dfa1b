#include "stack_room.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <cstring>

namespace {

constexpr std::size_t kThreadStack = 512 * 1024;
constexpr std::size_t kBlock = 64 * 1024;

struct Readings {
    std::size_t atStart = 0;
    std::size_t belowBlock = 0;
};

// What is left with a block of kBlock bytes in use above the call.
[[gnu::noinline]] std::size_t LeftBelowBlock() {
    volatile char block[kBlock];
    std::memset(const_cast<char*>(block), 1, sizeof block);
    const std::size_t left = vl::StackLeft();
    return left + block[kBlock / 2] - 1;  // keeps the block live across the call
}

void* Measure(void* out) {
    auto* readings = static_cast<Readings*>(out);
    readings->atStart = vl::StackLeft();
    readings->belowBlock = LeftBelowBlock();
    return nullptr;
}

}  // namespace

// A thread's stack of a known size: what is left is a part of it, and a
// deeper frame holding a block sees at least that block less.
TEST(StackLeft, TellsWhatIsLeftOfTheThreadsStack) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kThreadStack), 0);
    Readings readings;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, Measure, &readings), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    EXPECT_GT(readings.atStart, kThreadStack / 2);
    EXPECT_LE(readings.atStart, kThreadStack);
    EXPECT_LE(readings.belowBlock + kBlock, readings.atStart);
}
