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

void PutHexByte(char* text, uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text[0] = kDigits[(value >> 4) & 0xF];
    text[1] = kDigits[value & 0xF];
}

// ":" count, offset, type 00, the bytes and the checksum, all in hex digits
// made here: a record is written for every 32 bytes of the image.
bool WriteDataRecord(std::FILE* hex, uint32_t offset, const uint8_t* bytes, std::size_t count) {
    uint32_t sum = static_cast<uint32_t>(count) + (offset >> 8) + (offset & 0xFF);
    char text[1 + 8 + 2 * kRecordLength + 2 + 2];
    char* at = text;
    *at++ = ':';
    PutHexByte(at, static_cast<uint32_t>(count));
    PutHexByte(at + 2, offset >> 8);
    PutHexByte(at + 4, offset);
    PutHexByte(at + 6, 0);
    at += 8;
    for (std::size_t i = 0; i < count; ++i, at += 2) {
        PutHexByte(at, bytes[i]);
        sum += bytes[i];
    }
    PutHexByte(at, 0u - sum);
    at += 2;
    *at++ = '\r';
    *at++ = '\n';
    const auto length = static_cast<std::size_t>(at - text);
    return std::fwrite(text, 1, length, hex) == length;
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
