/*
 * Turns an address into a block number and a block number into a byte and bit, checking the range
 * before the array is touched.
 */
#include "cc_flashmap.h"

#include <bit>

bool FlashBlockMap::IsFlashBlockMarked(uint32_t physicalAddress, uint32_t blockSize) const {
    // Answered before the division, which a zero size would break.
    if (blockSize == 0) return false;
    uint32_t block = physicalAddress / blockSize;
    return block < kBlocks && (bits_[block >> 3] >> (block & 7)) & 1;
}

uint32_t FlashBlockMap::CountFlashBlocks() const {
    uint32_t count = 0;
    for (uint8_t byte : bits_) count += static_cast<uint32_t>(std::popcount(byte));
    return count;
}

bool FlashBlockMap::MarkBlock(uint32_t block) {
    if (block >= kBlocks) return false;
    bits_[block >> 3] = static_cast<uint8_t>(bits_[block >> 3] | 1u << (block & 7));
    return true;
}
