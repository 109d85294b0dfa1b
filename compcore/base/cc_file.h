// The compiler's file utilities: completing a file name against a reference
// directory, finding and opening a file first as named and then beside the
// reference, testing that a file exists, and the compiler's heap texts.
//
// Paths follow the rules of diskpath.h: both separators are read, '/' is
// written, names are found on disk without regard to case and a found file
// is reported under its name on disk. A path that carries a drive letter
// ("C:\...") is never completed and never found; it stays as given, so that
// the caller reports it by the name the user wrote.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "diskpath.h"

enum CompletePathFlag : unsigned {
    kPathBesideReference = 1,  // a relative path is taken from the reference path's directory
    kPathForceExtension = 2,   // the given extension replaces the path's own
};

// A path in its four parts: drive ("C:", or empty), directory (with its
// trailing '/'), name, and extension (with its dot).
struct PathParts {
    std::string drive;
    std::string directory;
    std::string name;
    std::string extension;
};

// Splits a path (either separator) into its parts; the directory keeps the
// separators as written.
PathParts SplitPath(std::string_view path);
// The name and extension of a path (either separator), without its directory
// or drive: the name a file goes by in the compiler's messages.
std::string FileNameOf(std::string_view path);
// Joins the parts; a missing '/' after the directory and the dot before the
// extension are put in.
std::string MergePath(const PathParts& parts);

// Completes `path` in place: the extension (given without its dot) is put on
// when the path has none, or always with kPathForceExtension; a relative
// directory is completed from the reference path's directory with
// kPathBesideReference (when it has one), otherwise from the current
// directory. False, with the path unchanged, when the path (or, with
// kPathBesideReference, the reference path) carries a drive letter.
bool CompletePath(std::string& path, std::string_view referencePath, std::string_view extension,
                  unsigned flags);

// Whether a file or directory of that name (in any case) exists.
bool FileExists(std::string_view path);
