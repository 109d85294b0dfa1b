// vlwdis: disassembles a raw binary file for the Z180 or the Tarvex, one line
// per instruction: the address (4 lower-case hex digits), two blanks, the
// instruction's bytes (upper-case hex, blank-separated), a tab, and the text
// the disassembler writes. A test aid over the real disassembler.
//
//   vlwdis --cpu z180|tarvex [--org HEX] FILE
//
// Exit status: 0, 1 for a bad option or origin, 2 for a FILE that is not a
// readable regular file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cc_dis.h"
#include "tool_input.h"

namespace {

int Usage(const char* problem) {
    std::fprintf(stderr, "vlwdis: %s\nusage: vlwdis --cpu z180|tarvex [--org HEX] FILE\n", problem);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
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
    if (tool::RefuseInput("vlwdis", file)) return 2;
    std::ifstream in(file, std::ios::binary);
    if (!in) return Usage(("cannot read " + file).c_str());
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    Disassembler disassembler;
    disassembler.SelectDisassemblerTables(cpu);
    disassembler.SelectInstructionLengthTables(cpu);
    std::string line;
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        int length = 0;
        const uint32_t address = static_cast<uint32_t>((origin + at) & 0xFFFF);
        disassembler.DisassembleInstruction(address, bytes.data() + at, bytes.size() - at, length, text);
        if (length <= 0) length = 1;
        char field[8];
        std::snprintf(field, sizeof field, "%04x ", address);
        line = field;
        for (int i = 0; i < length; ++i) {
            std::snprintf(field, sizeof field, " %02X", bytes[at + i]);
            line += field;
        }
        line += '\t' + text + '\n';
        std::fputs(line.c_str(), stdout);
        at += static_cast<std::size_t>(length);
    }
    return 0;
}
