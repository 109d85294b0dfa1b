#include "cc_textview.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

bool FileText::Open(const std::string& path, FileTextMode mode) {
    Release();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        if (mode == FileTextMode::kCopied) {
            // In one block of the file's size; a file that shrank meanwhile
            // keeps what it still holds.
            copy_.resize(size);
            std::size_t got = 0;
            while (got < size) {
                const ssize_t part = ::read(fd, copy_.data() + got, size - got);
                if (part > 0)
                    got += static_cast<std::size_t>(part);
                else if (part == 0 || errno != EINTR)
                    break;
            }
            copy_.resize(got);
            ::close(fd);
            text_ = copy_;
            return true;
        }
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped != MAP_FAILED) {
            mapped_ = mapped;
            mappedSize_ = size;
            text_ = std::string_view(static_cast<const char*>(mapped), size);
            ::close(fd);
            return true;
        }
    }
    // Read to the end, or to an error (a directory reads as empty), keeping what came.
    char block[1 << 14];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got > 0)
            copy_.append(block, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    text_ = copy_;
    return true;
}

void FileText::Release() {
    if (mapped_) ::munmap(mapped_, mappedSize_);
    mapped_ = nullptr;
    mappedSize_ = 0;
    copy_.clear();
    text_ = {};
}
