/*
 * Sends the marked 128-byte blocks of a program image to the board, or gathers them in memory for
 * the files of a targetless build. DownloadProgram erases the flash when the settings ask for it,
 * then walks the image once; the Run it passes along holds the physical position, the base added
 * on the board and whether the BIOS part is still going out. Over serial the walk itself writes
 * the blocks, while over TCP it counts them and FinishLink makes the transfer. The block map
 * steers both, so it is cleared when DownloadProgram is left; guards do that and put changed link
 * values back.
 */
#include "cc_download.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>

#include "appglobals.h"
#include "cc_hex.h"
#include "cc_macro.h"
#include "cc_report.h"
#include "cc_rom.h"
#include "cc_romimage.h"
#include "cc_status.h"
#include "diskpath.h"
#include "progress.h"
#include "resources.h"

namespace {

constexpr uint32_t kFlashUnit = 4096;
constexpr std::size_t kBufferSize = 512;

// Puts the link's resend count (and, when asked, its reply time-out) back
// as they were. Restore() is the normal way out; the destructor covers an
// exception, and then swallows a failing restore so the first exception
// is the one that travels on.
class LinkValuesGuard {
public:
    // Reads the present values, so the guard has to be built before the link is changed.
    LinkValuesGuard(TargetLink& link, bool timeoutToo)
        : link_(link), retryCount_(link.GetLinkRetryCount()), timeoutToo_(timeoutToo),
          timeout_(timeoutToo ? link.GetLinkTimeout() : 0) {}
    LinkValuesGuard(const LinkValuesGuard&) = delete;
    LinkValuesGuard& operator=(const LinkValuesGuard&) = delete;
    ~LinkValuesGuard() {
        try {
            Restore();
        } catch (...) {
        }
    }
    void Restore() {
        if (restored_) return;
        // Set before the calls, so that a Restore() which throws is not tried again by the
        // destructor.
        restored_ = true;
        link_.SetLinkRetryCount(retryCount_);
        if (timeoutToo_) link_.SetLinkTimeout(timeout_);
    }

private:
    TargetLink& link_;
    int retryCount_;
    bool timeoutToo_;
    int timeout_;
    bool restored_ = false;
};

// Empties the flash block map however the download ends.
class FlashMapClearer {
public:
    explicit FlashMapClearer(FlashBlockMap& map) : map_(map) {}
    FlashMapClearer(const FlashMapClearer&) = delete;
    FlashMapClearer& operator=(const FlashMapClearer&) = delete;
    ~FlashMapClearer() { map_.ClearFlashBlockMap(); }

private:
    FlashBlockMap& map_;
};

std::string CountText(const char* format, uint32_t sent, uint32_t total) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long>(sent), static_cast<unsigned long>(total));
    return text;
}

// The physical end of the program's code: the xmem code's end when any
// xmem code was compiled, else the root code's.
uint32_t CodeEnd(const CompilerMmuView& mmu, const Addr24Window& window) {
    const bool xmemCode = !window.Addr24Equal(mmu.xmemCodeEnd, mmu.xmemCodeStart);
    return window.Addr24ToPhysical(xmemCode ? mmu.xmemCodeEnd : mmu.rootCodeEnd);
}

// Where the first block goes: 0x80000 up for flash that needs an erase, for TCP and for a BIOS in
// flash (memoryMode 0), else at its own address. SendBlock may change the base later.
uint32_t FirstTargetBase(const DownloadSettings& s) {
    const bool upper = s.flashKindFlag || s.useTcp || (s.biosCodeFlag && s.memoryMode == 0);
    return upper ? ProgramDownload::kSecondHalf : 0;
}

}  // namespace

// ---- the flash size ----

