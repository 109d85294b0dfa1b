#include "diskpath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

namespace vl {

std::string WithForwardSlashes(std::string_view path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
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

    std::string found = wanted.front() == '/' ? "/" : "";
    std::size_t start = 0;
    while (start < wanted.size()) {
        std::size_t end = wanted.find('/', start);
        if (end == std::string::npos) end = wanted.size();
        std::string component = wanted.substr(start, end - start);
        start = end + 1;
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
    std::string directory = wanted.substr(0, slash + 1);
    std::string name = wanted.substr(slash + 1);
    return FindOnDisk(directory).value_or(directory) + name;
}

FilePtr OpenOnDisk(std::string_view path, const char* mode, std::string* openedPath) {
    if (openedPath) *openedPath = std::string(path);
    if (HasDriveLetter(path)) return nullptr;
    std::optional<std::string> target =
        mode[0] == 'r' ? FindOnDisk(path) : std::optional<std::string>(PathForWriting(path));
    if (!target) {
        if (openedPath) *openedPath = WithForwardSlashes(path);
        return nullptr;
    }
    if (openedPath) *openedPath = *target;
    return FilePtr(std::fopen(target->c_str(), mode));
}

}  // namespace vl
