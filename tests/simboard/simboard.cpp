#include "simboard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <md5.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "board_protocol.h"
#include "board_execution.h"

namespace simboard {

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxData = 32768;
constexpr uint8_t kFlag = 0x7E;
constexpr uint8_t kEscape = 0x7D;
constexpr uint32_t kAddressMask = 0xFFFFF;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool Is(const Frame& frame, BoardMessage message) {
    return frame.type == message.type && frame.subtype == message.subtype;
}

void PutU16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Messages answered with an empty reply of their own type and subtype.
bool AnsweredEmpty(uint8_t type, uint8_t subtype) {
    static const uint8_t kSystem[] = {1, 6, 9};
    static const uint8_t kDebug[] = {1,  2,  3,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16,
                                     22, 23, 24, 26, 53, 54, 55, 56, 58, 59, 60};
    if (type == 0) return std::find(std::begin(kSystem), std::end(kSystem), subtype) != std::end(kSystem);
    return std::find(std::begin(kDebug), std::end(kDebug), subtype) != std::end(kDebug);
}

// Messages the board takes without answering.
bool Unanswered(uint8_t type, uint8_t subtype) {
    if (type == 0) return subtype == 5;
    return subtype == 14 || subtype == 149 || subtype == 61 || subtype == 62;
}

}  // namespace

Bytes Md5(const Bytes& bytes) {
    MD5_CTX md5;
    MD5Init(&md5);
    MD5Update(&md5, bytes.data(), bytes.size());
    Bytes digest(MD5_DIGEST_LENGTH);
    MD5Final(digest.data(), &md5);
    return digest;
}

uint16_t Check(const uint8_t* bytes, size_t count, uint16_t start) {
    unsigned low = start & 0xFF, high = start >> 8;
    for (size_t i = 0; i < count; ++i) {
        high += bytes[i];
        if (high > 0xFF) high -= 0xFF;
        low += high;
        if (low > 0xFF) low -= 0xFF;
    }
    return static_cast<uint16_t>(low | high << 8);
}

uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t crc) {
    for (size_t i = 0; i < count; ++i) {
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

Bytes Encode(bool serial, const Frame& frame, bool corruptCheck) {
    Bytes body = {0x02, 0x00, frame.type, frame.subtype};
    PutU16(body, static_cast<uint16_t>(frame.data.size()));
    PutU16(body, Check(body.data(), 6));
    body.insert(body.end(), frame.data.begin(), frame.data.end());
    uint16_t check = Check(body.data(), body.size());
    if (corruptCheck) check ^= 0x0001;
    PutU16(body, check);
    if (!serial) return body;
    Bytes out = {kFlag};
    for (uint8_t b : body) {
        if (b == kFlag || b == kEscape) {
            out.push_back(kEscape);
            out.push_back(b ^ 0x20);
        } else {
            out.push_back(b);
        }
    }
    return out;
}

// ---- Decoder ----

void Decoder::Reset() {
    inFrame_ = false;
    escape_ = false;
    body_.clear();
}

void Decoder::Feed(const uint8_t* bytes, size_t count, std::vector<Frame>& frames) {
    for (size_t i = 0; i < count; ++i) Take(bytes[i], frames);
}

void Decoder::Take(uint8_t byte, std::vector<Frame>& frames) {
    if (serial_) {
        if (byte == kFlag) {
            Reset();
            inFrame_ = true;
            return;
        }
        if (!inFrame_) return;
        if (byte == kEscape) {
            escape_ = true;
            return;
        }
        if (escape_) byte ^= 0x20;
        escape_ = false;
    } else if (!inFrame_) {
        if (byte != 0x02) return;
        Reset();
        inFrame_ = true;
    }
    body_.push_back(byte);
    if (body_.size() == kHeaderSize) {
        uint16_t length = U16(&body_[4]);
        if (body_[0] != 0x02 || length > kMaxData || Check(body_.data(), 6) != U16(&body_[6])) {
            ++badFrames_;
            Reset();
            return;
        }
        expected_ = kHeaderSize + length + 2;
    }
    if (body_.size() > kHeaderSize && body_.size() == expected_) Finish(frames);
}

void Decoder::Finish(std::vector<Frame>& frames) {
    size_t checked = body_.size() - 2;
    if (Check(body_.data(), checked) == U16(&body_[checked])) {
        frames.push_back(Frame{body_[2], body_[3], Bytes(body_.begin() + kHeaderSize, body_.begin() + checked)});
    } else {
        ++badFrames_;
    }
    Reset();
}

// ---- SimBoard ----

namespace {
std::unique_ptr<BoardExecution> ExecutionOf(BoardKind kind, const ExecutionLimits& limits) {
    if (kind == BoardKind::Scripted) return nullptr;
    return std::make_unique<BoardExecution>(kind == BoardKind::Z180 ? Processor::Z180 : Processor::Tarvex, limits);
}
}  // namespace

uint8_t& SimBoard::MemoryAccess::operator[](size_t at) const { return exec_ ? exec_->Memory()[at] : own_[at]; }

SimBoard::SimBoard(BoardKind kind, const ExecutionLimits& limits)
    : exec_(ExecutionOf(kind, limits)),
      ownMemory_(exec_ ? 0 : kMemorySize, 0),
      memory_(ownMemory_, exec_.get()),
      idBlock_(MakeIdBlock(0x1234)),
      registers_(kRegisterSize, 0) {}

SimBoard::~SimBoard() = default;

Bytes SimBoard::MakeIdBlock(uint16_t productId, uint32_t sizeField) {
    Bytes block(kIdBlockSize, 0);
    block[2] = static_cast<uint8_t>(productId);
    block[3] = static_cast<uint8_t>(productId >> 8);
    for (int i = 0; i < 4; ++i) block[116 + i] = static_cast<uint8_t>(sizeField >> 8 * i);
    for (size_t at = 126; at < kIdBlockSize; at += 2) {
        block[at] = 0x55;
        block[at + 1] = 0xAA;
    }
    uint16_t crc = Crc16(block.data(), 115);
    crc = Crc16(block.data() + 116, kIdBlockSize - 116, crc);
    block[124] = static_cast<uint8_t>(crc);
    block[125] = static_cast<uint8_t>(crc >> 8);
    return block;
}

void SimBoard::SetMemory(uint32_t address, const Bytes& bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (size_t i = 0; i < bytes.size(); ++i) memory_[(address + i) & kAddressMask] = bytes[i];
}

Bytes SimBoard::Memory(uint32_t address, size_t count) const {
    std::lock_guard<std::mutex> guard(mutex_);
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = memory_[(address + i) & kAddressMask];
    return out;
}

void SimBoard::PlaceIdBlockAtTop(const Bytes& block) {
    SetMemory(kMemorySize - static_cast<uint32_t>(block.size()), block);
}

void SimBoard::SetIdBlock(const Bytes& block) {
    std::lock_guard<std::mutex> guard(mutex_);
    idBlock_ = block;
    idBlock_.resize(kIdBlockSize);
}

void SimBoard::SetRegisters(const Bytes& registers) {
    std::lock_guard<std::mutex> guard(mutex_);
    registers_ = registers;
    registers_.resize(kRegisterSize);
}

void SimBoard::OverrideReply(uint8_t type, uint8_t subtype, std::optional<Frame> reply, int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    overrides_[type << 8 | subtype] = Override{std::move(reply), count};
}

std::vector<Frame> SimBoard::Arrivals() const {
    std::lock_guard<std::mutex> guard(arrivalsMutex_);
    return arrivals_;
}

std::vector<Frame> SimBoard::Handle(const Frame& in) {
    std::lock_guard<std::mutex> guard(mutex_);
    {
        std::lock_guard<std::mutex> arrived(arrivalsMutex_);
        arrivals_.push_back(in);
    }
    // A loader that asked the connection for its login answers nothing else
    // until it has the right answer.
    if (loginAwaited_ && !Is(in, board::kLoginAnswer)) return {};
    auto it = overrides_.find(in.type << 8 | in.subtype);
    if (it != overrides_.end() && it->second.count != 0) {
        if (it->second.count > 0) --it->second.count;
        if (it->second.reply) return {*it->second.reply};
        return {};
    }
    return Answer(in);
}

uint32_t SimBoard::Address(const Bytes& head) {
    switch (head[0]) {
    case 0:
        return (head[3] | head[4] << 8 | head[5] << 16 | uint32_t(head[6]) << 24) & kAddressMask;
    case 1:
        return (head[5] * 4096u + U16(&head[3])) & kAddressMask;
    default:
        return U16(&head[3]);
    }
}

// A reply carries 6 bytes before the bytes read and must fit one frame, so a
// longer read is refused as a malformed one is (the link reads in chunks).
Frame SimBoard::Read(const Frame& in) const {
    Frame reply{in.type, in.subtype, Bytes(6, 0)};
    if (in.data.size() < 7 || U16(&in.data[1]) > kMaxReadCount)
        return Frame{in.type, static_cast<uint8_t>(in.subtype | 0x40), {}};
    uint16_t count = U16(&in.data[1]);
    for (uint32_t i = 0; i < count; ++i) reply.data.push_back(memory_[AddressAt(in.data, i)]);
    return reply;
}

uint32_t SimBoard::AddressAt(const Bytes& head, uint32_t offset) const {
    if (!exec_ || head[0] == 0) return (Address(head) + offset) & kAddressMask;
    const uint16_t logical = static_cast<uint16_t>(U16(&head[3]) + offset);
    if (head[0] == 1 && logical >= BoardExecution::kWindowStart) return (head[5] * 4096u + logical) & kAddressMask;
    return exec_->Physical(logical);
}

Frame SimBoard::Write(const Frame& in) {
    if (in.data.size() < 7 || U16(&in.data[1]) != in.data.size() - 7)
        return Frame{in.type, static_cast<uint8_t>(in.subtype | 0x40), {}};
    for (size_t i = 7; i < in.data.size(); ++i) memory_[AddressAt(in.data, static_cast<uint32_t>(i - 7))] = in.data[i];
    if (in.data[0] == 0) StageWrite(Address(in.data), in.data.size() - 7);
    return Frame{in.type, in.subtype, {}};
}

// With mutex_ held. A download into the upper half of memory (the network
// loader's streamed image, a BIOS sent to be put in place) waits there until
// the loader starts the BIOS, which moves it down into place.
void SimBoard::StageWrite(uint32_t physical, size_t count) {
    constexpr uint32_t kUpperHalf = kMemorySize / 2;
    if (physical >= kUpperHalf) staged_.emplace_back(physical, count);
}

void SimBoard::PlaceStaged() {
    constexpr uint32_t kUpperHalf = kMemorySize / 2;
    for (const auto& [physical, count] : staged_)
        for (size_t i = 0; i < count; ++i) {
            const uint32_t from = (physical + static_cast<uint32_t>(i)) & kAddressMask;
            if (from >= kUpperHalf) memory_[from - kUpperHalf] = memory_[from];
        }
    staged_.clear();
}

// ---- the loaders ----

void SimBoard::SetNetworkLoader(const std::string& phrase, uint8_t kind, const Bytes& challenge) {
    std::lock_guard<std::mutex> guard(mutex_);
    networkLoader_ = true;
    phraseDigest_ = Md5(Bytes(phrase.begin(), phrase.end()));
    challengeKind_ = kind;
    challenge_ = challenge;
    challenge_.resize(16);
}

std::optional<Frame> SimBoard::Greet() {
    std::lock_guard<std::mutex> guard(mutex_);
    loggedIn_ = false;  // a login of an earlier connection counts no more
    loginAwaited_ = networkLoader_;
    if (!networkLoader_) return std::nullopt;
    Bytes data = {challengeKind_};
    data.insert(data.end(), challenge_.begin(), challenge_.end());
    return Frame{1, 63, data};
}

bool SimBoard::TakeHangUp() {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::exchange(hangUp_, false);
}

bool SimBoard::TakeLogin() {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::exchange(loggedIn_, false);
}

// With mutex_ held. An empty frame (type 0xFF) means no answer.
Frame SimBoard::CheckLoginAnswer(const Frame& in) {
    Bytes expected = challenge_;
    expected.insert(expected.end(), phraseDigest_.begin(), phraseDigest_.end());
    if (challengeKind_ != 1 || in.data == Md5(expected)) {
        loggedIn_ = true;
        loginAwaited_ = false;
        return Frame{0xFF, 0, {}};
    }
    hangUp_ = true;
    return Frame{1, 57, {}};
}

void SimBoard::SetSerialLoader(SerialLoaderStage stage, bool wrongEcho, bool wrongCheck) {
    std::lock_guard<std::mutex> guard(mutex_);
    stage_ = stage;
    wrongEcho_ = wrongEcho;
    wrongCheck_ = wrongCheck;
    framesAfterPilot_ = false;
    pending_.clear();
    rawHead_.clear();
}

namespace {
bool PastColdLoader(SerialLoaderStage stage) {
    return stage == SerialLoaderStage::PilotHeader || stage == SerialLoaderStage::PilotImage ||
           stage == SerialLoaderStage::Done;
}
}  // namespace

bool SimBoard::LoaderPastColdLoader() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return PastColdLoader(stage_);
}

void SimBoard::RestartLoader() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!PastColdLoader(stage_)) return;
    stage_ = SerialLoaderStage::ColdLoader;
    pending_.clear();
    rawHead_.clear();
}

void SimBoard::EnterLoaderByReset() {
    SetSerialLoader(SerialLoaderStage::ColdLoader);
    std::lock_guard<std::mutex> guard(mutex_);
    framesAfterPilot_ = true;
    if (exec_) exec_->Reset();
}

void SimBoard::SetFlashId(uint8_t flashId) {
    std::lock_guard<std::mutex> guard(mutex_);
    flashId_ = flashId;
}

bool SimBoard::SerialLoaderMode() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return stage_ != SerialLoaderStage::Off;
}

SerialLoaderStage SimBoard::LoaderStage() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return stage_;
}

Bytes SimBoard::RawArrivals() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return raw_;
}

Bytes SimBoard::TakeRaw(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> guard(mutex_);
    Bytes answer;
    for (size_t i = 0; i < count; ++i) TakeRawByte(bytes[i], answer);
    return answer;
}

