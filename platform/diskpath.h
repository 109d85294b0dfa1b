// Paths on disk. The system reads paths from files, settings and directives
// written for a platform whose separator is '\' and whose file names ignore
// case; here both separators are accepted, paths are built with '/', names
// are found on disk without regard to case (the exact name first) and a file
// is always opened under the name it has on disk. A drive-letter prefix
// ("C:") has no meaning here: such a path is never found.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
// An open stdio stream, closed when the holder goes.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The path with every '\' turned into '/'.
std::string WithForwardSlashes(std::string_view path);

// Whether the path begins with a drive letter and a colon.
bool HasDriveLetter(std::string_view path);

// The current working directory with a trailing '/'.
std::string CurrentDirectory();

// The path of an existing file or directory that the given path names, each
// component taken as written when it exists and otherwise matched without
// regard to case in its directory. Nothing for a drive-letter path or when
// no such file exists.
std::optional<std::string> FindOnDisk(std::string_view path);

// The path a file name stands for on disk: the file's own name when it
// exists (found as FindOnDisk finds it), otherwise the name with '/'
// separators. Two names show the same file when these are equal byte for
// byte, so "a.c" and "A.C" are two files when both exist.
std::string DiskPathOf(std::string_view path);

// Finds the entry of a directory ("" for the current one) whose name equals
// the given one without regard to case, the first in byte order when several
// do; nothing when none does.
using EntryMatcher = std::function<std::optional<std::string>(const std::string& directory, const std::string& name)>;

// FindOnDisk with the entries of the directories matched by `matchEntry` (a
// caller that walks one folder many times keeps its listings).
std::optional<std::string> FindOnDisk(std::string_view path, const EntryMatcher& matchEntry);

// The path under which a file is to be written: an existing file of that
// name (in any case) keeps its own name; otherwise the directory is found as
// FindOnDisk finds it and the file gets the name as given.
std::string PathForWriting(std::string_view path);

// Opens the file with a stdio mode ("r", "rb", "w", "w+b" ...). A mode that
// reads ('r') needs an existing file, found as FindOnDisk finds it; a mode
// that writes or appends uses PathForWriting. Only a regular file (or a new
// one) is opened, and nothing waits on a FIFO or a device found there. Null
// for a drive-letter path, or a path that names no regular file.
// openedPath, when given, receives the path that was opened or tried.
FilePtr OpenOnDisk(std::string_view path, const char* mode, std::string* openedPath = nullptr);

}  // namespace vl
