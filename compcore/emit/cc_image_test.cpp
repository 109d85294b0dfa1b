/*
 * Compares the image's writing in runs with a reference that places one byte at a time through the
 * window arithmetic. Each case writes a pattern into a fresh image, then reads the pages it
 * touched and their neighbours, so missing and stray bytes both show.
 */
#include "cc_image.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Where each byte of a write lands, found one byte at a time through the
// window's own address arithmetic.
std::map<uint32_t, uint8_t> LandingPlaces(const Addr24Window& window, ADDR24 address,
                                          const std::vector<uint8_t>& bytes) {
    // If two bytes land on one address the later one stays, just as in the image.
    std::map<uint32_t, uint8_t> placed;
    ADDR24 at = address;
    for (uint8_t byte : bytes) {
        placed[window.Addr24ToPhysical(at)] = byte;
        at = window.Addr24Add(at, 1);
    }
    return placed;
}

std::vector<uint8_t> Pattern(std::size_t count) {
    std::vector<uint8_t> bytes(count);
    // The values run from 1 to 251. Since 251 does not divide 0x1000, bytes one page apart differ,
    // and a run put into the wrong page is noticed.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i % 251 + 1);  // never 0
    return bytes;
}

TEST(MemoryImage, EveryByteLandsWhereTheWindowPlacesItAndNowhereElse) {
    struct Case {
        const char* name;
        uint32_t windowStart;
        uint16_t basePage;
        ADDR24 address;
        std::size_t count;
    };
    // The cases aim at the ends of runs. From 3:0xDFF0 the first run is 0x10 bytes up to the
    // window at 0xE000, and the other 0x30 follow in the window. Base page 0x20 and the window at
    // 0x10000 do not meet the image's condition for runs, so those two cases go byte by byte.
    const Case cases[] = {
        {"root code", 0xE000, 0xE, MakeAddr24(0, 0x0100), 400},
        {"root into the window", 0xE000, 0xE, MakeAddr24(3, 0xDFF0), 0x40},
        {"window across a 4 KB page", 0xE000, 0xE, MakeAddr24(0x12, 0xEFC0), 0x80},
        {"window past the logical end", 0xE000, 0xE, MakeAddr24(0x12, 0xFFF0), 0x30},
        {"window across the end of the megabyte", 0xE000, 0xE, MakeAddr24(0xF0, 0xFFF0), 0x40},
        {"a window address of another page form", 0xE000, 0xE, MakeAddr24(0x40, 0xF800), 0x1900},
        {"no window set yet", 0, 0, MakeAddr24(2, 0x0FF0), 0x30},
        {"base page not the start's", 0xE000, 0x20, MakeAddr24(1, 0xEFF0), 0x30},
        {"window at the top page", 0xF000, 0xF, MakeAddr24(5, 0xFFE0), 0x40},
        {"window above 64 KB", 0x10000, 0x10, MakeAddr24(7, 0xFFF0), 0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Addr24Window window;
        window.XmemWindowStart = c.windowStart;
        window.WindowBasePage = c.basePage;
        MemoryImage image(window);
        const std::vector<uint8_t> bytes = Pattern(c.count);
        image.EmitImageBytes(static_cast<uint16_t>(bytes.size()), c.address, bytes.data());

        const std::map<uint32_t, uint8_t> expected = LandingPlaces(window, c.address, bytes);
        // Every byte of the 4 KB pages written and of their neighbours.
        std::set<uint32_t> pages;
        // The mask keeps the neighbours inside the 256 pages of the megabyte: the page before 0 is
        // 0xFF.
        for (const auto& [physical, byte] : expected)
            for (int32_t near = -1; near <= 1; ++near) pages.insert((physical / 0x1000 + near) & 0xFF);
        std::vector<uint32_t> checked;
        for (uint32_t page : pages)
            for (uint32_t i = 0; i < 0x1000; ++i) checked.push_back(page * 0x1000 + i);
        int wrong = 0;
        for (uint32_t physical : checked) {
            // Five wrong bytes are enough to show the failure; more would only flood the output.
            if (wrong == 5) break;
            const auto it = expected.find(physical);
            const uint8_t want = it == expected.end() ? 0 : it->second;
            if (image.ByteAt(physical) != want) {
                ADD_FAILURE() << "physical " << std::hex << physical << ": " << int{image.ByteAt(physical)}
                              << " instead of " << int{want};
                ++wrong;
            }
        }
    }
}

}  // namespace
