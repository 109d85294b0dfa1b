/*
 * Holds a shared flock on the program file through one descriptor, whose slot tells whether the
 * lock is held. Taking a held lock and releasing an empty slot change nothing, so callers may
 * repeat either.
 */
#include "exe_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "error_sites.h"
#include "xerr.h"

namespace vl {

int& ExecutableLockSlot() {
    static int slot = kNoLock;
    return slot;
}

std::string ProgramFilePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

int AcquireExecutableLock(int& slot, const std::string& programPath) {
    if (slot != kNoLock) return slot;
    // An existing file only: the lock must never create the program file.
    int fd = programPath.empty() ? -1 : ::open(programPath.c_str(), O_RDONLY | O_CLOEXEC);
    // Shared locks coexist, so several processes can hold one; LOCK_NB makes a conflicting
    // exclusive lock fail at once instead of blocking.
    if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) throw AtSite<xFileOpen>(error_site::kExecutableLocked, kMsgProgramFileLocked, nullptr);
    slot = fd;
    return slot;
}

void ReleaseExecutableLock(int& slot) {
    if (slot == kNoLock) return;
    ::close(slot);
    slot = kNoLock;
}

}  // namespace vl