void SimBoard::SetRawFaults(const RawFaults& faults) {
    std::lock_guard<std::mutex> guard(mutex_);
    rawFaults_ = faults;
}

void SimBoard::SetRawValues(uint8_t byte, uint16_t word) {
    std::lock_guard<std::mutex> guard(mutex_);
    rawByte_ = byte;
    rawWord_ = word;
}

bool SimBoard::Take(int& fault) {
    if (fault <= 0) return false;
    --fault;
    return true;
}

namespace {

constexpr uint8_t kRawAck = 0x06;
constexpr uint8_t kRawNak = 0x15;
constexpr size_t kRawHeadSize = 6;

uint8_t Sum8(const uint8_t* bytes, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

uint32_t RawAddress(const Bytes& head) { return (head[4] * 4096u + U16(&head[2])) & kAddressMask; }

}  // namespace

// With mutex_ held. A write's data (and check) follow its head; every other
// command starts with its byte in pending_.
void SimBoard::TakeRawCommandByte(Bytes& answer) {
    if (!rawHead_.empty()) {
        if (pending_.size() < rawHead_[1] + 1u) return;
        const uint8_t count = rawHead_[1];
        if (Sum8(pending_.data(), count) != pending_[count] || Take(rawFaults_.refuseData)) {
            answer.push_back(kRawNak);
        } else {
            const uint32_t address = RawAddress(rawHead_);
            for (size_t i = 0; i < count; ++i) memory_[(address + i) & kAddressMask] = pending_[i];
            answer.push_back(kRawAck);
        }
        rawHead_.clear();
        pending_.clear();
        return;
    }
    const uint8_t command = pending_[0];
    const bool broken = (command == 0xA3 || command == 0xA4) && Take(rawFaults_.badValueReplies);
    if (command == 0xA3) {
        answer.push_back(rawByte_);
        answer.push_back(static_cast<uint8_t>(~rawByte_ ^ (broken ? 1 : 0)));
    } else if (command == 0xA4) {
        const uint8_t value[2] = {static_cast<uint8_t>(rawWord_), static_cast<uint8_t>(rawWord_ >> 8)};
        answer.insert(answer.end(), value, value + 2);
        answer.push_back(static_cast<uint8_t>(~Sum8(value, 2) ^ (broken ? 1 : 0)));
    } else if (command == 0xA1 || command == 0xA2) {
        if (pending_.size() < kRawHeadSize) return;
        AnswerRawHead(answer);
    }
    pending_.clear();
}

// With mutex_ held; pending_ holds a whole memory head.
void SimBoard::AnswerRawHead(Bytes& answer) {
    if (Sum8(pending_.data(), kRawHeadSize - 1) != pending_[kRawHeadSize - 1] || Take(rawFaults_.refuseHeads)) {
        answer.push_back(kRawNak);
        return;
    }
    answer.push_back(kRawAck);
    if (pending_[0] == 0xA1) {
        rawHead_ = pending_;
        return;
    }
    const uint8_t count = pending_[1];
    const uint32_t address = RawAddress(pending_);
    for (size_t i = 0; i < count; ++i) answer.push_back(memory_[(address + i) & kAddressMask]);
    uint8_t check = Sum8(answer.data() + answer.size() - count, count);
    if (Take(rawFaults_.badDataChecks)) check = static_cast<uint8_t>(check + 1);
    answer.push_back(check);
}

void SimBoard::TakeRawByte(uint8_t byte, Bytes& answer) {
    raw_.push_back(byte);
    pending_.push_back(byte);
    switch (stage_) {
    case SerialLoaderStage::RawCommands:
        TakeRawCommandByte(answer);
        return;
    case SerialLoaderStage::ColdLoader:
        if (pending_.size() < 3) return;
        if (pending_ == Bytes{0x80, 0x24, 0x80}) stage_ = SerialLoaderStage::PilotHeader;
        break;
    case SerialLoaderStage::PilotHeader: {
        if (pending_.size() < 7) return;
        uint8_t sum = 0;
        for (size_t i = 0; i < 6; ++i) sum = static_cast<uint8_t>(sum + pending_[i]);
        answer.push_back(wrongEcho_ ? static_cast<uint8_t>(~sum) : sum);
        imageLength_ = U16(&pending_[4]);
        stage_ = wrongEcho_ || imageLength_ == 0 ? SerialLoaderStage::Done : SerialLoaderStage::PilotImage;
        break;
    }
    case SerialLoaderStage::PilotImage: {
        if (pending_.size() < imageLength_) return;
        // The sums run from the image's leading byte on.
        uint16_t check = Check(pending_.data(), pending_.size());
        if (wrongCheck_) check ^= 0x0101;
        PutU16(answer, check);
        stage_ = framesAfterPilot_ && !wrongCheck_ ? SerialLoaderStage::Off : SerialLoaderStage::Done;
        break;
    }
    default:
        break;
    }
    pending_.clear();
}

std::vector<Frame> SimBoard::Answer(const Frame& in) {
    if (networkLoader_ && Is(in, board::kLoginAnswer)) {
        Frame reply = CheckLoginAnswer(in);
        if (reply.type == 0xFF) return {};
        return {reply};
    }
    if (exec_ && in.type == 1) {
        bool handled = false;
        std::vector<Frame> replies = AnswerExecuting(in, handled);
        if (handled) return replies;
    }
    // Starting the BIOS: the loader first puts what was staged in place.
    // The BIOS begins afresh from its reset: whatever ran before is gone,
    // the BIOS's reset work is done, and the program waits for the
    // debugger's start.
    if (in.type == 0 && in.subtype == 5) {
        PlaceStaged();
        if (exec_) exec_->RestartBios();
    }
    // The cold loader comes after the processor was reset into its bootstrap.
    if (exec_ && Is(in, board::kColdLoader)) exec_->Reset();
    if (Unanswered(in.type, in.subtype)) return {};
    if (Is(in, board::kReadMemory)) return {Read(in)};
    if (Is(in, board::kWriteMemory)) return {Write(in)};
    if (Is(in, board::kBoardInfo)) {
        Bytes info = {flashId_, 0x00, 0x08, 0x0C, 0, 0, 0, 0};  // flash ID, RAM size, clock code
        info.insert(info.end(), idBlock_.begin(), idBlock_.end());
        return {Frame{board::kBoardInfo.type, board::kBoardInfo.subtype, info}};
    }
    if (in.type == 1) {
        bool handled = false;
        std::vector<Frame> replies = AnswerDebug(in, handled);
        if (handled) return replies;
    }
    if (Is(in, board::kSetDebugTag) && in.data.size() >= 2) tag_ = U16(in.data.data());
    if (Is(in, board::kGetDebugTag)) {
        Bytes tag;
        PutU16(tag, tag_);
        return {Frame{board::kGetDebugTag.type, board::kGetDebugTag.subtype, tag}};
    }
    if (in.type <= 1 && AnsweredEmpty(in.type, in.subtype)) return {Frame{in.type, in.subtype, {}}};
    return {Frame{board::kSystemNak.type, board::kSystemNak.subtype, {0x01, in.type, in.subtype}}};
}

// ---- the debug kernel ----

namespace {

constexpr size_t kStopContextSize = 260;
constexpr size_t kStackWords = 16;
constexpr size_t kWatchValueSize = 10;
constexpr uint8_t kStopReport = 5;
constexpr uint8_t kStartReport = 6;

void PutWordAt(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// Where a page and logical address lie, as the memory messages place them.
uint32_t PhysicalOf(uint8_t page, uint16_t logical) {
    return page != 0 ? (page * 4096u + logical) & kAddressMask : logical;
}

}  // namespace

void SimBoard::SetScript(const BoardScript& script) {
    std::lock_guard<std::mutex> guard(mutex_);
    script_ = script;
    place_ = 0;
    running_ = false;
}

void SimBoard::SetDebugOptions(uint8_t options, uint8_t maxWatches, uint8_t maxBreakpoints) {
    std::lock_guard<std::mutex> guard(mutex_);
    debugOptions_[0] = options;
    debugOptions_[1] = maxWatches;
    debugOptions_[2] = maxBreakpoints;
}

uint8_t SimBoard::SendFlags() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return sendFlags_;
}

uint8_t SimBoard::LastStep() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lastStep_;
}

