// Reading a file that must be a regular one (a settings file, a project):
// a FIFO or a device found at its path could block the reader for good or
// never end, so such a path is refused before it is opened for reading.
#pragma once
#include <string>

namespace vl {

// What reading a file found.
enum class FileState {
    Read,        // a regular file, read whole
    Missing,     // nothing at the path (an empty content)
    NotRegular,  // a FIFO, device, socket or directory: never opened for reading
    Unreadable,  // a regular file that cannot be opened or read
};

struct RegularFileContent {
    FileState state = FileState::Missing;
    std::string content;
};

RegularFileContent ReadRegularFile(const std::string& path);

}  // namespace vl
