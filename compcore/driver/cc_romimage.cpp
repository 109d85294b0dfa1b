/*
 * Turns the record listing of a compile into a binary image and an Intel HEX file, both staged in
 * the caller's pending set. WriteRomOutputFiles opens the listing, and WriteImage scans it for its
 * extent, lays down the BIOS, copies the records over it, patches the CRC and writes the files.
 * The scan must come first, because it chooses the record source and the start address that the
 * later steps use. A BIOS compile also keeps its root and xmem bytes in the writer; a later
 * program that includes the BIOS takes them from there.
 */
#include "cc_romimage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "cc_crc.h"
#include "cc_dlseg.h"
#include "cc_hex.h"
#include "cc_outfile.h"
#include "cc_romread.h"
#include "cc_status.h"
#include "diskpath.h"
#include "resources.h"
#include "xerr.h"

namespace {

constexpr uint32_t kOneMegabyte = 0x100000;
constexpr uint16_t kTopKb = 1024;
constexpr uint16_t kKbMargin = 4;
constexpr Crc16Table kCrcTable = MakeCrc16Table(kCrc16Polynomial);

uint32_t RecordPhysical(const ListingRecord& record) {
    return (uint32_t{record.page} * kPageSize + record.logical) & kPhysicalMask;
}

// Only the first three characters count, in either case: "BIN" and "binary" match, ".bin" and "bi"
// do not. The cast is needed because tolower is undefined for negative char values.
bool IsFlatImageExtension(std::string_view extension) {
    if (extension.size() < 3) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(extension[i])) != "bin"[i]) return false;
    return true;
}

// Buffered output can seem to succeed before the disk has taken it, so the flush is part of the
// result and a full disk is noticed here, not at the close.
bool WriteWhole(std::FILE* file, const std::vector<uint8_t>& bytes) {
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return written && std::fflush(file) == 0;
}

// Marks the flash blocks of a range that the download is to send.
void MarkFlashRange(FlashBlockMap& map, uint32_t physical, std::size_t count) {
    if (count == 0) return;
    const uint32_t size = FlashBlockMap::GetFlashBlockSize();
    // With 128-byte blocks, 0x81 bytes from 0x1000 end at 0x1080 and give blocks 0x20 and 0x21.
    // The sum is made in 64 bits so that it cannot wrap.
    const uint64_t last = (uint64_t{physical} + count - 1) / size;
    for (uint64_t block = physical / size; block <= last; ++block)
        if (!map.MarkBlock(static_cast<uint32_t>(block))) break;
}

}  // namespace

RomImageWriter::OutputNames RomImageWriter::MakeOutputNames(std::string_view sourcePath,
                                                            std::string_view listingExtension,
                                                            std::string_view imageExtension,
                                                            std::string_view hexExtension) {
    OutputNames names{OutputFilePath(sourcePath, listingExtension), OutputFilePath(sourcePath, imageExtension),
                      OutputFilePath(sourcePath, hexExtension)};
    if (names.listing.empty() || names.image.empty() || names.hex.empty()) THROW_AT(xInternal);
    return names;
}

// Writes may come in any order and overlap: later bytes win, and a gap before the offset is filled
// with zeros. Three bytes at offset 5 of an empty image leave 8 bytes, the first five zero.
bool RomImageWriter::ImageBytes::WriteAt(int64_t offset, const uint8_t* data, std::size_t count) {
    // Far more than the 1 MB address space an image maps: a wrong offset
    // fails instead of taking memory.
    constexpr int64_t kMostImageBytes = 16 * int64_t{kOneMegabyte};
    if (count == 0) return true;
    if (offset < 0 || offset + static_cast<int64_t>(count) > kMostImageBytes) return false;
    const std::size_t end = static_cast<std::size_t>(offset) + count;
    if (bytes.size() < end) bytes.resize(end, 0);
    std::copy(data, data + count, bytes.begin() + offset);
    return true;
}

// The physical address of the first image byte, valid once ScanListing has run. It must make the
// same choice as WriteRecordToImage, which places the records relative to that address.
uint32_t RomImageWriter::ImageBase() const {
    if (!flatImage_) return uint32_t{lowKb_} * 1024;
    return links_.inputs.ZeroPadBinFile() ? 0 : lowestAddress_;
}

void RomImageWriter::ClearBiosImages() {
    BiosRootImage_.clear();
    BiosXmemImage_.clear();
}

