// An image of target memory held in memory: 1 MB by physical address, in
// 4 KB pages made when first written (a page never written reads as zeros,
// and a run that writes little costs little). It takes the bytes the caches
// flush and answers reads of them, so that emission can run without a board
// or a listing file.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cc_addr24.h"
#include "cc_emitseams.h"

class MemoryImage final : public ImageSink, public TargetReader {
public:
    static constexpr uint32_t kSize = 0x100000;

    // Addresses are placed by the window of the compilation.
    explicit MemoryImage(const Addr24Window& window) : window_(window) {}

    void EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) override;
    void ReadTargetMemory(ADDR24 address, uint16_t count, uint8_t* buffer) override;

    uint8_t ByteAt(uint32_t physical) const;

private:
    const Addr24Window& window_;
    static constexpr uint32_t kPageBytes = 0x1000;
    using Page = std::array<uint8_t, kPageBytes>;
    uint8_t& WritableByte(uint32_t physical);
    bool WindowRunsFollowPhysicalMemory() const;
    void WriteRun(uint32_t physical, const uint8_t* bytes, uint32_t count);

    std::array<std::unique_ptr<Page>, kSize / kPageBytes> pages_;
};
