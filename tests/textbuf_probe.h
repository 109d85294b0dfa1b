// Reaches into the paged text store for tests that need a state no edit
// reaches in a test's time.
#pragma once
#include <cstdint>

#include "textbuf.h"

class TextBufProbe {
public:
    // Moves the end of the page file on by whole pages that are never written
    // (a sparse stretch), so a test reaches large offsets cheaply.
    static void SkipPages(cTextBuf& buffer, uint32_t pages) {
        // Start at a page boundary so that no record straddles the skipped stretch.
        const uint32_t aligned = (buffer.used_ + cTextBuf::kPageSize - 1) / cTextBuf::kPageSize * cTextBuf::kPageSize;
        buffer.used_ = aligned + pages * cTextBuf::kPageSize;
        if (buffer.reserved_ < buffer.used_) buffer.reserved_ = buffer.used_;
    }
};