std::vector<uint32_t> SimBoard::Breakpoints() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return breakpoints_;
}

std::vector<std::pair<uint32_t, uint8_t>> SimBoard::Watches() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return watches_;
}

bool SimBoard::Running() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return exec_ ? exec_->Running() : running_;
}

int SimBoard::StdoutAcks() const {
    std::lock_guard<std::mutex> guard(arrivalsMutex_);
    return static_cast<int>(std::count_if(arrivals_.begin(), arrivals_.end(),
                                          [](const Frame& f) { return f.type == 1 && f.subtype == 149; }));
}

std::vector<Frame> SimBoard::Halt() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Frame> out;
    StopAt(place_, kStopReport, out);
    return out;
}

// With mutex_ held. Arriving at a place of the path takes over what the
// script gives for it (once); without a path the registers stay as set.
void SimBoard::StopAt(size_t place, uint8_t reportSubtype, std::vector<Frame>& out) {
    running_ = false;
    if (!script_.path.empty()) {
        place_ = std::min(place, script_.path.size() - 1);
        // What the program did up to here, the places it ran through included.
        auto upTo = [this](auto& map, auto apply) {
            for (auto it = map.begin(); it != map.end() && it->first <= place_;) {
                apply(it->second);
                it = map.erase(it);
            }
        };
        std::vector<Frame> before;
        upTo(script_.registers, [this](const Bytes& registers) {
            registers_ = registers;
            registers_.resize(kRegisterSize);
        });
        upTo(script_.status, [this](uint8_t status) { registers_[24] = status; });
        upTo(script_.watchValues, [this](const std::map<size_t, Bytes>& values) {
            for (const auto& [index, value] : values) watchNow_[index] = value;
        });
        upTo(script_.output, [&before](const std::string& text) {
            before.push_back(Frame{1, 21, Bytes(text.begin(), text.end())});
        });
        upTo(script_.inputRequest, [&before](bool) { before.push_back(Frame{1, 14, {}}); });
        const ScriptStop& stop = script_.path[place_];
        registers_[2] = static_cast<uint8_t>(stop.address >> 16);
        PutWordAt(registers_, 25, static_cast<uint16_t>(stop.address));
        if (stop.exitRoutine) {
            PutWordAt(registers_, 18, stop.hl);
            PutWordAt(registers_, 10, stop.altHl);
        }
        out.insert(out.end(), before.begin(), before.end());
    }
    out.push_back(Frame{1, 17, registers_});
    if (sendFlags_ & 4) {
        const uint32_t at = PhysicalOf(registers_[2], U16(&registers_[25]));
        Bytes code(kStopContextSize);
        for (size_t i = 0; i < code.size(); ++i) code[i] = memory_[(at + i) & kAddressMask];
        out.push_back(Frame{1, 19, code});
    }
    if (sendFlags_ & 1) {
        const uint16_t sp = U16(&registers_[0]);
        Bytes words(kStackWords * 2);
        for (size_t i = 0; i < words.size(); ++i) words[i] = memory_[(sp + i) & 0xFFFF];
        out.push_back(Frame{1, 20, words});
    }
    if (sendFlags_ & 2) out.push_back(WatchResults());
    out.push_back(Frame{1, reportSubtype, {}});
}

Frame SimBoard::WatchResults() const {
    Bytes entries;
    for (size_t i = 0; i < watches_.size(); ++i) {
        Bytes value(kWatchValueSize, 0);
        if (auto it = watchNow_.find(i); it != watchNow_.end())
            std::copy_n(it->second.begin(), std::min(it->second.size(), kWatchValueSize), value.begin());
        entries.insert(entries.end(), value.begin(), value.end());
        for (int b = 0; b < 4; ++b) entries.push_back(static_cast<uint8_t>(watches_[i].first >> 8 * b));
        entries.push_back(watches_[i].second);
    }
    return Frame{1, 18, entries};
}

// The table holds at most the number the debug options report.
bool SimBoard::ToggleBreakpoint(const Bytes& data) {
    const uint32_t address = U32(data.data()) & 0xFFFFFF;
    auto it = std::find(breakpoints_.begin(), breakpoints_.end(), address);
    if (data[4] == 4) {
        if (it != breakpoints_.end()) breakpoints_.erase(it);
    } else if (it == breakpoints_.end()) {
        if (breakpoints_.size() >= debugOptions_[2]) return false;
        breakpoints_.push_back(address);
    }
    return true;
}

void SimBoard::AddWatch(const Bytes& data) { watches_.emplace_back(U32(data.data()) & 0xFFFFFF, data[4]); }

void SimBoard::DeleteWatch(const Bytes& data) {
    const size_t index = U16(data.data());
    if (index < watches_.size()) watches_.erase(watches_.begin() + static_cast<long>(index));
}

// With mutex_ held. The messages an executing board answers by running its
// program; breakpoints, watches and the send flags stay the kernel's tables.
std::vector<Frame> SimBoard::AnswerExecuting(const Frame& in, bool& handled) {
    handled = true;
    const Frame empty{1, in.subtype, {}};
    const Frame refused{1, static_cast<uint8_t>(in.subtype | 0x40), {}};
    const KernelTables tables{breakpoints_, watches_, sendFlags_};
    switch (in.subtype) {
    case 1:
        if (in.data.empty() || !exec_->Step(in.data[0])) return {refused};
        lastStep_ = in.data[0];
        return {empty};
    case 6:
        PlaceStaged();
        return exec_->Start();
    case 7:
        exec_->Run();
        return {empty};
    case 8: {
        std::vector<Frame> out = {empty};
        std::vector<Frame> stop = exec_->Stop(tables);
        out.insert(out.end(), stop.begin(), stop.end());
        return out;
    }
    case 13:
        return {empty, exec_->WatchResults(tables)};
    case 14:
        if (!in.data.empty()) exec_->TakeInput(in.data[0]);
        return {};
    case 15:
        exec_->RestartBios();
        return {empty};
    case 17:
        return {Frame{1, 17, exec_->Registers()}};
    case 22:
        if (in.data.size() < kRegisterSize) return {refused};
        exec_->WriteRegisters(in.data);
        return {empty};
    case 149:
        exec_->TakeOutputAck();
        return {};
    default:
        handled = false;
        return {};
    }
}

