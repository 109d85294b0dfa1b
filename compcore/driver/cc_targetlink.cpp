#include "cc_targetlink.h"

#include "xerr.h"

namespace {

constexpr const char* kTargetLinkModule = "compcore\\cc_targetlink";

}  // namespace

void NoTargetLink::ReadTargetMemory(ADDR24, uint16_t, uint8_t*) { throw xInternal(kTargetLinkModule, __LINE__); }

void NoTargetLink::WriteTargetMemory(ADDR24, uint16_t, const uint8_t*) { throw xInternal(kTargetLinkModule, __LINE__); }

void NoTargetLink::WriteTargetPhysicalMemory(uint32_t, uint16_t, const uint8_t*) {
    throw xInternal(kTargetLinkModule, __LINE__);
}

int NoTargetLink::EraseTargetFlash(uint32_t) { throw xInternal(kTargetLinkModule, __LINE__); }

void NoTargetLink::DownloadFileToTarget(std::string_view, std::string_view, uint32_t, uint32_t, uint32_t,
                                        const PacketFilter&, uint16_t, uint32_t) {
    throw xInternal(kTargetLinkModule, __LINE__);
}

int NoTargetLink::GetLinkRetryCount() const { throw xInternal(kTargetLinkModule, __LINE__); }

void NoTargetLink::SetLinkRetryCount(int) { throw xInternal(kTargetLinkModule, __LINE__); }

int NoTargetLink::GetLinkTimeout() const { throw xInternal(kTargetLinkModule, __LINE__); }

void NoTargetLink::SetLinkTimeout(int) { throw xInternal(kTargetLinkModule, __LINE__); }

void NoTargetLink::ReconnectAtBiosBaudRate() { throw xInternal(kTargetLinkModule, __LINE__); }
