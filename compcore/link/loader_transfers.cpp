#include "loader_transfers.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "link_checksum.h"
#include "regular_file.h"
#include "serial_connection.h"
#include "xerr.h"

namespace {

constexpr uint8_t kPastEnd = 0xFF;
constexpr uint8_t kBootstrapMode[] = {0x80, 0x50, 0x40};
constexpr uint8_t kLoaderBegins[] = {0x80, 0x0E, 0x20};
constexpr uint8_t kLoaderEnds[] = {0x80, 0x0E, 0x30};
constexpr uint8_t kStartTriplet[] = {0x80, 0x24, 0x80};

// A loader's message gives its length in 16 bits, so no loader file is
// much larger than 64 KB; the bound leaves room for what comes before the
// pilot image's first byte.
constexpr std::uintmax_t kLargestLoaderFile = 128 * 1024;

// The loader file, when it is a regular file of a loader's size: a FIFO or
// a device would hold the user interface for good.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const vl::RegularFileContent file = vl::ReadRegularFile(path, kLargestLoaderFile);
    if (file.state != vl::FileState::Read) return false;
    bytes.assign(file.content.begin(), file.content.end());
    return true;
}

bool Readable(const std::string& path) {
    return vl::CheckRegularFile(path, kLargestLoaderFile) == vl::FileState::Read;
}

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value);
    PutU16(out, value >> 16);
}

// Every raw byte goes out on its own, after the output queue has room.
void WriteRawBytes(TSerialConnection& link, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) link.WriteRaw(bytes + i, 1);
}

template <size_t N>
void WriteRawBytes(TSerialConnection& link, const uint8_t (&bytes)[N]) {
    WriteRawBytes(link, bytes, N);
}

// A pause of 0 is none at all: the link's wait would still sleep.
void Pause(TSerialConnection& link, int milliseconds) {
    if (milliseconds > 0) link.BusyWait(milliseconds);
}

// The serial link's own copy of the stored settings, at the loader's line
// settings; the stored settings themselves stay as the last open left them.
CommSettings LoaderLineSettings(const CommSettings& stored, uint32_t baud, int dtr) {
    CommSettings settings = stored;
    settings.CurrentBaudRate = static_cast<int32_t>(baud);
    settings.DtrControl = dtr;
    settings.RtsControl = 1;
    settings.StopBits = 0;
    settings.UseTcp = 0;
    return settings;
}

// The serial link object for a raw transfer; null when the last open was
// not of a serial link.
TSerialConnection* SerialLinkOf(TargetComm& comm) { return dynamic_cast<TSerialConnection*>(comm.SerialLinkObject()); }

// Reads the next triplet of the cold loader; bytes past the end read 0xFF.
void ReadTriplet(const std::vector<uint8_t>& file, std::size_t& at, uint8_t (&triplet)[3]) {
    for (uint8_t& byte : triplet) byte = at < file.size() ? file[at++] : kPastEnd;
}

}  // namespace

bool BuildPilotBiosImage(const std::vector<uint8_t>& file, uint32_t loadAddress, PilotBiosImage& out) {
    auto start = std::find(file.begin(), file.end(), PilotBiosImage::kImageStart);
    if (start == file.end()) return false;
    out.image.assign(start, file.end());
    const uint16_t length = static_cast<uint16_t>(out.image.size());
    const uint8_t head[] = {static_cast<uint8_t>(loadAddress),       static_cast<uint8_t>(loadAddress >> 8),
                            static_cast<uint8_t>(loadAddress >> 16), static_cast<uint8_t>(loadAddress >> 24),
                            static_cast<uint8_t>(length),            static_cast<uint8_t>(length >> 8)};
    uint8_t sum = 0;
    for (size_t i = 0; i < sizeof head; ++i) {
        out.header[i] = head[i];
        sum = static_cast<uint8_t>(sum + head[i]);
    }
    out.header[sizeof head] = sum;
    return true;
}

// ---- public operations ----

bool LoaderTransfers::SendColdLoader(const std::string& path, uint32_t baud) {
    int code = DriveColdLoader(path, baud);
    if (code == kColdLoaderFile || code == kLinkFileMissing) RaiseUnreadable(kMsgColdLoaderUnreadable, path);
    if (code != 0) comm_.RaiseTargetError(code);
    return true;
}

void LoaderTransfers::SendPilotBios(const std::string& path, uint32_t baud) {
    comm_.SetStatusText("Sending pilot bios");
    int code = DrivePilotBios(path, baud);
    if (code == kLinkFileMissing || (code == kPilotBiosFile && !Readable(path)))
        RaiseUnreadable(kMsgPilotBiosUnreadable, path);
    if (code != 0) comm_.RaiseTargetError(code);
    comm_.SetStatusText("");
}

// A loader file that cannot be read is named: the user learns which file
// the settings point at.
void LoaderTransfers::RaiseUnreadable(MessageId messageNumber, const std::string& path) {
    comm_.SetStatusText("Communication error");
    THROW_AT(xFileOpen, messageNumber, path.c_str());
}

// ---- driver routines ----

int LoaderTransfers::DriveColdLoader(const std::string& path, uint32_t baud) {
    RequestScope scope(comm_);
    try {
        if (comm_.LastOpenSettings().UseTcp) return ColdLoaderOverTcp(path);
        return ColdLoaderOverSerial(path, baud);
    } catch (const xConnectionErr& e) {
        return e.code;
    }
}

int LoaderTransfers::DrivePilotBios(const std::string& path, uint32_t baud) {
    RequestScope scope(comm_);
    try {
        if (comm_.LastOpenSettings().UseTcp) return PilotBiosOverTcp(path, baud);
        return PilotBiosOverSerial(path, baud);
    } catch (const xConnectionErr& e) {
        return e.code;
    }
}

