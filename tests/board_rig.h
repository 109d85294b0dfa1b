// Test rig of a real link against the simulated board: over a pseudo-
// terminal pair (board on the master, the link opens the slave by path) or
// over TCP on 127.0.0.1 with a port the system chooses.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dispatcher.h"
#include "link_context.h"
#include "linkclock.h"
#include "serial_connection.h"
#include "simboard.h"
#include "tcp_connection.h"

inline int CountEntries(const char* folder) {
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}
inline int OpenDescriptors() { return CountEntries("/proc/self/fd"); }
inline int Threads() { return CountEntries("/proc/self/task"); }

inline CommSettings LinkSettings(int port) {
    CommSettings settings;
    settings.SerialResponseTimeout = 1000;
    settings.SerialRetryCount = 3;
    settings.EthernetResponseTimeout = 1000;
    settings.EthernetRetryCount = 0;
    settings.Port = port;
    settings.CurrentBaudRate = 115200;
    settings.DtrControl = 1;
    settings.RtsControl = 1;
    std::snprintf(settings.NetworkAddress, sizeof settings.NetworkAddress, "127.0.0.1");
    return settings;
}

// A pseudo-terminal whose slave is port 7 of the link (VLW_COM7).
struct PtyPair {
    static constexpr int kPort = 7;
    int master = -1;
    std::string slavePath;
    PtyPair() {
        int slave = -1;
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
        slavePath = name;
        ::close(slave);  // the link opens it by path; nobody else holds it
        setenv("VLW_COM7", slavePath.c_str(), 1);
    }
    ~PtyPair() {
        if (master >= 0) ::close(master);
    }
    int Release() {
        int fd = master;
        master = -1;
        return fd;
    }
};

// A listening socket on 127.0.0.1 with a chosen port.
inline int Listen(uint16_t& port, int backlog = 8) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0)
        std::abort();
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

// A user-interface loop of the link on a clock of the test's choice. Every
// event queued for it is counted, so that a pump waits for the next one
// instead of looking again and again.
template <class Clock = vl::SteadyLinkClock>
struct LoopRig {
    simboard::EventSignal queued;
    Clock clock;
    vl::QueueDispatcher dispatcher{clock};
    LinkContext context{dispatcher, clock};

    LoopRig() { WatchQueue(); }
    // A clock paced by the board is given it; another clock ignores it.
    explicit LoopRig(simboard::BoardServer& server)
        requires std::is_constructible_v<Clock, simboard::BoardServer&>
        : clock(server) {
        WatchQueue();
    }
    explicit LoopRig(simboard::BoardServer&)
        requires(!std::is_constructible_v<Clock, simboard::BoardServer&>)
    {
        WatchQueue();
    }

    // Runs the user-interface side until done() holds, looking again after
    // each event queued for it; false when it still does not after
    // kPatience.
    bool PumpUntil(const std::function<bool()>& done) {
        return queued.WaitUntil([&] {
            dispatcher.RunPending();
            return done();
        });
    }

private:
    void WatchQueue() {
        dispatcher.SetWakeHook([this] {
            queued.Raise();
            if constexpr (requires { clock.NoteQueued(); }) clock.NoteQueued();
        });
    }
};

// The code of a call, 0 when it succeeds.
template <class F>
int CodeOf(F&& call) {
    try {
        call();
        return 0;
    } catch (const xConnectionErr& e) {
        return e.code;
    }
}

// The board's entries as the request layer registers them, for the tests.
inline void RegisterBoardEntries(TConnection& link) {
    for (uint8_t subtype : {1, 2, 3, 4, 6, 9}) link.RegisterHandler(0, subtype, nullptr, 0, true, true);
    for (uint8_t subtype : {17, 24, 25, 26, 27}) link.RegisterHandler(1, subtype, nullptr, 0, true, true);
    link.RegisterHandler(1, 14, nullptr, 0, false, false);
}

inline simboard::Bytes MemoryHead(uint8_t mode, uint16_t count, uint32_t address) {
    return {mode,
            static_cast<uint8_t>(count),
            static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(address),
            static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address >> 16),
            static_cast<uint8_t>(address >> 24)};
}

// The descriptors this process holds, each with what it is (a path, or
// "socket:[...]").
inline std::vector<std::pair<int, std::string>> OwnDescriptors() {
    std::vector<std::pair<int, std::string>> found;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return found;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || end == entry->d_name || fd == own) continue;
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0) found.push_back({static_cast<int>(fd), std::string(target, static_cast<size_t>(length))});
    }
    closedir(dir);
    return found;
}

// Nothing is on its way between the ends of this process's lines. A look
// at each pseudo-terminal's slave moves on what the kernel still carries to
// it (a reader waiting for it is woken then); a TCP connection has nothing
// sent that the other end's kernel has not taken and is not being made.
inline bool LinesQuiet() {
    for (const auto& [fd, what] : OwnDescriptors()) {
        if (what.rfind("/dev/pts/", 0) == 0) {
            pollfd look = {fd, POLLIN, 0};
            poll(&look, 1, 0);
            continue;
        }
        if (what.rfind("socket:", 0) != 0) continue;
        int type = 0, domain = 0;
        socklen_t size = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) continue;
        size = sizeof domain;
        if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || domain != AF_INET) continue;
        tcp_info info{};
        size = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) continue;
        if (info.tcpi_state == TCP_SYN_SENT || info.tcpi_state == TCP_SYN_RECV) return false;
        if (info.tcpi_state == TCP_LISTEN || info.tcpi_state == TCP_CLOSE) continue;
        int unacknowledged = 0;
        if (ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) return false;
    }
    return true;
}

