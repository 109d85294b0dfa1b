// Reaches into the paged text store for tests: its layout (cache slots,
// bytes used, the page file) and states no edit reaches in a test's time (a
// large page file, a page file that fails).
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "textbuf.h"

class TextBufProbe {
public:
    static int SlotCount(const cTextBuf& buffer) { return buffer.slotCount_; }
    static int Mask(const cTextBuf& buffer) { return buffer.mask_; }
    static uint32_t UsedBytes(const cTextBuf& buffer) { return buffer.used_; }
    static uint32_t ReservedBytes(const cTextBuf& buffer) { return buffer.reserved_; }
    static const std::string& PageFileName(const cTextBuf& buffer) { return buffer.fileName_; }
    static int PageFileDescriptor(const cTextBuf& buffer) { return buffer.file_; }

    // Moves the end of the page file on by whole pages that are never written
    // (a sparse stretch), so a test reaches large offsets cheaply.
    static void SkipPages(cTextBuf& buffer, uint32_t pages) {
        // Start at a page boundary so that no record straddles the skipped stretch.
        const uint32_t aligned = (buffer.used_ + cTextBuf::kPageSize - 1) / cTextBuf::kPageSize * cTextBuf::kPageSize;
        buffer.used_ = aligned + pages * cTextBuf::kPageSize;
        if (buffer.reserved_ < buffer.used_) buffer.reserved_ = buffer.used_;
    }

    // From now on every read of the page file fails (writes still work).
    static bool FailReads(cTextBuf& buffer) { return Reopen(buffer, O_WRONLY); }
    // From now on every write of the page file fails (reads still work).
    static bool FailWrites(cTextBuf& buffer) { return Reopen(buffer, O_RDONLY); }

private:
    // The store's descriptor becomes one of the same (unlinked) file opened
    // for one direction only.
    static bool Reopen(cTextBuf& buffer, int mode) {
        const std::string self = "/proc/self/fd/" + std::to_string(buffer.file_);
        const int other = open(self.c_str(), mode | O_CLOEXEC);
        if (other < 0) return false;
        const bool done = dup3(other, buffer.file_, O_CLOEXEC) == buffer.file_;
        close(other);
        return done;
    }
};
