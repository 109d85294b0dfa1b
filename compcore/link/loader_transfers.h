// Bringing up a board that has no BIOS yet: the cold loader, fed to the
// processor's bootstrap mode, and the pilot BIOS that the cold loader takes
// and starts. On a serial link both go out as raw bytes with their own
// handshakes, the board reset through the modem lines; on a TCP link they
// are messages to the network loader. The settings of the last open decide
// which; a serial transfer changes only the serial link's own settings copy.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "message_ids.h"
#include "target_comm.h"

// The 7-byte head the pilot BIOS travels with, and the image it describes:
// the file from its first 0xCC on.
struct PilotBiosImage {
    static constexpr size_t kHeaderSize = 7;
    static constexpr uint8_t kImageStart = 0xCC;
    uint8_t header[kHeaderSize] = {};
    std::vector<uint8_t> image;
};

// False when the file holds no 0xCC.
bool BuildPilotBiosImage(const std::vector<uint8_t>& file, uint32_t loadAddress, PilotBiosImage& out);

// The pauses of a cold load over a serial line, in milliseconds: each modem
// line change of the reset pulse held, the modem status given time to follow
// the loader's first bytes and its last ones, and the line left to drain
// once the start is sent, before the pilot BIOS waits for the board's echo.
// A real board's reset and bootstrap mode need them all. A pause of 0 is
// none.
struct ColdLoadPauses {
    int resetPulseMs = 500;
    int modemSettleMs = 30;
    int startSettleMs = 100;
    int drainMs = 250;
};

class LoaderTransfers {
public:
    static constexpr uint32_t kMaxColdLoaderTriplets = 16384;

    explicit LoaderTransfers(TargetComm& comm, ColdLoadPauses pauses = {}) : comm_(comm), pauses_(pauses) {}

    // True when sent; raises xTCErr through the facade otherwise, or
    // xFileOpen naming a loader file that cannot be read.
    bool SendColdLoader(const std::string& path, uint32_t baud);
    void SendPilotBios(const std::string& path, uint32_t baud);

    // ---- driver routines (0 or the link code) ----
    int DriveColdLoader(const std::string& path, uint32_t baud);
    int DrivePilotBios(const std::string& path, uint32_t baud);

private:
    [[noreturn]] void RaiseUnreadable(int messageNumber, const std::string& path);
    int ColdLoaderOverTcp(const std::string& path);
    int ColdLoaderOverSerial(const std::string& path, uint32_t baud);
    int PilotBiosOverTcp(const std::string& path, uint32_t baud);
    int PilotBiosOverSerial(const std::string& path, uint32_t baud);
    // One request with the link's retry count at 0, put back after.
    void RequestOnce(BoardMessage message, std::vector<uint8_t>& data);

    TargetComm& comm_;
    ColdLoadPauses pauses_;
};
