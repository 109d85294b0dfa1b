/*
 * Exchanges raw commands with a board over a serial link, checking each block with a one-byte sum,
 * and sends a BIOS file as a packet message. Public operations that have a driver routine pass its
 * code to Raise, which does nothing for 0; the driver routines turn link exceptions into such
 * codes. The word and byte reads share ReadValue, and the identification block takes two runs of
 * DriveRawRead. Each exchange opens its own RequestScope and asks the facade for the current link
 * again, so no link pointer outlives a call.
 */
#include "raw_commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "idblock.h"
#include "serial_connection.h"
#include "target_requests.h"

namespace {

constexpr uint8_t kIdBlockPage = 0xF1;
// The address is page * 0x1000 + logical: 0xF1000 + 0xEFF0 = 0xFFFF0, which is 16 bytes below the
// top of memory.
constexpr uint16_t kIdBlockTailAddress = 0xEFF0;
constexpr size_t kIdBlockTail = 116;
constexpr size_t kIdBlockTailSize = kIdBlockSize - kIdBlockTail;
constexpr uint32_t kTopOfMemory = 0x100000;

// The sum is kept modulo 256: the bytes A2 10 F0 EF F1 add up to 0x382 and give 0x82.
uint8_t Sum(const uint8_t* bytes, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

// The address goes low byte first, then the page; the sixth byte is the sum of the five before it.
std::vector<uint8_t> Head(uint8_t command, uint8_t count, uint8_t page, uint16_t logical) {
    std::vector<uint8_t> head = {command, count, static_cast<uint8_t>(logical), static_cast<uint8_t>(logical >> 8),
                                 page};
    head.push_back(Sum(head.data(), head.size()));
    return head;
}

// A failed read leaves as the link's exception, so callers use this inside their try block.
uint8_t ReadOne(TSerialConnection& link) {
    uint8_t byte = 0;
    link.ReadRaw(&byte, 1);
    return byte;
}

bool ReadFilePrefix(const std::string& path, size_t count, std::vector<uint8_t>& bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    bytes.resize(count);
    // A file shorter than count fails here; a longer one is cut to its first count bytes. The file
    // is closed on either result by the pointer's deleter.
    return std::fread(bytes.data(), 1, count, file.get()) == count;
}

uint16_t U16At(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// Low word first: the bytes 34 12 78 56 give 0x56781234.
uint32_t U32At(const uint8_t* bytes) { return U16At(bytes) | static_cast<uint32_t>(U16At(bytes + 2)) << 16; }

}  // namespace

// ---- public operations ----

void RawLoaderCommands::Raise(int code) {
    if (code != 0) comm_.RaiseTargetError(code);
}

void RawLoaderCommands::RawTargetWrite(uint8_t count, uint8_t page, uint16_t logical, const uint8_t* data) {
    Raise(DriveRawWrite(count, page, logical, data));
}

void RawLoaderCommands::RawTargetRead(uint8_t count, uint8_t page, uint16_t logical, uint8_t* buffer) {
    Raise(DriveRawRead(count, page, logical, buffer));
}

uint16_t RawLoaderCommands::RawTargetReadWord() {
    uint16_t value = 0;
    Raise(DriveReadWord(value));
    return value;
}

uint8_t RawLoaderCommands::RawTargetReadByte() {
    uint8_t value = 0;
    Raise(DriveReadByte(value));
    return value;
}

bool RawLoaderCommands::ReadIdBlockRaw(uint8_t (&block)[132]) {
    const int code = DriveReadIdBlock(block);
    if (code == kRawIdBlockMissing || code == kRawIdBlockCrc) {
        const char* text = code == kRawIdBlockMissing ? "id block not present on target" : "id block crc failed";
        comm_.Boxes().Show({nullptr, text, "info", vl::BoxKind::Information, vl::BoxButtons::Ok});
        return false;
    }
    Raise(code);
    return true;
}

void RawLoaderCommands::WriteRawBytes(const uint8_t* data, uint32_t length) {
    OnRawLink("Attempting to send raw data over non-raw connection",
              [&](TConnection& link) { link.WriteRaw(data, length); });
}

void RawLoaderCommands::ReadRawBytes(uint8_t* buffer, uint32_t length) {
    OnRawLink("Attempting to read raw data over non-raw connection",
              [&](TConnection& link) { link.ReadRaw(buffer, length); });
}

// Runs a raw transfer on the open link (none open: nothing happens). A link
// that is not in raw mode gets the box naming the attempt; other link
// failures become the facade's target errors.
void RawLoaderCommands::OnRawLink(const char* notRawText, const std::function<void(TConnection&)>& transfer) {
    RequestScope scope(comm_);
    TConnection* link = comm_.CurrentLink();
    if (!link) return;
    try {
        transfer(*link);
    } catch (const xConnectionErr& e) {
        if (e.code != kLinkNotRaw) comm_.RaiseTargetError(e.code);
        comm_.Boxes().Show({nullptr, notRawText, "error", vl::BoxKind::Error, vl::BoxButtons::Ok});
    }
}

void RawLoaderCommands::SetTargetLinkMode(int mode) {
    if (TConnection* link = comm_.CurrentLink()) link->SetLinkMode(mode);
}

void RawLoaderCommands::SendBiosFile(const std::string& path, const std::string& newExtension, uint16_t count) {
    comm_.SetStatusText("Sending BIOS");
    Raise(DriveSendBiosFile(path, newExtension, count));
    comm_.SetStatusText("");
}

// ---- driver routines ----

TSerialConnection* RawLoaderCommands::RawLink(int& code) const {
    TConnection* link = comm_.CurrentLink();
    // The cast of a null link is null too, so with no link the code stays kLinkClosed, and a link
    // of another class leaves kLinkNotRaw. This tests the link's class, not the mode it is in.
    code = link ? kLinkNotRaw : kLinkClosed;
    auto* serial = dynamic_cast<TSerialConnection*>(link);
    if (serial) code = 0;
    return serial;
}

int RawLoaderCommands::DriveRawWrite(uint8_t count, uint8_t page, uint16_t logical, const uint8_t* data) {
    // This has to come before RawLink, which would answer kLinkNotRaw for a link that is not a
    // TSerialConnection.
    if (comm_.LastOpenSettings().UseTcp) return 0;
    RequestScope scope(comm_);
    int code = 0;
    TSerialConnection* link = RawLink(code);
    if (!link) return code;
    const std::vector<uint8_t> head = Head(kWriteMemory, count, page, logical);
    const uint8_t check = Sum(data, count);
    try {
        // Refused heads and refused data share the three attempts: one of each still leaves a
        // third try. The code tells which refusal came last, since a refused head on the final
        // attempt returns from inside the loop and refused data fall out of it.
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            // Bytes left from an earlier exchange would otherwise be taken for the answer to this
            // head.
            link->PurgeInput();
            link->WriteRaw(head.data(), static_cast<uint32_t>(head.size()));
            if (ReadOne(*link) != kAck) {
                if (attempt == kAttempts) return kRawHeadRefused;
                continue;
            }
            link->WriteRaw(data, count);
            link->WriteRaw(&check, 1);
            if (ReadOne(*link) == kAck) return 0;
        }
    } catch (const xConnectionErr& e) {
        // A link failure, such as a read that sees no input in time, ends the write at once; only
        // wrong answers are tried again.
        return e.code;
    }
    return kRawWriteUnanswered;
}

int RawLoaderCommands::DriveRawRead(uint8_t count, uint8_t page, uint16_t logical, uint8_t* buffer) {
    RequestScope scope(comm_);
    int code = 0;
    TSerialConnection* link = RawLink(code);
    if (!link) return code;
    const std::vector<uint8_t> head = Head(kReadMemory, count, page, logical);
    // One byte more than the data, for the check. The addition is done in unsigned int, so a count
    // of 255 gives 256 and does not wrap.
    std::vector<uint8_t> reply(count + 1u);
    try {
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            link->PurgeInput();
            link->WriteRaw(head.data(), static_cast<uint32_t>(head.size()));
            if (ReadOne(*link) != kAck) {
                if (attempt == kAttempts) return kRawHeadRefused;
                link->BusyWait(kRetryPauseMs);
                continue;
            }
            link->ReadRaw(reply.data(), static_cast<uint32_t>(reply.size()));
            // The caller's buffer is filled only once the check holds, so a failed read leaves it
            // as it was.
            if (Sum(reply.data(), count) == reply[count]) {
                std::copy_n(reply.begin(), count, buffer);
                return 0;
            }
        }
    } catch (const xConnectionErr& e) {
        return e.code;
    }
    return kRawReadCheck;
}

