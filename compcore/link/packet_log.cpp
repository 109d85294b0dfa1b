/*
 * Writes link traffic to a file as hex text. InstallOn hooks WriteSent and WriteReceived into a
 * link context; each takes the mutex, returns at once when no file is open, and otherwise writes a
 * heading, the time and the bytes, then flushes. WriteTime and WriteBytes neither lock nor test
 * the file, so they must be called with the mutex held and the file open.
 */
#include "packet_log.h"

#include <chrono>

namespace {

constexpr size_t kBytesPerLine = 16;

LogTime SystemTimeUtc() {
    using namespace std::chrono;
    auto now = system_clock::now().time_since_epoch();
    // The remainder of a day drops the date: 3723045 ms past midnight becomes 1, 2, 3 and 45.
    int64_t ms = duration_cast<milliseconds>(now).count() % (24LL * 3600 * 1000);
    return LogTime{static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                   static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
}

// Where the data of a login answer (type 1, subtype 62) begin in a frame as
// written, or 0 for any other frame. Those bytes stand for the pass phrase
// and never reach the log.
size_t SecretStart(const uint8_t* frame, size_t length) {
    constexpr uint8_t kLoginAnswer = 62;
    // The mask drops the flag bits, so 0xBE (62 with 0x80 set) counts as a login answer too.
    // Frames opening with 0x7E have each field one byte later.
    if (length >= 8 && frame[0] == 0x02 && frame[2] == 1 && (frame[3] & 0x3F) == kLoginAnswer) return 8;
    if (length >= 9 && frame[0] == 0x7E && frame[3] == 1 && (frame[4] & 0x3F) == kLoginAnswer) return 9;
    return 0;
}

}  // namespace

PacketLog::PacketLog(std::function<LogTime()> clock) : clock_(clock ? std::move(clock) : SystemTimeUtc) {}

PacketLog::~PacketLog() { Close(); }

void PacketLog::Open(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!file_) file_ = std::fopen(path.c_str(), "wb");
}

void PacketLog::Close() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void PacketLog::WriteTime() {
    LogTime t = clock_();
    std::fprintf(file_, " (%02d:%02d:%02d:%02d)", t.hours, t.minutes, t.seconds, t.milliseconds);
}

// The bytes as two hex digits and a blank each, 16 to a line; from
// maskFrom on (when not 0) as "xx".
void PacketLog::WriteBytes(const uint8_t* bytes, size_t count, size_t maskFrom) {
    for (size_t i = 0; i < count; ++i) {
        if (maskFrom != 0 && i >= maskFrom)
            std::fputs("xx ", file_);
        else
            std::fprintf(file_, "%02x ", bytes[i]);
        // A count of 16 meets both conditions on its last byte and still gets one line break.
        if (i % kBytesPerLine == kBytesPerLine - 1 || i + 1 == count) std::fputs("\r\n", file_);
    }
}

void PacketLog::WriteSent(const uint8_t* frame, size_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!file_) return;
    std::fprintf(file_, "\r\nSending %d bytes:", static_cast<int>(length));
    WriteTime();
    std::fputs("\r\n", file_);
    WriteBytes(frame, length, SecretStart(frame, length));
    std::fflush(file_);
}

void PacketLog::WriteReceived(const uint8_t* header, const uint8_t* data, size_t length, const uint8_t* check) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!file_) return;
    std::fputs("\r\nPacket received", file_);
    WriteTime();
    std::fputs("\r\n[H:009]: ", file_);
    WriteBytes(header, 9);
    std::fprintf(file_, "[B:%03d]: ", static_cast<int>(length));
    // WriteBytes writes nothing for a count of 0, so an empty body needs its line break here.
    if (length == 0) std::fputs("\r\n", file_);
    WriteBytes(data, length);
    std::fputs("[F:002]: ", file_);
    WriteBytes(check, 2);
    std::fflush(file_);
}

void PacketLog::InstallOn(LinkContext& context) {
    // Both hooks hold a pointer to this log, so they must be replaced before it is destroyed.
    context.SetSendTrace([this](const uint8_t* frame, size_t length) { WriteSent(frame, length); });
    context.SetReceiveTrace([this](const uint8_t* header, const uint8_t* data, size_t length,
                                   const uint8_t* check) { WriteReceived(header, data, length, check); });
}