void LoaderTransfers::RequestOnce(BoardMessage message, std::vector<uint8_t>& data) {
    TConnection* link = comm_.CurrentLink();
    if (!link) throw xConnectionErr{kLinkClosed};
    const int retries = comm_.GetLinkRetryCount();
    comm_.SetLinkRetryCount(0);
    try {
        link->Request(message, data.data(), static_cast<uint32_t>(data.size()));
    } catch (...) {
        comm_.SetLinkRetryCount(retries);
        throw;
    }
    comm_.SetLinkRetryCount(retries);
}

int LoaderTransfers::ColdLoaderOverTcp(const std::string& path) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) return kLinkFileMissing;
    std::vector<uint8_t> data;
    PutU16(data, static_cast<uint32_t>(file.size()));
    data.insert(data.end(), file.begin(), file.end());
    RequestOnce(board::kColdLoader, data);
    return 0;
}

int LoaderTransfers::ColdLoaderOverSerial(const std::string& path, uint32_t baud) {
    TSerialConnection* found = SerialLinkOf(comm_);
    if (!found) return kLinkClosed;
    TSerialConnection& link = *found;
    const CommSettings& stored = comm_.LastOpenSettings();

    // The board is reset into its bootstrap mode: DTR on, then off.
    link.SetSettings(LoaderLineSettings(stored, baud, 1));
    link.OpenPort(kModeRaw);
    Pause(link, pauses_.resetPulseMs);
    link.SetSettings(LoaderLineSettings(stored, baud, 0));
    link.OpenPort(kModeRaw);
    Pause(link, pauses_.resetPulseMs);
    WriteRawBytes(link, kBootstrapMode);
    link.PurgeInput();

    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) return kColdLoaderFile;
    WriteRawBytes(link, kLoaderBegins);
    Pause(link, pauses_.modemSettleMs);
    const uint32_t before = link.GetModemStatus();

    uint8_t triplet[3];
    std::size_t at = 0;
    for (uint32_t sent = 0; sent < kMaxColdLoaderTriplets; ++sent) {
        ReadTriplet(file, at, triplet);
        if (std::equal(triplet, triplet + 3, kStartTriplet)) break;
        WriteRawBytes(link, triplet);
    }
    WriteRawBytes(link, kLoaderEnds);
    Pause(link, pauses_.startSettleMs);
    const uint32_t after = link.GetModemStatus();
    WriteRawBytes(link, kStartTriplet);

    Pause(link, pauses_.drainMs);
    link.WaitOutputEmpty();
    // A cold loader that runs answers by changing DSR; a line without modem
    // status (a pseudo-terminal) cannot show that, so it is not asked.
    if (stored.VerifyDsr && link.HasModemStatus() && ((before ^ after) & kModemDsr) == 0) return kColdLoaderNoDsr;
    return 0;
}

int LoaderTransfers::PilotBiosOverTcp(const std::string& path, uint32_t baud) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) return kLinkFileMissing;
    PilotBiosImage pilot;
    if (!BuildPilotBiosImage(file, comm_.GetPilotBiosAddress(), pilot)) return kPilotBiosFile;

    std::vector<uint8_t> header;
    PutU32(header, baud);
    PutU16(header, PilotBiosImage::kHeaderSize);
    header.insert(header.end(), pilot.header, pilot.header + PilotBiosImage::kHeaderSize);
    header.push_back(0);
    RequestOnce(board::kPilotHeader, header);

    // The message carries its 6-byte head and the whole image.
    std::vector<uint8_t> image;
    PutU32(image, baud);
    PutU16(image, static_cast<uint32_t>(pilot.image.size()));
    image.insert(image.end(), pilot.image.begin(), pilot.image.end());
    RequestOnce(board::kPilotImage, image);
    return 0;
}

int LoaderTransfers::PilotBiosOverSerial(const std::string& path, uint32_t baud) {
    TSerialConnection* found = SerialLinkOf(comm_);
    if (!found) return kLinkClosed;
    TSerialConnection& link = *found;
    link.SetSettings(LoaderLineSettings(comm_.LastOpenSettings(), baud, 0));
    link.OpenPort(kModeRaw);

    std::vector<uint8_t> file;
    PilotBiosImage pilot;
    if (!ReadWholeFile(path, file) || !BuildPilotBiosImage(file, comm_.GetPilotBiosAddress(), pilot))
        return kPilotBiosFile;

    // A raw read looks for the board's answer only briefly, so each one
    // starts once the line has sent everything written before it: on a
    // slow line that takes far longer than the write.
    WriteRawBytes(link, pilot.header, PilotBiosImage::kHeaderSize);
    link.WaitOutputEmpty();
    uint8_t echo = 0;
    link.ReadRaw(&echo, 1);
    if (echo != pilot.header[PilotBiosImage::kHeaderSize - 1]) return kPilotBiosCheck;

    try {
        WriteRawBytes(link, pilot.image.data(), 1);
        const uint32_t rest = static_cast<uint32_t>(pilot.image.size() - 1);
        if (rest > 0) link.WriteRaw(pilot.image.data() + 1, rest);
        link.WaitOutputEmpty();
        uint8_t answer[2] = {};
        link.ReadRaw(answer, 2);
        // The sums of the leading 0xCC alone make 0xCCCC.
        uint16_t check = 0xCCCC;
        LinkChecksum(pilot.image.data() + 1, rest, check);
        if (check != static_cast<uint16_t>(answer[0] | answer[1] << 8)) return kPilotBiosCheck;
    } catch (const xConnectionErr&) {
        return kPilotBiosCheck;
    }
    return 0;
}
