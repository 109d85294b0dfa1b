#include "cc_rom.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cc_emit.h"
#include "cc_file.h"
#include "cc_status.h"
#include "progress.h"
#include "resources.h"

namespace {

// Below this logical address the listing takes an address as physical as it
// stands; above it the page counts.
constexpr uint16_t kListingWindowStart = 0xE000;
constexpr uint16_t kBiosCopyStep = 32;
constexpr int kBytesPerLine = 16;

constexpr char kHexDigits[] = "0123456789abcdef";
// Each byte value as its two digits and a blank, as the record lines list it.
constexpr std::array<std::array<char, 3>, 256> kListedBytes = [] {
    std::array<std::array<char, 3>, 256> listed{};
    for (std::size_t value = 0; value < 256; ++value) listed[value] = {kHexDigits[value >> 4], kHexDigits[value & 0xF], ' '};
    return listed;
}();

}  // namespace

void ListingRecords::Clear() {
    records.clear();
    bytes.clear();
    device = 0;
    inode = 0;
    size = -1;
}

void ListingRecords::Add(uint32_t physical, uint16_t count, const uint8_t* data) {
    records.push_back({physical, count, bytes.size()});
    bytes.insert(bytes.end(), data, data + count);
}

bool ListingRecords::DescribeFile(std::FILE* file) const {
    struct stat info {};
    if (file == nullptr || size < 0 || fstat(fileno(file), &info) != 0) return false;
    return info.st_dev == device && info.st_ino == inode && info.st_size == size;
}

bool RomListing::AnyOutput() const {
    return (links_.context.OutputFileFlags() & (kOutputListing | kOutputToBoard)) != 0;
}

int RomListing::OpenRomListing(std::string_view mainSourcePath) {
    kept_.Clear();
    checkpointRecords_ = 0;
    checkpointBytes_ = 0;
    keptTrusted_ = true;
    keptClosed_ = false;
    if (!AnyOutput()) return 0;
    listing_.Discard();
    RomUndoStack.clear();
    RomCheckpointPosition = 0;
    listingSize_ = 0;
    pendingUsed_ = 0;
    rollbackFailed_ = false;
    std::string path(mainSourcePath);
    if (!CompletePath(path, mainSourcePath, "rom", kPathForceExtension) || !listing_.Open(path)) {
        keptTrusted_ = false;
        links_.status.ShowCompileStatus(1, "%s", GetResourceString(kMsgOutputFilesFailed));
        return 1;
    }
    const uint16_t flags = links_.context.OutputFileFlags();
    const bool flashImageToFiles = (flags & kOutputListing) && (flags & kOutputFlashLayout) &&
                                   !(flags & (kOutputDownloadPackage | kOutputToBoard));
    if (flashImageToFiles) {
        links_.status.ShowCompileStatus(0, "%s", GetResourceString(kMsgWritingFlashImage));
        if (links_.context.IncludeBiosFlag()) {
            try {
                CopyBiosRootCode();
            } catch (...) {
                AbandonRomListing();
                throw;
            }
        }
    }
    return 0;
}

// Lists the BIOS's root code in 32-byte records, the last one taking the
// byte at the end address too. The bytes are those the BIOS's compile kept,
// so a compile without a board lists the same BIOS as one with it; a byte
// past what was kept (the end address itself) is the image's filler, 0.
void RomListing::CopyBiosRootCode() {
    const uint32_t end = links_.context.BiosRootCodeEnd();
    const std::vector<uint8_t>& kept = links_.biosRootCode;
    uint8_t buffer[kBiosCopyStep + 1];
    for (uint32_t offset = 0; offset < end; offset += kBiosCopyStep) {
        const uint16_t count =
            static_cast<uint16_t>(offset + kBiosCopyStep < end ? kBiosCopyStep : end - offset + 1);
        for (uint16_t i = 0; i < count; ++i) buffer[i] = offset + i < kept.size() ? kept[offset + i] : 0;
        EmitImageBytes(count, links_.emission.Regions().RootAddressToAddr24(static_cast<uint16_t>(offset)),
                       buffer);
    }
}

