// The run's allocator (run_arena.cpp) replaces operator new in this program,
// as it does in the assembler driver.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

bool Aligned(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % __STDCPP_DEFAULT_NEW_ALIGNMENT__ == 0;
}

// Far more than the block holds, in pieces of awkward sizes and a few larger
// than the whole block: every piece keeps its own bytes, is aligned, and can
// be freed, whether it came from the block or from malloc.
TEST(RunArena, PiecesBeyondTheBlockStayApartAndFree) {
    std::vector<std::pair<unsigned char*, std::size_t>> pieces;
    for (std::size_t i = 0; i < 4000; ++i) {
        const std::size_t size = i % 100 == 99 ? (std::size_t{3} << 20) : 1 + (i * 37) % 1500;
        auto* piece = static_cast<unsigned char*>(::operator new(size));
        ASSERT_TRUE(Aligned(piece)) << "piece " << i;
        for (std::size_t k = 0; k < size; ++k) piece[k] = static_cast<unsigned char>(i + k);
        pieces.emplace_back(piece, size);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto [piece, size] = pieces[i];
        for (std::size_t k = 0; k < size; k += 97)
            ASSERT_EQ(piece[k], static_cast<unsigned char>(i + k)) << "piece " << i << " byte " << k;
    }
    for (const auto& [piece, size] : pieces) ::operator delete(piece);
}

TEST(RunArena, ZeroBytesGiveDistinctPointers) {
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete(b);
}

TEST(RunArena, ArraysAndContainersWork) {
    auto text = std::make_unique<char[]>(100);
    text[99] = 'x';
    std::vector<std::vector<int>> rows(500, std::vector<int>(300, 7));
    long sum = 0;
    for (const auto& row : rows) sum += row.back() + row.front();
    EXPECT_EQ(sum, 500 * 14);
    EXPECT_EQ(text[99], 'x');
}

// A size that cannot be served, near the largest, must not wrap around
// while it is rounded up and hand out a small piece.
TEST(RunArena, ImpossibleSizeFails) {
    const std::size_t huge = std::numeric_limits<std::size_t>::max() - 4;
    EXPECT_THROW(static_cast<void>(::operator new(huge)), std::bad_alloc);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
}

int handlerCalls = 0;

// The new-handler is asked before a failure is reported, as the standard
// library's operator new does.
TEST(RunArena, NewHandlerIsAskedBeforeFailing) {
    handlerCalls = 0;
    std::set_new_handler([] {
        ++handlerCalls;
        std::set_new_handler(nullptr);
    });
    EXPECT_THROW(static_cast<void>(::operator new(std::numeric_limits<std::size_t>::max() / 2)), std::bad_alloc);
    EXPECT_EQ(handlerCalls, 1);
}

}  // namespace
