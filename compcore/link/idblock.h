// The board's identification block (132 bytes): the product ID at offset 2,
// a CRC-16 at offset 124 and three marker pairs 0x55 0xAA at 126 to 131.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kIdBlockSize = 132;

// True when the markers are there and the stored CRC matches: the CRC runs
// over the block with its CRC field zeroed, leaving out the byte at 115.
bool CheckIdBlock(const uint8_t* block);
uint16_t GetIdBlockProductId(const uint8_t* block);
