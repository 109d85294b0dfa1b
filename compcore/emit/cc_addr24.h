// Target addresses. The processors address 64 KB logically and 1 MB
// physically; the upper part of the 64 KB shows one 4 KB page of extended
// memory at a time. An ADDR24 is a 16-bit logical address plus the page
// selected while that address is in use:
//
//   bits 0-15 logical address, bits 16-23 page, bits 24-31 zero
//
// The value is a plain 32-bit number so that it can be stored and passed as
// it is; the conversions and comparisons that depend on where the window lies
// are members of Addr24Window, which holds the window of one compilation.
#pragma once
#include <cstdint>

using ADDR24 = uint32_t;

inline constexpr uint32_t kPageSize = 0x1000;
inline constexpr uint32_t kPhysicalMask = 0xFFFFF;

constexpr ADDR24 MakeAddr24(uint8_t page, uint16_t logical) { return uint32_t{page} << 16 | logical; }
constexpr uint16_t Addr24Offset(ADDR24 address) { return static_cast<uint16_t>(address); }
constexpr uint8_t Addr24Page(ADDR24 address) { return static_cast<uint8_t>(address >> 16); }

// The packed form of target memory and records: logical low byte, logical
// high byte, page.
constexpr ADDR24 Addr24FromBytes(const uint8_t* bytes) {
    return MakeAddr24(bytes[2], static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

// Where the extended-memory window lies. Both values are 0 until the first
// compilation sets them; with a window start of 0 every address counts as a
// window address.
class Addr24Window {
public:
    uint32_t XmemWindowStart = 0;  // logical address where the window begins
    uint16_t WindowBasePage = 0;   // physical page of the window's first logical page (only its low byte counts)

    // Sets both from the memory map's window page: start = page * 4096.
    void SetWindowPage(uint16_t logx) {
        WindowBasePage = logx;
        XmemWindowStart = uint32_t{logx} * kPageSize;
    }

    bool InWindow(ADDR24 address) const { return Addr24Offset(address) >= XmemWindowStart; }

    uint32_t Addr24ToPhysical(ADDR24 address) const;
    // Every physical address comes back in window form, even one below it.
    ADDR24 PhysicalToAddr24(uint32_t physical) const;
    // A root address wraps within 64 KB and keeps its page (and top byte); a
    // window address moves through physical memory and changes page.
    ADDR24 Addr24Add(ADDR24 address, int32_t count) const;
    // The address `count` bytes along in code, named as the processor sees
    // it: the window spans two pages, so code runs on past its page's end
    // under the same page, and the page stays while the logical part stays
    // in the window (as a code cache's current address moves). Elsewhere as
    // Addr24Add.
    ADDR24 Addr24AddInCode(ADDR24 address, int32_t count) const;
    int32_t Addr24Distance(ADDR24 a, ADDR24 b) const;
    bool Addr24Less(ADDR24 a, ADDR24 b) const { return Addr24ToPhysical(a) < Addr24ToPhysical(b); }
    // Below the window only the logical parts count, above it the low 24
    // bits; the first address decides which rule applies.
    bool Addr24Equal(ADDR24 a, ADDR24 b) const;
};
