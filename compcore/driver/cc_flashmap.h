// The map of written flash blocks: one bit for each 128-byte block of the
// 1 MB physical address space (8192 blocks in 1024 bytes; block n is bit
// n & 7 of byte n >> 3). The listing writer marks the blocks a compile
// writes; the download sends only marked blocks and empties the map.
// Addresses beyond the map are never marked and answer "not marked".
#pragma once
#include <array>
#include <cstdint>

class FlashBlockMap {
public:
    static constexpr uint32_t kBytes = 1024;
    static constexpr uint32_t kBlocks = kBytes * 8;

    // 128, the size of a flash block.
    static consteval uint32_t GetFlashBlockSize() { return 128; }

    // Every block unmarked.
    void ClearFlashBlockMap() { bits_.fill(0); }
    // The bit of block (address / blockSize); false beyond the map.
    bool IsFlashBlockMarked(uint32_t physicalAddress, uint32_t blockSize) const;
    // The number of marked blocks.
    uint32_t CountFlashBlocks() const;

    // Sets the bit of the block; false, with nothing changed, beyond the map.
    bool MarkBlock(uint32_t block);
    // The byte holding block `block`'s bit (block < kBlocks).
    uint8_t ByteOfBlock(uint32_t block) const { return bits_[block >> 3]; }
    // Puts back a byte as it was (the listing's rollback).
    void RestoreByte(uint32_t byteIndex, uint8_t value) {
        if (byteIndex < kBytes) bits_[byteIndex] = value;
    }

private:
    std::array<uint8_t, kBytes> bits_{};
};