uint32_t GetFlashSizeBytes(MacroDefinitions& macros) {
    std::set<std::string> followed;
    std::string name = "FLASH_SIZE";
    uint32_t units = 0;
    while (followed.insert(name).second) {
        const char* text = macros.GetMacroText(name.c_str());
        if (!text) break;
        // The cast keeps isdigit defined for a negative char. With base 0 strtoul reads "32",
        // "0x20" and "040" alike as 32, which gives 131072 bytes.
        if (std::isdigit(static_cast<unsigned char>(text[0])))
            units = static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
        // Even a number is looked up as a name next; it stands when no macro has that name.
        name = text;
    }
    return units * kFlashUnit;
}

// ---- inputs ----

DownloadImage DownloadImageOf(const RomImageWriter& writer, uint16_t baseKb) {
    return {baseKb,        writer.LowestAddress(), writer.BiosRootImage(), writer.BiosXmemImage(),
            writer.BiosXmemBase(), writer.LastImage()};
}

bool DownloadApplies(const DownloadSettings& s) {
    return (s.outputFileFlags & kOutputToBoard) && (!s.biosCodeFlag || (!s.flashKindFlag && !s.useTcp));
}

// ---- the targetless image ----

bool TargetlessImage::WriteTargetlessImage(uint32_t count, uint32_t offset, const uint8_t* bytes) {
    // Far past the megabyte an image maps: a wrong offset fails instead of taking memory.
    constexpr uint64_t kMostImageBytes = 16u << 20;
    // Leaves before memcpy, as an empty span may carry a null pointer, and before the image can
    // grow.
    if (count == 0) return true;
    // Summed in 64 bits: offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and pass the check.
    const uint64_t end = uint64_t{offset} + count;
    if (end > kMostImageBytes) {
        // Remembered, so that StageTargetlessImage refuses to begin files from an incomplete
        // image.
        writeFailed_ = true;
        return false;
    }
    if (bytes_.size() < end) bytes_.resize(static_cast<std::size_t>(end), 0);
    std::memcpy(bytes_.data() + offset, bytes, count);
    return true;
}

bool TargetlessImage::WritePhysical(uint32_t physical, std::span<const uint8_t> bytes) {
    // With origin 0x100, 0x20 bytes for 0xF0 lose their first 0x10 and the rest lands at offset 0.
    // A range wholly below the origin becomes empty, which counts as success.
    if (physical < origin_) {
        const std::size_t below = std::min<std::size_t>(bytes.size(), origin_ - physical);
        bytes = bytes.subspan(below);
        physical = origin_;
    }
    return WriteTargetlessImage(static_cast<uint32_t>(bytes.size()), physical - origin_, bytes.data());
}

TargetlessImage::Stage TargetlessImage::StageTargetlessImage(std::string_view sourcePath, vl::PendingFileSet& staged) {
    if (writeFailed_) return Stage::WriteFailed;
    vl::PendingOutputFile* image = staged.Begin(OutputFilePath(sourcePath, "bin"));
    vl::PendingOutputFile* hex = image ? staged.Begin(OutputFilePath(sourcePath, "HEX")) : nullptr;
    if (!hex) return Stage::NotBegun;
    errno = 0;
    if (!bytes_.empty() && std::fwrite(bytes_.data(), 1, bytes_.size(), image->get()) != bytes_.size()) {
        staged.NoteWriteError(*image, errno);
        return Stage::WriteFailed;
    }
    if (!WriteIntelHex(bytes_, hex->get())) {
        staged.NoteWriteError(*hex, errno);
        return Stage::WriteFailed;
    }
    return Stage::Done;
}

// ---- the download ----

// The values one download carries from block to block.
struct ProgramDownload::Run {
    bool first = false;       // the BIOS's own blocks are still going out
    uint32_t position = 0;    // H: the physical address of the next block
    uint32_t targetBase = 0;  // added to a block's address on the board
    uint32_t codeEnd = 0;
    uint32_t total = 0;       // bytes of the marked blocks
    uint32_t sent = 0;
    bool imageWriteFailed = false;
};

// 5023 with the file's path, and why it could not be begun.
void ProgramDownload::ReportNotBegun(const vl::PendingFileSet& staged) {
    const std::string named = staged.FailedPath() + " (" + staged.Failure() + ")";
    const std::string text = std::to_string(kMsgCannotOpen) + ": " + FormatNumbered(kMsgCannotOpen, named);
    // The text goes through "%s" because a path may hold a percent sign.
    links_.reporter.ReportError("%s", text.c_str());
}

