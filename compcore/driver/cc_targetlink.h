// The target link as the compile driver uses it: the board's memory, its
// flash erase, the streamed file transfer, the link's resend count and reply
// time-out, and the reconnect after a BIOS download. The driver owns this
// view; the link room fills it over its facade and tests record it. A tool
// without a board (vlwcc) gives a link of its own that refuses every call.
//
// The listing writer's reader and writer seams are part of it, so the one
// object serves the listing and the download alike.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "cc_addr24.h"
#include "cc_emitseams.h"
#include "cc_rom.h"

class TargetLink : public TargetReader, public TargetWriter {
public:
    // (offset of a 128-byte block in the file, filter argument) -> send it.
    using PacketFilter = std::function<bool(uint32_t offset, uint16_t argument)>;

    // ReadTargetMemory and WriteTargetMemory (the page in bits 16-23) come
    // from the seams; link failures are thrown as the link throws them.

    // One write request at a physical address.
    virtual void WriteTargetPhysicalMemory(uint32_t physical, uint16_t count, const uint8_t* data) = 0;
    // Nonzero when the erase failed.
    virtual int EraseTargetFlash(uint32_t physical) = 0;
    // Streams the file (the path with `newExtension` put in place of its
    // own) from `fileOffset` as 128-byte write packets to baseAddress +
    // addressOffset + the block's offset, up to `size` bytes, sending only
    // the blocks the filter accepts, and waits for their acknowledgements.
    virtual void DownloadFileToTarget(std::string_view path, std::string_view newExtension, uint32_t addressOffset,
                                      uint32_t baseAddress, uint32_t size, const PacketFilter& filter,
                                      uint16_t filterArgument, uint32_t fileOffset) = 0;
    virtual int GetLinkRetryCount() const = 0;
    virtual void SetLinkRetryCount(int count) = 0;
    virtual int GetLinkTimeout() const = 0;  // milliseconds
    virtual void SetLinkTimeout(int milliseconds) = 0;
    // Once the BIOS is in the board: lets it run and opens the link again
    // at the speed the BIOS talks.
    virtual void ReconnectAtBiosBaudRate() = 0;
};
