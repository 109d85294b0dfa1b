// A folder where only a little fits, as on a full disk: a tmpfs of four
// pages mounted there when the process may mount one (as root), else a
// limit on the size of any file the process writes (a write past it fails
// with EFBIG, and SIGXFSZ is ignored meanwhile). Either way three small
// files can still be written there, and none larger than kRoom.
#pragma once
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <string>

class SmallDisk {
public:
    static constexpr std::size_t kRoom = 4 * 4096;

    // `folder` is made when it does not exist.
    explicit SmallDisk(const std::string& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        const std::string options = "size=" + std::to_string(kRoom);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (mounted_) return;
        ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit small = {kRoom, oldLimit_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallDisk() {
        Widen();
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Ends the shortage; what was written stays.
    void Widen() {
        if (widened_) return;
        widened_ = true;
        if (mounted_) {
            ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, "size=16m");
            return;
        }
        ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
    bool widened_ = false;
    struct rlimit oldLimit_ {};
    sighandler_t oldHandler_ = SIG_DFL;
};