uint32_t RomListing::ListingPhysicalAddress(ADDR24 address) const {
    const uint16_t logical = Addr24Offset(address);
    if (logical < kListingWindowStart) return logical;
    return (logical + uint32_t{Addr24Page(address)} * kPageSize) & kPhysicalMask;
}

void RomListing::EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) {
    if (!AnyOutput()) return;
    const uint16_t flags = links_.context.OutputFileFlags();
    const int watch = links_.context.WatchMode();
    const Addr24Window& window = links_.emission.window;
    const bool listing = flags & kOutputListing;
    const bool board = flags & kOutputToBoard;

    if (watch == kWatchNone && board && !listing) {
        links_.writer.WriteTargetMemory(address, count, bytes);
        return;
    }
    if (watch == kWatchSecondPhase && board && listing &&
        (window.Addr24ToPhysical(address) >> 12) < static_cast<uint32_t>(links_.settings.rome)) {
        links_.writer.WriteTargetMemory(address, count, bytes);
        return;
    }
    while (count != 0) {
        links_.progress.Poll();
        const uint16_t chunk = std::min(count, kChunkSize);
        if (watch == kWatchNone && listing) {
            if (IsOpen()) WriteRecordLine(address, chunk, bytes);
            MarkFlashBlocks(ListingPhysicalAddress(address), chunk);
        } else if (watch == kWatchNone || watch == kWatchSecondPhase) {
            links_.writer.WriteTargetMemory(address, chunk, bytes);
        }
        address = window.Addr24Add(address, kChunkSize);
        bytes += chunk;
        count = static_cast<uint16_t>(count - chunk);
    }
}

void RomListing::WriteRecordLine(ADDR24 address, uint16_t count, const uint8_t* bytes) {
    // One record per flush of a cache, and one per byte patched after its
    // flush (every call site of a library routine linked at the end): the
    // text is put together by hand, straight into the gathered text.
    static_assert(kChunkSize <= 0xFFF, "the count field has three digits");
    char* const start = pending_.get() + pendingUsed_;
    char* out = start;
    const auto putHex = [&out](uint32_t value, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *out++ = kHexDigits[(value >> shift) & 0xF];
    };
    putHex(Addr24Page(address), 2);
    *out++ = ':';
    putHex(Addr24Offset(address), 4);
    *out++ = '[';
    // The count is right-aligned in three places, blank-padded.
    out[0] = count >= 0x100 ? kHexDigits[(count >> 8) & 0xF] : ' ';
    out[1] = count >= 0x10 ? kHexDigits[(count >> 4) & 0xF] : ' ';
    out[2] = kHexDigits[count & 0xF];
    std::memcpy(out + 3, "] -> ", 5);
    out += 8;
    // Sixteen bytes to a line; every line but the first indented by 16 blanks.
    for (uint16_t lineStart = 0; lineStart < count; lineStart = static_cast<uint16_t>(lineStart + kBytesPerLine)) {
        if (lineStart != 0) out = std::fill_n(out, 16, ' ');
        const uint16_t lineEnd = std::min<uint16_t>(count, static_cast<uint16_t>(lineStart + kBytesPerLine));
        for (uint16_t i = lineStart; i < lineEnd; ++i, out += 3) std::memcpy(out, kListedBytes[bytes[i]].data(), 3);
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
    }
    const auto size = static_cast<std::size_t>(out - start);
    pendingUsed_ += size;
    listingSize_ += static_cast<long>(size);
    if (pendingUsed_ >= kPendingBlock) WritePendingText();
    // The physical address as reading the header back gives it.
    kept_.Add((uint32_t{Addr24Page(address)} * kPageSize + Addr24Offset(address)) & kPhysicalMask, count, bytes);
}

// A write error is kept with the file: the listing then cannot be put in
// place, and says why.
void RomListing::WritePendingText() {
    if (pendingUsed_ != 0 && std::fwrite(pending_.get(), 1, pendingUsed_, listing_.get()) != pendingUsed_) {
        listing_.NoteWriteError(errno);
        keptTrusted_ = false;
    }
    pendingUsed_ = 0;
}