// Writes the command, then reads its reply until one checks (the last byte
// is the ones' complement of the sum of the others).
int RawLoaderCommands::ReadValue(uint8_t command, uint8_t* reply, size_t size, int exhausted) {
    RequestScope scope(comm_);
    int code = 0;
    TSerialConnection* link = RawLink(code);
    if (!link) return code;
    try {
        link->WriteRaw(&command, 1);
        // The reply can start only after the command has left the port, so the output queue is
        // drained before the read begins.
        link->WaitOutputEmpty();
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            link->ReadRaw(reply, static_cast<uint32_t>(size));
            // For the byte 0x5C the check is 0xA3; for the word 0xBEEF the reply is EF BE 52, as
            // the sum 0xAD has the complement 0x52. The cast is needed because ~ works on int and
            // would set the high bits.
            if (static_cast<uint8_t>(~Sum(reply, size - 1)) == reply[size - 1]) return 0;
            // The pause gives the rest of a bad reply time to arrive, so that the purge drops it
            // and the next read starts at the first byte of a new reply.
            link->BusyWait(kRetryPauseMs);
            link->PurgeInput();
            link->WriteRaw(&command, 1);
            link->WaitOutputEmpty();
        }
    } catch (const xConnectionErr& e) {
        return e.code;
    }
    return exhausted;
}

