#include "cc_image.h"

#include <algorithm>

uint8_t MemoryImage::ByteAt(uint32_t physical) const {
    physical &= kSize - 1;
    const std::unique_ptr<Page>& page = pages_[physical / kPageBytes];
    return page ? (*page)[physical % kPageBytes] : 0;
}

uint8_t& MemoryImage::WritableByte(uint32_t physical) {
    physical &= kSize - 1;
    std::unique_ptr<Page>& page = pages_[physical / kPageBytes];
    if (!page) page = std::make_unique<Page>();  // zero-filled
    return (*page)[physical % kPageBytes];
}

void MemoryImage::EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) {
    if (!WindowRunsFollowPhysicalMemory()) {
        ADDR24 at = address;
        for (uint16_t i = 0; i < count; ++i) {
            WritableByte(window_.Addr24ToPhysical(at)) = bytes[i];
            at = window_.Addr24Add(at, 1);
        }
        return;
    }
    // Below the window an address moves on within its 64 KB (and into the
    // window, where the page comes in); in the window the bytes follow each
    // other in physical memory. So the bytes go in runs.
    ADDR24 at = address;
    while (count != 0) {
        uint32_t run = count;
        if (!window_.InWindow(at))
            run = std::min(run, std::min<uint32_t>(window_.XmemWindowStart, 0x10000) - Addr24Offset(at));
        WriteRun(window_.Addr24ToPhysical(at), bytes, run);
        at = window_.Addr24Add(at, static_cast<int32_t>(run));
        bytes += run;
        count = static_cast<uint16_t>(count - run);
    }
}

// With the window's base page where its start lies (as the memory map sets
// them) and room for a whole page above the start, the byte after a window
// address is the next physical byte.
bool MemoryImage::WindowRunsFollowPhysicalMemory() const {
    return window_.XmemWindowStart == uint32_t{window_.WindowBasePage & 0xFFu} * kPageSize &&
           window_.XmemWindowStart <= 0x10000 - kPageSize;
}

// `count` bytes from `physical` on, wrapping at the end of the megabyte.
void MemoryImage::WriteRun(uint32_t physical, const uint8_t* bytes, uint32_t count) {
    while (count != 0) {
        physical &= kSize - 1;
        const uint32_t piece = std::min(count, kPageBytes - physical % kPageBytes);
        std::copy(bytes, bytes + piece, &WritableByte(physical));
        physical += piece;
        bytes += piece;
        count -= piece;
    }
}

void MemoryImage::ReadTargetMemory(ADDR24 address, uint16_t count, uint8_t* buffer) {
    ADDR24 at = address;
    for (uint16_t i = 0; i < count; ++i) {
        buffer[i] = ByteAt(window_.Addr24ToPhysical(at));
        at = window_.Addr24Add(at, 1);
    }
}
