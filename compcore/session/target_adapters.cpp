/*
 * Connects the compiler to the board and the disassembler to the compiler through small adapters.
 * Memory, flash and download calls go to the requests object, retry and timeout settings to the
 * comm object, and reconnecting to a routine the caller supplies. LinkTarget and LinkBoardInfo own
 * their adapters, so the references they hand out end with them, while the requests and comm
 * objects stay the caller's and must live longer. The disassembler's host reads the compiler at
 * each call, so its answers follow the latest compile.
 */
#include "target_adapters.h"

#include <algorithm>
#include <string>

#include "cc_compiler.h"
#include "cc_parseglue.h"
#include "cc_targetlink.h"
#include "idblock.h"

namespace {

class RequestsTargetLink final : public TargetLink {
public:
    RequestsTargetLink(TargetRequests& requests, TargetComm& comm, std::function<void()> reconnect)
        : requests_(requests), comm_(comm), reconnect_(std::move(reconnect)) {}

    void ReadTargetMemory(ADDR24 address, uint16_t count, uint8_t* buffer) override {
        requests_.ReadTargetMemory(address, count, buffer);
    }
    void WriteTargetMemory(ADDR24 address, uint16_t count, const uint8_t* bytes) override {
        requests_.WriteTargetMemory(address, count, bytes);
    }
    void WriteTargetPhysicalMemory(uint32_t physical, uint16_t count, const uint8_t* data) override {
        requests_.WriteTargetPhysicalMemory(physical, count, data);
    }
    // Nonzero means that the board refused the erase and 0 that it was done, so the result must
    // not be read as a success flag.
    int EraseTargetFlash(uint32_t physical) override { return requests_.EraseTargetFlash(physical) ? 1 : 0; }
    void DownloadFileToTarget(std::string_view path, std::string_view newExtension, uint32_t addressOffset,
                              uint32_t baseAddress, uint32_t size, const PacketFilter& filter,
                              uint16_t filterArgument, uint32_t fileOffset) override {
        // A string_view need not end in a null, so both names are copied into strings. These
        // temporaries last until the call returns.
        requests_.DownloadFileToTarget(std::string(path), std::string(newExtension), addressOffset, baseAddress, size,
                                       filter, filterArgument, fileOffset);
    }
    int GetLinkRetryCount() const override { return comm_.GetLinkRetryCount(); }
    void SetLinkRetryCount(int count) override { comm_.SetLinkRetryCount(count); }
    int GetLinkTimeout() const override { return comm_.GetLinkTimeout(); }
    void SetLinkTimeout(int milliseconds) override { comm_.SetLinkTimeout(milliseconds); }
    void ReconnectAtBiosBaudRate() override {
        // Calling an empty std::function throws std::bad_function_call; with this test a caller
        // may pass no routine, and reconnecting then does nothing.
        if (reconnect_) reconnect_();
    }

private:
    TargetRequests& requests_;
    TargetComm& comm_;
    std::function<void()> reconnect_;
};

class RequestsBoardInfo final : public BoardInfoSource {
public:
    explicit RequestsBoardInfo(TargetRequests& requests) : requests_(requests) {}

    BoardIdentity ReadBoardInfo() override {
        const BoardInfo info = requests_.ReadBoardInfo();
        BoardIdentity identity;
        // The copy takes its length from the reply's block, so the identity's array must be at
        // least that long. The fields below are carried over without conversion, in the board's
        // own units.
        std::copy(std::begin(info.idBlock), std::end(info.idBlock), identity.idBlock.bytes.begin());
        identity.productId = info.productId;
        identity.ramUnits = info.ramSize;
        identity.flashId = info.flashId;
        identity.crystalDivisor = info.clockCode;
        return identity;
    }
    // The leading :: is needed: without it the name finds this method, which hides the free
    // function and takes no byte pointer. Only the block passed in is examined, not the board.
    bool CheckIdBlock(const IdBlock& block) override { return ::CheckIdBlock(block.bytes.data()); }

private:
    TargetRequests& requests_;
};

}  // namespace

LinkTarget::LinkTarget(TargetRequests& requests, TargetComm& comm, std::function<void()> reconnect)
    : link_(std::make_unique<RequestsTargetLink>(requests, comm, std::move(reconnect))) {}
// Defined where TargetLink is a complete type, as deleting the adapter requires; the header only
// declares it.
LinkTarget::~LinkTarget() = default;
TargetLink& LinkTarget::Link() { return *link_; }

LinkBoardInfo::LinkBoardInfo(TargetRequests& requests) : source_(std::make_unique<RequestsBoardInfo>(requests)) {}
LinkBoardInfo::~LinkBoardInfo() = default;
BoardInfoSource& LinkBoardInfo::Source() { return *source_; }

uint16_t SessionDisassemblerHost::XmemWindowStart() {
    return static_cast<uint16_t>(compiler_.emission.window.XmemWindowStart);
}

uint32_t SessionDisassemblerHost::ReverseRemapAddress(uint32_t address) {
    return compiler_.directories.ReverseRemapAddress(address);
}

uint32_t SessionDisassemblerHost::RootAddressToAddr24(uint16_t logical) {
    return compiler_.emission.Regions().RootAddressToAddr24(logical);
}
