#include "cc_image.h"

void MemoryImage::EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) {
    if (keepWrites_) writes_.push_back({address, std::vector<uint8_t>(bytes, bytes + count)});
    ADDR24 at = address;
    for (uint16_t i = 0; i < count; ++i) {
        memory_[window_.Addr24ToPhysical(at)] = bytes[i];
        at = window_.Addr24Add(at, 1);
    }
}

void MemoryImage::ReadTargetMemory(ADDR24 address, uint16_t count, uint8_t* buffer) {
    ADDR24 at = address;
    for (uint16_t i = 0; i < count; ++i) {
        buffer[i] = memory_[window_.Addr24ToPhysical(at)];
        at = window_.Addr24Add(at, 1);
    }
}
