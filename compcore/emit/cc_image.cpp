#include "cc_image.h"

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
    if (keepWrites_) writes_.push_back({address, std::vector<uint8_t>(bytes, bytes + count)});
    ADDR24 at = address;
    for (uint16_t i = 0; i < count; ++i) {
        WritableByte(window_.Addr24ToPhysical(at)) = bytes[i];
        at = window_.Addr24Add(at, 1);
    }
}

void MemoryImage::ReadTargetMemory(ADDR24 address, uint16_t count, uint8_t* buffer) {
    ADDR24 at = address;
    for (uint16_t i = 0; i < count; ++i) {
        buffer[i] = ByteAt(window_.Addr24ToPhysical(at));
        at = window_.Addr24Add(at, 1);
    }
}
