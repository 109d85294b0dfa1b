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

inline constexpr std::size_t kPackageHeaderSize = 128;
inline constexpr std::size_t kMmuViewSize = 84;

struct DownloadPackageInputs {
    std::string_view sourcePath;
    const DLSegList& segments;  // the ranges the image writer collected
    uint32_t imageBase;         // physical address of the image file's first byte
    // The compiler's memory view after the compile (its 84 bytes as the
    // start-up code carries them).
    std::span<const uint8_t, kMmuViewSize> mmuView;
    uint16_t programRootCodeStart;  // the memory map's word
    const Addr24Window& window;
    bool compilingBios;
};

// Writes the package from "<source>.BIN". True when it is complete; false,
// after a box (2074: the package cannot be made, 2075: a range lies below
// the image, 2076: the image cannot be opened or read), with any earlier
// package left as it was. A complete package for a program (not the BIOS)
// is announced with box 731.
bool WriteDownloadPackage(const DownloadPackageInputs& inputs, CompileStatus& status);
