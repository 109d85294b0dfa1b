/*
 * Keeps two running 8-bit sums packed in one value, so a buffer can be checked in pieces by
 * passing the last result back in.
 */
#include "link_checksum.h"

namespace {
unsigned AddEndAround(unsigned sum, unsigned value) {
    sum += value;
    // 255 itself stays: 0xFF + 0x01 = 256 becomes 1.
    return sum > 255 ? sum - 255 : sum;
}
}  // namespace

void LinkChecksum(const uint8_t* bytes, size_t count, uint16_t& check) {
    unsigned sumOfSums = check & 0xFF;
    unsigned sum = check >> 8;
    for (size_t i = 0; i < count; ++i) {
        sum = AddEndAround(sum, bytes[i]);
        sumOfSums = AddEndAround(sumOfSums, sum);
    }
    check = static_cast<uint16_t>(sumOfSums | (sum << 8));
}

uint16_t LinkChecksum(const uint8_t* bytes, size_t count) {
    uint16_t check = 0;
    LinkChecksum(bytes, count, check);
    return check;
}
