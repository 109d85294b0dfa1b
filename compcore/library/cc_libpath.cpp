#include "cc_libpath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

#include "diskpath.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string LowerCased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string Join(const std::string& directory, std::string_view name) {
    if (directory.empty()) return std::string(name);
    if (directory.back() == '/') return directory + std::string(name);
    return directory + '/' + std::string(name);
}

}  // namespace

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

const DiskNameCache::Listing& DiskNameCache::ListingOf(const std::string& directory) {
    auto [at, added] = listings_.try_emplace(directory);
    if (!added) return at->second;
    Listing& listing = at->second;
    if (DIR* folder = opendir(directory.empty() ? "." : directory.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            auto [slot, fresh] = listing.try_emplace(LowerCased(entry->d_name), entry->d_name);
            if (!fresh && slot->second > entry->d_name) slot->second = entry->d_name;
        }
        closedir(folder);
    }
    return listing;
}

std::optional<std::string> DiskNameCache::Find(std::string_view path) {
    if (path.empty() || vl::HasDriveLetter(path)) return std::nullopt;
    std::string wanted = vl::WithForwardSlashes(path);
    if (Exists(wanted)) return wanted;

    std::string found = wanted.front() == '/' ? "/" : "";
    std::size_t start = 0;
    while (start < wanted.size()) {
        std::size_t end = wanted.find('/', start);
        if (end == std::string::npos) end = wanted.size();
        std::string_view component = std::string_view(wanted).substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::string next = Join(found, component);
        if (!Exists(next)) {
            const Listing& listing = ListingOf(found);
            auto match = listing.find(LowerCased(component));
            if (match == listing.end()) return std::nullopt;
            next = Join(found, match->second);
        }
        found = std::move(next);
    }
    if (wanted.back() == '/' && found.back() != '/') found += '/';
    return found;
}
