// An in-memory image that also keeps every write in order, for tests that
// check which flushes reached the image (where each began, how long it
// was), not only the bytes that ended up there.
#pragma once
#include <cstdint>
#include <vector>

#include "cc_addr24.h"
#include "cc_emitseams.h"
#include "cc_image.h"

class RecordingImage final : public ImageSink, public TargetReader {
public:
    struct Write {
        ADDR24 address;
        std::vector<uint8_t> bytes;
    };

    explicit RecordingImage(const Addr24Window& window) : image_(window) {}

    void EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) override {
        writes_.push_back({address, std::vector<uint8_t>(bytes, bytes + count)});
        image_.EmitImageBytes(count, address, bytes);
    }
    void ReadTargetMemory(ADDR24 address, uint16_t count, uint8_t* buffer) override {
        image_.ReadTargetMemory(address, count, buffer);
    }

    uint8_t ByteAt(uint32_t physical) const { return image_.ByteAt(physical); }
    const std::vector<Write>& Writes() const { return writes_; }
    void ClearWrites() { writes_.clear(); }

private:
    MemoryImage image_;
    std::vector<Write> writes_;
};