std::vector<Frame> SimBoard::Advance() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!exec_) return {};
    return exec_->Advance(KernelTables{breakpoints_, watches_, sendFlags_});
}

bool SimBoard::Busy() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return exec_ && exec_->Busy();
}

bool SimBoard::Starting() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return exec_ && exec_->Starting();
}

void SimBoard::AbandonStart() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (exec_) exec_->AbandonStart();
}

ExecutionLog SimBoard::ExecutionResults() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return exec_ ? exec_->Log() : ExecutionLog{};
}

std::optional<Processor> SimBoard::RunningProcessor() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!exec_) return std::nullopt;
    return exec_->CurrentProcessor();
}

// With mutex_ held. The debug kernel's messages; handled is false for the
// others.
std::vector<Frame> SimBoard::AnswerDebug(const Frame& in, bool& handled) {
    handled = true;
    const Frame empty{1, in.subtype, {}};
    const Frame refused{1, static_cast<uint8_t>(in.subtype | 0x40), {}};
    std::vector<Frame> out;
    switch (in.subtype) {
    case 1:
        if (in.data.empty()) return {refused};
        lastStep_ = in.data[0];
        out.push_back(empty);
        StopAt(place_ + 1, kStopReport, out);
        return out;
    case 2:
        if (in.data.size() < 7 || !ToggleBreakpoint(in.data)) return {refused};
        return {empty};
    case 3:
        breakpoints_.clear();
        return {empty};
    case 6:
        place_ = 0;
        StopAt(0, kStartReport, out);
        return out;
    case 7: {
        out.push_back(empty);
        running_ = true;
        for (size_t next = place_ + 1; next < script_.path.size(); ++next) {
            const uint32_t address = script_.path[next].address;
            const uint32_t before = (address & 0xFF0000) | ((address - 1) & 0xFFFF);
            if (std::find(breakpoints_.begin(), breakpoints_.end(), before) != breakpoints_.end()) {
                StopAt(next, kStopReport, out);
                return out;
            }
        }
        if (!script_.path.empty()) place_ = script_.path.size() - 1;
        return out;
    }
    case 8:
        out.push_back(empty);
        StopAt(place_, kStopReport, out);
        return out;
    case 9:
        if (in.data.size() < 5 || watches_.size() >= debugOptions_[1]) return {refused};
        AddWatch(in.data);
        return {empty};
    case 10:
        if (in.data.size() < 2) return {refused};
        DeleteWatch(in.data);
        return {empty};
    case 11:
        watches_.clear();
        return {empty};
    case 13:
        return {empty, WatchResults()};
    case 16:
        if (in.data.empty()) return {refused};
        sendFlags_ = in.data[0];
        return {empty};
    case 17:
        return {Frame{1, 17, registers_}};
    case 22:
        if (in.data.size() < kRegisterSize) return {refused};
        registers_.assign(in.data.begin(), in.data.begin() + kRegisterSize);
        return {empty};
    case 25:
        return {Frame{1, 25, Bytes(debugOptions_, debugOptions_ + 3)}};
    default:
        handled = false;
        return {};
    }
}

// ---- BoardServer ----

namespace {

class SteadyServerClock final : public ServerClock {
public:
    int64_t NowMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

// A pseudo-terminal master whose slave nobody holds.
bool LineHungUp(int masterFd) {
    pollfd fd = {masterFd, 0, 0};
    poll(&fd, 1, 0);
    return fd.revents & POLLHUP;
}

// Everything the (non-blocking) master holds unread.
Bytes ReadEverything(int masterFd) {
    Bytes all;
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = read(masterFd, buffer, sizeof buffer);
        if (n > 0) {
            all.insert(all.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return all;
    }
}

}  // namespace

const ServerClock& ServerClock::Steady() {
    static const SteadyServerClock clock;
    return clock;
}

BoardServer::BoardServer(SimBoard& board, bool serialFraming, const ServerLimits& limits, const ServerClock& clock)
    : board_(board), serial_(serialFraming), limits_(limits), clock_(clock), decoder_(serialFraming) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

BoardServer::~BoardServer() {
    Stop();
    if (wakeFd_ >= 0) close(wakeFd_);
}

void BoardServer::ServePty(int masterFd) {
    masterFd_ = masterFd;
    fcntl(masterFd_, F_SETFL, fcntl(masterFd_, F_GETFL) | O_NONBLOCK);
    watchFd_ = fcntl(masterFd_, F_DUPFD_CLOEXEC, 0);
    hangUpWatch_ = std::thread([this] {
        watchTid_ = gettid();
        WatchHangUps();
    });
    thread_ = std::thread([this] {
        serveTid_ = gettid();
        Run();
    });
}

void BoardServer::ServeTcp(int listenFd) {
    listenFd_ = listenFd;
    thread_ = std::thread([this] {
        serveTid_ = gettid();
        Run();
    });
}

std::vector<int> BoardServer::ThreadIds() const { return {serveTid_.load(), watchTid_.load()}; }

void BoardServer::Stop() {
    stop_ = true;
    Wake();
    if (thread_.joinable()) thread_.join();
    if (hangUpWatch_.joinable()) hangUpWatch_.join();
    if (watchFd_ >= 0) close(watchFd_);
    watchFd_ = -1;
    if (connFd_ >= 0 && connFd_ != masterFd_) close(connFd_);
    if (masterFd_ >= 0) close(masterFd_);
    if (listenFd_ >= 0) close(listenFd_);
    connFd_ = masterFd_ = listenFd_ = -1;
}

void BoardServer::Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
}

void BoardServer::SetFaults(const Faults& faults) {
    std::lock_guard<std::mutex> guard(mutex_);
    faults_ = faults;
    random_.seed(faults.seed);
}

void BoardServer::SetReading(bool reading) {
    reading_ = reading;
    Wake();
}

void BoardServer::SendUnprompted(const Frame& frame) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Queue(frame, false);
    }
    Wake();
}

// Pacing follows real time; held-back replies and the time-outs of a TCP
// line follow the server's clock.
int64_t BoardServer::NowMs() const { return ServerClock::Steady().NowMs(); }

bool BoardServer::Chance(double percent) {
    if (percent <= 0) return false;
    return std::uniform_real_distribution<double>(0, 100)(random_) < percent;
}

// With mutex_ held. Output a client leaves unread beyond the limit ends its
// connection (a pty line only loses the queued bytes), so a client that
// sends and never reads cannot make the board hold its replies without end.
void BoardServer::Queue(const Frame& frame, bool isReply) {
    size_t queued = output_.size();
    for (const Pending& pending : delayed_) queued += pending.bytes.size();
    if (queued > kMaxQueuedBytes) {
        overflowed_ = true;
        return;
    }
    bool corrupt = faults_.corruptNext > 0 || Chance(faults_.corruptPercent);
    if (faults_.corruptNext > 0) --faults_.corruptNext;
    if (corrupt) ++corrupted_;
    Bytes bytes = Encode(serial_, frame, corrupt);
    int copies = 1;
    if (isReply && (faults_.duplicateNext > 0 || Chance(faults_.duplicatePercent))) {
        if (faults_.duplicateNext > 0) --faults_.duplicateNext;
        copies = 2;
    }
    for (int i = 0; i < copies; ++i) {
        if (isReply && faults_.delayMs > 0)
            delayed_.push_back(Pending{bytes, clock_.NowMs() + faults_.delayMs});
        else
            output_.insert(output_.end(), bytes.begin(), bytes.end());
    }
}

