// Reads how many handles share a pooled text's record: the pool keeps the
// count for itself and frees the record when it reaches zero.
#pragma once
#include <cstdint>

#include "mvstring.h"

class MVStringProbe {
public:
    // 0 for a released handle.
    static uint32_t ReferenceCount(const MVString& handle) {
        return handle.record_ ? handle.record_->value->count : 0;
    }
};
