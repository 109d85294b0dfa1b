#include "cc_textview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void TextViewBuffer::View(std::string_view text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
}

TextViewBuffer::pos_type TextViewBuffer::seekoff(off_type offset, std::ios::seekdir direction,
                                                 std::ios::openmode which) {
    const pos_type refused = pos_type(off_type(-1));
    if (!(which & std::ios::in)) return refused;
    if (!eback()) return offset == 0 ? pos_type(0) : refused;  // no text: only its start
    const off_type size = egptr() - eback();
    off_type base = 0;
    if (direction == std::ios::cur)
        base = gptr() - eback();
    else if (direction == std::ios::end)
        base = size;
    const off_type target = base + offset;
    if (target < 0 || target > size) return refused;
    setg(eback(), eback() + target, egptr());
    return target;
}

TextViewBuffer::pos_type TextViewBuffer::seekpos(pos_type position, std::ios::openmode which) {
    return seekoff(off_type(position), std::ios::beg, which);
}

bool FileText::Fail(std::string problem) {
    Release();
    problem_ = std::move(problem);
    return false;
}

bool FileText::Open(const std::string& path) {
    Release();
    problem_.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(std::strerror(errno));
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    // A regular file in one block of its size (a file that grows meanwhile
    // is read as it was); anything else to its end, or to an error (a
    // directory reads as empty), keeping what came.
    const std::size_t wanted = regular ? static_cast<std::size_t>(status.st_size) : 0;
    copy_.resize(regular ? wanted : std::size_t{1} << 14);
    std::size_t got = 0;
    int error = 0;
    for (;;) {
        if (got == copy_.size()) {
            if (regular) break;
            copy_.resize(copy_.size() * 2);
        }
        const ssize_t part = ::read(fd, copy_.data() + got, copy_.size() - got);
        if (part > 0) {
            got += static_cast<std::size_t>(part);
        } else if (part == 0 || errno != EINTR) {
            if (part < 0 && regular) error = errno;
            break;
        }
    }
    // A file whose size was more than it held (some system files) is taken
    // as read; one that lost bytes while it was read is not.
    struct stat after {};
    const bool shortened = regular && got < wanted && ::fstat(fd, &after) == 0 && after.st_size < status.st_size;
    ::close(fd);
    if (error != 0) return Fail(std::strerror(error));
    if (shortened) return Fail("the file became shorter while it was read");
    copy_.resize(got);
    text_ = copy_;
    return true;
}

void FileText::Release() {
    copy_.clear();
    text_ = {};
}