void BoardServer::FlushDue() {
    std::lock_guard<std::mutex> guard(mutex_);
    int64_t now = clock_.NowMs();
    auto due = std::stable_partition(delayed_.begin(), delayed_.end(),
                                     [now](const Pending& p) { return p.due <= now; });
    for (auto it = delayed_.begin(); it != due; ++it) output_.insert(output_.end(), it->bytes.begin(), it->bytes.end());
    delayed_.erase(delayed_.begin(), due);
}

void BoardServer::TakeRawInput(const uint8_t* bytes, size_t count) {
    Bytes answer = board_.TakeRaw(bytes, count);
    if (departing_) return;
    std::lock_guard<std::mutex> guard(mutex_);
    output_.insert(output_.end(), answer.begin(), answer.end());
}

// A board whose loader was left half-way through a transfer takes every
// later byte as the transfer's, so the reset bytes that start the next
// attempt would never be seen. A real line resets it by the modem lines as
// the next client opens it; on a pseudo-terminal the reset bytes do, but
// only as a new client's very first bytes, where no transfer can be under
// way.
bool BoardServer::TakeClientStart(const uint8_t*& bytes, size_t& count) {
    if (!watchClientStart_ || departing_) return false;
    if (!board_.LoaderPastColdLoader()) {
        watchClientStart_ = false;  // raw commands and cold loaders are answered byte by byte as they come
        return false;
    }
    while (count > 0 && clientStart_.size() < 3) {
        clientStart_.push_back(*bytes++);
        --count;
    }
    if (clientStart_.size() < 3) return true;
    watchClientStart_ = false;
    const Bytes start = std::exchange(clientStart_, {});
    if (start == Bytes{0x80, 0x50, 0x40}) board_.RestartLoader();
    TakeRawInput(start.data(), start.size());
    return false;
}

// Decodes what the client sent. Frames wait in the backlog for the board's
// turns, in order; raw loader bytes are answered at once, byte by byte.
void BoardServer::TakeInput(const uint8_t* bytes, size_t count) {
    if (resetPending_) {
        resetInput_.insert(resetInput_.end(), bytes, bytes + count);
        return;
    }
    if (board_.SerialLoaderMode()) {
        if (TakeClientStart(bytes, count)) return;
        if (count > 0) TakeRawInput(bytes, count);
        return;
    }
    if (count > 0 && !departing_) watchClientStart_ = false;
    std::vector<Frame> frames;
    for (size_t i = 0; i < count; ++i) {
        // A serial board is reset into its loader by the modem lines; a
        // pseudo-terminal has none, so the bootstrap bytes that follow the
        // reset do it here, once the requests before them are handled.
        if (serial_ && !decoder_.InFrame() && bytes[i] != kFlag) {
            outsideFrames_.push_back(bytes[i]);
            if (outsideFrames_.size() > 3) outsideFrames_.erase(outsideFrames_.begin());
            if (outsideFrames_ == Bytes{0x80, 0x50, 0x40}) {
                outsideFrames_.clear();
                decoder_.Reset();
                resetPending_ = true;
                resetInput_.assign(bytes + i + 1, bytes + count);
                break;
            }
            continue;
        }
        decoder_.Feed(bytes + i, 1, frames);
    }
    for (Frame& frame : frames) backlog_.push_back(std::move(frame));
}

bool BoardServer::WorkPending() const { return !backlog_.empty() || resetPending_; }

void BoardServer::DropBacklog() {
    std::deque<Frame>().swap(backlog_);
    resetPending_ = false;
    Bytes().swap(resetInput_);
}

void BoardServer::HandleBacklog(size_t most) {
    for (size_t handled = 0; WorkPending();) {
        if (backlog_.empty()) {
            resetPending_ = false;
            board_.EnterLoaderByReset();
            const Bytes rest = std::exchange(resetInput_, {});
            TakeInput(rest.data(), rest.size());
            continue;
        }
        if (most != 0 && handled == most) return;
        // A server that is stopping, or a TCP client that has gone, leaves
        // the rest unanswered: each request's work is bounded, so the next
        // client or the stop waits for one request at most. A pty client's
        // requests reach the board up to a few, as those of a client that
        // wrote them to a real line before closing it would.
        if (stop_) return;
        if (!departing_ && PeerGone()) {
            if (listenFd_ >= 0) return;
            Depart();
        }
        if (departing_ && ++departedRequests_ > kDepartedRequests) {
            DropBacklog();
            return;
        }
        const Frame frame = std::move(backlog_.front());
        backlog_.pop_front();
        ++handled;
        ++received_;
        ++receivedThisLine_;
        bool drop;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            drop = faults_.dropNext > 0 || Chance(faults_.dropPercent);
            if (faults_.dropNext > 0) --faults_.dropNext;
        }
        if (drop) ++dropped_;
        if (!drop) {
            std::vector<Frame> replies = board_.Handle(frame);
            std::lock_guard<std::mutex> guard(mutex_);
            if (!departing_)
                for (const Frame& reply : replies) Queue(reply, true);
        }
        if (board_.TakeHangUp()) closeAfterFlush_ = true;
        if (board_.TakeLogin() || !loginAsked_) inSession_ = true;
    }
}

// An executing board's program runs between the line's turns; what it sends
// goes out as the board's own messages.
void BoardServer::RunProgram() {
    if (!board_.Executing()) return;
    std::lock_guard<std::mutex> work(workMutex_);
    const std::vector<Frame> frames = board_.Advance();
    if (frames.empty()) return;
    std::lock_guard<std::mutex> guard(mutex_);
    for (const Frame& frame : frames) Queue(frame, false);
}

bool BoardServer::WaitForPeer() {
    while (!stop_) {
        changed_.Raise();
        if (listenFd_ >= 0) {
            pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (poll(fds, 2, 100) <= 0 || !(fds[0].revents & POLLIN)) continue;
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                connFd_ = fd;
                std::optional<Frame> greeting = board_.Greet();
                loginAsked_ = greeting.has_value();
                inSession_ = false;
                if (greeting) {
                    std::lock_guard<std::mutex> guard(mutex_);
                    Queue(*greeting, false);
                }
                return true;
            }
            continue;
        }
        // A master whose slave nobody holds reports a hang-up; once someone
        // opens the slave again the hang-up is gone. The hang-ups noted from
        // here on end this client's turn.
        {
            std::lock_guard<std::mutex> line(lineMutex_);
            if (!LineHungUp(masterFd_)) {
                hangUpsAtConnect_ = lineHangUps_;
                lineNoted_ = false;
                leftBefore_ = std::exchange(departedInput_, {});
                firstInput_ = std::exchange(carriedInput_, {});
                connFd_ = masterFd_;
                return true;
            }
        }
        pollfd wake = {wakeFd_, POLLIN, 0};
        poll(&wake, 1, 10);
    }
    return false;
}

