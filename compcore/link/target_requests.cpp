/*
 * Turns debugger and loader operations into framed requests on the current link and unpacks the
 * replies. An operation usually hands a driver routine to Run, which shows a status text and
 * raises a nonzero link code as an error. Messages the board sends unasked reach static callbacks,
 * which find their object through an integer and update the state shared through TargetComm. A
 * download sends its blocks without waiting for each reply, counts the answers afterwards, and
 * falls back on reading blocks back and rewriting them when the pass did not succeed.
 */
#include "target_requests.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "idblock.h"
#include "xerr.h"

namespace {

// DriveRequest returns 0 without touching the reply length when there is no link. Callers preset
// this value, so they can tell that case from a reply that was too short.
constexpr uint32_t kNoReply = UINT32_MAX;

// A memory request starts with the mode (1 byte), the count (2) and the address (4); written data
// follows at byte 7.
constexpr uint32_t kMemoryHead = 7;
// A read reply carries 6 bytes before its data, one less than the request head, so a buffer sized
// for the request head plus a chunk also holds the reply.
constexpr uint32_t kReadReplyHead = 6;
constexpr uint32_t kBoardInfoLength = 140;
constexpr uint32_t kBoardInfoIdBlock = 8;
constexpr uint32_t kOptionsLength = 3;
constexpr uint32_t kTagLength = 2;
constexpr uint16_t kWindowEnd = 0xF000;
// Clears bit 12, which takes 0xF000 back to 0xE000 and 0xF040 to 0xE040.
constexpr uint16_t kWindowWrapMask = 0xEFFF;
constexpr uint16_t kErrorTextStart = 4;

// Physical requests carry a 32-bit address. The other two carry a 16-bit address and the page, and
// root is used when the page is 0.
enum : uint8_t { kModePhysical = 0, kModePaged = 1, kModeRoot = 3 };

// Low byte first, whatever the host's own order: 0x1234 is stored as 34 12.
void PutU16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A byte of received data; one the board did not send reads as 0.
uint8_t ByteAt(const uint8_t* data, uint16_t length, uint32_t index) { return index < length ? data[index] : 0; }

// Each half is checked against the length by itself, so a message that ends after the low byte
// 0x34 gives 0x0034.
uint16_t U16At(const uint8_t* data, uint16_t length, uint32_t index) {
    return static_cast<uint16_t>(ByteAt(data, length, index) | ByteAt(data, length, index + 1) << 8);
}

// Codes after which another attempt is pointless. Any other failure, such as a time-out or a
// refusal, only uses up one attempt of the repair.
bool EndsRepair(int code) { return code == kLinkCancelled || code == kLinkQuit || code == kLinkClosed; }

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// The path with its extension replaced (a leading dot of the new one is optional).
std::string WithExtension(const std::string& path, const std::string& extension) {
    if (extension.empty()) return path;
    std::string bare = extension[0] == '.' ? extension.substr(1) : extension;
    size_t slash = path.find_last_of("/\\");
    // A dot counts only behind the last slash of either kind: "a.b/prog" with "bdl" becomes
    // "a.b/prog.bdl", while "dir/prog.c" becomes "dir/prog.bdl".
    size_t dot = path.find_last_of('.');
    std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot)
                                                                                                 : path;
    return stem + "." + bare;
}


// The acknowledgements of one download pass, counted by the (0,3) callback.
struct TargetRequests::DownloadPass {
    TConnection* link = nullptr;
    int sent = 0;
    int acknowledged = 0;
    int refused = 0;
    // Refusals count as answers too; otherwise a refused block would keep the wait going until its
    // time-out.
    int Answered() const { return acknowledged + refused; }
};

// From here on comm_ can ask this object to register its handlers on a link. The destructor signs
// off again, so comm_ must outlive this object.
TargetRequests::TargetRequests(TargetComm& comm) : comm_(comm) { comm_.JoinRegistration(*this); }

TargetRequests::~TargetRequests() { comm_.LeaveRegistration(*this); }

void TargetRequests::RegisterTargetHandlers() { comm_.RegisterHandlers(); }

// The driver reports by code, where 0 means success, and RaiseTargetError turns any other code
// into an error. A null status leaves the status text alone.
void TargetRequests::Run(const char* status, const std::function<int()>& driver) {
    if (status) comm_.SetStatusText(status);
    int code = driver();
    if (code != 0) comm_.RaiseTargetError(code);
    if (status) comm_.SetStatusText("");
}

// ---- registration ----