int RawLoaderCommands::DriveReadWord(uint16_t& value) {
    uint8_t reply[3] = {};
    const int code = ReadValue(kReadWord, reply, sizeof reply, kRawWordReply);
    if (code == 0) value = U16At(reply);
    return code;
}

int RawLoaderCommands::DriveReadByte(uint8_t& value) {
    uint8_t reply[2] = {};
    const int code = ReadValue(kReadByte, reply, sizeof reply, kRawByteReply);
    if (code == 0) value = reply[0];
    return code;
}

// The block ends 16 bytes below the top of memory with its size, its
// distance from the top and the markers; the rest sits below the distance.
int RawLoaderCommands::DriveReadIdBlock(uint8_t (&block)[132]) {
    std::fill(std::begin(block), std::end(block), 0);
    // The tail is read straight to its final place, offsets 116 to 131 of the block.
    int code = DriveRawRead(kIdBlockTailSize, kIdBlockPage, kIdBlockTailAddress, block + kIdBlockTail);
    if (code != 0) return code;
    // The pairs at offsets 126, 128 and 130 must each be 55 AA; one wrong byte means there is no
    // block.
    for (size_t at = 126; at < kIdBlockSize; at += 2)
        if (block[at] != 0x55 || block[at + 1] != 0xAA) return kRawIdBlockMissing;
    // The head carries the size in one byte: a size that does not fit the
    // block is no block at all, and nothing is read past it.
    const uint16_t size = U16At(block + kIdBlockTail);
    if (size == 0 || size > kIdBlockSize) return kRawIdBlockMissing;
    const uint32_t distance = U32At(block + kIdBlockTail);
    // Taking 14 off the page makes up for the 0xE000 in the logical address. For 132 the block
    // starts at 0xFFF7C: page 0xFF - 14 = 0xF1 and logical 0xE000 + 0xF7C = 0xEF7C, and 0xF1000 +
    // 0xEF7C is 0xFFF7C again.
    const auto page = static_cast<uint8_t>(((kTopOfMemory - distance) >> 12) - 14);
    const auto logical = static_cast<uint16_t>(0xE000 + ((0u - size) & 0xFFF));
    code = DriveRawRead(static_cast<uint8_t>(size), page, logical, block);
    if (code != 0) return code;
    return CheckIdBlock(block) ? 0 : kRawIdBlockCrc;
}

int RawLoaderCommands::DriveSendBiosFile(const std::string& path, const std::string& newExtension, uint16_t count) {
    std::vector<uint8_t> bytes;
    // The file is read before the link is looked at, so a missing file is reported even when no
    // link is open.
    if (!ReadFilePrefix(WithExtension(path, newExtension), count, bytes)) return kLinkFileMissing;
    // The message opens with the count, low byte first: 4 goes as 04 00, followed by the four
    // bytes.
    std::vector<uint8_t> message = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    message.insert(message.end(), bytes.begin(), bytes.end());
    RequestScope scope(comm_);
    TConnection* link = comm_.CurrentLink();
    if (!link) return 0;
    try {
        link->Request(board::kBiosFile, message.data(), static_cast<uint32_t>(message.size()));
    } catch (const xConnectionErr& e) {
        return e.code;
    }
    return 0;
}
