// Test rig of a real link against the simulated board: over a pseudo-
// terminal pair (board on the master, the link opens the slave by path) or
// over TCP on 127.0.0.1 with a port the system chooses.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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
// The count once it equals the expected one, or after two seconds: the board
// side closes its end of a connection on its own thread, a moment later.
inline int SettledCount(int (*count)(), int expected) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int now = count();
    while (now != expected && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        now = count();
    }
    return now;
}

// Runs the user-interface side until done() holds (at most 10 s).
inline bool PumpUntil(vl::Dispatcher& dispatcher, const std::function<bool()>& done) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        dispatcher.RunPending();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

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

template <class Clock = vl::SteadyLinkClock>
struct LoopRig {
    Clock clock;
    vl::QueueDispatcher dispatcher{clock};
    LinkContext context{dispatcher, clock};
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

// A fake link clock that moves only once the board has been quiet for a
// while (nothing unread, nothing to answer): the raw reads' short looks then
// never depend on how fast the machine is.
class BoardPacedClock final : public vl::LinkClock {
public:
    // quietFor: how long the board must have been quiet. A pseudo-terminal
    // hands bytes on asynchronously (the kernel's worker moves them from one
    // side to the other), and on a loaded machine that worker or the board's
    // thread may wait for a processor for tens of milliseconds: bytes on
    // their way are not seen as the board's work, so the wait must outlast
    // such a pause.
    explicit BoardPacedClock(simboard::BoardServer& server,
                             std::chrono::milliseconds quietFor = std::chrono::milliseconds(150))
        : server_(server), quietFor_(quietFor) {}
    int64_t Now() const override { return now_.load(); }
    void WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline) override {
        if (deadline < 0) {
            cv.wait_for(lock, std::chrono::milliseconds(1));
            return;
        }
        lock.unlock();
        SleepUntil(deadline);
        lock.lock();
    }
    void SleepUntil(int64_t deadline) override {
        Settle();
        int64_t now = now_.load();
        while (now < deadline && !now_.compare_exchange_weak(now, deadline)) {
        }
    }

private:
    void Settle() {
        using namespace std::chrono;
        const auto giveUp = steady_clock::now() + seconds(5);
        auto quietSince = steady_clock::now();
        while (steady_clock::now() < giveUp) {
            if (!server_.Quiet()) quietSince = steady_clock::now();
            if (steady_clock::now() - quietSince >= quietFor_) return;
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    simboard::BoardServer& server_;
    std::chrono::milliseconds quietFor_;
    std::atomic<int64_t> now_{0};
};