void TargetRequests::RegisterHandlers(TConnection& link) {
    // Callbacks are plain functions, so the object travels as an integer that each of them casts
    // back. The last two flags of RegisterHandler are sendAndWait and expectsReply, in the order
    // in which DrivePass restores them.
    const uintptr_t self = reinterpret_cast<uintptr_t>(this);
    auto waits = [&](BoardMessage message) {
        link.RegisterHandler(message, nullptr, 0, true, true);
    };
    auto sendOnly = [&](BoardMessage message) {
        link.RegisterHandler(message, nullptr, 0, false, true);
    };
    auto handler = [&](BoardMessage message, PacketCallback callback, bool wait) {
        link.RegisterHandler(message, callback, self, wait, false);
    };
    using namespace board;
    for (BoardMessage message : {kSystemPoll, kReadMemory, kWriteMemory, kBoardInfo, kSetBaudRate, kEraseFlash})
        waits(message);
    sendOnly(kStartBios);
    handler(kSystemNak, OnSystemNak, false);
    handler(kErrorText, OnErrorText, false);
    for (BoardMessage message :
         {kSingleStep,     kToggleBreakpoint, kRemoveBreakpoints, kRunProgram,    kStopProgram, kAddWatch,
          kDeleteWatch,    kDeleteWatches,    kReservedDebug,     kRunWatches,    kReset,       kSetSendFlags,
          kWriteRegisters, kStdioCharCount,   kDebugPoll,         kDebugOptions,  kSetDebugTag, kGetDebugTag,
          kLoaderBaudRate, kPilotHeader,      kLoaderReset,       kBiosFile,      kReservedLoader, kPilotImage})
        waits(message);
    sendOnly(kColdLoader);
    sendOnly(kLoginAnswer);
    // Has a callback and waits as well: ReadTargetRegisters passes no buffer, and the values reach
    // the board state through OnRegisters.
    handler(kRegisters, OnRegisters, true);
    handler(kLoaderDropped, OnLoaderDropped, false);
}

// ---- driver routines ----

int TargetRequests::DriveRequest(BoardMessage message, uint8_t* data, uint32_t length, uint32_t capacity,
                                 uint32_t* replyLength) {
    RequestScope scope(comm_);
    TConnection* link = comm_.CurrentLink();
    // Without a link the request counts as done: the result is 0 and replyLength keeps what the
    // caller put there.
    if (!link) return 0;
    try {
        // The same buffer carries the request out and the reply in: length is what is sent,
        // capacity what the reply may fill. Callers must not pass data they still need unchanged.
        uint32_t got = link->Request(message, data, length, capacity);
        if (replyLength) *replyLength = got;
    } catch (const xConnectionErr& e) {
        return e.code;
    }
    return 0;
}

// Reads in pieces of kChunk, each a request of its own. A failure ends the read with its code and
// leaves the pieces already copied in buffer.
int TargetRequests::DriveReadMemory(uint32_t address, uint32_t count, uint8_t* buffer, bool physical) {
    RequestScope scope(comm_);
    TConnection* link = comm_.CurrentLink();
    if (!link) return 0;
    uint8_t page = static_cast<uint8_t>(address >> 16);
    uint16_t logical = static_cast<uint16_t>(address);
    const uint8_t mode = physical ? kModePhysical : (page != 0 ? kModePaged : kModeRoot);
    uint8_t chunk[kMemoryHead + kChunk];
    try {
        for (uint32_t done = 0; done < count; done += kChunk) {
            const uint32_t size = std::min(kChunk, count - done);
            // The head is written anew for every piece, because the reply to the one before has
            // overwritten it.
            chunk[0] = mode;
            PutU16(&chunk[1], static_cast<uint16_t>(size));
            if (physical) {
                PutU32(&chunk[3], address + done);
            } else {
                PutU16(&chunk[3], logical);
                chunk[5] = chunk[6] = page;
            }
            uint32_t got = link->Request(board::kReadMemory, chunk, kMemoryHead, sizeof chunk);
            // A reply with fewer data bytes than asked for is an error; copying from it would hand
            // over leftovers of the request.
            if (got < kReadReplyHead + size) return kLinkReplyLength;
            std::memcpy(buffer + done, chunk + kReadReplyHead, size);
            if (!physical) {
                // Past the window's end the read runs on at its start, in the next page.
                logical = static_cast<uint16_t>(logical + kChunk);
                // From 0xEF80 in page 5 the next piece would start at 0xF000, so it starts at
                // 0xE000 in page 6. Page 0 stays 0, as those addresses have no following page.
                // Only the last piece can be shorter than kChunk, and the address is not used
                // after it.
                if (logical >= kWindowEnd) {
                    logical &= kWindowWrapMask;
                    if (page != 0) ++page;
                }
            }
        }
    } catch (const xConnectionErr& e) {
        return e.code;
    }
    return 0;
}

