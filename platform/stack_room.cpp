#include "stack_room.h"

#include <pthread.h>

#include <cstdint>

namespace vl {

namespace {

// The lowest address of the calling thread's stack, asked once a thread. For
// the main thread the system gives the extent the stack may grow to (its
// size limit), not the part in use when asked.
const char* StackLowEnd() {
    thread_local const char* const low = []() -> const char* {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return nullptr;
        void* address = nullptr;
        std::size_t size = 0;
        const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
        pthread_attr_destroy(&attributes);
        return known ? static_cast<const char*>(address) : nullptr;
    }();
    return low;
}

}  // namespace

std::size_t StackLeft() {
    const char* low = StackLowEnd();
    if (!low) return SIZE_MAX;
    const auto* here = static_cast<const char*>(__builtin_frame_address(0));
    return here > low ? static_cast<std::size_t>(here - low) : 0;
}

}  // namespace vl
