// A target link for tests: every call is recorded in order with its
// arguments; reads answer a pattern (or a script), the erase answers a set
// value, and a script run at each call may throw to play a failing link.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cc_targetlink.h"

struct LinkCall {
    std::string name;  // the operation, e.g. "WriteTargetPhysicalMemory"
    uint32_t address = 0;  // ADDR24 or physical address; the base of a download
    uint32_t count = 0;    // byte count; the size of a download; the value of a Set call
    std::vector<uint8_t> bytes;  // the data written
    // A download's other arguments, and the block offsets its filter took
    // (asked for every block from 0 below the size).
    std::string path, extension;
    uint32_t addressOffset = 0, fileOffset = 0;
    uint16_t filterArgument = 0;
    std::vector<uint32_t> acceptedBlocks;

    static LinkCall Make(std::string name, uint32_t address = 0, uint32_t count = 0,
                         std::vector<uint8_t> bytes = {}) {
        LinkCall call;
        call.name = std::move(name);
        call.address = address;
        call.count = count;
        call.bytes = std::move(bytes);
        return call;
    }

    // "Name(address, count)" in hexadecimal; Set calls as "Name(count)".
    std::string Brief() const {
        char text[96];
        if (name.rfind("Set", 0) == 0)
            std::snprintf(text, sizeof text, "%s(%u)", name.c_str(), count);
        else if (name == "EraseTargetFlash")
            std::snprintf(text, sizeof text, "%s(0x%X)", name.c_str(), address);
        else if (name == "ReconnectAtBiosBaudRate")
            std::snprintf(text, sizeof text, "%s", name.c_str());
        else
            std::snprintf(text, sizeof text, "%s(0x%X, %u)", name.c_str(), address, count);
        return text;
    }
};

class RecordingTargetLink final : public TargetLink {
public:
    void ReadTargetMemory(ADDR24 address, uint16_t count, uint8_t* buffer) override {
        Record(LinkCall::Make("ReadTargetMemory", address, count));
        for (uint16_t i = 0; i < count; ++i) buffer[i] = readByte(address, i);
    }
    void WriteTargetMemory(ADDR24 address, uint16_t count, const uint8_t* bytes) override {
        Record(LinkCall::Make("WriteTargetMemory", address, count, {bytes, bytes + count}));
    }
    void WriteTargetPhysicalMemory(uint32_t physical, uint16_t count, const uint8_t* data) override {
        Record(LinkCall::Make("WriteTargetPhysicalMemory", physical, count, {data, data + count}));
    }
    int EraseTargetFlash(uint32_t physical) override {
        Record(LinkCall::Make("EraseTargetFlash", physical));
        return eraseAnswer;
    }
    void DownloadFileToTarget(std::string_view path, std::string_view newExtension, uint32_t addressOffset,
                              uint32_t baseAddress, uint32_t size, const PacketFilter& filter,
                              uint16_t filterArgument, uint32_t fileOffset) override {
        LinkCall call = LinkCall::Make("DownloadFileToTarget", baseAddress, size);
        call.path = path;
        call.extension = newExtension;
        call.addressOffset = addressOffset;
        call.fileOffset = fileOffset;
        call.filterArgument = filterArgument;
        for (uint32_t offset = 0; offset < size; offset += 128)
            if (filter(offset, filterArgument)) call.acceptedBlocks.push_back(offset);
        Record(call);
    }
    int GetLinkRetryCount() const override { return retryCount; }
    void SetLinkRetryCount(int count) override {
        Record(LinkCall::Make("SetLinkRetryCount", 0, static_cast<uint32_t>(count)));
        retryCount = count;
    }
    int GetLinkTimeout() const override { return timeout; }
    void SetLinkTimeout(int milliseconds) override {
        Record(LinkCall::Make("SetLinkTimeout", 0, static_cast<uint32_t>(milliseconds)));
        timeout = milliseconds;
    }
    void ReconnectAtBiosBaudRate() override { Record(LinkCall::Make("ReconnectAtBiosBaudRate")); }

    // The calls' brief forms, in order.
    std::vector<std::string> Briefs() const {
        std::vector<std::string> briefs;
        for (const LinkCall& call : calls) briefs.push_back(call.Brief());
        return briefs;
    }
    // The recorded calls of one name.
    std::vector<LinkCall> Named(const std::string& name) const {
        std::vector<LinkCall> found;
        for (const LinkCall& call : calls)
            if (call.name == name) found.push_back(call);
        return found;
    }

    std::vector<LinkCall> calls;
    int retryCount = 3;
    int timeout = 1500;
    int eraseAnswer = 0;
    // The byte a read gives at index i of a read at `address`.
    std::function<uint8_t(ADDR24 address, uint16_t i)> readByte = [](ADDR24 address, uint16_t i) {
        return static_cast<uint8_t>(Addr24Offset(address) + i);
    };
    // Runs after each call is recorded; may throw.
    std::function<void(const LinkCall&)> script;

private:
    void Record(LinkCall call) {
        calls.push_back(std::move(call));
        if (script) script(calls.back());
    }
};