// Sends everything in one message, unlike the read, so count has to fit the 16-bit field in the
// head.
int TargetRequests::DriveWriteMemory(uint32_t address, uint32_t count, const uint8_t* data, bool physical) {
    std::vector<uint8_t> message(kMemoryHead + count);
    const uint8_t page = static_cast<uint8_t>(address >> 16);
    message[0] = physical ? kModePhysical : (page != 0 ? kModePaged : kModeRoot);
    PutU16(&message[1], static_cast<uint16_t>(count));
    if (physical) {
        PutU32(&message[3], address);
    } else {
        PutU16(&message[3], static_cast<uint16_t>(address));
        message[5] = message[6] = page;
    }
    // With a count of 0 the message ends with its head and data may be null, so there is nothing
    // to copy.
    if (count) std::memcpy(&message[kMemoryHead], data, count);
    return DriveRequest(board::kWriteMemory, message.data(), static_cast<uint32_t>(message.size()),
                        static_cast<uint32_t>(message.size()));
}

// ---- public operations ----

void TargetRequests::SendSystemPoll() {
    Run("Sending Poll", [&] { return DriveRequest(board::kSystemPoll, nullptr, 0, 0); });
}

void TargetRequests::ReadTargetMemory(uint32_t address, uint32_t count, uint8_t* buffer) {
    Run("Sending Read Packet", [&] { return DriveReadMemory(address, count, buffer, false); });
}

void TargetRequests::ReadTargetPhysicalMemory(uint32_t physical, uint32_t count, uint8_t* buffer) {
    Run("Sending Read Packet", [&] { return DriveReadMemory(physical, count, buffer, true); });
}

void TargetRequests::WriteTargetMemory(uint32_t address, uint32_t count, const uint8_t* data) {
    Run("Sending Write Packet", [&] { return DriveWriteMemory(address, count, data, false); });
}

void TargetRequests::WriteTargetPhysicalMemory(uint32_t physical, uint32_t count, const uint8_t* data) {
    Run("Sending Write Packet", [&] { return DriveWriteMemory(physical, count, data, true); });
}

BoardInfo TargetRequests::ReadBoardInfo() {
    BoardInfo info;
    Run("Reading board info", [&] {
        uint8_t reply[kBoardInfoLength] = {};
        uint32_t got = kNoReply;
        int code = DriveRequest(board::kBoardInfo, reply, 0, sizeof reply, &got);
        // Without a link got still holds kNoReply; the code is then 0 and the caller receives a
        // BoardInfo with its default values.
        if (code != 0 || got == kNoReply) return code;
        // Every field below comes from a fixed place in the 140 bytes, so a shorter reply is
        // refused as a whole.
        if (got < kBoardInfoLength) return static_cast<int>(kLinkReplyLength);
        info.flashId = U16At(reply, sizeof reply, 0);
        info.ramSize = reply[2];
        info.clockCode = reply[3];
        std::memcpy(info.idBlock, reply + kBoardInfoIdBlock, kIdBlockSize);
        info.productId = GetIdBlockProductId(info.idBlock);
        return 0;
    });
    return info;
}

void TargetRequests::StartTargetBios(uint8_t mode) {
    Run(nullptr, [&] { return DriveRequest(board::kStartBios, &mode, 1, 1); });
}

bool TargetRequests::SetTargetBaudRate(uint32_t baud) {
    bool accepted = true;
    Run("Setting baud rate", [&] {
        uint8_t data[4];
        PutU32(data, baud);
        int code = DriveRequest(board::kSetBaudRate, data, 4, 4);
        // A refusal is an ordinary answer here: it becomes false for the caller, and Run sees 0
        // and raises nothing. Any other failure still ends as an error.
        if (code == kLinkNegativeReply) {
            accepted = false;
            return 0;
        }
        return code;
    });
    return accepted;
}

bool TargetRequests::EraseTargetFlash(uint32_t physical) {
    uint8_t data[4];
    PutU32(data, physical);
    // True means that the request failed. It does not go through Run, so no error is raised and no
    // status text appears.
    return DriveRequest(board::kEraseFlash, data, 4, 4) != 0;
}

