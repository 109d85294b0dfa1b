/*
 * Finds files under paths written with backslashes or in other letter case, and opens them.
 * FindOnDisk looks for the real spelling one component at a time, and the other lookups are built
 * on it: when nothing matches, DiskPathOf gives the path with forward slashes and PathForWriting
 * gives a place for a new file. OpenOnDisk uses FindOnDisk for the "r" modes and PathForWriting
 * for the others, then opens regular files only.
 */
#include "diskpath.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "regular_file.h"

namespace vl {

std::string WithForwardSlashes(std::string_view path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool HasDriveLetter(std::string_view path) {
    // The cast matters: isalpha is undefined for a negative char, as bytes above 127 can be.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        // ERANGE means the buffer is too small and is doubled, 4096 to 8192 and on; another error
        // gives "./".
        if (errno != ERANGE) return "./";
        buffer.resize(buffer.size() * 2);
    }
    std::string directory(buffer.data());
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory;
}

static bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

static std::string Join(const std::string& directory, std::string_view name) {
    if (directory.empty()) return std::string(name);
    if (directory.back() == '/') return directory + std::string(name);
    return directory + '/' + std::string(name);
}

// The entry of the directory whose name equals `name` without regard to case;
// when several do, the first in byte order, so that the choice is stable.
static std::optional<std::string> FindEntryIgnoringCase(const std::string& directory,
                                                        const std::string& name) {
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (!listing) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        if (!best || *best > entry->d_name) best = entry->d_name;
    }
    closedir(listing);
    return best;
}

std::optional<std::string> FindOnDisk(std::string_view path) { return FindOnDisk(path, FindEntryIgnoringCase); }

std::string DiskPathOf(std::string_view path) {
    if (auto found = FindOnDisk(path)) return *found;
    return WithForwardSlashes(path);
}

std::optional<std::string> FindOnDisk(std::string_view path, const EntryMatcher& matchEntry) {
    if (path.empty() || HasDriveLetter(path)) return std::nullopt;
    std::string wanted = WithForwardSlashes(path);
    if (Exists(wanted)) return wanted;

    // With src/main.c on disk, "SRC\Main.C" goes on as "SRC/Main.C": "SRC" matches "src", then
    // "Main.C" matches "main.c" inside it, and the result is "src/main.c".
    std::string found = wanted.front() == '/' ? "/" : "";
    std::size_t start = 0;
    while (start < wanted.size()) {
        std::size_t end = wanted.find('/', start);
        if (end == std::string::npos) end = wanted.size();
        std::string component = wanted.substr(start, end - start);
        start = end + 1;
        // Leading and doubled slashes leave empty components.
        if (component.empty()) continue;
        std::string next = Join(found, component);
        if (!Exists(next)) {
            auto match = matchEntry(found, component);
            if (!match) return std::nullopt;
            next = Join(found, *match);
        }
        found = next;
    }
    if (wanted.back() == '/' && found.back() != '/') found += '/';
    return found;
}

std::string PathForWriting(std::string_view path) {
    if (auto existing = FindOnDisk(path)) return *existing;
    std::string wanted = WithForwardSlashes(path);
    std::size_t slash = wanted.find_last_of('/');
    if (slash == std::string::npos) return wanted;
    // A new file keeps its name as written, and only its directory is looked up: "OUT/New.txt"
    // becomes "out/New.txt" when just "out" exists.
    std::string directory = wanted.substr(0, slash + 1);
    std::string name = wanted.substr(slash + 1);
    return FindOnDisk(directory).value_or(directory) + name;
}

namespace {

// The open(2) flags of a stdio mode.
int FlagsOfMode(const char* mode) {
    const bool both = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'w':
        // No O_TRUNC: OpenRegularForWriting empties the file itself after its check.
        return (both ? O_RDWR : O_WRONLY) | O_CREAT;
    case 'a':
        return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return both ? O_RDWR : O_RDONLY;
    }
}

// A stream for a mode that writes: an existing file must be a regular one
// (a FIFO would hold the writer until someone reads it, a device takes the
// bytes somewhere else), and it is emptied only once that is known.
FilePtr OpenRegularForWriting(const std::string& path, const char* mode) {
    // O_NONBLOCK keeps the open from waiting on a FIFO; it is cleared below before the stream is
    // made.
    const int descriptor = open(path.c_str(), FlagsOfMode(mode) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) return nullptr;
    struct stat info {};
    bool usable = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    if (!usable) errno = EINVAL;
    // The order counts: a file that is not regular is never emptied, and the append and "r+" modes
    // keep the contents.
    usable = usable && (mode[0] != 'w' || ftruncate(descriptor, 0) == 0) &&
             fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) == 0;
    std::FILE* file = usable ? fdopen(descriptor, mode) : nullptr;
    if (!file) {
        // close may change errno, and the caller should see why the open failed.
        const int error = errno;
        close(descriptor);
        errno = error;
    }
    return FilePtr(file);
}

FilePtr OpenRegularForReading(const std::string& path, const char* mode) {
    FileState state = FileState::Missing;
    const int descriptor = OpenRegularFile(path, kAnyFileSize, state);
    if (descriptor < 0) {
        // The state becomes an errno, so both openers report a failure the same way.
        errno = state == FileState::Missing ? ENOENT : state == FileState::NotRegular ? EINVAL : EIO;
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, mode);
    // The stream owns the descriptor once fdopen succeeds; until then it is closed by hand.
    if (!file) close(descriptor);
    return FilePtr(file);
}

}  // namespace

FilePtr OpenOnDisk(std::string_view path, const char* mode, std::string* openedPath) {
    // Set on each way out: the path as given for a drive letter, with forward slashes when not
    // found, else the path tried.
    if (openedPath) *openedPath = std::string(path);
    if (HasDriveLetter(path)) return nullptr;
    const bool reads = mode[0] == 'r';
    // "r+" also needs an existing file, so it is looked up like "r" though it is opened for
    // writing.
    std::optional<std::string> target = reads ? FindOnDisk(path) : std::optional<std::string>(PathForWriting(path));
    if (!target) {
        if (openedPath) *openedPath = WithForwardSlashes(path);
        return nullptr;
    }
    if (openedPath) *openedPath = *target;
    return reads && !std::strchr(mode, '+') ? OpenRegularForReading(*target, mode) : OpenRegularForWriting(*target, mode);
}

}  // namespace vl