// Returns 0 or the code of the step that failed. After a failed BIOS compile the bytes captured so
// far are dropped, so that no later program is built on half a BIOS. imageBytes_ is filled only on
// success.
int RomImageWriter::WriteRomOutputFiles(std::string_view sourcePath, bool /*hexFlag*/, bool keepListing,
                                        std::string_view listingExtension, std::string_view hexExtension,
                                        std::string_view imageExtension, DLSegList* segments, uint16_t& lowKb,
                                        vl::PendingFileSet& staged, const ListingRecords* written) {
    const OutputNames names = MakeOutputNames(sourcePath, listingExtension, imageExtension, hexExtension);
    const bool biosRun = links_.inputs.CompilingBios();
    if (biosRun) {
        ClearBiosImages();
        // Kept with the images: later programs lay the BIOS's xmem code where
        // it was compiled, whatever region their own xmem code uses.
        const ImageOutputContext& in = links_.inputs;
        biosXmemBase_ = (in.Window().Addr24ToPhysical(in.XmemCodeRegionStart()) + in.BiosXmemOffset()) & kPhysicalMask;
    }
    imageBytes_.clear();
    std::string listingPath;
    vl::FilePtr listing = vl::OpenOnDisk(names.listing, "rb", &listingPath);
    const int result = listing ? WriteImage(listing.get(), names, imageExtension, segments, written, staged) : 1;
    lowKb = lowKb_;
    if (result != 0) {
        imageBytes_.clear();
        if (biosRun) ClearBiosImages();
        return result;
    }
    if (!keepListing) staged.RemoveOnCommit(listingPath);
    return 0;
}

// Returns 1 if an output cannot be begun, 2 for a malformed listing, 4 for a failed copy or image
// write, 5 for the CRC, 6 for the hex file, or kBiosImageMissing. The BIOS goes in before the
// records so that the program's bytes win where they overlap; the CRC follows because it sums the
// finished bytes.
int RomImageWriter::WriteImage(std::FILE* listing, const OutputNames& names, std::string_view imageExtension,
                               DLSegList* segments, const ListingRecords* written, vl::PendingFileSet& staged) {
    if (segments) segments->Clear();
    ScanListing(listing, segments, written);
    int32_t kbCount = span_;
    flatImage_ = IsFlatImageExtension(imageExtension);
    if (flatImage_) {
        lowKb_ = 0;
        kbCount = highKb_;
    }
    if (errorFlag_) return 2;
    ImageBytes image;
    const bool includeBios = links_.context.IncludeBiosFlag();
    if (includeBios && !WriteBiosIntoImage(image, kbCount, lowKb_)) return kBiosImageMissing;
    if (!CopyListingToImage(image)) return 4;
    if (includeBios && !links_.inputs.CompilingBios() && !PatchImageCrc(image, lowKb_)) return 5;
    vl::PendingOutputFile* imageFile = staged.Begin(names.image);
    vl::PendingOutputFile* hexFile = imageFile ? staged.Begin(names.hex) : nullptr;
    if (!hexFile) return 1;
    // Cleared so that a failed write does not report an error left by an earlier call.
    errno = 0;
    if (!WriteWhole(imageFile->get(), image.bytes)) {
        staged.NoteWriteError(*imageFile, errno);
        return 4;
    }
    if (!WriteIntelHex(image.bytes, hexFile->get())) {
        staged.NoteWriteError(*hexFile, errno);
        return 6;
    }
    imageBytes_ = std::move(image.bytes);
    return 0;
}

// ---- the first read: extent and segments ----

void RomImageWriter::ScanListing(std::FILE* listing, DLSegList* segments, const ListingRecords* written) {
    // The extremes start at opposite ends, so that the first record with bytes sets them.
    highKb_ = 0;
    lowKb_ = kTopKb;
    lowestAddress_ = kPhysicalMask;
    errorFlag_ = false;
    span_ = 0;
    fileRecords_.Clear();
    ListingRead got = ListingRead::End;
    // Kept records save parsing the text, but only if they still describe this file. In that case
    // records_ points at the caller's object, which must live until the records are copied.
    if (written != nullptr && written->DescribeFile(listing)) {
        records_ = written;
    } else {
        records_ = &fileRecords_;
        got = ReadListingFile(listing);
    }
    DLSegment lastRange;
    for (const ListingRecords::Record& record : records_->records) {
        lastRange = {record.physical, record.count};
        if (segments) segments->Add(lastRange);
        // An empty record has no last byte, and count - 1 would go wrong, so it does not affect
        // the extent.
        if (record.count != 0) NoteRecordExtent(lastRange.start, record.count);
    }
    if (got == ListingRead::Malformed) errorFlag_ = true;
    // The range of the last record goes in once more, as the reading that
    // ends the listing gives it again; it joins nodes that this range
    // strictly contained when it was first added.
    if (got == ListingRead::End && segments && !records_->records.empty()) segments->Add(lastRange);

    // A listing without bytes gives 0 - 1024, a negative span that WriteBiosIntoImage treats as 0.
    span_ = int32_t{highKb_} - lowKb_;
    const ImageOutputContext& in = links_.inputs;
    if (in.CompilingBios() || in.FlashKindFlag() || in.UseTcp()) {
        lowKb_ = 0;
        lowestAddress_ = 0;
    }
    // The BIOS lies from physical 0, so an image that carries it starts there.
    if (links_.context.IncludeBiosFlag()) lowestAddress_ = 0;
}

