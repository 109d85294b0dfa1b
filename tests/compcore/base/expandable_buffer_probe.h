// The storage sizes of expandable buffers and pools, for tests that check
// the growth steps and the byte limit; the preprocessor never asks for them.
#pragma once
#include <cstdint>

#include "cc_buf.h"

class ExpandableBufferProbe {
public:
    // Elements that fit besides the terminator.
    template <typename T>
    static uint16_t Capacity(const ExpandableBuffer<T>& buffer) { return buffer.capacity_; }
    // Bytes held, the terminator included.
    template <typename T>
    static uint16_t AllocatedBytes(const ExpandableBuffer<T>& buffer) { return buffer.allocatedBytes_; }
    // Idle buffers a pool keeps at most.
    template <typename T>
    static int16_t Capacity(const ReuseExpandableBuffers<T>& pool) { return pool.capacity_; }
};