void ProgramDownload::ShowBox(MessageId number) { links_.status.ShowCompileStatus(1, "%s", GetResourceString(number)); }

DownloadResult ProgramDownload::DownloadProgram(const DownloadInputs& in) {
    const DownloadSettings& s = in.settings;
    // Declared first, so it also covers the early returns below and is destroyed last.
    FlashMapClearer clearMap(links_.flashBlocks);
    const DownloadResult failed{false, false, {}};

    Run run;
    run.first = s.biosCodeFlag;
    if (!s.targetlessBuild && s.flashKindFlag) {
        // Nothing may go onto flash that was not erased.
        if (!EraseFlash(in)) {
            ShowBox(kMsgFlashNotErased);
            return failed;
        }
        // Also set when no BIOS is compiled: SendBlock clears it at the first block past
        // biosImageEnd, and FinishLink reads from it whether one went out.
        run.first = true;
    }
    run.position = uint32_t{in.image.baseKb} * 1024;
    run.codeEnd = CodeEnd(in.mmu, in.window);
    // nothrow turns a lack of memory into null and so into a message box instead of an exception.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBufferSize]);
    if (!buffer) {
        ShowBox(kMsgNoDownloadBuffer);
        return failed;
    }
    run.targetBase = FirstTargetBase(s);
    run.total = links_.flashBlocks.CountFlashBlocks() * kBlockSize;
    const vl::TargetStageScope sending(vl::TargetStage::Download);

    const bool writesImage = s.targetlessBuild && !s.compilingBios;
    TargetlessImage image(s.zeroPadBinFile ? 0 : in.image.lowestAddress);
    if (writesImage && !StartTargetlessImage(in, image)) return failed;

    SendBlocks(in, run, buffer.get(), writesImage ? &image : nullptr);
    if (run.imageWriteFailed) {
        ShowBox(kMsgOutputFilesFailed);
        return failed;
    }
    FinishLink(in, run);

    if (!writesImage) return {};
    if (!FinishTargetlessImage(in, image)) return failed;
    // Moved out only after staging, which writes the files from these bytes.
    return {true, true, image.TakeBytes()};
}

bool ProgramDownload::EraseFlash(const DownloadInputs& in) {
    TargetLink& link = links_.link;
    LinkValuesGuard values(link, true);
    link.SetLinkRetryCount(0);
    link.SetLinkTimeout(kEraseTimeout);
    links_.progress.SetText("Erasing flash...");
    // The blocks go into the half from 0x80000, so the code end is moved up by as much.
    const int answer = link.EraseTargetFlash(in.window.Addr24ToPhysical(in.mmu.xmemCodeEnd) + kSecondHalf);
    values.Restore();
    return answer == 0;
}

bool ProgramDownload::StartTargetlessImage(const DownloadInputs& in, TargetlessImage& image) {
    // The BIOS goes in before the program's blocks, so a block that overlaps it wins.
    if (!in.settings.includeBios) return true;
    // The BIOS's xmem code goes where it was compiled, whatever region the
    // program's own xmem code used.
    if (image.WritePhysical(0, in.image.biosRoot) && image.WritePhysical(in.image.biosXmemBase, in.image.biosXmem))
        return true;
    ShowBox(kMsgOutputFilesFailed);
    return false;
}

// The loop over the image's blocks, taken from the bytes the image writer
// made (what the "BDL" file holds).
void ProgramDownload::SendBlocks(const DownloadInputs& in, Run& run, uint8_t* block, TargetlessImage* image) {
    const std::span<const uint8_t> bytes = in.image.bytes;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t got = std::min<std::size_t>(kBlockSize, bytes.size() - at);
        // The last block may be short; its tail is zeros, not the bytes of the block before.
        std::memset(block, 0, kBlockSize);
        std::memcpy(block, bytes.data() + at, got);
        at += got;
        // Polled for unmarked blocks too, and before the send, so a cancel here keeps this block
        // back.
        links_.progress.Poll();
        if (links_.flashBlocks.IsFlashBlockMarked(run.position, kBlockSize))
            SendBlock(in, run, block, static_cast<uint32_t>(got), image);
        if (run.imageWriteFailed) return;
        // Moves on for unmarked blocks too. After the loop it is the image's end, which FinishLink
        // hands to the TCP transfer.
        run.position += static_cast<uint32_t>(got);
    }
}

