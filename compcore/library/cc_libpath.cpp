/*
 * Finds the name a path has on disk by giving vl::FindOnDisk a lookup that answers from folder
 * listings kept in memory. The first question about a folder reads it whole. Later ones use the
 * stored listing, which stays empty if the folder could not be opened, so files added meanwhile
 * are not seen.
 */
#include "cc_libpath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

#include "diskpath.h"

namespace {

std::string LowerCased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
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
            // readdir promises no order, so the smaller name is kept: with Abc.lib and ABC.LIB
            // under one key, ABC.LIB stays.
            if (!fresh && slot->second > entry->d_name) slot->second = entry->d_name;
        }
        closedir(folder);
    }
    return listing;
}

std::optional<std::string> DiskNameCache::Find(std::string_view path) {
    return vl::FindOnDisk(path, [this](const std::string& directory, const std::string& name) {
        const Listing& listing = ListingOf(directory);
        auto match = listing.find(LowerCased(name));
        if (match == listing.end()) return std::optional<std::string>();
        return std::optional<std::string>(match->second);
    });
}
