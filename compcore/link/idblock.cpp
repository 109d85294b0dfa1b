/*
 * Accepts a block by its markers first and its checksum second; reading the product ID checks
 * neither.
 */
#include "idblock.h"

#include <cstring>

#include "cc_crc.h"

namespace {
constexpr size_t kCrcOffset = 124;
constexpr size_t kMarkerOffset = 126;
constexpr size_t kSkippedByte = 115;
}  // namespace

bool CheckIdBlock(const uint8_t* block) {
    for (size_t at = kMarkerOffset; at < kIdBlockSize; at += 2)
        if (block[at] != 0x55 || block[at + 1] != 0xAA) return false;
    // A copy, because the CRC field must be zeroed and the caller's block is const.
    uint8_t copy[kIdBlockSize];
    std::memcpy(copy, block, kIdBlockSize);
    uint16_t stored = static_cast<uint16_t>(copy[kCrcOffset] | copy[kCrcOffset + 1] << 8);
    copy[kCrcOffset] = copy[kCrcOffset + 1] = 0;
    uint16_t crc = Crc16(copy, kSkippedByte);
    // Carries the first CRC on over the last 16 bytes, 116 to 131.
    crc = Crc16(copy + kSkippedByte + 1, kIdBlockSize - kSkippedByte - 1, crc);
    return crc == stored;
}

uint16_t GetIdBlockProductId(const uint8_t* block) { return static_cast<uint16_t>(block[2] | block[3] << 8); }
