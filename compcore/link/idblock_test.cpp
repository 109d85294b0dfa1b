/*
 * Checks the CRC routine on a known string, then flips single bits in a valid block to show which
 * bytes the check covers.
 */
#include "idblock.h"

#include "cc_crc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(IdBlock, CrcOfTheCheckString) {
    const char* text = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), 0x31C3);
}

TEST(IdBlock, MarkersAndStoredCrc) {
    // A zero block with its markers has the CRC 0x0996.
    uint8_t block[kIdBlockSize] = {};
    for (size_t at = 126; at < kIdBlockSize; at += 2) {
        block[at] = 0x55;
        block[at + 1] = 0xAA;
    }
    // The low byte comes first: 0x96 then 0x09 reads back as 0x0996.
    block[124] = 0x96;
    block[125] = 0x09;
    EXPECT_TRUE(CheckIdBlock(block));

    struct Change {
        size_t offset;
        bool stillValid;
    };
    // Byte 115 is outside the CRC, byte 2 is inside it, and byte 130 breaks a marker.
    for (Change change : {Change{115, true}, Change{2, false}, Change{130, false}}) {
        uint8_t copy[kIdBlockSize];
        std::memcpy(copy, block, sizeof copy);
        copy[change.offset] ^= 0x01;
        EXPECT_EQ(CheckIdBlock(copy), change.stillValid) << change.offset;
    }
    block[2] = 0x34;
    block[3] = 0x12;
    EXPECT_EQ(GetIdBlockProductId(block), 0x1234);
}

}  // namespace
