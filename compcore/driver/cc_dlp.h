// The download package "<source>.DLP": the program's memory layout in a
// 128-byte header with its own CRC, then every written range of the image
// with its bytes and their CRC, so that a loader outside the environment can
// put the program into a board. All numbers little-endian; every CRC is
// CRC-16/XMODEM started from 0.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "cc_addr24.h"
#include "message_ids.h"

class CompileStatus;
class DLSegList;
namespace vl {
class PendingFileSet;
}

inline constexpr std::size_t kPackageHeaderSize = 128;
inline constexpr std::size_t kMmuViewSize = 84;

struct DownloadPackageInputs {
    std::string_view sourcePath;
    const DLSegList& segments;  // the ranges the image writer collected
    // The binary image "<source>.BIN" as the image writer made it, and the
    // physical address of its first byte.
    std::span<const uint8_t> image;
    uint32_t imageBase;
    // The compiler's memory view after the compile (its 84 bytes as the
    // start-up code carries them).
    std::span<const uint8_t, kMmuViewSize> mmuView;
    uint16_t programRootCodeStart;  // the memory map's word
    const Addr24Window& window;
    bool compilingBios;
};

// Makes the package "<source>.DLP" from the image and begins it in `staged`,
// to take its place with the compile's images. True when it is complete;
// false, after a box (2074: the package cannot be begun, 2075: a range lies
// below the image, 2076: a range runs past the image's end); the set is then
// to be discarded, so that no image of the compile takes its place.
bool WriteDownloadPackage(const DownloadPackageInputs& inputs, vl::PendingFileSet& staged, CompileStatus& status);
