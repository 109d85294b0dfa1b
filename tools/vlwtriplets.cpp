// vlwtriplets: turns a program assembled for the board's bootstrap mode into
// the cold-loader file the bootstrap takes: one (address high, address low,
// byte) triplet per byte from the origin on, then the triplet 80 24 80 that
// ends bootstrap mode and starts the program. Bootstrap addresses with the
// high bit set name internal I/O registers, so the program must lie below
// 8000.
//
//   vlwtriplets ORIGIN-HEX IN OUT
//
// IN is taken as the other drivers take their files (a folder, a device or
// a pipe is refused by name) and never read past the room below 8000. OUT is
// replaced only once it is written whole, and a link to it stays a link.
//
// Exit status: 0; 1 when IN cannot be taken or does not fit below 8000, or
// OUT cannot be written; 2 for a wrong command or a bad origin.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fileaccess.h"
#include "pending_file.h"
#include "tool_input.h"

namespace {

constexpr unsigned long kBootstrapEnd = 0x8000;

// A hexadecimal address below 8000.
std::optional<unsigned long> ParseOrigin(const char* text) {
    if (!*text || std::strlen(text) > 4) return std::nullopt;
    for (const char* p = text; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return std::nullopt;
    const unsigned long origin = std::strtoul(text, nullptr, 16);
    if (origin >= kBootstrapEnd) return std::nullopt;
    return origin;
}

// At most `most` + 1 bytes of the file, so that one too large is seen
// without reading it all; nothing when it cannot be read.
std::optional<std::vector<unsigned char>> ReadAtMost(const std::string& path, std::size_t most) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::vector<unsigned char> bytes(most + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t part = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (part < 0 && errno == EINTR) continue;
        if (part < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (part == 0) break;
        got += static_cast<std::size_t>(part);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    vl::LetWritesPastTheSizeLimitFail();
    if (argc != 4) {
        std::fprintf(stderr, "usage: vlwtriplets ORIGIN-HEX IN OUT\n");
        return 2;
    }
    const std::optional<unsigned long> origin = ParseOrigin(argv[1]);
    if (!origin) {
        std::fprintf(stderr, "vlwtriplets: bad origin %s (a hexadecimal address below 8000)\n", argv[1]);
        return 2;
    }
    const std::string in = argv[2];
    if (tool::RefuseInput("vlwtriplets", in)) return 1;
    const std::size_t room = kBootstrapEnd - *origin;
    const std::optional<std::vector<unsigned char>> program = ReadAtMost(in, room);
    if (!program) {
        std::fprintf(stderr, "vlwtriplets: %s: cannot be read: %s\n", in.c_str(), std::strerror(errno));
        return 1;
    }
    if (program->size() > room) {
        std::fprintf(stderr, "vlwtriplets: %s: the program reaches past 7FFF\n", in.c_str());
        return 1;
    }
    std::string file;
    file.reserve(3 * program->size() + 3);
    for (std::size_t i = 0; i < program->size(); ++i) {
        const unsigned long address = *origin + i;
        file += static_cast<char>(address >> 8);
        file += static_cast<char>(address & 0xFF);
        file += static_cast<char>((*program)[i]);
    }
    file += "\x80\x24\x80";
    vl::PendingOutputFile out;
    const bool written = out.Open(argv[3]) &&
                         std::fwrite(file.data(), 1, file.size(), out.get()) == file.size() && out.Commit();
    if (!written) {
        std::fprintf(stderr, "vlwtriplets: cannot write %s: %s\n", argv[3],
                     out.Problem().empty() ? std::strerror(errno) : out.Problem().c_str());
        return 1;
    }
    return 0;
}