// Waits until this process's datagram socket bound to the port has a
// datagram to read (false when none comes within kPatience).
inline bool DatagramWaiting(uint16_t port) {
    for (const auto& [fd, what] : OwnDescriptors()) {
        if (what.rfind("socket:", 0) != 0) continue;
        int type = 0;
        socklen_t size = sizeof type;
        sockaddr_in bound{};
        socklen_t boundSize = sizeof bound;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_DGRAM ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundSize) != 0 || bound.sin_family != AF_INET ||
            ntohs(bound.sin_port) != port)
            continue;
        pollfd ready = {fd, POLLIN, 0};
        return poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(simboard::kPatience).count())) == 1;
    }
    return false;
}

// Every thread of this process but the caller and the exempt ones waits
// (sleeps in the kernel): none is working on something it has taken in.
inline bool OtherThreadsWait(const std::vector<int>& exempt) {
    const int self = static_cast<int>(gettid());
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return false;
    bool waiting = true;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int tid = std::atoi(entry->d_name);
        if (tid == self || std::find(exempt.begin(), exempt.end(), tid) != exempt.end()) continue;
        char stat[512] = {};
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/stat";
        FILE* file = std::fopen(path.c_str(), "r");
        if (!file) continue;  // it has just ended
        const size_t length = std::fread(stat, 1, sizeof stat - 1, file);
        std::fclose(file);
        const char* close = std::strrchr(stat, ')');
        if (length == 0 || !close || close[1] != ' ' || close[2] != 'S') {
            waiting = false;
            break;
        }
    }
    closedir(dir);
    return waiting;
}

// A fake link clock paced by the simulated board: a wait moves it to its
// deadline only once nothing can end the wait any more. The board has
// nothing to do (simboard::BoardServer::Quiet), nothing is on its way on the
// lines, every other thread (the link's receive thread above all) waits in
// the kernel, and no event came for the user-interface thread meanwhile. So
// a time-out fires because the board did not answer, however slow the
// machine. The board's held-back replies fall due on this clock: a move
// stops at the first of them. The loop (LoopRig) tells the clock of every
// event it queues.
class BoardPacedClock final : public vl::LinkClock {
public:
    explicit BoardPacedClock(simboard::BoardServer& server) : server_(server) {}

    int64_t Now() const override { return now_.load(); }
    void NoteQueued() { ++queued_; }

    void WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline) override {
        if (deadline < 0) {
            cv.wait(lock);
            return;
        }
        // The caller has found nothing queued; it looks again when this returns.
        const uint64_t seen = queued_.load();
        lock.unlock();
        const bool settled = Settle(&seen);
        lock.lock();
        if (settled && queued_.load() == seen) MoveTowards(deadline);
    }
    void SleepUntil(int64_t deadline) override {
        while (now_.load() < deadline) {
            Settle(nullptr);
            MoveTowards(deadline);
        }
    }

private:
    bool Idle() const {
        if (!LinesQuiet() || !server_.Quiet() || !LinesQuiet()) return false;
        std::vector<int> exempt = server_.ThreadIds();
        return OtherThreadsWait(exempt);
    }
    // Waits until all is idle (true) or, given a count to watch, an event
    // has been queued (false). What the board does it signals; the other
    // threads are looked at again each millisecond. Past kPatience the
    // clock moves anyway, and the test sees what that brings.
    bool Settle(const uint64_t* seen) {
        bool idle = false;
        const bool ended = server_.WaitUntil(
            [&] {
                if (seen && queued_.load() != *seen) return true;
                idle = Idle();
                return idle;
            },
            std::chrono::milliseconds(1));
        return idle || !ended;
    }
    void MoveTowards(int64_t deadline) {
        int64_t target = deadline;
        if (std::optional<int64_t> due = server_.NextReplyDue(); due && *due > now_.load() && *due < target)
            target = *due;
        int64_t now = now_.load();
        while (now < target && !now_.compare_exchange_weak(now, target)) {
        }
        server_.ClockMoved();
    }

    simboard::BoardServer& server_;
    std::atomic<int64_t> now_{0};
    std::atomic<uint64_t> queued_{0};
};

// The server's clock read from the link's (0 until it follows one): the
// board holds its replies back on the time the link waits on. The server
// is made before the loop whose clock it follows.
class LinkPacedServerClock final : public simboard::ServerClock {
public:
    void Follow(const vl::LinkClock& clock) { clock_ = &clock; }
    int64_t NowMs() const override {
        const vl::LinkClock* clock = clock_.load();
        return clock ? clock->Now() : 0;
    }

private:
    std::atomic<const vl::LinkClock*> clock_{nullptr};
};
