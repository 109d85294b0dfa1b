/*
 * Writes the package front to back without seeking: FillHeader turns the memory view into 128
 * bytes, then CopySegment adds a record, the bytes and their CRC for one segment at a time. The
 * segment count and the header CRC are known before the first write, so nothing is patched
 * afterwards. CopySegment only reports an outcome; WriteDownloadPackage turns it into a box and
 * stops at the first failure. The file stays in the caller's staged set, which the caller must
 * commit or discard.
 */
#include "cc_dlp.h"

#include <algorithm>
#include <cerrno>

#include "cc_crc.h"
#include "cc_dlseg.h"
#include "cc_outfile.h"
#include "cc_status.h"
#include "diskpath.h"
#include "resources.h"

namespace {

// The CRC fills the header's last two bytes, so its offset is also the number of bytes it covers.
constexpr std::size_t kHeaderCrcAt = 126;
constexpr std::size_t kSegmentCountAt = 32;

// Stores the low byte first whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 would
// overflow a signed int. The caller keeps at + 3 below kMmuViewSize.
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
    // Only two bytes are read here; the other fields take four.
    kViewStackStart = 36,
};

void FillHeader(const DownloadPackageInputs& in, uint8_t (&header)[kPackageHeaderSize]) {
    std::fill(std::begin(header), std::end(header), 0);
    auto physical = [&](std::size_t field) { return in.window.Addr24ToPhysical(Get32(in.mmuView, field)); };
    // Only the page comes from the view; the offset within the root segment is
    // programRootCodeStart. Page 1 with start 0x0200 gives 0x1200.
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
    // Must come after all other fields, since it covers them and the bytes left zero.
    const uint16_t crc = Crc16(header, kHeaderCrcAt);
    header[kHeaderCrcAt] = static_cast<uint8_t>(crc);
    header[kHeaderCrcAt + 1] = static_cast<uint8_t>(crc >> 8);
}

bool Write(std::FILE* file, const uint8_t* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, file) == count;
}

enum class SegmentCopy { Done, BelowImage, PastImage, WriteFailed };

SegmentCopy CopySegment(std::span<const uint8_t> image, uint32_t imageBase, const DLSegment& segment,
                        std::FILE* package) {
    // Checked first, because the unsigned subtraction below would wrap to a huge offset.
    if (segment.start < imageBase) return SegmentCopy::BelowImage;
    const uint64_t offset = segment.start - imageBase;
    uint8_t record[16] = {};
    Put32(record, segment.start);
    Put32(record + 4, segment.length);
    if (!Write(package, record, sizeof record)) return SegmentCopy::WriteFailed;
    // The sum is made in 64 bits so that it cannot wrap, and it guards subspan, which needs a
    // range inside the image. The record is already in the file by now, so a failure leaves a
    // partial package.
    if (offset + segment.length > image.size()) return SegmentCopy::PastImage;
    const std::span<const uint8_t> bytes = image.subspan(static_cast<std::size_t>(offset), segment.length);
    const uint16_t crc = Crc16(bytes.data(), bytes.size());
    const uint8_t tail[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
    return Write(package, bytes.data(), bytes.size()) && Write(package, tail, 2) ? SegmentCopy::Done
                                                                                   : SegmentCopy::WriteFailed;
}

}  // namespace

bool WriteDownloadPackage(const DownloadPackageInputs& in, vl::PendingFileSet& staged, CompileStatus& status) {
    auto box = [&](MessageId number) { status.ShowCompileStatus(1, "%s", GetResourceString(number)); };
    // 2074, naming the package and why when it could not be begun or written.
    auto notMade = [&] {
        status.ShowCompileStatus(1, "%s", WithFailedFile(GetResourceString(kMsgPackageNotCreated), staged).c_str());
        return false;
    };
    vl::PendingOutputFile* file = staged.Begin(OutputFilePath(in.sourcePath, "DLP"));
    if (!file) return notMade();
    uint8_t header[kPackageHeaderSize];
    FillHeader(in, header);
    // Cleared so that a short write which sets no errno is not explained by an older error.
    errno = 0;
    if (!Write(file->get(), header, sizeof header)) {
        staged.NoteWriteError(*file, errno);
        return notMade();
    }
    for (const DLSegment& segment : in.segments) {
        switch (CopySegment(in.image, in.imageBase, segment, file->get())) {
            case SegmentCopy::Done: continue;
            case SegmentCopy::BelowImage:
                // The difference is negative here, so it is taken in 64-bit signed arithmetic:
                // start 0x800 with base 0x1000 gives -2048.
                status.ShowCompileStatus(
                    1, "%s",
                    FormatNumbered(kMsgPackageSeekFailed, static_cast<long>(int64_t{segment.start} - in.imageBase))
                        .c_str());
                return false;
            case SegmentCopy::PastImage: box(kMsgPackageReadFailed); return false;
            case SegmentCopy::WriteFailed: staged.NoteWriteError(*file, errno); return notMade();
        }
    }
    return true;
}
