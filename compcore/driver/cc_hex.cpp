#include "cc_hex.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kRecordLength = 32;
constexpr uint32_t kWindowSize = 0x8000;
constexpr uint32_t kLastSegmentCounter = 0xFF;

bool WriteSegmentRecord(std::FILE* hex, uint32_t counter) {
    return std::fprintf(hex, ":02000002%02X00%02X\r\n", counter, (0u - (counter + 4)) & 0xFF) > 0;
}

bool WriteDataRecord(std::FILE* hex, uint32_t offset, const uint8_t* bytes, std::size_t count) {
    uint32_t sum = static_cast<uint32_t>(count) + (offset >> 8) + (offset & 0xFF);
    char text[2 * kRecordLength + 1];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
        sum += bytes[i];
    }
    text[2 * count] = 0;
    return std::fprintf(hex, ":%02X%04X00%s%02X\r\n", static_cast<unsigned>(count), offset, text,
                        (0u - sum) & 0xFF) > 0;
}

}  // namespace

bool WriteIntelHex(std::FILE* image, std::FILE* hex) {
    std::rewind(image);
    uint32_t counter = 0;
    uint32_t offset = 0;
    uint8_t bytes[kRecordLength];
    while (true) {
        std::size_t count = std::fread(bytes, 1, sizeof bytes, image);
        if (count == 0) break;
        if (offset == 0) {
            if (counter > kLastSegmentCounter || !WriteSegmentRecord(hex, counter)) return false;
        }
        if (!WriteDataRecord(hex, offset, bytes, count)) return false;
        offset += static_cast<uint32_t>(count);
        if (offset >= kWindowSize) {
            counter += 8;
            offset = 0;
        }
    }
    if (std::ferror(image)) return false;
    return std::fputs(":00000001FF\r\n", hex) >= 0 && std::fflush(hex) == 0 && !std::ferror(hex);
}
