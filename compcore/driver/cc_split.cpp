// Splitting the flat image at the regions marked splitbin: each piece runs
// from where the previous one stopped through the last byte of a region
// whose follower is marked, and the next piece begins at that follower's
// lowest byte. Positions are physical addresses; the image holds them from
// its base (0, or the lowest written address when it is not zero padded).
#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "cc_hex.h"
#include "cc_origin.h"
#include "cc_outfile.h"
#include "cc_romimage.h"
#include "diskpath.h"

namespace {

constexpr std::size_t kCopyBlock = 512;
constexpr uint32_t kLastPhysical = 0xFFFFF;

uint32_t PhysicalOf(ADDR24 address) {
    return (uint32_t{Addr24Page(address)} * kPageSize + Addr24Offset(address)) & kPhysicalMask;
}

// Copies input bytes [from, last] (physical) into the piece; the input holds
// physical `base` at its offset 0. Stops early at the end of the input.
bool CopyPiece(std::FILE* input, uint32_t base, uint32_t from, uint32_t last, std::FILE* piece) {
    from = std::max(from, base);
    if (last < from) return true;
    if (std::fseek(input, static_cast<long>(from - base), SEEK_SET) != 0) return false;
    uint64_t remaining = uint64_t{last} - from + 1;
    uint8_t buffer[kCopyBlock];
    while (remaining != 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>(remaining, kCopyBlock));
        const std::size_t got = std::fread(buffer, 1, wanted, input);
        if (got != 0 && std::fwrite(buffer, 1, got, piece) != got) return false;
        if (got < wanted) return !std::ferror(input);
        remaining -= got;
    }
    return true;
}

}  // namespace

uint32_t SplitRegion::LowByte() const {
    const uint32_t at = PhysicalOf(start);
    return upward ? at : (at - static_cast<uint32_t>(size) + 1) & kPhysicalMask;
}

uint32_t SplitRegion::HighByte() const {
    const uint32_t at = PhysicalOf(start);
    return upward ? (at + static_cast<uint32_t>(size) - 1) & kPhysicalMask : at;
}

std::vector<SplitRegion> SplitRegionsOf(const OriginRegions& regions) {
    const auto& list = regions.List();
    std::unordered_map<const OriginDirective*, int> index;
    for (std::size_t i = 0; i < list.size(); ++i) index[list[i].get()] = static_cast<int>(i);
    std::vector<SplitRegion> result;
    for (const auto& region : list) {
        SplitRegion r;
        r.start = region->start;
        r.size = region->size;
        r.upward = region->FillsUpward();
        r.splitbin = region->splitbin != 0;
        if (region->followOn) {
            auto found = index.find(region->followOn);
            if (found != index.end()) r.follower = found->second;
        }
        result.push_back(r);
    }
    return result;
}

int RomImageWriter::WriteSplitImages(std::string_view sourcePath, const std::vector<SplitRegion>& regions,
                                     int splitCount) {
    // The regions by the physical address of their lowest byte.
    std::vector<std::size_t> order(regions.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return regions[a].LowByte() < regions[b].LowByte(); });

    vl::FilePtr input = vl::OpenOnDisk(OutputFilePath(sourcePath, "bin"), "rb");
    if (!input) return 0;
    if (splitCount == 0) return 1;
    if (std::fseek(input.get(), 0, SEEK_END) != 0) return 0;
    const long inputSize = std::ftell(input.get());
    if (inputSize < 0) return 0;
    const uint32_t base = links_.inputs.ZeroPadBinFile() ? 0 : lowestAddress_;
    const uint64_t inputEnd = uint64_t{base} + static_cast<uint64_t>(inputSize);

    uint32_t position = base;
    std::size_t searched = 0;
    for (int k = 0; k <= splitCount && std::max(position, base) < inputEnd; ++k) {
        const std::string number = std::to_string(k);
        // Each piece and its HEX file go to temporaries first: one that cannot
        // be written whole leaves the earlier file of its name.
        PendingOutputFile piece;
        if (!piece.Open(OutputFilePath(sourcePath, "bin", number))) return 0;

        // The next region whose follower starts a new piece; the search goes
        // on after the region found last.
        uint32_t last = kLastPhysical;
        const SplitRegion* follower = nullptr;
        while (searched < order.size() && !follower) {
            const SplitRegion& region = regions[order[searched++]];
            if (region.follower >= 0 && regions[static_cast<std::size_t>(region.follower)].splitbin) {
                follower = &regions[static_cast<std::size_t>(region.follower)];
                last = region.HighByte();
            }
        }
        if (!CopyPiece(input.get(), base, position, last, piece.get())) return 0;

        PendingOutputFile hex;
        if (!hex.Open(OutputFilePath(sourcePath, "hex", number)) || !WriteIntelHex(piece.get(), hex.get()) ||
            !piece.Commit() || !hex.Commit())
            return 0;
        if (!follower) break;
        position = follower->LowByte();
    }
    return 1;
}