void RomListing::MarkFlashBlocks(uint32_t physicalAddress, uint32_t count) {
    const uint32_t blockSize = FlashBlockMap::GetFlashBlockSize();
    const uint64_t end = uint64_t{physicalAddress} + count;
    for (uint64_t y = physicalAddress / blockSize * blockSize; y < end; y += blockSize) {
        const uint32_t block = static_cast<uint32_t>(y / blockSize);
        if (block >= FlashBlockMap::kBlocks) break;
        RomUndoStack.push_back({block >> 3, links_.flashBlocks.ByteOfBlock(block)});
        links_.flashBlocks.MarkBlock(block);
    }
}

bool RomListing::CloseRomListing() {
    if (!AnyOutput()) return true;
    bool whole = true;
    if (IsOpen()) {
        WritePendingText();
        std::FILE* file = listing_.get();
        const char* name = kCompilerVersion.name;
        if (rollbackFailed_) std::fputs("!listing could not be cut back\r\n", file);
        std::fprintf(file, "*%04Xivec_base\r\n", links_.context.InterruptVectorBase());
        std::fprintf(file, "*%04Xscod_base\r\n", links_.context.BiosRootCodeEnd());
        std::fprintf(file, "*%04Xroms\r\n", static_cast<uint16_t>(links_.settings.romc));
        std::fprintf(file, "*0000version=%s\r\n", name);
        std::fprintf(file, "*0000library=%s\r\n", name);
        NoteClosedFile(file);
        // The rename keeps the file the records were noted from.
        whole = listing_.Commit();
        if (!whole) keptTrusted_ = false;
    }
    RomUndoStack.clear();
    links_.context.CloseBiosImageFile();
    return whole;
}

void RomListing::AbandonRomListing() {
    if (!AnyOutput()) return;
    listing_.Discard();
    pendingUsed_ = 0;
    keptClosed_ = false;
    RomUndoStack.clear();
    links_.context.CloseBiosImageFile();
}

// Records which file the kept records describe, once everything is written.
void RomListing::NoteClosedFile(std::FILE* file) {
    struct stat info {};
    if (rollbackFailed_ || std::fflush(file) != 0 || fstat(fileno(file), &info) != 0) {
        keptTrusted_ = false;
        return;
    }
    kept_.device = info.st_dev;
    kept_.inode = info.st_ino;
    kept_.size = info.st_size;
    keptClosed_ = true;
}

const ListingRecords* RomListing::ClosedListingRecords() const {
    return keptClosed_ && keptTrusted_ ? &kept_ : nullptr;
}

void RomListing::CheckpointRomOutput() {
    if (!IsOpen()) return;
    // The size is counted as the records are written: asking the stream for
    // its position would cost a system call at every statement.
    RomCheckpointPosition = listingSize_;
    checkpointRecords_ = kept_.records.size();
    checkpointBytes_ = kept_.bytes.size();
    RomUndoStack.clear();
}

void RomListing::RollbackRomOutput() {
    if (!IsOpen()) return;
    const long inFile = listingSize_ - static_cast<long>(pendingUsed_);
    if (RomCheckpointPosition >= inFile) {
        // Only gathered text goes: the file holds nothing past the checkpoint.
        pendingUsed_ = static_cast<std::size_t>(RomCheckpointPosition - inFile);
    } else {
        pendingUsed_ = 0;
        std::FILE* file = listing_.get();
        std::fflush(file);
        // Should the cut fail, text of the discarded attempt could stay behind
        // the later records; the close then spoils the listing on purpose, so
        // that making the image fails instead of taking that text.
        if (ftruncate(fileno(file), RomCheckpointPosition) != 0) rollbackFailed_ = true;
        std::fseek(file, RomCheckpointPosition, SEEK_SET);
    }
    listingSize_ = RomCheckpointPosition;
    kept_.records.resize(checkpointRecords_);
    kept_.bytes.resize(checkpointBytes_);
    while (!RomUndoStack.empty()) {
        links_.flashBlocks.RestoreByte(RomUndoStack.back().byteIndex, RomUndoStack.back().value);
        RomUndoStack.pop_back();
    }
}
