// The program download and the targetless image. After the image files are
// written, the "BDL" image goes to the board in 128-byte blocks, only the
// blocks the compile marked in the flash block map: packet by packet over
// the serial link, or as one streamed transfer over TCP, with the flash
// erased first when the board's flash needs it. Without a board the same
// blocks go into "<source>.bin" instead, which gets its HEX copy
// "<source>.HEX"; both are begun in the compile's set of images and take
// their places with the others.
//
// Every failure (no buffer, flash not erased, targetless files not made)
// answers failure, so that the compile counts as
// failed and nothing starts what the board happens to hold.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cc_addr24.h"
#include "cc_flashmap.h"
#include "cc_mmuview.h"
#include "cc_outfile.h"
#include "cc_targetlink.h"
#include "message_ids.h"

class CompileStatus;
class MacroDefinitions;
class MessageReporter;
class RomImageWriter;
namespace vl {
class PendingFileSet;
class ProgressText;
}

// The board's flash size in bytes from the macro "FLASH_SIZE": macro texts
// are followed from name to text while a text exists; a text beginning with
// a decimal digit is read as a number (decimal, "0x" hexadecimal, leading-0
// octal). The last number read times 4096, or 0. A name met a second time
// ends the walk, so macros that name each other in a circle end it too.
uint32_t GetFlashSizeBytes(MacroDefinitions& macros);

// What the image writer's last run leaves for the download.
struct DownloadImage {
    uint16_t baseKb = 0;          // KB of the "BDL" file's first byte (the writer's out low KB)
    uint32_t lowestAddress = 0;   // the lowest written physical address (0 with the BIOS included)
    std::span<const uint8_t> biosRoot;  // the BIOS's root code, by physical address
    std::span<const uint8_t> biosXmem;  // the BIOS's xmem code from biosXmemBase
    uint32_t biosXmemBase = 0;          // where the BIOS's xmem code was compiled
    // The "BDL" image as the writer made it (what its file holds).
    std::span<const uint8_t> bytes;
};

// The writer's results and kept BIOS images (the writer must outlive the view).
DownloadImage DownloadImageOf(const RomImageWriter& writer, uint16_t baseKb);

// The compile's values that the download reads.
struct DownloadSettings {
    uint16_t outputFileFlags = 0;
    bool biosCodeFlag = false;     // the BIOS flag of code generation
    bool compilingBios = false;
    bool targetlessBuild = false;  // TargetlessBuildActive
    bool flashKindFlag = false;
    bool useTcp = false;           // the communication settings select TCP
    uint16_t memoryMode = 0;       // 0 flash, 1 RAM
    bool zeroPadBinFile = true;
    bool includeBios = false;
    uint32_t biosImageEnd = 0;     // BiosImageEnd: the physical end of the BIOS's code
};

// Whether the output phase downloads (or writes the targetless image): the
// image is for the board, and either no BIOS is being compiled or its flash
// needs no erase and the link is serial.
bool DownloadApplies(const DownloadSettings& settings);

struct DownloadInputs {
    std::string_view sourcePath;
    const DownloadSettings& settings;
    const DownloadImage& image;
    const CompilerMmuView& mmu;
    const Addr24Window& window;
    // Where the targetless image files are begun, to take their places with
    // the compile's other images.
    vl::PendingFileSet& staged;
};

struct DownloadLinks {
    TargetLink& link;
    FlashBlockMap& flashBlocks;
    vl::ProgressText& progress;  // texts, and one poll per block
    CompileStatus& status;       // message boxes
    MessageReporter& reporter;   // 5023 as a compile error
};

struct DownloadResult {
    bool ok = true;
    bool wroteTargetlessBin = false;  // "<source>.bin" was begun (the split images read it)
    std::vector<uint8_t> targetlessBin;  // what it holds
};

// The compile result after the download: 2 added when it failed.
inline uint16_t WithDownloadResult(uint16_t result, const DownloadResult& download) {
    return download.ok ? result : static_cast<uint16_t>(result | 2);
}

// "<source>.bin" and "<source>.HEX" of a targetless compile. Positions are
// physical addresses less the origin (physical 0 with zero padding, else
// the image's lowest address); nothing below the origin is written. The
// image is gathered in memory (a gap between writes reads as zeros, a later
// write replaces an earlier one) and begun whole, with its HEX copy, by
// StageTargetlessImage.
class TargetlessImage {
public:
    explicit TargetlessImage(uint32_t origin) : origin_(origin) {}

    bool WriteTargetlessImage(uint32_t count, uint32_t offset, const uint8_t* bytes);
    // Writes bytes that belong at a physical address, dropping those below the origin.
    bool WritePhysical(uint32_t physical, std::span<const uint8_t> bytes);

    enum class Stage { Done, NotBegun, WriteFailed };
    // Begins "<source>.bin" and its HEX copy in `staged`, holding the image;
    // the set names a file that could not be begun.
    Stage StageTargetlessImage(std::string_view sourcePath, vl::PendingFileSet& staged);

    // The image gathered (moved out).
    std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }

private:
    uint32_t origin_;
    std::vector<uint8_t> bytes_;  // the image from the origin on
    bool writeFailed_ = false;
};

class ProgramDownload {
public:
    static constexpr uint32_t kBlockSize = 128;
    static constexpr uint32_t kSecondHalf = 0x80000;
    static constexpr int kEraseTimeout = 10000;

    explicit ProgramDownload(const DownloadLinks& links) : links_(links) {}

    // The download step of the output phase (run it when DownloadApplies).
    // Link failures and Cancel (xUserCancel) are thrown on; the link's
    // resend count and time-out are back as they were on every exit, and
    // the flash block map is empty afterwards. The blocks go out in the
    // download's target stage; the caller's stage is back afterwards.
    DownloadResult DownloadProgram(const DownloadInputs& in);

private:
    struct Run;

    bool EraseFlash(const DownloadInputs& in);
    bool StartTargetlessImage(const DownloadInputs& in, TargetlessImage& image);
    void SendBlocks(const DownloadInputs& in, Run& run, uint8_t* block, TargetlessImage* image);
    void SendBlock(const DownloadInputs& in, Run& run, const uint8_t* block, uint32_t count,
                   TargetlessImage* image);
    void FinishLink(const DownloadInputs& in, Run& run);
    bool FinishTargetlessImage(const DownloadInputs& in, TargetlessImage& image);
    void ReportNotBegun(const vl::PendingFileSet& staged);
    void ShowBox(MessageId number);

    DownloadLinks links_;
};
