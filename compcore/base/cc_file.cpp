/*
 * Takes paths apart into drive, directory, name and extension, and joins such parts again.
 * CompletePath works between those two steps: it splits the path and its reference, fills in the
 * missing extension and directory, and writes the joined result over the caller's string.
 * FileExists stands apart and asks the disk lookup directly.
 */
#include "cc_file.h"

#include <cstring>
#include <new>

#include "appglobals.h"
#include "xerr.h"

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    if (vl::HasDriveLetter(path)) {
        parts.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        parts.directory = std::string(path.substr(0, slash + 1));
        path.remove_prefix(slash + 1);
    }
    // Only what follows the directory is searched, so the dot in "/a.b/c" belongs to the folder.
    // The last dot decides, and a name such as ".x" is all extension with an empty name.
    std::size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos) {
        parts.extension = std::string(path.substr(dot));
        path = path.substr(0, dot);
    }
    parts.name = std::string(path);
    return parts;
}

std::string FileNameOf(std::string_view path) {
    const PathParts parts = SplitPath(path);
    return parts.name + parts.extension;
}

std::string MergePath(const PathParts& parts) {
    std::string path = parts.drive + parts.directory;
    if (!parts.directory.empty() && parts.directory.back() != '/' && parts.directory.back() != '\\')
        path += '/';
    path += parts.name;
    if (!parts.extension.empty() && parts.extension.front() != '.') path += '.';
    return path + parts.extension;
}

static bool IsAbsoluteDirectory(const std::string& directory) {
    return !directory.empty() && directory.front() == '/';
}

bool CompletePath(std::string& path, std::string_view referencePath, std::string_view extension,
                  unsigned flags) {
    const bool besideReference = flags & kPathBesideReference;
    PathParts parts = SplitPath(vl::WithForwardSlashes(path));
    PathParts reference = SplitPath(vl::WithForwardSlashes(referencePath));
    if (!parts.drive.empty() || (besideReference && !reference.drive.empty())) return false;

    // With kPathForceExtension an empty extension strips the path's own, so "/prog/A.c" becomes
    // "/prog/A".
    if ((flags & kPathForceExtension) || (!extension.empty() && parts.extension.empty()))
        parts.extension = std::string(extension);

    if (!IsAbsoluteDirectory(parts.directory)) {
        // A relative reference directory is used as it stands: "A.LIB" beside "sub/main.c" becomes
        // "sub/A.LIB", not an absolute path.
        std::string base = besideReference && !reference.directory.empty()
                               ? reference.directory
                               : vl::CurrentDirectory();
        if (base.back() != '/') base += '/';
        parts.directory = base + parts.directory;
    }
    path = MergePath(parts);
    return true;
}

bool FileExists(std::string_view path) { return vl::FindOnDisk(path).has_value(); }
