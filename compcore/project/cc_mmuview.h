// The compiler's picture of the program's memory after a compile. The same
// 84 bytes, little-endian, are the program parameter block that the start-up
// code carries, so the field order and widths below are fixed; ToBytes gives
// that block.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "cc_addr24.h"

struct CompilerMmuView {
    static constexpr std::size_t kSize = 84;

    ADDR24 rootCodeStart = 0;   // offset 0
    ADDR24 rootCodeEnd = 0;     // 4: the root code cache's address after the compile
    ADDR24 xmemCodeStart = 0;   // 8
    ADDR24 xmemCodeEnd = 0;     // 12
    ADDR24 rootDataStart = 0;   // 16: the top; root data grows downward
    ADDR24 rootDataEnd = 0;     // 20
    ADDR24 xdataStart = 0;      // 24
    ADDR24 xdataEnd = 0;        // 28
    uint16_t auxStackStart = 0; // 32
    uint16_t auxStackEnd = 0;   // 34
    uint16_t stackStart = 0;    // 36
    uint16_t stackEnd = 0;      // 38
    uint16_t freeAreaStart = 0; // 40
    uint16_t freeAreaEnd = 0;   // 42
    uint16_t heapStart = 0;     // 44
    uint16_t heapEnd = 0;       // 46
    uint16_t watchCodeStart = 0;// 48
    uint16_t watchCodeEnd = 0;  // 50
    uint32_t lineCount = 0;     // 52
    uint32_t startTick = 0;     // 56
    uint32_t endTick = 0;       // 60
    // 64 to 83: reserved, always 0

    std::array<uint8_t, kSize> ToBytes() const {
        std::array<uint8_t, kSize> bytes{};
        std::size_t at = 0;
        auto put = [&](uint32_t value, int width) {
            for (int i = 0; i < width; ++i) bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
        };
        for (ADDR24 a : {rootCodeStart, rootCodeEnd, xmemCodeStart, xmemCodeEnd, rootDataStart, rootDataEnd,
                         xdataStart, xdataEnd})
            put(a, 4);
        for (uint16_t w : {auxStackStart, auxStackEnd, stackStart, stackEnd, freeAreaStart, freeAreaEnd, heapStart,
                           heapEnd, watchCodeStart, watchCodeEnd})
            put(w, 2);
        for (uint32_t d : {lineCount, startTick, endTick}) put(d, 4);
        return bytes;
    }
};