void TargetRequests::SingleStepTarget(int mode, int variant) {
    // Set ahead of the request, so the flag already holds when a message from the board is handled
    // while the request is under way.
    comm_.Board().stopAwaited = true;
    // Each argument is a bit number from 0 to 7: mode 0 with variant 3 gives 0x09, and equal
    // numbers leave a single bit.
    uint8_t data = static_cast<uint8_t>((1u << mode) | (1u << variant));
    Run("Sending Singlestep", [&] { return DriveRequest(board::kSingleStep, &data, 1, 1); });
}

bool TargetRequests::ToggleTargetBreakpoint(uint32_t address, uint8_t mode, uint16_t value) {
    uint8_t data[7];
    PutU32(data, address);
    data[4] = mode;
    PutU16(&data[5], value);
    bool accepted = true;
    Run("Toggling breakpoint", [&] {
        const int code = DriveRequest(board::kToggleBreakpoint, data, sizeof data, sizeof data);
        // As with the baud rate, a refusal by the board is reported as false and not raised.
        if (code == kLinkNegativeReply) {
            accepted = false;
            return 0;
        }
        return code;
    });
    return accepted;
}

void TargetRequests::RemoveAllTargetBreakpoints() {
    Run("Removing all breakpoints", [&] { return DriveRequest(board::kRemoveBreakpoints, nullptr, 0, 0); });
}

void TargetRequests::StartTargetProgram() {
    comm_.Board().stopAwaited = true;
    comm_.Board().programStarted = true;
    Run("Starting program", [&] { return DriveRequest(board::kStartProgram, nullptr, 0, 0); });
}

void TargetRequests::RunTargetProgram() {
    Run("Running program", [&] { return DriveRequest(board::kRunProgram, nullptr, 0, 0); });
}

void TargetRequests::StopTargetProgram() {
    comm_.Board().stopAwaited = true;
    Run("Stopping program", [&] { return DriveRequest(board::kStopProgram, nullptr, 0, 0); });
}

void TargetRequests::AddTargetWatch(uint8_t page, uint16_t logical, uint32_t codeSize) {
    uint8_t data[5];
    // Page 2 with logical address 0xE123 goes out as 23 e1 02 00. Of codeSize only the low eight
    // bits are sent.
    PutU32(data, uint32_t{page} << 16 | logical);
    data[4] = static_cast<uint8_t>(codeSize);
    Run("Adding watch", [&] { return DriveRequest(board::kAddWatch, data, sizeof data, sizeof data); });
}

void TargetRequests::DeleteTargetWatch(uint16_t index) {
    uint8_t data[2];
    PutU16(data, index);
    comm_.Board().deletingWatch = true;
    Run("Deleting watch", [&] {
        int code = DriveRequest(board::kDeleteWatch, data, sizeof data, sizeof data);
        // Cleared inside the driver, because Run raises an error right after it; cleared behind
        // Run, the flag would stay set after a failed request.
        comm_.Board().deletingWatch = false;
        return code;
    });
}

void TargetRequests::DeleteAllTargetWatches() {
    Run("Deleting watches", [&] { return DriveRequest(board::kDeleteWatches, nullptr, 0, 0); });
}

void TargetRequests::RunTargetWatches() {
    TargetBoardState& board = comm_.Board();
    // A run already in progress makes this call do nothing, so requests do not pile up.
    if (board.runningWatches) return;
    board.runningWatches = true;
    Run("Running watches", [&] {
        int code = DriveRequest(board::kRunWatches, nullptr, 0, 0);
        // A failed request frees the flag for another try. After a success it stays set, since the
        // run has only been started.
        if (code != 0) board.runningWatches = false;
        return code;
    });
}

void TargetRequests::SendTargetStdioChar(uint8_t character) {
    Run("Sending stdio char", [&] { return DriveRequest(board::kStdioInput, &character, 1, 1); });
}

void TargetRequests::ResetTarget() {
    Run("Reseting target", [&] {
        // Checked here because DriveRequest treats a missing link as success, and a reset that
        // reached no board must be reported.
        if (!comm_.CurrentLink()) return static_cast<int>(kLinkResetWithoutLink);
        return DriveRequest(board::kReset, nullptr, 0, 0);
    });
}

void TargetRequests::SetTargetSendFlag(int bit, bool on) {
    // The board gets all flags in one byte, so the last value is kept and only the chosen bit
    // changes: from 0x05, bit 1 on gives 0x07, and then bit 0 off gives 0x06.
    uint8_t& flags = comm_.Board().TargetSendFlags;
    const uint8_t mask = static_cast<uint8_t>(1u << bit);
    flags = on ? static_cast<uint8_t>(flags | mask) : static_cast<uint8_t>(flags & ~mask);
    // A copy goes into the request, since a reply may be written over the buffer it came from.
    uint8_t data = flags;
    Run("Setting send flags", [&] { return DriveRequest(board::kSetSendFlags, &data, 1, 1); });
}

