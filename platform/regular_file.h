// Reading a file that must be a regular one (a settings file, a project, a
// source): a FIFO or a device found at its path could block the reader for
// good or never end, so such a path is refused before anything waits on it.
// A symbolic link counts as the file it leads to. Where a kind of file has
// a natural size (a settings file of a few lines), a larger one is refused
// too, before it is read, so that no reader holds more than it can use.
#pragma once
#include <cstdint>
#include <limits>
#include <string>

namespace vl {

// What looking at (or reading) a file found.
enum class FileState {
    Read,        // a regular file within the bound (read whole, for a read)
    Missing,     // nothing at the path (an empty content)
    NotRegular,  // a FIFO, device, socket or directory: never opened for reading
    TooLarge,    // a regular file larger than the reader's bound: not read
    Unreadable,  // a regular file that cannot be opened or read
};

// The bound of a reader that takes a file of any size.
inline constexpr std::uintmax_t kAnyFileSize = std::numeric_limits<std::uintmax_t>::max();

struct RegularFileContent {
    FileState state = FileState::Missing;
    std::string content;
};

// A descriptor open for reading (blocking reads, closed on exec) on the
// regular file at the path when it holds at most maxBytes; -1 otherwise,
// with `state` saying why. Opening never waits on a FIFO or a device.
int OpenRegularFile(const std::string& path, std::uintmax_t maxBytes, FileState& state);

// What OpenRegularFile would find at the path, without keeping it open.
FileState CheckRegularFile(const std::string& path, std::uintmax_t maxBytes = kAnyFileSize);

// The whole file, when it is regular and holds at most maxBytes (also while
// it is being read: a file that grows past the bound is refused).
RegularFileContent ReadRegularFile(const std::string& path, std::uintmax_t maxBytes = kAnyFileSize);

// What is wrong with a file in `state`, to follow its name in a message:
// "is not a regular file", "is larger than 65536 bytes", "cannot be read",
// "does not exist"; empty for Read.
std::string FileStateText(FileState state, std::uintmax_t maxBytes = kAnyFileSize);

}  // namespace vl
