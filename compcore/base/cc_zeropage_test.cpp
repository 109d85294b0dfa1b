#include "cc_zeropage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using ZeroVector = std::vector<uint32_t, ZeroPageAllocator<uint32_t>>;

// Blocks below and above the size that is mapped on its own, and growth from
// one kind to the other: a new array reads zero, and growing keeps what was
// written while the new elements read zero.
TEST(ZeroPageAllocatorTest, ArraysStartZeroAndKeepTheirValuesAcrossGrowth) {
    const std::size_t mappedElements = ZeroPageAllocator<uint32_t>::kMappedBytes / sizeof(uint32_t);
    struct Case {
        std::size_t first;
        std::size_t grown;
    };
    for (const Case& c : {Case{16, 64}, Case{16, mappedElements + 1}, Case{mappedElements - 1, mappedElements},
                          Case{mappedElements, 4 * mappedElements}, Case{3 * mappedElements, 3 * mappedElements + 7}}) {
        SCOPED_TRACE(testing::Message() << c.first << " -> " << c.grown);
        ZeroVector values(c.first);
        for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], 0u) << i;
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint32_t>(i * 7 + 1);
        values.resize(c.grown);
        for (std::size_t i = 0; i < c.first; ++i) ASSERT_EQ(values[i], i * 7 + 1) << i;
        for (std::size_t i = c.first; i < c.grown; ++i) ASSERT_EQ(values[i], 0u) << i;
        values.clear();
        values.shrink_to_fit();
        values.assign(c.grown, 5u);
        EXPECT_EQ(values.back(), 5u);
    }
}

}  // namespace