void TargetRequests::ReadTargetRegisters() {
    // No buffer is passed; the values end up in the board state, where OnRegisters puts them.
    Run("Reading registers", [&] { return DriveRequest(board::kRegisters, nullptr, 0, 0); });
}

void TargetRequests::WriteTargetRegisters(const TargetRegisterSet& registers) {
    const TargetBoardState& board = comm_.Board();
    uint8_t data[TargetRegisterSet::kSize] = {};
    PutU16(&data[0], registers.SP);
    // The program counter and the status word come from the board's last report, not from the
    // argument, so a PC changed by the caller has no effect. A PC of 0x02E100 puts 02 here and 00
    // e1 at bytes 25 and 26; byte 3 stays 0.
    data[2] = static_cast<uint8_t>(board.TargetRegisters.PC >> 16);
    PutU16(&data[4], registers.AltAF);
    PutU16(&data[6], registers.AltBC);
    PutU16(&data[8], registers.AltDE);
    PutU16(&data[10], registers.AltHL);
    PutU16(&data[12], registers.AF);
    PutU16(&data[14], registers.BC);
    PutU16(&data[16], registers.DE);
    PutU16(&data[18], registers.HL);
    PutU16(&data[20], registers.IX);
    PutU16(&data[22], registers.IY);
    data[24] = static_cast<uint8_t>(board.TargetStatusWord);
    PutU16(&data[25], static_cast<uint16_t>(board.TargetRegisters.PC));
    Run("Writing registers", [&] { return DriveRequest(board::kWriteRegisters, data, sizeof data, sizeof data); });
}

void TargetRequests::SendTargetStdioCharCount(uint8_t count) {
    Run("Sending stdio char count", [&] { return DriveRequest(board::kStdioCharCount, &count, 1, 1); });
}

void TargetRequests::SendDebugPoll() {
    Run("Sending Poll", [&] { return DriveRequest(board::kDebugPoll, nullptr, 0, 0); });
}

DebugOptions TargetRequests::GetTargetDebugOptions() {
    DebugOptions options;
    Run("Getting enabled options", [&] {
        uint8_t data[kOptionsLength] = {};
        uint32_t got = kNoReply;
        int code = DriveRequest(board::kDebugOptions, data, sizeof data, sizeof data, &got);
        // Without a link the options keep their default values and no error is raised.
        if (code != 0 || got == kNoReply) return code;
        if (got < kOptionsLength) return static_cast<int>(kLinkReplyLength);
        options = DebugOptions{data[0], data[1], data[2]};
        return 0;
    });
    return options;
}

void TargetRequests::SetTargetDebugTag(uint16_t tag) {
    uint8_t data[2];
    PutU16(data, tag);
    Run("Setting debug tag", [&] { return DriveRequest(board::kSetDebugTag, data, sizeof data, sizeof data); });
}

void TargetRequests::GetTargetDebugTag(uint16_t& tag) {
    comm_.SetStatusText("Getting debug tag");
    uint8_t data[kTagLength] = {};
    uint32_t got = kNoReply;
    // Any failure, a short reply included, leaves tag as the caller set it and raises no link
    // error, so the caller should give it a value first.
    if (DriveRequest(board::kGetDebugTag, data, sizeof data, sizeof data, &got) == 0 && got != kNoReply && got >= kTagLength)
        tag = U16At(data, sizeof data, 0);
    comm_.SetStatusText("");
}

void TargetRequests::ResetTargetViaLoader() {
    uint8_t data = 4;
    Run("Reseting target", [&] { return DriveRequest(board::kLoaderReset, &data, 1, 1); });
}

void TargetRequests::SetBaudRateViaLoader(uint32_t baud) {
    uint8_t data[4];
    PutU32(data, baud);
    // Here a refusal is raised like any other failure, unlike in SetTargetBaudRate, and no status
    // text is shown.
    Run(nullptr, [&] { return DriveRequest(board::kLoaderBaudRate, data, 4, 4); });
}

void TargetRequests::SendTargetMessage(uint8_t type, uint8_t subtype, const uint8_t* data, uint32_t length) {
    // The caller's bytes are const while a request buffer may receive the reply, hence the copy.
    // Null data gives an empty one.
    std::vector<uint8_t> copy(data ? data : nullptr, data ? data + length : nullptr);
    Run(nullptr, [&] {
        return DriveRequest({type, subtype}, copy.empty() ? nullptr : copy.data(), length,
                            static_cast<uint32_t>(copy.size()));
    });
}

