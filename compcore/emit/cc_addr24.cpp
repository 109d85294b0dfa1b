/*
 * Turns window addresses into physical ones and back, and does its sums and distances through the
 * physical form, except that root addresses ignore the page and stay within 64 KB.
 */
#include "cc_addr24.h"

uint32_t Addr24Window::Addr24ToPhysical(ADDR24 address) const {
    const uint32_t logical = Addr24Offset(address);
    if (logical < XmemWindowStart) return logical & kPhysicalMask;
    return (logical + uint32_t{Addr24Page(address)} * kPageSize) & kPhysicalMask;
}

ADDR24 Addr24Window::PhysicalToAddr24(uint32_t physical) const {
    // With the window at 0xE000 and base page 0x0E, physical 0x12345 becomes page 4, logical
    // 0xE345.
    const auto page = static_cast<uint8_t>((physical >> 12) - (WindowBasePage & 0xFF));
    const auto logical = static_cast<uint16_t>((physical & 0xFFF) + XmemWindowStart);
    return MakeAddr24(page, logical);
}

ADDR24 Addr24Window::Addr24Add(ADDR24 address, int32_t count) const {
    if (!InWindow(address)) {
        const auto logical = static_cast<uint16_t>(Addr24Offset(address) + static_cast<uint32_t>(count));
        return (address & 0xFFFF0000u) | logical;
    }
    return PhysicalToAddr24(Addr24ToPhysical(address) + static_cast<uint32_t>(count));
}

ADDR24 Addr24Window::Addr24AddInCode(ADDR24 address, int32_t count) const {
    const int32_t logical = Addr24Offset(address) + count;
    // With the window at 0xE000, page 4 and logical 0xEFFF plus 1 gives 0xF000 still under page 4,
    // where Addr24Add gives page 5, logical 0xE000.
    if (!InWindow(address) || logical < static_cast<int32_t>(XmemWindowStart) || logical > 0xFFFF)
        return Addr24Add(address, count);
    return (address & 0xFFFF0000u) | static_cast<uint16_t>(logical);
}

int32_t Addr24Window::Addr24Distance(ADDR24 a, ADDR24 b) const {
    return static_cast<int32_t>(Addr24ToPhysical(a)) - static_cast<int32_t>(Addr24ToPhysical(b));
}

bool Addr24Window::Addr24Equal(ADDR24 a, ADDR24 b) const {
    if (!InWindow(a)) return Addr24Offset(a) == Addr24Offset(b);
    return (a & 0xFFFFFF) == (b & 0xFFFFFF);
}
