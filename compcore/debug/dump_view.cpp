/*
 * Keeps a memory dump's address in step with scroll-bar moves and typed text, and writes memory or
 * flash out to files. The dump state inside DebugViews is the shared piece: a scroll moves its
 * address first, and FillDumpLines then reads the rows. Typed text becomes an address or a refusal
 * number without touching that state, while a logical file dump moves the state's address on block
 * by block. The flash copy stands apart: the image is opened first, the open file goes to the
 * writer, and the caller closes it.
 */
#include "dump_view.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "xerr.h"

namespace {

// Scroll-bar codes.
enum : int {
    // Code 8 has no name here; MoveDumpAddress lets it fall to its default case, which keeps the
    // row.
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kTop = 6,
    kBottom = 7,
};

// The last row still leaves room for eight full rows: 0xFFF80 plus 0x80 bytes ends at 0xFFFFF, and
// 0xFF80 plus 0x80 ends at 0xFFFF.
constexpr uint32_t kPhysicalMaxRow = 0xFFF8;
constexpr uint32_t kLogicalMaxRow = 0xFF8;
constexpr uint32_t kRowBytes = DebugViews::kDumpRowBytes;
constexpr uint32_t kPageRows = DebugViews::kDumpRows;
constexpr uint32_t kBlockBytes = DebugViews::kDumpBytes;
constexpr uint32_t kFlashChunk = 4096;

// The physical address a logical dump address stands for (page counted in
// 4 KB steps, as the dump window numbers its rows).
uint32_t LogicalDumpPhysical(ADDR24 address) {
    return (uint32_t{Addr24Page(address)} * kPageSize + Addr24Offset(address)) & kPhysicalMask;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Hexadecimal digits from `at`; false when there are none or too many.
bool ReadHex(const std::string& text, size_t& at, size_t maxDigits, uint32_t& value) {
    const size_t from = at;
    value = 0;
    while (at < text.size() && IsHex(text[at])) {
        // Refuses at the first digit too many. The callers allow eight at most, so the value fits
        // 32 bits.
        if (at - from == maxDigits) return false;
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
        value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        ++at;
    }
    return at > from;
}

size_t SkipBlanks(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

}  // namespace

DumpRowPosition DumpPosition(const DumpState& dump) {
    DumpRowPosition position;
    if (dump.DumpPhysicalMode) {
        position.maxRow = kPhysicalMaxRow;
        position.row = dump.DumpPhysicalAddress >> 4;
    } else {
        position.maxRow = kLogicalMaxRow;
        position.row = LogicalDumpPhysical(dump.DumpLogicalAddress & 0xFFFFFF) >> 4;
    }
    // E:E000 stands for 0x1C000, row 0x1C00, which is past the logical bar and so shows as 0xFF8.
    position.row = std::min(position.row, position.maxRow);
    return position;
}

std::optional<DumpRowPosition> MoveDumpAddress(DumpState& dump, int code, uint32_t thumb) {
    if (code == kThumbPosition) return std::nullopt;
    const bool physical = dump.DumpPhysicalMode;
    const uint32_t maxRow = physical ? kPhysicalMaxRow : kLogicalMaxRow;
    uint32_t row = 0;
    uint32_t base = 0;
    if (physical) {
        row = dump.DumpPhysicalAddress >> 4;
    } else {
        dump.DumpLogicalAddress &= 0xFFFFFF;
        const uint32_t at = LogicalDumpPhysical(dump.DumpLogicalAddress);
        row = at >> 4;
        // For page 0 the base is 0, so rebuilding the address from its row drops the low four
        // bits: 0x1234 becomes 0x1230.
        base = dump.DumpLogicalAddress - at;
    }
    // Rows moved, for an address typed with its page (its row numbers are
    // not the page's own).
    int32_t delta = 0;
    switch (code) {
    case kLineUp:
        if (row == 0) {
            row = maxRow;
        } else {
            --row;
            delta = -1;
        }
        break;
    case kLineDown:
        ++row;
        delta = 1;
        if (row > maxRow) {
            if (physical) {
                row = 0;
            } else {
                // Past the last row the address simply moves on a line.
                base = dump.DumpLogicalAddress;
                row = 1;
            }
        }
        break;
    case kPageUp:
        // The row is unsigned: row 3 becomes 0xFFFFFFFB, which the check after the switch turns
        // into row 0.
        row -= kPageRows;
        delta = -static_cast<int32_t>(kPageRows);
        break;
    case kPageDown:
        row += kPageRows;
        delta = static_cast<int32_t>(kPageRows);
        break;
    case kThumbTrack: row = thumb; break;
    case kTop:
        row = 0;
        // With row 0 this base leaves an address typed without its page exactly where it is, low
        // digits included.
        if (!physical) base = dump.DumpLogicalAddress;
        break;
    case kBottom: row = maxRow; break;
    default: break;
    }
    if (row > maxRow) row = 0;  // also a row that went below 0
    if (physical)
        dump.DumpPhysicalAddress = row * kRowBytes;
    else if (dump.DumpPageQualified)
        dump.DumpLogicalAddress += static_cast<uint32_t>(delta * static_cast<int32_t>(kRowBytes));
    else
        dump.DumpLogicalAddress = base + row * kRowBytes;
    return DumpRowPosition{row, maxRow};
}

DumpScroller::DumpScroller(DebugViews& views, DebugTextWindow& window, std::function<void(xErr&)> showError)
    : views_(views), window_(window), showError_(std::move(showError)) {}

// Going down first keeps the line up from finding row 0 and wrapping to the last row: address 0
// becomes 0x10 and returns to 0, not to 0xFF80.
std::optional<DumpRowPosition> DumpScroller::Start() {
    DumpState& dump = views_.Dump();
    dump.DumpPhysicalAddress += kRowBytes;
    dump.DumpLogicalAddress += kRowBytes;
    return Scroll(kLineUp, 0);
}

std::optional<DumpRowPosition> DumpScroller::Scroll(int code, uint32_t thumb) {
    // Tested before the address moves, so a dropped move leaves the dump state as it was.
    if (refilling_) return std::nullopt;
    DumpState& dump = views_.Dump();
    const std::optional<DumpRowPosition> position = MoveDumpAddress(dump, code, thumb);
    if (!position) return std::nullopt;
    // The flag stays up while a failure is shown, so that the box's own
    // events cannot start another read.
    refilling_ = true;
    try {
        views_.FillDumpLines(dump.DumpPhysicalAddress, &window_, false, nullptr);
    } catch (xErr& error) {
        if (showError_) showError_(error);
    }
    refilling_ = false;
    // Returned after a failed read too, because the address has already moved and the scroll bar
    // has to match it.
    return position;
}

ParsedDumpAddress ParseDumpAddress(const std::string& text, bool physical, const Addr24Window& window) {
    ParsedDumpAddress parsed;
    // Blanks are accepted in front only; the later checks that the text is used up refuse "12 34".
    size_t at = SkipBlanks(text);
    uint32_t value = 0;
    if (physical) {
        if (!ReadHex(text, at, 6, value) || at != text.size()) {
            parsed.refusal = kMsgBadPhysicalAddress;
            return parsed;
        }
        parsed.address = {value, window.PhysicalToAddr24(value), false};
        return parsed;
    }
    // Set in advance, so that the early returns below carry it; only a fully accepted text clears
    // it.
    parsed.refusal = kMsgBadLogicalAddress;
    if (!ReadHex(text, at, 8, value)) return parsed;
    if (at < text.size() && text[at] == ':') {
        uint32_t logical = 0;
        ++at;
        if (value > 0xFF || !ReadHex(text, at, 4, logical) || at != text.size()) return parsed;
        const ADDR24 address = MakeAddr24(static_cast<uint8_t>(value), static_cast<uint16_t>(logical));
        parsed.address = {window.Addr24ToPhysical(address), address, true};
    } else {
        // Without a page only root addresses pass: DFFF is accepted, E000 is not.
        if (at != text.size() || value >= 0xE000) return parsed;
        parsed.address = {value, value, false};
    }
    parsed.refusal = kNoMessage;
    return parsed;
}

long DumpByteCount(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const long count = std::strtol(start, &end, 10);
    // Text after the number is ignored, so "200 bytes" gives 200. A negative number comes back as
    // it is, and WriteDumpFile counts it as 0.
    return end == start ? static_cast<long>(kBlockBytes) : count;
}

void WriteDumpFile(DebugViews& views, const Addr24Window& window, uint32_t start, long count, std::ostream& out) {
    DumpState& dump = views.Dump();
    // Summed in 64 bits so that a start near the top of the 32-bit range cannot wrap. With start
    // 0x4005 and count 200 the end is 0x40CD, so the blocks are 0x4000 and 0x4080.
    const uint64_t end = uint64_t{start} + static_cast<uint64_t>(std::max(count, 0L));
    for (uint64_t block = start & ~(kRowBytes - 1); block < end; block += kBlockBytes) {
        views.FillDumpLines(static_cast<uint32_t>(block), nullptr, true, &out);
        if (!dump.DumpPhysicalMode) dump.DumpLogicalAddress = window.Addr24Add(dump.DumpLogicalAddress, kBlockBytes);
    }
}

std::FILE* OpenFlashImage(const std::string& path, const std::function<bool()>& askOverwrite, int& error) {
    error = 0;
    // The "x" makes testing for the file and creating it one step, so a file that appears in
    // between is not truncated.
    if (std::FILE* file = std::fopen(path.c_str(), "wbx")) return file;
    if (errno != EEXIST) {
        error = errno;
        return nullptr;
    }
    // An empty callback counts as a refusal, and `error` stays 0.
    if (!askOverwrite || !askOverwrite()) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) error = errno;
    return file;
}

uint32_t WriteFlashImage(std::FILE* file, uint32_t flashSize, const std::string& name, const FlashImageSteps& steps) {
    std::vector<uint8_t> chunk(kFlashChunk);
    uint32_t written = 0;
    while (written < flashSize) {
        const uint32_t count = std::min(kFlashChunk, flashSize - written);
        steps.read(written, count, chunk.data());
        // Cleared so that a short write that sets no code is not reported with an older one.
        errno = 0;
        // Flushing each chunk brings a full disk to light here and not at the caller's fclose;
        // only flushed chunks are counted in `written`.
        if (std::fwrite(chunk.data(), 1, count, file) != count || std::fflush(file) != 0) {
            if (steps.writeError) steps.writeError(errno);
            break;
        }
        written += count;
        if (steps.status) {
            char text[600];
            std::snprintf(text, sizeof text, "Writing %ld of %ld to %s", static_cast<long>(written),
                          static_cast<long>(flashSize), name.c_str());
            steps.status(text);
        }
    }
    return written;
}
