// The 16-bit check of link frames (and of the pilot BIOS image): two 8-bit
// sums with end-around carry, the sum of the bytes (high byte) and the sum of
// those sums (low byte).
#pragma once
#include <cstddef>
#include <cstdint>

// Runs the check over the bytes, starting from the value in check.
void LinkChecksum(const uint8_t* bytes, size_t count, uint16_t& check);
uint16_t LinkChecksum(const uint8_t* bytes, size_t count);