// ---- the tables ----

void TargetRequests::GetWatchResultValue(int index, uint8_t* destination) const {
    const auto& table = comm_.Board().WatchResults;
    // The index is not checked, so it must name an entry of the table, and destination needs room
    // for 10 bytes.
    std::memcpy(destination, &table[static_cast<size_t>(index) * TargetBoardState::kWatchEntrySize], 10);
}

// ---- the board's own messages ----

void TargetRequests::OnSystemNak(const uint8_t* data, uint16_t length, uintptr_t self) {
    auto& me = *reinterpret_cast<TargetRequests*>(self);
    char text[80];
    // Bytes missing from a short message are shown as 00.
    std::snprintf(text, sizeof text, "System Nak - reason: %02x type: %02x, subtype: %02x", ByteAt(data, length, 0),
                  ByteAt(data, length, 1), ByteAt(data, length, 2));
    me.comm_.Boxes().Show({nullptr, text, "error", vl::BoxKind::Error, vl::BoxButtons::Ok});
}

void TargetRequests::OnErrorText(const uint8_t* data, uint16_t length, uintptr_t self) {
    auto& me = *reinterpret_cast<TargetRequests*>(self);
    // The stated length is a claim: take no more than arrived, and stop at a zero.
    uint32_t claimed = U16At(data, length, 2);
    // A message of 10 bytes that claims 50 has only 6 bytes of text; one of 4 bytes or fewer has
    // none, and the subtraction must not wrap around.
    uint32_t available = length > kErrorTextStart ? length - kErrorTextStart : 0;
    uint32_t size = std::min(claimed, available);
    const uint8_t* text = data + kErrorTextStart;
    // The search needs at least one byte; without a zero in range it returns the end, and the full
    // size stays.
    if (size > 0) size = static_cast<uint32_t>(std::find(text, text + size, 0) - text);
    std::string message(reinterpret_cast<const char*>(text), size);
    me.comm_.CancelTargetRequest();
    me.comm_.Boxes().Show({nullptr, message, "error", vl::BoxKind::Error, vl::BoxButtons::Ok});
}

// Reads the layout that WriteTargetRegisters sends. Fields missing from a short message become 0,
// so old values do not mix with new ones.
void TargetRequests::OnRegisters(const uint8_t* data, uint16_t length, uintptr_t self) {
    auto& board = reinterpret_cast<TargetRequests*>(self)->comm_.Board();
    auto word = [&](uint32_t at) { return U16At(data, length, at); };
    TargetRegisterSet& r = board.TargetRegisters;
    r.SP = word(0);
    r.AltAF = word(4);
    r.AltBC = word(6);
    r.AltDE = word(8);
    r.AltHL = word(10);
    r.AF = word(12);
    r.BC = word(14);
    r.DE = word(16);
    r.HL = word(18);
    r.IX = word(20);
    r.IY = word(22);
    board.TargetStatusWord = ByteAt(data, length, 24);
    // The page sits at byte 2 and the logical part at byte 25: 02 and 0xE100 make 0x02E100.
    r.PC = uint32_t{ByteAt(data, length, 2)} << 16 | word(25);
}

void TargetRequests::OnLoaderDropped(const uint8_t*, uint16_t, uintptr_t self) {
    // Only notes the event; it waits there until someone asks with ReadLinkEvent.
    reinterpret_cast<TargetRequests*>(self)->comm_.RecordLinkEvent(kEventLoaderDropped, board::kLoaderDropped.type,
                                                                   board::kLoaderDropped.subtype);
}

// ---- download ----

void TargetRequests::OnDownloadReply(const uint8_t*, uint16_t, uintptr_t passValue) {
    auto& pass = *reinterpret_cast<DownloadPass*>(passValue);
    LinkEvent event;
    // The callback arguments do not tell a refusal from an acceptance; the event on the link does.
    // It has to be taken off to be looked at, and one that belongs to another message is recorded
    // again before the reply counts as accepted.
    if (pass.link->TakeLinkEvent(event)) {
        if (event.kind == kEventNegativeReply && event.type == board::kWriteMemory.type &&
            (event.subtype & kSubtypeEntryMask) == board::kWriteMemory.subtype) {
            ++pass.refused;
            return;
        }
        // Not ours: leave it for whoever polls the events.
        pass.link->RecordLinkEvent(event.kind, event.type, event.subtype);
    }
    ++pass.acknowledged;
}