void BoardServer::DropConnection(bool countHangUp) {
    if (connFd_ >= 0 && connFd_ != masterFd_) close(connFd_);
    connFd_ = -1;
    closeAfterFlush_ = false;
    departing_ = false;
    decoder_.Reset();
    DropBacklog();
    board_.AbandonStart();
    receivedThisLine_ = 0;
    ReleaseQueue();
    if (countHangUp) ++hangUps_;
    changed_.Raise();
}

void BoardServer::EndTurn() {
    if (listenFd_ < 0) {
        Bytes left;
        {
            std::lock_guard<std::mutex> line(lineMutex_);
            NoteHangUp();
            left.swap(departedInput_);
        }
        Depart();
        HandleBacklog(0);  // what it sent before it went comes first
        if (!left.empty()) {
            TakeInput(left.data(), left.size());
            HandleBacklog(0);
        }
    }
    DropConnection(true);
}

void BoardServer::Depart() {
    if (departing_) return;
    departing_ = true;
    departedRequests_ = 0;
}

// The watcher waits in poll, so it sees a hang-up even when the next client
// opens the line right after.
void BoardServer::WatchHangUps() {
    while (!stop_) {
        pollfd fd = {watchFd_, 0, 0};
        poll(&fd, 1, 100);
        if (!(fd.revents & POLLHUP)) continue;
        bool noted;
        {
            std::lock_guard<std::mutex> line(lineMutex_);
            noted = NoteHangUp();
        }
        if (noted) {
            Wake();
            changed_.Raise();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// While nobody holds the line, all the line holds is the departed client's.
// A client that opens it between the first look and the read may have
// written some of what was read: then the bytes are served to that client
// rather than lost.
bool BoardServer::NoteHangUp() {
    if (lineNoted_ || !LineHungUp(watchFd_)) return false;
    const Bytes left = ReadEverything(watchFd_);
    Bytes& owner = LineHungUp(watchFd_) ? departedInput_ : carriedInput_;
    owner.insert(owner.end(), left.begin(), left.end());
    lineNoted_ = true;
    ++lineHangUps_;
    return true;
}

void BoardServer::ReleaseQueue() {
    std::lock_guard<std::mutex> guard(mutex_);
    Bytes().swap(output_);
    std::vector<Pending>().swap(delayed_);
    overflowed_ = false;
}

bool BoardServer::TakeOverflow() {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::exchange(overflowed_, false);
}

// The clocks run only while the board waits for the client: while requests
// wait in the backlog, or the board works on them, the delay is the board's.
// A loader that has asked for the login waits for a person typing the pass
// phrase: that silence is not the client's idling.
bool BoardServer::IdleTooLong(int64_t now, int64_t lastInput, int64_t frameStart, int64_t workEnd) const {
    if (listenFd_ < 0) return false;  // a pty line stays
    if (WorkPending()) return false;
    const bool staysWhenSilent = inSession_ || loginAsked_;
    if (!staysWhenSilent && now - std::max(lastInput, workEnd) >= limits_.idleMs) return true;
    return decoder_.InFrame() && now - std::max(frameStart, workEnd) >= limits_.frameMs;
}

bool BoardServer::LineChangedHands() const { return listenFd_ < 0 && lineHangUps_ != hangUpsAtConnect_; }

bool BoardServer::PeerGone() const {
    if (LineChangedHands()) return true;
    pollfd fd = {connFd_.load(), static_cast<short>(listenFd_ >= 0 ? POLLRDHUP : 0), 0};
    if (fd.fd < 0 || poll(&fd, 1, 0) <= 0) return false;
    return fd.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL);
}

void BoardServer::StartClient() {
    watchClientStart_ = serial_;
    clientStart_.clear();
}

// Each pass of the loop is one turn: the program's slice, the line's
// output and input, and at most one request, so that replies go out between
// requests and a burst holds nobody up. No input is read while requests of
// an earlier read wait: the client's own line holds the rest.
void BoardServer::ServeConnection() {
    decoder_.Reset();
    StartClient();
    int64_t lastPace = NowMs();
    int64_t lastInput = clock_.NowMs();
    int64_t frameStart = lastInput;
    int64_t workEnd = lastInput;
    uint8_t buffer[4096];
    if (!leftBefore_.empty() || !firstInput_.empty()) {
        std::lock_guard<std::mutex> work(workMutex_);
        // Clients that came and went before this one was taken.
        const Bytes left = std::exchange(leftBefore_, {});
        if (!left.empty()) {
            Depart();
            TakeInput(left.data(), left.size());
            HandleBacklog(0);
            DropBacklog();
            departing_ = false;
            decoder_.Reset();
        }
        const Bytes first = std::exchange(firstInput_, {});
        TakeInput(first.data(), first.size());
    }
    while (!stop_) {
        changed_.Raise();  // the last turn has ended
        if (LineChangedHands()) {
            std::lock_guard<std::mutex> work(workMutex_);
            EndTurn();
            return;
        }
        if (IdleTooLong(clock_.NowMs(), lastInput, frameStart, workEnd)) {
            std::lock_guard<std::mutex> work(workMutex_);
            ++idleDrops_;
            DropConnection(false);
            return;
        }
        FlushDue();
        RunProgram();
        bool wantWrite;
        int baud;
        int closeAfter;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            wantWrite = !output_.empty();
            baud = faults_.baud;
            closeAfter = faults_.closeAfter;
        }
        const bool working = WorkPending();
        // A TCP client that has closed its end is gone with what it sent.
        const short hangUp = listenFd_ >= 0 ? POLLRDHUP : 0;
        short events = static_cast<short>((reading_ && !working ? POLLIN : 0) | (wantWrite ? POLLOUT : 0) | hangUp);
        pollfd fds[2] = {{connFd_, events, 0}, {wakeFd_, POLLIN, 0}};
        poll(fds, 2, working || board_.Busy() ? 0 : 5);
        if (fds[1].revents & POLLIN) {
            uint64_t drained;
            while (read(wakeFd_, &drained, sizeof drained) > 0) {
            }
        }
        short got = fds[0].revents;
        if (got & (POLLHUP | POLLERR | POLLNVAL | hangUp)) {
            std::lock_guard<std::mutex> work(workMutex_);
            EndTurn();
            return;
        }
        // Pacing: the bytes the line could have carried since the last pass.
        int64_t now = NowMs();
        size_t budget = sizeof buffer;
        if (baud > 0) budget = std::clamp<size_t>(static_cast<size_t>((now - lastPace) * baud / 10000), 0, sizeof buffer);
        const bool lineMoves = budget > 0;
        if (lineMoves) lastPace = now;
        std::unique_lock<std::mutex> work(workMutex_);
        if (lineMoves && (got & POLLIN)) {
            ssize_t n = 0;
            bool changedHands = false;
            {
                // On a pty a hang-up is noted, and what was left taken off
                // the line, either before this read or after it.
                std::unique_lock<std::mutex> line(lineMutex_, std::defer_lock);
                if (listenFd_ < 0) line.lock();
                changedHands = LineChangedHands();
                if (!changedHands) n = read(connFd_, buffer, budget);
            }
            if (changedHands || n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                EndTurn();
                return;
            }
            if (n > 0) {
                lastInput = clock_.NowMs();
                const bool wasInFrame = decoder_.InFrame();
                TakeInput(buffer, static_cast<size_t>(n));
                // A frame's clock starts with its first byte.
                if (!wasInFrame || !decoder_.InFrame()) frameStart = lastInput;
                // A client found gone while its input was handled has gone,
                // though another may hold the line already.
                if (departing_ || PeerGone()) {
                    EndTurn();
                    return;
                }
            }
        }
        if (WorkPending()) {
            HandleBacklog(1);
            workEnd = clock_.NowMs();
            if (departing_ || PeerGone()) {
                EndTurn();
                return;
            }
        }
        if (TakeOverflow()) {
            ++queueDrops_;
            if (listenFd_ >= 0) {
                DropConnection(false);
                return;
            }
            ReleaseQueue();
        }
        if (closeAfter > 0 && receivedThisLine_ >= closeAfter) {
            if (listenFd_ >= 0) {
                DropConnection(false);
                return;
            }
            close(masterFd_);
            masterFd_ = connFd_ = -1;
            finished_ = true;
            stop_ = true;
            return;
        }
        if (lineMoves && (got & POLLOUT)) {
            std::lock_guard<std::mutex> guard(mutex_);
            size_t size = std::min(output_.size(), budget);
            ssize_t n = write(connFd_, output_.data(), size);
            if (n > 0) output_.erase(output_.begin(), output_.begin() + n);
        }
        bool flushed;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            flushed = output_.empty();
        }
        // A loader that refused the login hangs up once its word is out.
        if (closeAfterFlush_ && flushed) {
            DropConnection(false);
            return;
        }
    }
}

