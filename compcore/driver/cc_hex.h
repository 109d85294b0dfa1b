// Intel HEX copies of binary images: data records of 32 bytes with 16-bit
// offsets into the image, an extended segment address record opening each
// 32 KB window (segment 0000, 0800, 1000 ...), and the end record; digits
// in upper case, every record ending CR LF. The HEX file's address 0 is the
// image's first byte.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>

// Converts the whole image (held in memory, as it was made) from its start.
// False when the HEX file cannot be written, or the image is larger than
// the format's 1 MB (the segment would outgrow its two digits); the HEX
// file is then incomplete.
bool WriteIntelHex(std::span<const uint8_t> image, std::FILE* hex);