void TargetRequests::DownloadFileToTarget(const std::string& path, const std::string& newExtension,
                                          uint32_t startOffset, uint32_t baseAddress, uint32_t byteCount,
                                          const DownloadFilter& filter, uint16_t filterArgument,
                                          uint32_t fileOffset) {
    Run("Sending Write Packets", [&] {
        return DriveDownload(path, newExtension, startOffset, baseAddress, byteCount, filter, filterArgument,
                             fileOffset);
    });
}

int TargetRequests::DriveDownload(const std::string& path, const std::string& newExtension, uint32_t startOffset,
                                  uint32_t baseAddress, uint32_t byteCount, const DownloadFilter& filter,
                                  uint16_t filterArgument, uint32_t fileOffset) {
    RequestScope scope(comm_);
    if (!comm_.CurrentLink()) return 0;
    std::vector<DownloadBlock> accepted;
    int code = DrivePass(WithExtension(path, newExtension), startOffset, baseAddress, byteCount, filter,
                         filterArgument, fileOffset, accepted);
    // These results are final: the pass succeeded, there was no file to send, or the work was cut
    // short. After a refusal, a time-out or another link failure all accepted blocks go to the
    // repair, because the pass only counts answers and does not know which block one belongs to.
    if (code == 0 || code == kLinkFileMissing || code == kLinkCancelled || code == kLinkQuit ||
        code == kLinkClosed)
        return code;
    return RepairBlocks(baseAddress, accepted);
}

int TargetRequests::DrivePass(const std::string& fileName, uint32_t startOffset, uint32_t baseAddress,
                              uint32_t byteCount, const DownloadFilter& filter, uint16_t filterArgument,
                              uint32_t fileOffset, std::vector<DownloadBlock>& accepted) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) return kLinkFileMissing;
    // fileOffset picks the place in the file, while startOffset only shifts the offsets that the
    // filter and the board addresses see.
    std::fseek(file.get(), static_cast<long>(fileOffset), SEEK_SET);
    // Every block is read; the filter picks those that go to the board.
    for (uint32_t done = 0; done < byteCount; done += kChunk) {
        // 300 bytes give blocks of 128, 128 and 44.
        const uint32_t size = std::min(kChunk, byteCount - done);
        std::vector<uint8_t> bytes(size, 0);
        size_t got = std::fread(bytes.data(), 1, size, file.get());
        (void)got;  // past the end of the file the block is padded with zeros
        const uint32_t offset = startOffset + done;
        // An empty filter takes every block. The list is complete before the first block is sent,
        // so the repair has all the bytes even when the pass breaks off early.
        if (!filter || filter(offset, filterArgument)) accepted.push_back({offset, std::move(bytes)});
    }
    file.reset();

    TConnection& link = *comm_.CurrentLink();
    // The entry for writes normally waits for each reply. During the pass it is replaced by one
    // that does not wait and counts the replies in pass instead, so it must be put back
    // afterwards.
    const PacketHandlerEntry saved = link.GetHandlerEntry(board::kWriteMemory);
    DownloadPass pass;
    pass.link = &link;
    link.RegisterHandler(board::kWriteMemory, OnDownloadReply, reinterpret_cast<uintptr_t>(&pass), false, false);
    int code = 0;
    try {
        uint8_t message[kMemoryHead + kChunk];
        vl::Dispatcher& dispatcher = comm_.Context().Dispatcher();
        for (const DownloadBlock& block : accepted) {
            const uint32_t size = static_cast<uint32_t>(block.bytes.size());
            message[0] = kModePhysical;
            PutU16(&message[1], static_cast<uint16_t>(size));
            PutU32(&message[3], baseAddress + block.offset);
            std::memcpy(&message[kMemoryHead], block.bytes.data(), size);
            link.Request(board::kWriteMemory, message, kMemoryHead + size, kMemoryHead + size);
            // Counted only once Request has returned, so a block whose sending threw is not waited
            // for.
            ++pass.sent;
            // Acknowledgements that arrived meanwhile are counted now, so the
            // receive thread never waits long for the user-interface thread.
            dispatcher.RunPending();
            // The work just run may have cancelled the request. The wait below then returns at
            // once, and the cancel becomes the result further down.
            if (comm_.DriverCancelled()) break;
        }
        code = WaitForAcknowledgements(pass);
    } catch (const xConnectionErr& e) {
        code = e.code;
    }
    // Has to happen before pass goes out of scope, since the entry holds its address. The repair
    // also relies on it, because its writes must wait for their replies again.
    link.RegisterHandler(board::kWriteMemory, saved.callback, saved.userValue, saved.sendAndWait, saved.expectsReply);
    if (comm_.DriverCancelled()) {
        // The cancel has been used up by this pass; left set, it would stop the next request too.
        // It overrides whatever code the pass ended with.
        comm_.ClearDriverCancel();
        code = kLinkCancelled;
    }
    return code;
}