bool BoardServer::Quiet() {
    std::lock_guard<std::mutex> work(workMutex_);
    int fd = connFd_.load();
    const bool connected = fd >= 0;
    // Until the serving thread has seen the link open the line or connect,
    // what the link did waits on the pty's master or the listener.
    if (!connected) fd = listenFd_ >= 0 ? listenFd_ : masterFd_;
    if (fd >= 0) {
        // A look at a pseudo-terminal first moves on what the kernel still
        // carries from the other side, so it misses nothing written before.
        const short hangUp = listenFd_ >= 0 ? POLLRDHUP : 0;
        pollfd look = {fd, static_cast<short>(POLLIN | hangUp), 0};
        if (poll(&look, 1, 0) > 0) {
            if ((look.revents & POLLIN) && (reading_ || !connected)) return false;
            // A client gone from a connection in hand: the board ends its turn.
            if (connected && (look.revents & (POLLHUP | POLLERR | hangUp))) return false;
        }
    }
    {
        std::lock_guard<std::mutex> line(lineMutex_);
        if (!departedInput_.empty() || !carriedInput_.empty() || !leftBefore_.empty() || !firstInput_.empty())
            return false;
    }
    if (WorkPending() || board_.Starting()) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!output_.empty() && connected) {
        // Output the line has no room for waits for the client to read.
        pollfd room = {fd, POLLOUT, 0};
        if (poll(&room, 1, 0) > 0 && (room.revents & POLLOUT)) return false;
    }
    const int64_t now = clock_.NowMs();
    return std::none_of(delayed_.begin(), delayed_.end(), [now](const Pending& p) { return p.due <= now; });
}

std::optional<int64_t> BoardServer::NextReplyDue() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::optional<int64_t> due;
    for (const Pending& pending : delayed_)
        if (!due || pending.due < *due) due = pending.due;
    return due;
}

void BoardServer::Run() {
    while (!stop_) {
        if (!WaitForPeer()) break;
        ServeConnection();
    }
}

// ---- DiscoveryResponder ----

Bytes EncodeDiscoveryReply(const DiscoveryReply& reply) {
    Bytes out(DiscoveryReply::kSize, 0);
    out[2] = static_cast<uint8_t>(reply.status);
    out[3] = static_cast<uint8_t>(reply.status >> 8);
    std::copy_n(reply.name.begin(), std::min<size_t>(reply.name.size(), 40), out.begin() + 4);
    std::copy_n(reply.ip, 4, out.begin() + 44);
    std::copy_n(reply.mac, 6, out.begin() + 48);
    out[54] = static_cast<uint8_t>(reply.port);
    out[55] = static_cast<uint8_t>(reply.port >> 8);
    out.resize(reply.length);
    return out;
}

namespace {

int BindUdp(uint32_t address, uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t BoundPort(int fd) {
    sockaddr_in at{};
    socklen_t size = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    return ntohs(at.sin_port);
}

// One of this machine's own addresses: only those can be bound.
bool OwnAddress(in_addr address) {
    const int fd = BindUdp(ntohl(address.s_addr), 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace

DiscoveryResponder::DiscoveryResponder() { wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

DiscoveryResponder::~DiscoveryResponder() {
    Stop();
    if (wakeFd_ >= 0) close(wakeFd_);
}

uint16_t DiscoveryResponder::Start(uint16_t port) {
    constexpr int kTries = 50;
    for (int attempt = 0; attempt < kTries && fd_ < 0; ++attempt) {
        // Every address of the machine: a broadcast to 255.255.255.255
        // reaches only sockets bound to the wildcard address.
        int fd = BindUdp(INADDR_ANY, port);
        if (fd < 0) return 0;
        uint16_t bound = BoundPort(fd);
        // The asker listens on the next port: it must be free as well.
        int next = bound < 65535 ? BindUdp(INADDR_ANY, static_cast<uint16_t>(bound + 1)) : -1;
        if (next >= 0 || port != 0) {
            if (next >= 0) close(next);
            fd_ = fd;
            port_ = bound;
            break;
        }
        close(fd);
    }
    if (fd_ < 0) return 0;
    thread_ = std::thread([this] { Run(); });
    return port_;
}

void DiscoveryResponder::Stop() {
    stop_ = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void DiscoveryResponder::SetReply(const DiscoveryReply& reply) {
    std::lock_guard<std::mutex> guard(mutex_);
    reply_ = reply;
}

void DiscoveryResponder::SetAnswering(bool answering) {
    std::lock_guard<std::mutex> guard(mutex_);
    answering_ = answering;
}

std::vector<Bytes> DiscoveryResponder::Requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return {requests_.begin(), requests_.end()};
}

size_t DiscoveryResponder::RequestCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requestCount_;
}

bool DiscoveryResponder::WaitForRequests(size_t count) const {
    return requested_.WaitUntil([&] { return RequestCount() >= count; });
}

void DiscoveryResponder::Run() {
    uint8_t buffer[512];
    while (!stop_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0 || !(fds[0].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        // The board is this machine's: an asker elsewhere could not reach it
        // at the address the reply names.
        if (got < 0 || !OwnAddress(from.sin_addr)) continue;
        Bytes reply;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            requests_.emplace_back(buffer, buffer + got);
            if (requests_.size() > kKeptRequests) requests_.pop_front();
            ++requestCount_;
            if (answering_) reply = EncodeDiscoveryReply(reply_);
        }
        if (!reply.empty()) {
            from.sin_port = htons(static_cast<uint16_t>(port_ + 1));
            sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
        requested_.Raise();  // once the reply is on its way
    }
}

}  // namespace simboard
