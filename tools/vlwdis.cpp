// vlwdis: disassembles a raw binary file for the Z180 or the Tarvex, one line
// per instruction: the address (4 lower-case hex digits), two blanks, the
// instruction's bytes (upper-case hex, blank-separated), a tab, and the text
// the disassembler writes. A test aid over the real disassembler.
//
//   vlwdis --cpu z180|tarvex [--org HEX] FILE
//
// Exit status: 0, 1 for a bad option or origin, 2 for a FILE that is not a
// readable regular file or is larger than any board image (1 MB), 3 when
// the listing could not be written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cc_dis.h"
#include "fileaccess.h"
#include "tool_input.h"

namespace {

// The listing's rows gathered in a block of text and written a block at a
// time: formatted by hand, since a formatted print per address and per byte
// cost more than the disassembly itself.
class ListingOutput {
public:
    ListingOutput() { block_.reserve(kBlock + kLongestRow); }

    void Row(uint32_t address, const uint8_t* bytes, int length, const std::string& text) {
        char* row = Grow(8 + 3 * static_cast<std::size_t>(length) + text.size());
        for (int shift = 12; shift >= 0; shift -= 4) *row++ = kLowerDigits[(address >> shift) & 0xF];
        *row++ = ' ';
        for (int i = 0; i < length; ++i) {
            *row++ = ' ';
            *row++ = kUpperDigits[bytes[i] >> 4];
            *row++ = kUpperDigits[bytes[i] & 0xF];
        }
        *row++ = '\t';
        std::memcpy(row, text.data(), text.size());
        row += text.size();
        *row++ = '\n';
        used_ = static_cast<std::size_t>(row - block_.data());
        if (used_ >= kBlock) Flush();
    }

    // Writes what is left; false when a write failed.
    bool Finish() {
        Flush();
        return std::fflush(stdout) == 0 && !failed_;
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    static constexpr std::size_t kLongestRow = 256;
    static constexpr char kLowerDigits[] = "0123456789abcdef";
    static constexpr char kUpperDigits[] = "0123456789ABCDEF";

    char* Grow(std::size_t bytes) {
        if (block_.size() < used_ + bytes) block_.resize(std::max(used_ + bytes, kBlock + kLongestRow));
        return block_.data() + used_;
    }

    void Flush() {
        if (used_ && std::fwrite(block_.data(), 1, used_, stdout) != used_) failed_ = true;
        used_ = 0;
    }

    std::vector<char> block_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

int Usage(const char* problem) {
    std::fprintf(stderr, "vlwdis: %s\nusage: vlwdis --cpu z180|tarvex [--org HEX] FILE\n", problem);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    vl::LetWritesPastTheSizeLimitFail();
    int cpu = -1;
    long origin = 0;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--cpu" || argument == "--org") {
            if (++i == argc) return Usage("missing value");
            const std::string value = argv[i];
            if (argument == "--cpu") {
                if (value != "z180" && value != "tarvex") return Usage("unknown cpu");
                cpu = value == "z180" ? 0 : 1;
            } else {
                char* end = nullptr;
                origin = std::strtol(value.c_str(), &end, 16);
                if (value.empty() || value.size() > 8 || *end || origin < 0 || origin > 0xFFFF)
                    return Usage("bad origin");
            }
        } else if (argument.empty() || argument[0] == '-' || !file.empty()) {
            return Usage("bad argument");
        } else {
            file = argument;
        }
    }
    if (cpu < 0) return Usage("--cpu is required");
    if (file.empty()) return Usage("no file");
    if (tool::RefuseInput("vlwdis", file, tool::kLargestImage, "no board image is")) return 2;
    const vl::RegularFileContent content = vl::ReadRegularFile(file, tool::kLargestImage);
    if (content.state != vl::FileState::Read) return Usage(("cannot read " + file).c_str());
    const std::vector<uint8_t> bytes(content.content.begin(), content.content.end());

    Disassembler disassembler;
    disassembler.SelectDisassemblerTables(cpu);
    disassembler.SelectInstructionLengthTables(cpu);
    ListingOutput out;
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        int length = 0;
        const uint32_t address = static_cast<uint32_t>((origin + at) & 0xFFFF);
        disassembler.DisassembleInstruction(address, bytes.data() + at, bytes.size() - at, length, text);
        if (length <= 0) length = 1;
        out.Row(address, bytes.data() + at, length, text);
        at += static_cast<std::size_t>(length);
    }
    if (out.Finish()) return 0;
    std::fprintf(stderr, "vlwdis: the listing could not be written\n");
    return 3;
}