int TargetRequests::WaitForAcknowledgements(DownloadPass& pass) {
    // Nothing is left to wait for when all replies were counted during sending or nothing was
    // sent, so no timer is started.
    if (pass.Answered() >= pass.sent || comm_.DriverCancelled()) return pass.refused ? kLinkNegativeReply : 0;
    vl::Dispatcher& dispatcher = comm_.Context().Dispatcher();
    // One time-out from the start of the wait and again from each reply.
    const int timeout = comm_.LastOpenSettings().EthernetResponseTimeout;
    dispatcher.SetTimer(kDownloadTimerId, timeout);
    int code = 0;
    while (pass.Answered() < pass.sent) {
        if (comm_.DriverCancelled()) break;
        // Once receiving has ended no reply can come, and waiting on would only run into the
        // time-out. A plain stop is reported as a closed link, which the caller does not try to
        // repair.
        if (auto exit = pass.link->ReceiveExitCode()) {
            code = *exit != kLinkStopped ? *exit : kLinkClosed;
            break;
        }
        vl::DispatchEvent event = dispatcher.WaitNext();
        if (event.kind == vl::DispatchKind::Timer && event.timerId == kDownloadTimerId) {
            code = kLinkTimedOut;
            break;
        }
        if (event.kind == vl::DispatchKind::Quit) {
            dispatcher.KillTimer(kDownloadTimerId);
            // The quit was taken from the dispatcher here, so it is posted again for the loop
            // outside. This path returns directly and therefore stops its timer itself.
            dispatcher.PostQuit();
            return kLinkQuit;
        }
        const int before = pass.Answered();
        dispatcher.Dispatch(event);
        // Only a counted reply renews the time-out; other events are handled but do not prolong
        // the wait. With a time-out of 8000, a last reply at 500 ends it at 8500.
        if (pass.Answered() != before) {
            char text[64];
            std::snprintf(text, sizeof text, "%d of %d packets acknowledged", pass.Answered(), pass.sent);
            comm_.SetStatusText(text);
            dispatcher.SetTimer(kDownloadTimerId, timeout);
        }
    }
    dispatcher.KillTimer(kDownloadTimerId);
    // All blocks were answered but some refused: three sent, two accepted and one refused ends the
    // wait normally, yet must not pass for success.
    if (code == 0 && pass.refused > 0) code = kLinkNegativeReply;
    return code;
}

// Goes through all accepted blocks, as any of them may be the damaged one. An intact block costs
// one read, and the first that cannot be mended ends the repair.
int TargetRequests::RepairBlocks(uint32_t baseAddress, const std::vector<DownloadBlock>& blocks) {
    for (const DownloadBlock& block : blocks) {
        int code = RepairBlock(baseAddress + block.offset, block.bytes);
        if (code != 0) return code;
    }
    return 0;
}

// Reads the block back and writes it again when it differs; five failed
// attempts end the repair with the last failure's code.
int TargetRequests::RepairBlock(uint32_t address, const std::vector<uint8_t>& bytes) {
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    std::vector<uint8_t> back(size);
    // Stands for the case in which every request succeeds but the bytes still differ: code is then
    // 0 each time, and the result must not be 0.
    int last = kLinkNegativeReply;
    for (int attempt = 0; attempt < kRepairAttempts; ++attempt) {
        TConnection* link = comm_.CurrentLink();
        // A link that has stopped receiving is reopened before it is used. A failed reopening uses
        // up an attempt, unless its code ends the repair.
        if (!link || link->ReceiveExitCode().has_value()) {
            int code = comm_.ReopenLink();
            if (code != 0) {
                last = code;
                if (EndsRepair(code)) return code;
                continue;
            }
        }
        int code = DriveReadMemory(address, size, back.data(), true);
        // Reading comes first because a block may have arrived although its reply was lost; then
        // no write is needed.
        if (code == 0 && back == bytes) return 0;
        if (code == 0) {
            code = DriveWriteMemory(address, size, bytes.data(), true);
            // The reply to the write is not taken as proof; only bytes read back equal count as
            // repaired.
            if (code == 0) code = DriveReadMemory(address, size, back.data(), true);
            if (code == 0 && back == bytes) return 0;
        }
        if (EndsRepair(code)) return code;
        if (code != 0) last = code;
    }
    return last;
}