// Every record up to the first that does not read; how the reading ended.
ListingRead RomImageWriter::ReadListingFile(std::FILE* listing) {
    ListingRecord record;
    ListingRead got;
    while ((got = ReadListingRecord(listing, record)) == ListingRead::Record)
        fileRecords_.Add(RecordPhysical(record), record.count, record.bytes);
    return got;
}

// 400 bytes from 0x4000 end at 0x418F, in kilobyte 16, so from the starting values highKb_ becomes
// 20 and lowKb_ 16. A range ending at 0xFFFFF would give 1023 + 4 = 1027 and is cut to 1024. The
// low end rounds down to a kilobyte, while lowestAddress_ keeps the exact byte.
void RomImageWriter::NoteRecordExtent(uint32_t first, uint32_t count) {
    const uint32_t last = (first + count - 1) & kPhysicalMask;
    lowestAddress_ = std::min(lowestAddress_, first);
    if (uint32_t{highKb_} * 1024 < last) {
        // The margin stops at the top of the address space, so that a program
        // reaching its last kilobytes still fits the 1 MB an image can hold.
        highKb_ = static_cast<uint16_t>(std::min<uint32_t>((last >> 10) + kKbMargin, kTopKb));
        span_ = int32_t{highKb_} - lowKb_;
    }
    if (first < uint32_t{lowKb_} * 1024) {
        lowKb_ = static_cast<uint16_t>(first >> 10);
        span_ = int32_t{highKb_} - lowKb_;
    }
}

// ---- the BIOS in the image ----

bool RomImageWriter::FillZeros(ImageBytes& image, int64_t offset, int64_t count, uint16_t lowKb) {
    // The end is cut where the image would pass 1 MB: with lowKb 16 that is offset 1008 KB. An
    // offset already beyond it writes nothing and succeeds.
    const int64_t end = std::min<int64_t>(offset + count, int64_t{kOneMegabyte} - int64_t{lowKb} * 1024);
    static const uint8_t zeros[4096] = {};
    for (int64_t at = offset; at < end; at += sizeof zeros) {
        if (!image.WriteAt(at, zeros, static_cast<std::size_t>(std::min<int64_t>(sizeof zeros, end - at))))
            return false;
    }
    return true;
}

bool RomImageWriter::WriteBiosIntoImage(ImageBytes& image, int32_t kbCount, uint16_t lowKb) {
    const int64_t fill = int64_t{std::max(kbCount, 0)} * 1024;
    if (links_.inputs.CompilingBios()) return FillZeros(image, 0, fill, lowKb);

    const uint32_t base = uint32_t{lowKb} * 1024;
    const uint32_t rootEnd = links_.context.BiosRootCodeEnd();
    // Both bounds matter: the copy below reads the root up to rootEnd, and PatchImageCrc later
    // reads its first base bytes without a check of its own.
    if (BiosRootImage_.size() < std::max(rootEnd, base)) {
        links_.status.ShowCompileStatus(1, "%s", GetResourceString(kMsgBiosImageMissing));
        return false;
    }
    // Only root bytes from base on lie in the image: rootEnd 0x2000 and base 0x1000 leave 0x1000
    // bytes to copy.
    const int64_t prefix = int64_t{rootEnd} - base;
    if (prefix > 0 && !image.WriteAt(0, BiosRootImage_.data() + base, static_cast<std::size_t>(prefix)))
        return false;

    const int64_t xmemAt = int64_t{biosXmemBase_} - base;
    const ImageOutputContext& in = links_.inputs;
    if (!in.FlashKindFlag() && !in.UseTcp()) {
        return image.WriteAt(xmemAt, BiosXmemImage_.data(), BiosXmemImage_.size()) &&
               FillZeros(image, xmemAt + static_cast<int64_t>(BiosXmemImage_.size()), fill, lowKb);
    }
    // The image goes to the board from physical 0: the BIOS's blocks are sent too.
    if (!FillZeros(image, std::max<int64_t>(prefix, 0), fill, lowKb)) return false;
    MarkFlashRange(links_.flashBlocks, in.Window().Addr24ToPhysical(in.RootCodeRegionStart()), BiosRootImage_.size());
    // Written after the zeros, which would otherwise wipe it out where they overlap.
    if (!image.WriteAt(xmemAt, BiosXmemImage_.data(), BiosXmemImage_.size())) return false;
    MarkFlashRange(links_.flashBlocks, biosXmemBase_, BiosXmemImage_.size());
    return true;
}

