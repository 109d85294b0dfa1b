#include "cc_hex.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::size_t kRecordLength = 32;
constexpr uint32_t kWindowSize = 0x8000;
constexpr uint32_t kLastSegmentCounter = 0xFF;
// The longest record: ':', count, offset and type, 32 bytes, checksum, CR LF.
constexpr std::size_t kLongestRecord = 1 + 8 + 2 * kRecordLength + 2 + 2;

// The HEX text is gathered in a block and written a block at a time: a
// write per 32-byte record cost more than making the record's digits.
class HexText {
public:
    explicit HexText(std::FILE* hex) : hex_(hex) {}

    bool SegmentRecord(uint32_t counter) {
        char* at = Room(15 + 2);
        *at++ = ':';
        at = PutText(at, "02000002");
        at = PutByte(at, counter);
        at = PutText(at, "00");
        at = PutByte(at, (0u - (counter + 4)) & 0xFF);
        return End(at);
    }

    // ':' count, offset, type 00, the bytes and the checksum.
    bool DataRecord(uint32_t offset, const uint8_t* bytes, std::size_t count) {
        uint32_t sum = static_cast<uint32_t>(count) + (offset >> 8) + (offset & 0xFF);
        char* at = Room(kLongestRecord);
        *at++ = ':';
        at = PutByte(at, static_cast<uint32_t>(count));
        at = PutByte(at, offset >> 8);
        at = PutByte(at, offset);
        at = PutByte(at, 0);
        for (std::size_t i = 0; i < count; ++i) {
            at = PutByte(at, bytes[i]);
            sum += bytes[i];
        }
        at = PutByte(at, 0u - sum);
        return End(at);
    }

    // The end record, then everything out.
    bool Finish() {
        char* at = Room(13);
        at = PutText(at, ":00000001FF");
        return End(at) && Write() && std::fflush(hex_) == 0 && !std::ferror(hex_);
    }
    // A conversion that stops early leaves the records made so far in the
    // file, as writing each record at once would have.
    bool Abandon() {
        if (!failed_) Write();
        return false;
    }

private:
    static constexpr std::size_t kBlockSize = 16 * 1024;

    // The two digits of every byte value, made once.
    static constexpr std::array<char, 512> kByteDigits = [] {
        constexpr char kDigits[] = "0123456789ABCDEF";
        std::array<char, 512> digits{};
        for (std::size_t value = 0; value < 256; ++value) {
            digits[2 * value] = kDigits[value >> 4];
            digits[2 * value + 1] = kDigits[value & 0xF];
        }
        return digits;
    }();

    static char* PutByte(char* at, uint32_t value) {
        std::memcpy(at, &kByteDigits[2 * (value & 0xFF)], 2);
        return at + 2;
    }
    static char* PutText(char* at, const char* text) {
        const std::size_t length = std::strlen(text);
        std::memcpy(at, text, length);
        return at + length;
    }
    // Where a record of at most `length` characters goes (written out first
    // when the block has no room).
    char* Room(std::size_t length) {
        if (used_ + length > block_.size()) failed_ = failed_ || !Write();
        return block_.data() + used_;
    }
    bool End(char* at) {
        *at++ = '\r';
        *at++ = '\n';
        used_ = static_cast<std::size_t>(at - block_.data());
        return !failed_;
    }
    bool Write() {
        const bool written = used_ == 0 || std::fwrite(block_.data(), 1, used_, hex_) == used_;
        used_ = 0;
        return written;
    }

    std::FILE* hex_;
    std::array<char, kBlockSize> block_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace

bool WriteIntelHex(std::span<const uint8_t> image, std::FILE* hex) {
    HexText text(hex);
    uint32_t counter = 0;
    uint32_t offset = 0;
    for (std::size_t at = 0; at < image.size();) {
        const std::size_t count = std::min(kRecordLength, image.size() - at);
        if (offset == 0) {
            if (counter > kLastSegmentCounter || !text.SegmentRecord(counter)) return text.Abandon();
        }
        if (!text.DataRecord(offset, image.data() + at, count)) return text.Abandon();
        at += count;
        offset += static_cast<uint32_t>(count);
        if (offset >= kWindowSize) {
            counter += 8;
            offset = 0;
        }
    }
    return text.Finish();
}
