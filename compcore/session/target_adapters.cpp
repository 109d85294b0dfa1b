#include "target_adapters.h"

#include <algorithm>
#include <string>

#include "cc_compiler.h"
#include "idblock.h"

void LinkTarget::DownloadFileToTarget(std::string_view path, std::string_view newExtension, uint32_t addressOffset,
                                      uint32_t baseAddress, uint32_t size, const PacketFilter& filter,
                                      uint16_t filterArgument, uint32_t fileOffset) {
    requests_.DownloadFileToTarget(std::string(path), std::string(newExtension), addressOffset, baseAddress, size,
                                   filter, filterArgument, fileOffset);
}

BoardIdentity LinkBoardInfo::ReadBoardInfo() {
    const BoardInfo info = requests_.ReadBoardInfo();
    BoardIdentity identity;
    std::copy(std::begin(info.idBlock), std::end(info.idBlock), identity.idBlock.bytes.begin());
    identity.productId = info.productId;
    identity.ramUnits = info.ramSize;
    identity.flashId = info.flashId;
    identity.crystalDivisor = info.clockCode;
    return identity;
}

bool LinkBoardInfo::CheckIdBlock(const IdBlock& block) { return ::CheckIdBlock(block.bytes.data()); }

uint16_t SessionDisassemblerHost::XmemWindowStart() {
    return static_cast<uint16_t>(compiler_.emission.window.XmemWindowStart);
}

uint32_t SessionDisassemblerHost::ReverseRemapAddress(uint32_t address) {
    return compiler_.directories.ReverseRemapAddress(address);
}

uint32_t SessionDisassemblerHost::RootAddressToAddr24(uint16_t logical) {
    return compiler_.emission.Regions().RootAddressToAddr24(logical);
}
