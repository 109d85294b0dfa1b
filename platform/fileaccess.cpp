#include "fileaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "diskpath.h"
#include "regular_file.h"

namespace vl {

static bool InGroup(gid_t group) {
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
    mode_t read = S_IROTH, write = S_IWOTH, search = S_IXOTH;
    if (info.st_uid == geteuid()) {
        read = S_IRUSR, write = S_IWUSR, search = S_IXUSR;
    } else if (InGroup(info.st_gid)) {
        read = S_IRGRP, write = S_IWGRP, search = S_IXGRP;
    }
    mode_t wanted = read | write | (needSearch ? search : 0);
    return (info.st_mode & wanted) == wanted;
}

static bool Allows(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    const bool directory = S_ISDIR(info.st_mode);
    const int wanted = R_OK | W_OK | (directory ? X_OK : 0);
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

static std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

bool WriteAll(int descriptor, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = write(descriptor, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

static mode_t PermissionsForNewFile() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file a path finally names: symbolic links are followed (relative
// ones from their own folder), also to a file that does not exist yet.
// Nothing for a loop of links.
static std::optional<std::string> FollowLinks(std::string path) {
    constexpr int kMostLinks = 40;
    for (int hops = 0; hops <= kMostLinks; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = readlink(path.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size()) return std::nullopt;
        std::string next(text.data(), static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : DirectoryOf(path) + next;
    }
    return std::nullopt;
}

// The new file gets the old one's owner and group where the user may give
// them (a file of the user's own group keeps it; a foreign owner only for
// the superuser).
static void KeepOwner(int descriptor, const struct stat& existing) {
    if (fchown(descriptor, existing.st_uid, existing.st_gid) == 0) return;
    [[maybe_unused]] const int ignored = fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid);
}

bool ReplaceFileAtomically(std::string_view path, std::string_view content) {
    if (HasDriveLetter(path)) return false;
    // Saving through a symbolic link replaces the file it points to: the
    // link stays, and the temporary file is made in the target's folder so
    // that the rename stays on its file system.
    const std::optional<std::string> resolved = FollowLinks(PathForWriting(path));
    if (!resolved) return false;
    const std::string& target = *resolved;
    struct stat existing;
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && (!S_ISREG(existing.st_mode) || !Allows(target))) return false;
    const std::string directory = DirectoryOf(target);
    if (!CanCreateIn(directory)) return false;

    std::string temporary = target + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return false;
    const mode_t mode = exists ? (existing.st_mode & 07777) : PermissionsForNewFile();
    if (exists) KeepOwner(descriptor, existing);
    bool ok = WriteAll(descriptor, content) && fchmod(descriptor, mode) == 0 && fsync(descriptor) == 0;
    ok = close(descriptor) == 0 && ok;
    if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

bool AddOwnerWritePermission(std::string_view path) {
    auto found = FindOnDisk(path);
    struct stat info;
    if (!found || stat(found->c_str(), &info) != 0) return false;
    return chmod(found->c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

// The rest of what the descriptor reads, into one string sized from the
// file (so a large file is not copied again and again while it grows).
static std::optional<std::string> ReadAllFrom(int descriptor) {
    struct stat info {};
    std::string text;
    // One byte more than the size, so that a file that has not grown is read
    // to its end without making the string larger.
    if (fstat(descriptor, &info) == 0 && info.st_size > 0) text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) text.resize(text.size() < 4096 ? 4096 : text.size() * 2);
        const ssize_t got = read(descriptor, text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    text.resize(used);
    return text;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    std::optional<std::string> text = ReadAllFrom(descriptor);
    close(descriptor);
    return text;
}

RegularFileContent ReadRegularFile(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Unreadable, {}};
    if (!S_ISREG(info.st_mode)) return {FileState::NotRegular, {}};
    // Opened without waiting, and checked again: the path may have changed
    // since it was looked at.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return {errno == ENOENT ? FileState::Missing : FileState::Unreadable, {}};
    std::optional<std::string> content;
    const bool regular = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    if (regular) content = ReadAllFrom(descriptor);
    close(descriptor);
    if (!regular) return {FileState::NotRegular, {}};
    if (!content) return {FileState::Unreadable, {}};
    return {FileState::Read, std::move(*content)};
}

bool MakeDirectories(std::string_view directory) {
    std::error_code error;
    std::filesystem::create_directories(std::string(directory), error);
    return std::filesystem::is_directory(std::string(directory), error);
}

}  // namespace vl
