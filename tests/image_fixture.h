// Test aids for the image files: listing records as the listing writer
// writes them, whole files as bytes, and the binutils check that a HEX file
// describes its image.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace image_fixture {

// One listing record "pp:llll[ccc] -> bytes", sixteen bytes to a line, CR LF.
inline std::string Record(unsigned page, unsigned logical, const std::vector<uint8_t>& bytes) {
    char header[32];
    std::snprintf(header, sizeof header, "%02x:%04x[%3zx] -> ", page, logical, bytes.size());
    std::string text = header;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x ", bytes[i]);
        text += byte;
        if (i % 16 == 15 && i + 1 != bytes.size()) text += "\r\n" + std::string(16, ' ');
    }
    return text + "\r\n";
}

// The trailer the listing writer closes a listing with.
inline std::string Trailer() { return "*0000ivec_base\r\n*0040scod_base\r\n*0000roms\r\n"; }

// count bytes: first, first + 1, ... (mod 256).
inline std::vector<uint8_t> Counting(std::size_t count, uint8_t first = 0) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// count bytes from at, or none when they run past the end.
inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, std::size_t at, std::size_t count) {
    if (at + count > bytes.size()) return {};
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

inline std::vector<uint8_t> Bytes(const std::string& path) {
    std::string text = ReadWholeFile(path);
    return {text.begin(), text.end()};
}

inline bool HaveObjcopy() {
    return std::system("z80-unknown-coff-objcopy --version >/dev/null 2>&1") == 0;
}

// binutils reads the HEX file back into a binary; it must equal the image
// (the image's first byte is the HEX file's address 0). Nothing is checked
// when binutils-z80 is missing (the test HexCopiesReadBackWithBinutils says so).
inline void ExpectHexReadsBackAs(const std::string& hexPath, const std::vector<uint8_t>& image) {
    if (!HaveObjcopy()) return;
    const std::string out = hexPath + ".readback";
    const std::string command = "z80-unknown-coff-objcopy -I ihex -O binary '" + hexPath + "' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(Bytes(out) == image) << hexPath << " does not read back as its image";
    std::remove(out.c_str());
}

}  // namespace image_fixture
