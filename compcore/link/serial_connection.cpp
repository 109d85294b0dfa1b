/*
 * Drives a terminal device as a serial link, either for a receive thread that takes in packets or
 * for a caller that reads and writes raw bytes itself. OpenPort opens the device, applies the line
 * settings and switches the mode last; the thread then alternates between WaitForInput and
 * ReadInput. Both sides share fd_, which is -1 while the port is closed, and wakeFd_, which breaks
 * the thread out of its poll. Closing has a fixed order: the thread must be gone before the
 * descriptor it polls is closed. Failures reach a caller as xConnectionErr and end the receive
 * thread with an exit code.
 */
#include "serial_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <tuple>

namespace {

// How often both read paths ask for the count of waiting bytes before they take the input to be
// empty.
constexpr int kLooks = 3;
constexpr int kRawLookPauseMs = 10;
constexpr int kOutputRoom = 65584;

}  // namespace

// Ports count from 1 but ttyS devices from 0, so port 8 without a variable gives /dev/ttyS7. A
// variable that is set but empty counts as not set.
std::string SerialDevicePath(int port) {
    std::string variable = "VLW_COM" + std::to_string(port);
    if (const char* path = std::getenv(variable.c_str()); path && *path) return path;
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::string SerialDevicePath(const CommSettings& settings) {
    // The bounded length keeps the copy inside the field even when the path fills it with no
    // terminating zero.
    const std::string chosen(settings.PortDevice, strnlen(settings.PortDevice, sizeof settings.PortDevice));
    return chosen.empty() ? SerialDevicePath(settings.Port) : chosen;
}

namespace {

// "ttyUSB10" sorts after "ttyUSB9": kind first, then the number.
struct DeviceOrder {
    int kind;
    long number;
    std::string name;
    bool operator<(const DeviceOrder& other) const {
        return std::tie(kind, number, name) < std::tie(other.kind, other.number, other.name);
    }
};

// The index in the table becomes the kind, so "ttyUSB10" gives {1, 10, "ttyUSB10"}. A name outside
// the three kinds gives nullopt.
std::optional<DeviceOrder> SerialDeviceOrder(const std::string& name) {
    static const char* const kinds[] = {"ttyS", "ttyUSB", "ttyACM"};
    for (int kind = 0; kind < 3; ++kind) {
        const std::string prefix = kinds[kind];
        // A bare "ttyUSB" is passed over here, so the digits below are not empty and std::stol has
        // something to convert.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        // At most six digits keep std::stol from overflowing, which would throw.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6) return std::nullopt;
        return DeviceOrder{kind, std::stol(digits), name};
    }
    return std::nullopt;
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices(const std::string& deviceFolder) {
    namespace fs = std::filesystem;
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception; serial/by-id need not exist.
    std::error_code error;
    std::vector<std::pair<DeviceOrder, SerialDevice>> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(deviceFolder, error)) {
        const std::optional<DeviceOrder> order = SerialDeviceOrder(entry.path().filename().string());
        if (order) found.push_back({*order, SerialDevice{entry.path().string(), {}}});
    }
    // The stable names point at the devices (as relative links, usually).
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(deviceFolder) / "serial/by-id", error)) {
        // Both the link and the device path are resolved before they are compared, so a relative
        // link such as ../../ttyUSB9 matches. The first link that matches a device stays its byId.
        const fs::path target = fs::weakly_canonical(entry.path(), error);
        for (auto& [order, device] : found)
            if (device.byId.empty() && fs::weakly_canonical(device.path, error) == target)
                device.byId = entry.path().string();
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SerialDevice> devices;
    for (auto& [order, device] : found) devices.push_back(std::move(device));
    return devices;
}

// Without outside objects the references bind to the connection's own members, which are declared
// before them. Objects passed in are not owned and must outlive the connection.
TSerialConnection::TSerialConnection(LinkContext& context, ModemLines* modemLines, OutputQueue* outputQueue)
    : TSerialFraming(context),
      modemLines_(modemLines ? *modemLines : ttyLines_),
      outputQueue_(outputQueue ? *outputQueue : ttyQueue_) {
    // Non-blocking, so that the loops that drain it end once the counter is zero.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TSerialConnection::~TSerialConnection() {
    // Close joins the thread, which polls wakeFd_, so that descriptor can be closed only
    // afterwards.
    Close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool TSerialConnection::IsOpen() const { return fd_.load() >= 0; }

void TSerialConnection::OpenDevice() {
    std::string path = SerialDevicePath(Settings());
    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK lets the open
    // return without waiting for a carrier, and the read and write loops rely on the EAGAIN it
    // brings.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw xConnectionErr{kLinkPortOpenFailed};
    // TIOCEXCL keeps other users out; the lock also keeps root out.
    if (ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw xConnectionErr{kLinkPortOpenFailed};
    }
    // A pseudo-terminal keeps what was written while nobody had it open.
    tcflush(fd, TCIOFLUSH);
    // Stored only after the locks and the flush have succeeded, so a failed open leaves the
    // connection closed.
    fd_ = fd;
}

void TSerialConnection::ApplyLineSettings() {
    int fd = fd_.load();
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) throw xConnectionErr{kLinkPortSettingsFailed};
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the carrier line, so a cable without it still works; CREAD turns the receiver
    // on.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (Settings().StopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // One byte at least: a non-blocking read then says EAGAIN when nothing
    // waits, and 0 only when the line has hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // A rate that cfsetspeed does not know, such as 12345, fails here before the device is
    // changed.
    if (cfsetspeed(&tio, static_cast<speed_t>(Settings().CurrentBaudRate)) != 0 ||
        tcsetattr(fd, TCSANOW, &tio) != 0)
        throw xConnectionErr{kLinkPortSettingsFailed};
    // Handshake and toggle settings have no terminal form: they mean on.
    modemLines_.SetDtr(fd, Settings().DtrControl != 0);
    modemLines_.SetRts(fd, Settings().RtsControl != 0);
}

// On a port that is already open this only applies the settings again and changes the mode.
void TSerialConnection::OpenPort(int mode) {
    bool fresh = fd_.load() < 0;
    if (fresh) OpenDevice();
    try {
        ApplyLineSettings();
    } catch (const xConnectionErr&) {
        // Only a descriptor opened by this call is closed on failure; a port that was open before
        // stays open.
        if (fresh) ClosePort();
        throw;
    }
    SetLinkMode(mode);
}

void TSerialConnection::SetLinkMode(int mode) {
    if (mode == LinkModeValue()) return;
    if (mode == kModePackets) {
        uint64_t drained;
        // A wake-up left from an earlier stop would make the new thread's first poll return at
        // once.
        while (read(wakeFd_, &drained, sizeof drained) > 0) {
        }
        StartReceiveThread();
        return;
    }
    // The thread is stopped before the raw value is stored here, so that it does not take the raw
    // branch of ReadInput.
    StopReceiveThread();
    SetLinkModeValue(mode);
}

void TSerialConnection::WakeReceiveThread() {
    uint64_t one = 1;
    // The result can be ignored: a counter too full to take the write already keeps wakeFd_
    // readable.
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
}

void TSerialConnection::ClosePort() {
    // The exchange hands the descriptor to one caller only, so a second call closes nothing.
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void TSerialConnection::Close() {
    Context().SetClosed();
    // The thread is joined before the descriptor is closed: its number could
    // be reused at once by another open.
    StopReceiveThread();
    ClosePort();
}

int TSerialConnection::BytesWaiting() const {
    int count = 0;
    if (ioctl(fd_.load(), FIONREAD, &count) != 0) return -1;
    return count;
}

// ---- the receive thread ----

void TSerialConnection::WaitForInput() {
    for (;;) {
        pollfd fds[2] = {{fd_.load(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int ready = poll(fds, 2, -1);
        // Tested before the poll result, so a stop wins over waiting input and over errors.
        if (StopRequested()) EndReceiveThread(kLinkStopped);
        if (ready < 0) {
            if (errno == EINTR) continue;
            EndReceiveThread(kLinkPortWaitFailed);
        }
        if (fds[1].revents & POLLIN) {
            uint64_t drained;
            while (read(wakeFd_, &drained, sizeof drained) > 0) {
            }
        }
        // Input comes before hang-up: bytes that arrived before the line dropped are still read,
        // and the hang-up ends the thread once none are left.
        if (fds[0].revents & POLLIN) return;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) EndReceiveThread(kLinkPortReadFailed);
    }
}

// Raw reads run on the caller's thread and can throw to it; in packet mode the receive thread
// itself has to end.
void TSerialConnection::ReadFailed() {
    if (LinkModeValue() == kModeRaw) throw xConnectionErr{kLinkPortReadFailed};
    EndReceiveThread(kLinkPortReadFailed);
}

uint32_t TSerialConnection::ReadInput() {
    return LinkModeValue() == kModeRaw ? ReadRawInput() : ReadPacketInput();
}

uint32_t TSerialConnection::ReadPacketInput() {
    int waiting = 0;
    for (int look = 0; look < kLooks && waiting == 0; ++look) {
        waiting = BytesWaiting();
        if (waiting < 0) ReadFailed();
    }
    if (waiting == 0) {
        // The port said readable but holds nothing: an end of file or an
        // error shows here; anything else is a spurious wake-up.
        ssize_t got = read(fd_.load(), InputBuffer(), 1);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) ReadFailed();
        if (got < 0) return 0;
        SetInput(static_cast<uint32_t>(got));
        return static_cast<uint32_t>(got);
    }
    // Bytes beyond the buffer size stay in the driver for the next call.
    uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(waiting), kInputBufferSize);
    uint32_t have = 0;
    while (have < want) {
        ssize_t got = read(fd_.load(), InputBuffer() + have, want - have);
        if (got == 0) ReadFailed();
        if (got < 0) {
            if (errno == EINTR) continue;
            // Fewer bytes than were counted, for instance after a PurgeInput in between; what was
            // read is still delivered.
            if (errno == EAGAIN) break;
            ReadFailed();
        }
        have += static_cast<uint32_t>(got);
        if (StopRequested()) EndReceiveThread(kLinkStopped);
    }
    SetInput(have);
    return have;
}

uint32_t TSerialConnection::ReadRawInput() {
    vl::LinkClock& clock = Context().Clock();
    int64_t start = clock.Now();
    int waiting = 0;
    for (int look = 0; look < kLooks && waiting == 0; ++look) {
        if (look > 0) {
            pollfd fd = {fd_.load(), POLLIN, 0};
            // This poll waits up to 1 ms of real time, while BusyWait runs on the link's clock. An
            // empty port therefore fails after two pauses, about 20 ms on that clock.
            poll(&fd, 1, 1);
            BusyWait(kRawLookPauseMs);
        }
        waiting = BytesWaiting();
        if (waiting < 0) ReadFailed();
    }
    if (waiting == 0) ReadFailed();
    uint32_t want = std::min(rawReadCount_, kInputBufferSize);
    uint32_t have = 0;
    while (have < want) {
        ssize_t got = read(fd_.load(), InputBuffer() + have, want - have);
        if (got > 0) {
            have += static_cast<uint32_t>(got);
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) ReadFailed();
        // The limit counts from the start of the call, so bytes that arrive do not extend it.
        if (clock.Now() - start >= kStallLimitMs) ReadFailed();
        pollfd fd = {fd_.load(), POLLIN, 0};
        if (poll(&fd, 1, 1) <= 0) BusyWait(kRawLookPauseMs);
    }
    SetInput(have);
    return have;
}

// ---- writing ----

void TSerialConnection::WriteBytes(const uint8_t* frame, uint32_t length) {
    vl::LinkClock& clock = Context().Clock();
    int64_t lastProgress = clock.Now();
    uint32_t done = 0;
    while (done < length) {
        // Read afresh in each round, so that a port closed meanwhile shows up as a write failure.
        int fd = fd_.load();
        if (fd < 0) throw xConnectionErr{kLinkWriteFailed};
        ssize_t put = write(fd, frame + done, length - done);
        if (put > 0) {
            done += static_cast<uint32_t>(put);
            // Each accepted byte restarts the limit: a slow peer may take as long as it needs, and
            // only kStallLimitMs without progress fails.
            lastProgress = clock.Now();
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN) throw xConnectionErr{kLinkWriteFailed};
        // The peer is not taking bytes: wait for room, but not for ever.
        if (clock.Now() - lastProgress >= kStallLimitMs) throw xConnectionErr{kLinkWriteWaitFailed};
        pollfd out = {fd, POLLOUT, 0};
        int ready = poll(&out, 1, 1);
        if (ready < 0 && errno != EINTR) throw xConnectionErr{kLinkWriteWaitFailed};
        if (ready == 0) BusyWait(kRawLookPauseMs);
    }
}

void TSerialConnection::WriteRaw(const uint8_t* data, uint32_t length) {
    if (LinkModeValue() != kModeRaw) throw xConnectionErr{kLinkNotRaw};
    WaitOutputRoom();
    // One byte for each write, so the stall limit applies to each byte separately.
    for (uint32_t i = 0; i < length; ++i) WriteBytes(data + i, 1);
}

void TSerialConnection::ReadRaw(uint8_t* buffer, uint32_t length) {
    if (LinkModeValue() != kModeRaw) throw xConnectionErr{kLinkNotRaw};
    // Must be set before ReadInput, which takes the wanted count from here. If the read fails, the
    // caller's buffer is left untouched.
    rawReadCount_ = length;
    uint32_t got = ReadInput();
    if (got < length) throw xConnectionErr{kLinkPortReadFailed};
    for (uint32_t i = 0; i < length; ++i) buffer[i] = NextByte();
}

// ---- port helpers ----

void TSerialConnection::PurgeInput() {
    if (IsOpen()) tcflush(fd_.load(), TCIFLUSH);
}

// There is no time limit: the loop ends when the queue is empty or the port is closed.
void TSerialConnection::WaitOutputEmpty() {
    while (IsOpen() && outputQueue_.Queued(fd_.load()) > 0) BusyWait(1);
}

void TSerialConnection::WaitOutputRoom() {
    while (IsOpen() && outputQueue_.Queued(fd_.load()) >= kOutputRoom) BusyWait(1);
}

void TSerialConnection::BusyWait(int milliseconds) {
    vl::LinkClock& clock = Context().Clock();
    // Zero is raised to 1 so that a loop built on this wait moves the clock forward.
    clock.SleepUntil(clock.Now() + (milliseconds == 0 ? 1 : milliseconds));
}

uint32_t TSerialConnection::GetModemStatus() { return IsOpen() ? modemLines_.ReadStatus(fd_.load()) : 0; }

// Tells a port without status from one whose lines are all off, as GetModemStatus gives 0 for a
// closed port too.
bool TSerialConnection::HasModemStatus() { return IsOpen() && modemLines_.HasStatus(fd_.load()); }