void ProgramDownload::SendBlock(const DownloadInputs& in, Run& run, const uint8_t* block, uint32_t count,
                                TargetlessImage* image) {
    const DownloadSettings& s = in.settings;
    if (run.first && run.position > s.biosImageEnd) {
        // The program's first block: the BIOS just sent takes over the link.
        run.first = false;
        // Over TCP no block has been written yet, so the reconnect waits for FinishLink.
        if (!s.useTcp) {
            if (s.flashKindFlag) {
                run.targetBase = kSecondHalf;
            } else {
                if (!s.targetlessBuild) links_.link.ReconnectAtBiosBaudRate();
                run.targetBase = 0;
            }
        }
    }
    if (!s.targetlessBuild) {
        // A short last block counts in full, as it does in run.total.
        run.sent += kBlockSize;
        links_.progress.SetText(CountText("%lu/%lu", run.sent, run.total));
    }
    // With the code end at 0x40150, a block at 0x40100 gives 0x50 bytes. At 0x40180 the max()
    // makes end equal the position, so the subtraction gives 0 and does not wrap.
    if (image) {
        // Only the part below the code end; a block past it adds nothing.
        const uint32_t end = std::min(run.position + count, std::max(run.codeEnd, run.position));
        if (!image->WritePhysical(run.position, {block, end - run.position})) run.imageWriteFailed = true;
    }
    if (!s.targetlessBuild && !s.useTcp)
        links_.link.WriteTargetPhysicalMemory(run.targetBase + run.position, static_cast<uint16_t>(count), block);
}

void ProgramDownload::FinishLink(const DownloadInputs& in, Run& run) {
    const DownloadSettings& s = in.settings;
    if (s.targetlessBuild) return;
    TargetLink& link = links_.link;
    // No block past the BIOS came, so the reconnect that SendBlock does there is still due.
    if (s.biosCodeFlag && !s.flashKindFlag && !s.useTcp && run.first) {
        link.ReconnectAtBiosBaudRate();
        return;
    }
    // Plain serial is finished here, and with first still set no program block was marked, so
    // neither needs the steps below.
    if (!(s.flashKindFlag || s.useTcp) || run.first) return;
    if (s.useTcp) {
        LinkValuesGuard values(link, false);
        link.SetLinkRetryCount(0);
        links_.progress.SetText(CountText("Sending Program: %lu/%lu", run.sent, run.total));
        FlashBlockMap& map = links_.flashBlocks;
        link.DownloadFileToTarget(in.sourcePath, "BDL", 0, run.targetBase, run.position,
                                  [&map](uint32_t offset, uint16_t blockSize) {
                                      return map.IsFlashBlockMarked(offset, blockSize);
                                  },
                                  kBlockSize, 0);
        values.Restore();
    }
    link.ReconnectAtBiosBaudRate();
}

bool ProgramDownload::FinishTargetlessImage(const DownloadInputs& in, TargetlessImage& image) {
    // Files that could not be begun become a compile error with the path; a failed write gets a
    // message box instead.
    switch (image.StageTargetlessImage(in.sourcePath, in.staged)) {
        case TargetlessImage::Stage::Done: return true;
        case TargetlessImage::Stage::NotBegun: ReportNotBegun(in.staged); return false;
        case TargetlessImage::Stage::WriteFailed: break;
    }
    links_.status.ShowCompileStatus(1, "%s", WithFailedFile(GetResourceString(kMsgOutputFilesFailed), in.staged).c_str());
    return false;
}