// ---- the records into the image ----

bool RomImageWriter::CopyListingToImage(ImageBytes& image) {
    // Records go in listing order, so where two cover the same address the later one stays.
    for (const ListingRecords::Record& kept : records_->records) {
        if (!WriteRecordToImage(image, kept.physical, records_->bytes.data() + kept.firstByte, kept.count)) {
            errorFlag_ = true;
            return false;
        }
    }
    return true;
}

bool RomImageWriter::WriteRecordToImage(ImageBytes& image, uint32_t physical, const uint8_t* bytes,
                                        uint16_t count) {
    // With the lowest byte at 0x4100, an unpadded flat image puts physical 0x4190 at offset 0x90.
    // An image that is not flat starts at the whole kilobyte, 0x4000, and puts it at 0x190; a
    // padded flat one starts at 0.
    const uint32_t start = flatImage_ && !links_.inputs.ZeroPadBinFile() ? lowestAddress_ : uint32_t{lowKb_} * 1024;
    const uint32_t offset = (physical - start) & kPhysicalMask;
    if (links_.inputs.CompilingBios()) CaptureBiosBytes(offset, bytes, count);
    return image.WriteAt(offset, bytes, count);
}

// During a BIOS compile the image starts at physical 0, so the offset is the
// byte's physical address.
void RomImageWriter::CaptureBiosBytes(uint32_t physical, const uint8_t* bytes, uint16_t count) {
    const uint32_t rootEnd = links_.context.BiosRootCodeEnd();
    // Decided byte by byte, because a record may cross rootEnd. Bytes from rootEnd up to
    // biosXmemBase_ belong to neither part and are not kept.
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t x = physical + i;
        std::vector<uint8_t>* kept = nullptr;
        uint32_t index = 0;
        if (x < rootEnd) {
            kept = &BiosRootImage_;
            index = x;
        } else if (x >= biosXmemBase_) {
            kept = &BiosXmemImage_;
            index = x - biosXmemBase_;
        } else {
            continue;
        }
        if (kept->size() <= index) kept->resize(index + 1, 0);
        (*kept)[index] = bytes[i];
    }
}

// ---- the CRC ----

bool RomImageWriter::PatchImageCrc(ImageBytes& image, uint16_t lowKb) {
    // The CRC runs from physical 0 even if the image starts higher: the first base bytes come from
    // the kept BIOS root, the rest from the image.
    const uint32_t base = uint32_t{lowKb} * 1024;
    const uint32_t field = links_.inputs.CrcFieldAddress();
    const uint32_t stamp = links_.inputs.TimeStampAddress();
    // The CRC field itself and the time stamp count as zeros.
    auto counted = [&](uint32_t at, uint8_t byte) -> uint8_t {
        // The unsigned subtraction tests a range in one comparison: an address below the field
        // wraps to a huge number and is counted as it is.
        return (at - field < 2 || at - stamp < 4) ? 0 : byte;
    };
    uint16_t crc = 0;
    for (uint32_t i = 0; i < base; ++i) crc = Crc16TableStep(kCrcTable, counted(i, BiosRootImage_[i]), crc);
    uint32_t at = base;
    for (uint8_t byte : image.bytes) crc = Crc16TableStep(kCrcTable, counted(at++, byte), crc);
    const uint16_t value = links_.inputs.IncludeTimeStamp() ? crc : 0xFFFF;
    // Stored low byte first, so 0x1234 becomes 34 12. A field that lies below base gives a
    // negative offset, which WriteAt refuses.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    if (!image.WriteAt(int64_t{field} - base, bytes, 2)) {
        errorFlag_ = true;
        return false;
    }
    return true;
}
