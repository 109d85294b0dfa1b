// The Z180 disassembler against binutils: every opcode of the main, CB, ED
// and index tables (with DD/FD CB as well) is disassembled by our
// disassembler and by z80-unknown-coff-objdump -m z180; lengths and texts
// (blanks and number notation aside) must agree, except for the differences
// listed below with their reasons.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cc_dis.h"
#include "temp_folder.h"
#include "text_pattern.h"

namespace {

// Builds a list of opcode byte strings, lays them out in one binary image at a fixed spacing, and
// has both our disassembler and objdump read that same image. RunObjdump turns the tool's output
// into rows keyed by offset, so a candidate's row is found at its index times kStride.
// KnownDifference takes out the forms on which the two sides are meant to disagree, and Normalised
// brings both texts to one spelling before they are compared. A slot must stay longer than the
// longest candidate, five bytes, so that zero bytes separate neighbours.
constexpr std::size_t kStride = 8;

bool HaveObjdump() { return std::system("z80-unknown-coff-objdump --version >/dev/null 2>&1") == 0; }

// The bytes 05 34 12 serve as displacement, immediate or low-byte-first address; those an
// instruction does not take decode as instructions of their own. There are 252 main entries, 512
// for CB and ED, and 1020 behind DD and FD, 1784 in all.
std::vector<std::vector<uint8_t>> Candidates() {
    std::vector<std::vector<uint8_t>> list;
    for (int op = 0; op < 256; ++op) {
        if (op == 0xCB || op == 0xED || op == 0xDD || op == 0xFD) continue;
        list.push_back({static_cast<uint8_t>(op), 0x05, 0x34, 0x12});
    }
    for (int op = 0; op < 256; ++op) {
        list.push_back({0xCB, static_cast<uint8_t>(op)});
        list.push_back({0xED, static_cast<uint8_t>(op), 0x34, 0x12});
        for (uint8_t prefix : {0xDD, 0xFD}) {
            if (op == 0xCB)
                continue;
            list.push_back({prefix, static_cast<uint8_t>(op), 0x05, 0x34, 0x12});
            list.push_back({prefix, 0xCB, 0x05, static_cast<uint8_t>(op)});
        }
    }
    return list;
}

// Lower case, no blanks, "defb ..." as "???", objdump's "0x" numbers and our
// "h" restart suffix both as bare hexadecimal digits.
std::string Normalised(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text.rfind("defb", 0) == 0) return "???";
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    // Both patterns rely on the blanks being gone and the letters lowered: "rst 0x38" and "rst
    // 38h" each end as "rst38".
    out = text_pattern::Replaced(out, "0x([0-9a-f]+)", "$1");
    out = text_pattern::Replaced(out, "^rst([0-9a-f]{2})h", "rst$1");
    return out;
}

struct Listing {
    int length = 0;
    std::string text;
};

std::map<std::size_t, Listing> RunObjdump(const std::string& image) {
    const std::string command = "z80-unknown-coff-objdump -b binary -m z180 -D " + image;
    std::map<std::size_t, Listing> rows;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return rows;
    char buffer[512];
    const text_pattern::Pattern row("^\\s*([0-9a-f]+):\\t((?:[0-9a-f]{2} )+)\\s*\\t(.*)$");
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        text_pattern::Captures match;
        if (!row.Matches(line, &match)) continue;
        // Each byte is printed as two digits and a blank, so "3e 05 " has six characters and gives
        // length 2. The address column is hexadecimal and, for a raw binary, equals the offset in
        // the image.
        rows[std::stoul(match[1], nullptr, 16)] = {static_cast<int>(match[2].size() / 3), match[3]};
    }
    pclose(pipe);
    return rows;
}

// Where we differ from objdump on purpose, by the leading bytes.
std::string KnownDifference(const std::vector<uint8_t>& bytes) {
    const uint8_t a = bytes[0], b = bytes[1];
    if (a == 0xF7) return "rst 30h is followed by the page and address of a far call (root entry stub)";
    if ((a == 0xCB && b >= 0x30 && b <= 0x37) || ((a == 0xDD || a == 0xFD) && b == 0xCB && bytes[3] == 0x36))
        return "sli is no Z180 instruction";
    if (a == 0xED && (b == 0x82 || b == 0x8A || b == 0x92 || b == 0x9A))
        return "inim, indm, inimr, indmr are not in the mnemonic table";
    if ((a == 0xDD || a == 0xFD) && b == 0xCB && (bytes[3] & 7) != 6)
        return "indexed bit operations on a register are no documented form";
    if ((a == 0xDD || a == 0xFD) && b != 0xCB) {
        const int x = b >> 6, y = (b >> 3) & 7, z = b & 7;
        // Fields 4 and 5 name h and l, which the prefix would turn into index halves, but not when
        // the other operand is memory. So DD 7C (x 1, y 7, z 4) is left out, while DD 66 (x 1, y
        // 4, z 6) is ld h,(ix+d) and is compared.
        const bool halfRegister = (x == 0 && (z == 4 || z == 5 || z == 6) && (y == 4 || y == 5)) ||
                                  (x == 1 && b != 0x76 && (y == 4 || y == 5 || z == 4 || z == 5) && y != 6 && z != 6) ||
                                  (x == 2 && (z == 4 || z == 5));
        if (halfRegister && b != 0x36) return "ixh, ixl, iyh and iyl are no Z180 registers";
    }
    return {};
}

TEST(DisassemblerOracle, Z180TablesEqualObjdump) {
    if (!HaveObjdump()) GTEST_SKIP() << "binutils-z80 is not installed";
    const std::vector<std::vector<uint8_t>> candidates = Candidates();
    // The zero fill decodes as one-byte nops, which bring objdump's linear walk back into step
    // before the next slot.
    std::vector<uint8_t> image(candidates.size() * kStride, 0x00);
    for (std::size_t i = 0; i < candidates.size(); ++i)
        std::copy(candidates[i].begin(), candidates[i].end(), image.begin() + static_cast<long>(i * kStride));
    TempFolder folder;
    const std::string path = folder.AddFile("opcodes.bin", std::string(image.begin(), image.end()));
    const std::map<std::size_t, Listing> theirs = RunObjdump(path);
    ASSERT_FALSE(theirs.empty());

    Disassembler disassembler;
    disassembler.SelectDisassemblerTables(0);
    disassembler.SelectInstructionLengthTables(0);
    int compared = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::vector<uint8_t>& bytes = candidates[i];
        if (!KnownDifference(bytes).empty()) continue;
        const std::size_t at = i * kStride;
        int length = 0;
        std::string text;
        disassembler.DisassembleInstruction(static_cast<uint32_t>(at), image.data() + at, kStride, length, text);
        const auto row = theirs.find(at);
        ASSERT_NE(row, theirs.end()) << "objdump lost step at " << at;
        std::ostringstream name;
        for (uint8_t b : bytes) name << std::hex << int(b) << ' ';
        EXPECT_EQ(length, row->second.length) << name.str() << text << " / " << row->second.text;
        EXPECT_EQ(Normalised(text), Normalised(row->second.text)) << name.str();
        ++compared;
    }
    // Of the 1784 candidates KnownDifference leaves out 553, so 1231 should get here; the floor
    // catches an exclusion that has grown too wide.
    EXPECT_GT(compared, 1000);
}

}  // namespace
