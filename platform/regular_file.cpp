#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vl {

namespace {

FileState StateOfOpenError(int error) {
    return error == ENOENT || error == ENOTDIR ? FileState::Missing : FileState::Unreadable;
}

bool Larger(const struct stat& info, std::uintmax_t maxBytes) {
    return static_cast<std::uintmax_t>(info.st_size) > maxBytes;
}

// The rest of what the descriptor reads, at most maxBytes; nothing when a
// read fails or the file holds more (it grew since it was looked at).
bool ReadAtMost(int descriptor, std::uintmax_t maxBytes, std::size_t expected, std::string& text, FileState& state) {
    // One byte more than expected, so that a file that has not grown is read
    // to its end without making the string larger.
    text.resize(expected + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) text.resize(text.size() < 4096 ? 4096 : text.size() * 2);
        const ssize_t got = read(descriptor, text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            state = FileState::Unreadable;
            return false;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
        if (used > maxBytes) {
            state = FileState::TooLarge;
            return false;
        }
    }
    text.resize(used);
    return true;
}

}  // namespace

int OpenRegularFile(const std::string& path, std::uintmax_t maxBytes, FileState& state) {
    // A look first, so that a FIFO is never opened at all (opening one for
    // reading wakes a writer that waits on it).
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        state = StateOfOpenError(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        state = FileState::NotRegular;
        return -1;
    }
    // Opened without waiting, and looked at again: the path may have
    // changed since.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        state = StateOfOpenError(errno);
        return -1;
    }
    state = FileState::Read;
    if (fstat(descriptor, &info) != 0) state = FileState::Unreadable;
    else if (!S_ISREG(info.st_mode)) state = FileState::NotRegular;
    else if (Larger(info, maxBytes)) state = FileState::TooLarge;
    else if (fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) state = FileState::Unreadable;
    if (state == FileState::Read) return descriptor;
    close(descriptor);
    return -1;
}

FileState CheckRegularFile(const std::string& path, std::uintmax_t maxBytes) {
    FileState state = FileState::Missing;
    const int descriptor = OpenRegularFile(path, maxBytes, state);
    if (descriptor >= 0) close(descriptor);
    return state;
}

RegularFileContent ReadRegularFile(const std::string& path, std::uintmax_t maxBytes) {
    RegularFileContent file;
    const int descriptor = OpenRegularFile(path, maxBytes, file.state);
    if (descriptor < 0) return file;
    struct stat info {};
    const std::size_t expected = fstat(descriptor, &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    if (!ReadAtMost(descriptor, maxBytes, expected, file.content, file.state)) file.content.clear();
    close(descriptor);
    return file;
}

std::string FileStateText(FileState state, std::uintmax_t maxBytes) {
    switch (state) {
    case FileState::Read:
        return {};
    case FileState::Missing:
        return "does not exist";
    case FileState::NotRegular:
        return "is not a regular file";
    case FileState::TooLarge:
        return "is larger than " + std::to_string(maxBytes) + " bytes";
    case FileState::Unreadable:
        break;
    }
    return "cannot be read";
}

}  // namespace vl
