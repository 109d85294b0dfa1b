#include "cc_dlp.h"

#include <algorithm>

#include "cc_crc.h"
#include "cc_dlseg.h"
#include "cc_outfile.h"
#include "cc_romimage.h"
#include "cc_status.h"
#include "diskpath.h"
#include "resources.h"

namespace {

constexpr std::size_t kReadPiece = 256;
constexpr std::size_t kHeaderCrcAt = 126;
constexpr std::size_t kSegmentCountAt = 32;

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(std::span<const uint8_t, kMmuViewSize> view, std::size_t at) {
    return uint32_t{view[at]} | uint32_t{view[at + 1]} << 8 | uint32_t{view[at + 2]} << 16 |
           uint32_t{view[at + 3]} << 24;
}

// Offsets of the memory view's fields the header takes.
enum : std::size_t {
    kViewRootCodeStart = 0,
    kViewRootCodeEnd = 4,
    kViewXmemCodeStart = 8,
    kViewXmemCodeEnd = 12,
    kViewXdataStart = 24,
    kViewXdataEnd = 28,
    kViewStackStart = 36,
};

void FillHeader(const DownloadPackageInputs& in, uint8_t (&header)[kPackageHeaderSize]) {
    std::fill(std::begin(header), std::end(header), 0);
    auto physical = [&](std::size_t field) { return in.window.Addr24ToPhysical(Get32(in.mmuView, field)); };
    const uint32_t rootPage = Addr24Page(Get32(in.mmuView, kViewRootCodeStart));
    Put32(header + 0, (rootPage * kPageSize + in.programRootCodeStart) & kPhysicalMask);
    Put32(header + 4, physical(kViewRootCodeEnd));
    Put32(header + 8, physical(kViewXmemCodeStart));
    Put32(header + 12, physical(kViewXmemCodeEnd));
    Put32(header + 16, uint32_t{in.mmuView[kViewStackStart]} | uint32_t{in.mmuView[kViewStackStart + 1]} << 8);
    Put32(header + 24, physical(kViewXdataStart));
    Put32(header + 28, physical(kViewXdataEnd));
    header[kSegmentCountAt] = static_cast<uint8_t>(in.segments.Count());
    header[kSegmentCountAt + 1] = static_cast<uint8_t>(in.segments.Count() >> 8);
    const uint16_t crc = Crc16(header, kHeaderCrcAt);
    header[kHeaderCrcAt] = static_cast<uint8_t>(crc);
    header[kHeaderCrcAt + 1] = static_cast<uint8_t>(crc >> 8);
}

bool Write(std::FILE* file, const uint8_t* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, file) == count;
}

enum class SegmentCopy { Done, BelowImage, ReadFailed, WriteFailed };

SegmentCopy CopySegment(std::FILE* image, uint32_t imageBase, const DLSegment& segment, std::FILE* package) {
    if (segment.start < imageBase) return SegmentCopy::BelowImage;
    if (std::fseek(image, static_cast<long>(segment.start - imageBase), SEEK_SET) != 0)
        return SegmentCopy::BelowImage;
    uint8_t record[16] = {};
    Put32(record, segment.start);
    Put32(record + 4, segment.length);
    if (!Write(package, record, sizeof record)) return SegmentCopy::WriteFailed;
    uint16_t crc = 0;
    uint8_t buffer[kReadPiece];
    for (uint32_t remaining = segment.length; remaining != 0;) {
        const std::size_t piece = std::min<std::size_t>(remaining, kReadPiece);
        if (std::fread(buffer, piece, 1, image) != 1) return SegmentCopy::ReadFailed;
        crc = Crc16(buffer, piece, crc);
        if (!Write(package, buffer, piece)) return SegmentCopy::WriteFailed;
        remaining -= static_cast<uint32_t>(piece);
    }
    const uint8_t tail[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
    return Write(package, tail, 2) ? SegmentCopy::Done : SegmentCopy::WriteFailed;
}

}  // namespace

bool WriteDownloadPackage(const DownloadPackageInputs& in, CompileStatus& status) {
    auto box = [&](MessageId number) { status.ShowCompileStatus(1, "%s", GetResourceString(number)); };
    PendingOutputFile package;
    if (!package.Open(OutputFilePath(in.sourcePath, "DLP"))) {
        box(kMsgPackageNotCreated);
        return false;
    }
    vl::FilePtr image = vl::OpenOnDisk(OutputFilePath(in.sourcePath, "BIN"), "rb");
    if (!image) {
        box(kMsgPackageReadFailed);
        return false;
    }
    uint8_t header[kPackageHeaderSize];
    FillHeader(in, header);
    if (!Write(package.get(), header, sizeof header)) {
        box(kMsgPackageNotCreated);
        return false;
    }
    for (const DLSegment& segment : in.segments) {
        switch (CopySegment(image.get(), in.imageBase, segment, package.get())) {
            case SegmentCopy::Done: continue;
            case SegmentCopy::BelowImage:
                status.ShowCompileStatus(
                    1, "%s",
                    FormatNumbered(kMsgPackageSeekFailed, static_cast<long>(int64_t{segment.start} - in.imageBase))
                        .c_str());
                return false;
            case SegmentCopy::ReadFailed: box(kMsgPackageReadFailed); return false;
            case SegmentCopy::WriteFailed: box(kMsgPackageNotCreated); return false;
        }
    }
    if (!package.Commit()) {
        box(kMsgPackageNotCreated);
        return false;
    }
    if (!in.compilingBios) box(kMsgFilesWritten);
    return true;
}
