/*
 * Checks the map at the edges of a block and of the 1 MB range, and that a refused mark leaves the
 * count alone.
 */
#include "cc_flashmap.h"

#include <gtest/gtest.h>

namespace {

TEST(FlashBlockMap, MarksCountsAndClears) {
    FlashBlockMap map;
    EXPECT_EQ(FlashBlockMap::GetFlashBlockSize(), 128u);
    EXPECT_EQ(map.CountFlashBlocks(), 0u);
    EXPECT_TRUE(map.MarkBlock(0x40010 / 128));
    EXPECT_TRUE(map.MarkBlock(8191));
    EXPECT_TRUE(map.IsFlashBlockMarked(0x40000, 128));
    EXPECT_TRUE(map.IsFlashBlockMarked(0x4007F, 128));
    EXPECT_FALSE(map.IsFlashBlockMarked(0x40080, 128));
    EXPECT_TRUE(map.IsFlashBlockMarked(0xFFFFF, 128));
    // 0x40010 / 128 is block 2048, which is bit 0 of byte 256, so the byte reads 1.
    EXPECT_EQ(map.ByteOfBlock(0x40010 / 128), 1);
    EXPECT_EQ(map.CountFlashBlocks(), 2u);
    map.ClearFlashBlockMap();
    EXPECT_EQ(map.CountFlashBlocks(), 0u);
}

TEST(FlashBlockMap, NothingBeyondTheMegabyte) {
    FlashBlockMap map;
    EXPECT_FALSE(map.MarkBlock(8192));
    EXPECT_EQ(map.CountFlashBlocks(), 0u);
    map.MarkBlock(0);
    EXPECT_FALSE(map.IsFlashBlockMarked(0x100000, 128));  // would be block 8192
    // Block 33554431, far past the array; only the range check keeps the read inside it.
    EXPECT_FALSE(map.IsFlashBlockMarked(0xFFFFFFFF, 128));
    EXPECT_FALSE(map.IsFlashBlockMarked(0, 0));
}

}  // namespace
