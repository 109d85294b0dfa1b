// Finding library files on disk during one read of the library directory.
// Names in the directory file are upper-cased, so most of them do not exist
// as written and must be matched without regard to case. Listing a folder
// for every such name makes a read grow with the square of the number of
// libraries; this cache lists each folder once per read instead.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class DiskNameCache {
public:
    // The path of an existing file or folder the given path names, found as
    // vl::FindOnDisk finds it (each component as written when it exists, else
    // the first case-blind match in byte order); nothing when none exists.
    std::optional<std::string> Find(std::string_view path);

private:
    using Listing = std::unordered_map<std::string, std::string>;  // lower-cased name -> name on disk
    const Listing& ListingOf(const std::string& directory);

    std::unordered_map<std::string, Listing> listings_;
};

// Whether the path names a regular file (not a folder, not missing).
bool IsRegularFile(const std::string& path);
