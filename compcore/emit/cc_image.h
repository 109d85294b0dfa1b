// An image of target memory held in memory: 1 MB by physical address. It
// takes the bytes the caches flush (recording every write in order) and
// answers reads of them, so that emission can run without a board or a
// listing file.
#pragma once
#include <cstdint>
#include <vector>

#include "cc_addr24.h"
#include "cc_emitseams.h"

class MemoryImage final : public ImageSink, public TargetReader {
public:
    static constexpr uint32_t kSize = 0x100000;

    struct Write {
        ADDR24 address;
        std::vector<uint8_t> bytes;
    };

    // Whether every write is also kept in order (for tests to look at): a
    // compile keeps none, as its log would only grow with the program.
    enum class WriteLog { Keep, None };

    // Addresses are placed by the window of the compilation.
    explicit MemoryImage(const Addr24Window& window, WriteLog log = WriteLog::Keep)
        : window_(window), memory_(kSize, 0), keepWrites_(log == WriteLog::Keep) {}

    void EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) override;
    void ReadTargetMemory(ADDR24 address, uint16_t count, uint8_t* buffer) override;

    uint8_t ByteAt(uint32_t physical) const { return memory_[physical & (kSize - 1)]; }
    const std::vector<Write>& Writes() const { return writes_; }
    // For a test that looks at a whole compile's writes.
    void SetWriteLog(WriteLog log) { keepWrites_ = log == WriteLog::Keep; }
    void ClearWrites() { writes_.clear(); }

private:
    const Addr24Window& window_;
    std::vector<uint8_t> memory_;
    std::vector<Write> writes_;
    bool keepWrites_;
};
