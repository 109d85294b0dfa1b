// Splitting the flat image at the regions marked splitbin: each piece runs
// from where the previous one stopped through the last byte of a region
// whose follower is marked, and the next piece begins at that follower's
// lowest byte. Positions are physical addresses; the image holds them from
// its base (0, or the lowest written address when it is not zero padded).
#include <algorithm>
#include <cerrno>
#include <numeric>
#include <span>
#include <string>
#include <unordered_map>

#include "cc_hex.h"
#include "cc_origin.h"
#include "cc_outfile.h"
#include "cc_romimage.h"
#include "diskpath.h"

namespace {

constexpr uint32_t kLastPhysical = 0xFFFFF;

uint32_t PhysicalOf(ADDR24 address) {
    return (uint32_t{Addr24Page(address)} * kPageSize + Addr24Offset(address)) & kPhysicalMask;
}

// Input bytes [from, last] (physical) of an image that holds physical `base`
// at its offset 0, ending early where the image ends.
std::span<const uint8_t> PieceOf(std::span<const uint8_t> image, uint32_t base, uint32_t from, uint32_t last) {
    from = std::max(from, base);
    if (last < from || from - base >= image.size()) return {};
    const uint64_t end = std::min<uint64_t>(uint64_t{last} - base + 1, image.size());
    return image.subspan(from - base, static_cast<std::size_t>(end - (from - base)));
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

int RomImageWriter::WriteSplitImages(std::string_view sourcePath, std::span<const uint8_t> image,
                                     const std::vector<SplitRegion>& regions, int splitCount,
                                     vl::PendingFileSet& staged) {
    // The regions by the physical address of their lowest byte.
    std::vector<std::size_t> order(regions.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return regions[a].LowByte() < regions[b].LowByte(); });

    if (image.empty()) return 0;
    if (splitCount == 0) return 1;
    const uint32_t base = links_.inputs.ZeroPadBinFile() ? 0 : lowestAddress_;
    const uint64_t inputEnd = uint64_t{base} + image.size();

    uint32_t position = base;
    std::size_t searched = 0;
    for (int k = 0; k <= splitCount && std::max(position, base) < inputEnd; ++k) {
        const std::string number = std::to_string(k);
        vl::PendingOutputFile* piece = staged.Begin(OutputFilePath(sourcePath, "bin", number));
        vl::PendingOutputFile* hex = piece ? staged.Begin(OutputFilePath(sourcePath, "hex", number)) : nullptr;
        if (!hex) return 0;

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
        const std::span<const uint8_t> bytes = PieceOf(image, base, position, last);
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), piece->get()) != bytes.size()) {
            staged.NoteWriteError(*piece, errno);
            return 0;
        }
        if (!WriteIntelHex(bytes, hex->get())) {
            staged.NoteWriteError(*hex, errno);
            return 0;
        }
        if (!follower) break;
        position = follower->LowByte();
    }
    return 1;
}
