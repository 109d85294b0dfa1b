// The Z180 forms of the assembler against binutils: every line is assembled
// by our assembler and by z80-unknown-coff-as -march=z180 (made a raw image
// with objcopy), and the bytes must be the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asm_fixture.h"
#include "temp_folder.h"

namespace {

// The lists hold operand text, not codes. The loops in Z180Forms paste these strings behind a
// mnemonic, so each entry must be spelled in a way both assemblers read.
const std::vector<std::string> kReg8 = {"b", "c", "d", "e", "h", "l", "a"};
// The displacement is one signed byte, so -128 and 127 are its two ends. Both ix and iy appear, as
// the two differ only in the prefix byte, DD or FD.
const std::vector<std::string> kIndexed = {"(ix-128)", "(ix+0)", "(ix+127)", "(iy-1)", "(iy+5)"};
// An 8-bit immediate may be written signed or unsigned, so the entries span -128 to 255. 0x5A adds
// the hexadecimal spelling.
const std::vector<std::string> kImmediate8 = {"0", "127", "255", "-128", "0x5A"};

// The shell returns 0 only when the tool was found and ran, and the redirection keeps its version
// text out of the test log.
bool HaveBinutils() { return std::system("z80-unknown-coff-as --version >/dev/null 2>&1") == 0; }

// The lines, in syntax both assemblers accept.
std::vector<std::string> Z180Forms() {
    // Being the first line, this label has address 0. Every operand "back" below therefore stands
    // for 0 and refers to a name already defined.
    std::vector<std::string> lines = {"back:"};
    for (int i = 0; i < kZ180RowCount; ++i) {
        const InstructionRow& row = kZ180Instructions[i];
        // A row with the Fixed encoder needs no operand, so its mnemonic alone is a whole line.
        // The equ row is left out, since it needs a name and a value to mean anything.
        if (row.encoder == AsmEncoder::Fixed && row.token != kTokEqu) lines.push_back(row.mnemonic);
    }
    // 8-bit loads.
    for (const std::string& d : kReg8) {
        for (const std::string& s : kReg8) lines.push_back("ld " + d + "," + s);
        lines.push_back("ld " + d + ",(hl)");
        lines.push_back("ld (hl)," + d);
        for (const std::string& x : kIndexed) {
            lines.push_back("ld " + d + "," + x);
            lines.push_back("ld " + x + "," + d);
        }
        for (const std::string& n : kImmediate8) lines.push_back("ld " + d + "," + n);
    }
    // The stated range of these immediates starts at -127.
    for (const char* n : {"0", "127", "255", "-127"}) lines.push_back(std::string("ld (hl),") + n);
    for (const std::string& x : kIndexed) lines.push_back("ld " + x + ",0x80");
    lines.insert(lines.end(), {"ld a,(bc)", "ld a,(de)", "ld (bc),a", "ld (de),a", "ld a,(0x1234)",
                               "ld (0xFFFF),a", "ld a,i", "ld a,r", "ld i,a", "ld r,a", "ld sp,hl", "ld sp,ix",
                               "ld sp,iy"});
    // 16-bit loads.
    for (const char* rr : {"bc", "de", "hl", "sp", "ix", "iy"}) {
        // "back" sends a label through the 16-bit immediate path beside the plain numbers.
        for (const char* nn : {"0", "0x1234", "0xFFFF", "back"}) lines.push_back(std::string("ld ") + rr + "," + nn);
        lines.push_back(std::string("ld ") + rr + ",(0x8001)");
        lines.push_back(std::string("ld (0x8001),") + rr);
    }
    // 8-bit arithmetic.
    for (const std::string op : {"add a,", "adc a,", "sub ", "sbc a,", "and ", "xor ", "or ", "cp "}) {
        for (const std::string& r : kReg8) lines.push_back(op + r);
        lines.push_back(std::string(op) + "(hl)");
        for (const std::string& x : kIndexed) lines.push_back(op + x);
        for (const std::string& n : kImmediate8) lines.push_back(op + n);
    }
    // 16-bit arithmetic.
    for (const char* ss : {"bc", "de", "hl", "sp"}) {
        lines.push_back(std::string("add hl,") + ss);
        lines.push_back(std::string("adc hl,") + ss);
        lines.push_back(std::string("sbc hl,") + ss);
        lines.push_back(std::string("inc ") + ss);
        lines.push_back(std::string("dec ") + ss);
        lines.push_back(std::string("mlt ") + ss);
    }
    for (const char* ix : {"ix", "iy"}) {
        // The loop pushes only the operands, such as "ix,bc". The next three statements put "add "
        // before exactly the last three entries, so they must directly follow this loop, and their
        // number must match its list.
        for (const char* pp : {"bc", "de", "sp"}) lines.push_back(ix + std::string(",") + pp);
        lines.back() = "add " + lines.back();
        lines[lines.size() - 2] = "add " + lines[lines.size() - 2];
        lines[lines.size() - 3] = "add " + lines[lines.size() - 3];
        lines.push_back("add " + std::string(ix) + "," + ix);
        lines.push_back("inc " + std::string(ix));
        lines.push_back("dec " + std::string(ix));
        lines.push_back("push " + std::string(ix));
        lines.push_back("pop " + std::string(ix));
        lines.push_back("ex (sp)," + std::string(ix));
        lines.push_back("jp (" + std::string(ix) + ")");
    }
    // Increments, rotations, bit operations.
    for (const std::string op : {"inc ", "dec "}) {
        for (const std::string& r : kReg8) lines.push_back(op + r);
        lines.push_back(std::string(op) + "(hl)");
        for (const std::string& x : kIndexed) lines.push_back(op + x);
    }
    for (const std::string op : {"rlc ", "rrc ", "rl ", "rr ", "sla ", "sra ", "srl "}) {
        for (const std::string& r : kReg8) lines.push_back(op + r);
        lines.push_back(std::string(op) + "(hl)");
        for (const std::string& x : kIndexed) lines.push_back(op + x);
    }
    for (const std::string op : {"bit ", "res ", "set "}) {
        for (int b = 0; b < 8; ++b) {
            const std::string prefix = op + std::to_string(b) + ",";
            for (const std::string& r : kReg8) lines.push_back(prefix + r);
            lines.push_back(prefix + "(hl)");
            // One indexed operand is enough for each bit. With five entries, bits 0 to 4 take each
            // of them once, and bits 5, 6 and 7 start again at the first three.
            lines.push_back(prefix + kIndexed[b % kIndexed.size()]);
        }
    }
    // Exchanges, the stack, I/O.
    lines.insert(lines.end(), {"ex de,hl", "ex af,af'", "ex (sp),hl", "push bc", "push de", "push hl", "push af",
                               "pop bc", "pop de", "pop hl", "pop af", "in a,(0)", "in a,(0xFF)", "out (0x80),a",
                               "out (0xFF),a", "tstio 0", "tstio 0xFF", "tst (hl)", "tst 0x80", "tst 0", "im 0",
                               "im 1", "im 2", "jp (hl)"});
    for (const std::string& r : kReg8) {
        lines.push_back("in " + r + ",(c)");
        lines.push_back("out (c)," + r);
        lines.push_back("in0 " + r + ",(0x3F)");
        lines.push_back("out0 (0x3F)," + r);
        lines.push_back("tst " + r);
    }
    // The step of 8 gives the eight restart addresses 0 to 56, written in decimal.
    for (int n = 0; n <= 0x38; n += 8) lines.push_back("rst " + std::to_string(n));
    // Control transfers, to labels both before and after.
    for (const char* cc : {"nz", "z", "nc", "c", "po", "pe", "p", "m"}) {
        // The jp lines look back to a defined label and the call lines look forward to "ahead", so
        // both directions are tried with every condition.
        lines.push_back(std::string("jp ") + cc + ",back");
        lines.push_back(std::string("call ") + cc + ",ahead");
        lines.push_back(std::string("ret ") + cc);
    }
    // Relative jumps reach only -128 to +127 bytes, so "near" and "ahead" must stay close to them.
    // From the end of "jr z,ahead" there are 8 bytes of jumps and 13 of data, a distance of 21.
    // Long additions between the jumps and "ahead" would break the forward ones.
    lines.insert(lines.end(), {"jp back", "jp ahead", "call back", "call 0xFFFF", "ret", "near:", "jr near",
                               "jr nz,near", "jr z,ahead", "jr nc,near", "jr c,ahead", "djnz near", "djnz ahead",
                               "db 1,2,0xFF", "dw 0x1234,back,ahead", "db \"text\"", "ahead:", "nop"});
    return lines;
}

TEST(AssemblerOracle, Z180BytesEqualBinutils) {
    if (!HaveBinutils()) GTEST_SKIP() << "binutils-z80 is not installed";
    const std::vector<std::string> lines = Z180Forms();

    AsmRun ours(kCpuZ180);
    std::string source;
    // Each entry becomes one source line, labels included, so source line n is lines[n - 1]. The
    // table of start addresses depends on this. Only instructions are indented; labels stay in the
    // first column.
    for (const std::string& line : lines) source += (line.back() == ':' ? "" : " ") + line + "\n";
    std::vector<uint16_t> starts(lines.size());
    // The callback passes line numbers that count from 1, hence the - 1. The bounds check keeps
    // any other number from writing outside starts.
    ours.AssembleProgram(source, [&](uint16_t line, uint32_t start, uint32_t) {
        if (line >= 1 && line <= lines.size()) starts[line - 1] = static_cast<uint16_t>(start);
    });
    // Finish must come before the status check, because names that are still undefined are
    // reported there.
    ours.bench.target.Finish();
    // The text after << is evaluated only when the assertion fails, so back() is not called on the
    // empty message list of a good run.
    ASSERT_EQ(ours.bench.frontEnd.diagnostics.GetDiagnosticStatus() & 2, 0) << ours.Messages().back();
    // A list that shrank by mistake would shrink for both assemblers and still compare equal; this
    // lower bound catches that.
    ASSERT_GT(lines.size(), 600u);
    const std::vector<uint8_t> mine = ours.bench.target.Bytes(0, ours.bench.target.End());

    TempFolder folder;
    const std::string input = folder.AddFile("forms.s", source);
    const std::string object = folder.Path() + "forms.o";
    const std::string image = folder.Path() + "forms.bin";
    // The && makes the result nonzero when either tool fails. The raw image has no headers, so an
    // offset in it can be compared directly with an address in our code, which starts at 0.
    const std::string command = "z80-unknown-coff-as -march=z180 -o " + object + " " + input + " && " +
                                "z80-unknown-coff-objcopy -O binary " + object + " " + image;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(image, std::ios::binary);
    const std::vector<uint8_t> theirs{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

    // The loop cuts both images at our addresses. Stopping here on unequal sizes keeps those cuts
    // inside the other image.
    ASSERT_EQ(mine.size(), theirs.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t from = starts[i];
        // A line ends where the next one starts, and the last ends with the image. Comparing line
        // by line names the form that differs instead of only saying that the images do.
        const std::size_t to = i + 1 < lines.size() ? starts[i + 1] : mine.size();
        const std::vector<uint8_t> a(mine.begin() + from, mine.begin() + to);
        const std::vector<uint8_t> b(theirs.begin() + from, theirs.begin() + to);
        EXPECT_EQ(hex_text::Row(a), hex_text::Row(b)) << lines[i];
    }
}

}  // namespace
