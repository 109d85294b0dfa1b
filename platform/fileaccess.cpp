/*
 * Judges access to files from their permission bits together with the system's own check, and
 * reads, replaces and creates files. The access tests and the permission change first resolve a
 * path to its name on disk, while ReadWholeFile and MakeDirectories take it as given. Replacement
 * goes through a PendingOutputFile, which is either discarded or committed.
 */
#include "fileaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <vector>

#include "diskpath.h"
#include "pending_file.h"
#include "regular_file.h"

namespace vl {

static bool InGroup(gid_t group) {
    // Tested by itself because the list from getgroups need not contain the effective group.
    if (group == getegid()) return true;
    int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}

// The read and write bits of the class the effective user belongs to.
static bool BitsAllow(const struct stat& info, bool needSearch) {
    // Exactly one class decides, even when a later one allows more: the owner of a file with mode
    // 0466 is refused although others may write.
    mode_t read = S_IROTH, write = S_IWOTH, search = S_IXOTH;
    if (info.st_uid == geteuid()) {
        read = S_IRUSR, write = S_IWUSR, search = S_IXUSR;
    } else if (InGroup(info.st_gid)) {
        read = S_IRGRP, write = S_IWGRP, search = S_IXGRP;
    }
    mode_t wanted = read | write | (needSearch ? search : 0);
    return (info.st_mode & wanted) == wanted;
}

bool PermissionBitsAllow(const struct stat& info) { return BitsAllow(info, S_ISDIR(info.st_mode)); }

static bool Allows(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    const bool directory = S_ISDIR(info.st_mode);
    const int wanted = R_OK | W_OK | (directory ? X_OK : 0);
    // For the superuser access() grants writing to a read-only file; the bits then refuse it.
    return access(path.c_str(), wanted) == 0 && BitsAllow(info, directory);
}

bool HasReadWriteAccess(std::string_view path) {
    auto found = FindOnDisk(path);
    return found && Allows(*found);
}

bool CanCreateIn(std::string_view directory) {
    std::string wanted = directory.empty() ? "./" : std::string(directory);
    auto found = FindOnDisk(wanted);
    struct stat info;
    return found && stat(found->c_str(), &info) == 0 && S_ISDIR(info.st_mode) && Allows(*found);
}

bool WriteAll(int descriptor, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = write(descriptor, content.data(), content.size());
        // A signal came before any byte was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReplaceFileAtomically(std::string_view path, std::string_view content) {
    PendingOutputFile file;
    if (!file.Open(path)) return false;
    const bool written = content.empty() || std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
    if (!written) {
        file.Discard();
        return false;
    }
    return file.Commit(Sync::kToDisk);
}

bool AddOwnerWritePermission(std::string_view path) {
    auto found = FindOnDisk(path);
    struct stat info;
    if (!found || stat(found->c_str(), &info) != 0) return false;
    // The mask strips the file type and keeps the special bits: 0454 becomes 0654.
    return chmod(found->c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    RegularFileContent file = ReadRegularFile(path);
    if (file.state != FileState::Read) return std::nullopt;
    return std::move(file.content);
}

void LetWritesPastTheSizeLimitFail() { signal(SIGXFSZ, SIG_IGN); }

bool MakeDirectories(std::string_view directory) {
    std::error_code error;
    std::filesystem::create_directories(std::string(directory), error);
    // This test alone gives the result, so a directory that already existed counts as success.
    return std::filesystem::is_directory(std::string(directory), error);
}

}  // namespace vl
