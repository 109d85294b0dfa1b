/*
 * Stands in for a target link where there is no board: each call, whether for memory, flash,
 * download, link settings or reconnection, throws xInternal, so a caller never gets a made-up
 * result.
 */
#include "cc_targetlink.h"

#include "xerr.h"

void NoTargetLink::ReadTargetMemory(ADDR24, uint16_t, uint8_t*) { THROW_AT(xInternal); }

void NoTargetLink::WriteTargetMemory(ADDR24, uint16_t, const uint8_t*) { THROW_AT(xInternal); }

void NoTargetLink::WriteTargetPhysicalMemory(uint32_t, uint16_t, const uint8_t*) {
    THROW_AT(xInternal);
}

// No return follows the throw, here or in the getters, so THROW_AT has to leave the function.
int NoTargetLink::EraseTargetFlash(uint32_t) { THROW_AT(xInternal); }

void NoTargetLink::DownloadFileToTarget(std::string_view, std::string_view, uint32_t, uint32_t, uint32_t,
                                        const PacketFilter&, uint16_t, uint32_t) {
    THROW_AT(xInternal);
}

int NoTargetLink::GetLinkRetryCount() const { THROW_AT(xInternal); }

void NoTargetLink::SetLinkRetryCount(int) { THROW_AT(xInternal); }

int NoTargetLink::GetLinkTimeout() const { THROW_AT(xInternal); }

void NoTargetLink::SetLinkTimeout(int) { THROW_AT(xInternal); }

void NoTargetLink::ReconnectAtBiosBaudRate() { THROW_AT(xInternal); }
