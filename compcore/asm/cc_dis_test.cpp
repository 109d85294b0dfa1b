/*
 * Checks the disassembler on both processors, 0 for the Z180 and 1 for the Tarvex, with fixed
 * tables, with random bytes and by way of the assembler; a separate test reads the clock cycle
 * tables. Decode serves the table-driven tests and gives each byte string its own disassembler and
 * allocation. The round trip goes from source to bytes with one AsmRun, from bytes to text, and
 * through AsAssembly back to bytes with a second. Both sets of tables are chosen for the same
 * processor before decoding, save in the symbol test, which uses those the constructor sets.
 */
#include "cc_dis.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "asm_fixture.h"
#include "text_pattern.h"

namespace {

struct Decoded {
    int length = 0;
    std::string text;
    bool result = false;
};

// The address matters only to forms that compute a target from it; at the default 0 a jr with
// offset FE, that is -2, lands on 0 + 2 - 2 = 0000.
Decoded Decode(int cpu, const std::vector<uint8_t>& bytes, uint32_t address = 0) {
    Disassembler disassembler;
    disassembler.SelectDisassemblerTables(cpu);
    disassembler.SelectInstructionLengthTables(cpu);
    Decoded d;
    // An allocation of exactly the bytes given, so that a read past them is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    d.result = disassembler.DisassembleInstruction(address, exact.get(), bytes.size(), d.length, d.text);
    return d;
}

struct DisCase {
    int cpu;
    std::vector<uint8_t> bytes;
    std::string text;
    int length;
    bool result;
};

TEST(Disassembler, TellingCases) {
    const std::vector<DisCase> cases = {
        {0, {0x19}, "add   hl,de", 1, false},
        {0, {0xDD, 0x19}, "add   ix,de", 2, true},
        {0, {0xDD, 0x7E, 0x05}, "ld    a,(ix+5)", 3, true},
        {0, {0xDD, 0x77, 0x05}, "ld    (ix+5),a", 3, false},
        {0, {0xCB, 0xA6}, "res   4,(hl)", 2, false},
        {0, {0xCB, 0xA0}, "res   4,b", 2, true},
        {0, {0xA6}, "and   (hl)", 1, true},
        {0, {0xD4, 0x34, 0x12}, "call  nc,1234", 3, false},
        {1, {0xD4, 0x05}, "ld    (sp+5),hl", 2, false},
        {1, {0xC4, 0x05}, "ld    hl,(sp+5)", 2, false},
        {0, {0xC4, 0x34, 0x12}, "call  nz,1234", 3, false},
        {1, {0x76, 0x80}, "add`  a,b", 2, true},
        {1, {0x76, 0x78}, "ld    a',b", 2, true},
        {0, {0xED, 0xFF}, "???", 2, false},
        {0, {0xF7, 0x12, 0x56, 0x34}, "rst   30h,12:3456", 4, false},
        {1, {0xC7, 0x00, 0xE0, 0x12}, "ljp   12E000", 4, false},
        {0, {0xED, 0x47}, "ld    i,a", 2, true},
        {0, {0xED, 0x5F}, "ld    a,r", 2, true},
        {1, {0xED, 0x47}, "ld    eir,a", 2, true},
        {1, {0xED, 0x4F}, "ld    iir,a", 2, true},
        {0, {0x18, 0xFE}, "jr    0000", 2, false},
        {0, {0xDD, 0x00}, "???", 1, false},
        {0, {0xDD, 0xCB, 0x05, 0x47}, "???", 4, false},
        {0, {0xFD, 0xCB, 0xFF, 0x7E}, "bit   7,(iy-1)", 4, true},
        {1, {0xDD, 0xE4, 0x03}, "ld    hl,(hl+3)", 3, false},
        {1, {0xE4, 0xFE}, "ld    hl,(ix-2)", 2, false},
        {1, {0xD3, 0x2A, 0x34, 0x12}, "ioi ld    hl,(1234)", 4, false},
        {1, {0xD3, 0x7E}, "ioi ld    a,(hl)", 2, true},
        {1, {0x76, 0x77}, "ld    (hl),a'", 2, false},
        {1, {0x76, 0x76, 0x00}, "altd  ", 1, false},
        {1, {0xD3}, "ioi   ", 1, false},
        {1, {0xED, 0x54}, "ex    (sp),hl", 2, false},
        {1, {0xE3}, "ex    de',hl", 1, false},
        {1, {0xDD, 0x65, 0x34, 0x12}, "ldp   (1234),ix", 4, false},
        {1, {0xED, 0x69}, "ld    hl',bc", 2, true},
        {1, {0xFC}, "rr    hl", 1, false},
        {1, {0xF3}, "rl    de", 1, true},
        {1, {0xE2, 0x00, 0x10}, "jp    lz,1000", 3, false},
        {0, {0xCD, 0x34}, "???", 2, false},
        {0, {0xDD}, "???", 1, false},
    };
    for (const DisCase& c : cases) {
        const Decoded d = Decode(c.cpu, c.bytes);
        EXPECT_EQ(d.text, c.text) << c.cpu << " " << hex_text::Row(c.bytes);
        EXPECT_EQ(d.length, c.length) << c.text;
        EXPECT_EQ(d.result, c.result) << c.text;
    }
}

// The answer by class of instruction: false for what may change HL or
// memory or the flow, true for the rest.
TEST(Disassembler, AnswerByClass) {
    struct Form {
        int cpu;  // -1 both
        std::vector<uint8_t> bytes;
        bool passes;
    };
    // What counts is the effect, not the operand's spelling: 7E and BE read through HL and pass,
    // while 77 and 34 write through it and do not. Push and pop are refused even for bc, yet
    // changes to sp alone (33, F9) pass. A prefix does not settle the answer by itself: D3 7E
    // passes, but D3 2A loads HL and is refused. The block compares such as ED A1 are refused
    // because they step HL, although they write no memory.
    const std::vector<Form> forms = {
        {-1, {0x21, 0x34, 0x12}, false},  {-1, {0xE1}, false},           {-1, {0xEB}, false},
        {-1, {0x19}, false},              {1, {0xCC}, false},            {1, {0xF7}, false},
        {-1, {0x77}, false},              {-1, {0x22, 0, 0}, false},     {-1, {0x34}, false},
        {-1, {0xED, 0x6F}, false},        {-1, {0xC3, 0, 0}, false},     {-1, {0x18, 0}, false},
        {-1, {0x10, 0}, false},           {-1, {0xCD, 0, 0}, false},     {-1, {0xC9}, false},
        {0, {0xED, 0x45}, false},         {-1, {0xEF}, false},           {1, {0xC7, 0, 0, 0}, false},
        {1, {0xCF, 0, 0, 0}, false},      {1, {0xED, 0x45}, false},      {-1, {0xED, 0xB0}, false},
        {0, {0xED, 0xB1}, false},         {0, {0xED, 0xB2}, false},      {0, {0xED, 0xB3}, false},
        {0, {0xED, 0xA1}, false},         {0, {0xED, 0xA9}, false},      {0, {0xED, 0xA2}, false},
        {0, {0xED, 0xAA}, false},         {0, {0xED, 0xBA}, false},      {0, {0xED, 0xA3}, false},
        {0, {0xED, 0xAB}, false},         {0, {0xED, 0xBB}, false},      {0, {0xED, 0x83}, false},
        {0, {0xED, 0x93}, false},         {0, {0xED, 0x67}, false},      {-1, {0xD9}, false},
        {-1, {0xC5}, false},              {-1, {0xC1}, false},           {1, {0xD3, 0x2A, 0, 0}, false},
        {1, {0x76, 0x77}, false},         {-1, {0x00}, true},            {-1, {0x7E}, true},
        {-1, {0xBE}, true},               {-1, {0x3C}, true},            {-1, {0xED, 0x4B, 0, 0}, true},
        {-1, {0xDD, 0x19}, true},         {-1, {0x08}, true},            {1, {0xED, 0x69}, true},
        {1, {0xD3, 0x7E}, true},          {-1, {0x33}, true},            {-1, {0xF9}, true},
        {1, {0x27, 0xFE}, true},
    };
    for (const Form& f : forms) {
        for (int cpu = 0; cpu < 2; ++cpu) {
            if (f.cpu >= 0 && f.cpu != cpu) continue;
            const Decoded d = Decode(cpu, f.bytes);
            EXPECT_EQ(d.result, f.passes) << cpu << " " << hex_text::Row(f.bytes) << " " << d.text;
        }
    }
}

TEST(Disassembler, CallTargetsShowTheirSymbol) {
    AsmRun run(kCpuZ180);
    run.Assemble("call target\nnop\ntarget:: ret");
    // The call names a label defined after it, so Finish has to come before the bytes are read.
    // The call takes 0 to 2 and the nop 3, which puts target at 4.
    run.bench.target.Finish();
    // No tables are selected here, so the test also depends on the constructor leaving a usable
    // set for the Z180.
    Disassembler disassembler(&run.bench.symbols);
    int length = 0;
    std::string text;
    const std::vector<uint8_t> bytes = run.bench.target.Bytes(0, 3);
    disassembler.DisassembleInstruction(0, bytes.data(), bytes.size(), length, text);
    EXPECT_EQ(text, "call  target");
    EXPECT_EQ(disassembler.SymbolNameAt(0x1234), "");
}

// Walking random bytes by the lengths the disassembler gives ends exactly at
// their end, with every read inside the allocation.
TEST(Disassembler, RandomBytesAreWalkedWithinBounds) {
    // The fixed seed makes a failing sequence come back on the next run.
    std::mt19937 random(24);
    for (int cpu = 0; cpu < 2; ++cpu) {
        Disassembler disassembler;
        disassembler.SelectDisassemblerTables(cpu);
        disassembler.SelectInstructionLengthTables(cpu);
        for (int round = 0; round < 200; ++round) {
            const std::size_t size = 1 + random() % 64;
            std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
            for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(random());
            std::size_t at = 0;
            std::string text;
            while (at < size) {
                int length = 0;
                disassembler.DisassembleInstruction(static_cast<uint32_t>(at), bytes.get() + at, size - at, length, text);
                // A length of at least 1 guarantees that the walk ends, and one of at most size -
                // at keeps the next start inside the allocation and the unsigned subtraction from
                // wrapping. InstructionLength is held only to a constant bound here, not compared
                // with the decoded length.
                ASSERT_GE(length, 1);
                ASSERT_LE(static_cast<std::size_t>(length), size - at);
                ASSERT_LE(disassembler.InstructionLength(bytes.get() + at, size - at), 4 + 3);
                at += static_cast<std::size_t>(length);
            }
            EXPECT_EQ(at, size);
        }
    }
    // On processor 1 the byte 76 is a prefix, so this is a run of 65536 prefixes. The decoder must
    // stop at the first repetition and report one byte, instead of following the run and going
    // deeper with each prefix.
    std::vector<uint8_t> halts(65536, 0x76);
    Disassembler tarvex;
    tarvex.SelectDisassemblerTables(1);
    tarvex.SelectInstructionLengthTables(1);
    int length = 0;
    std::string text;
    EXPECT_FALSE(tarvex.DisassembleInstruction(0, halts.data(), halts.size(), length, text));
    EXPECT_EQ(length, 1);
}

TEST(Disassembler, ClockCycleTables) {
    const CycleTables& cycles = ClockCycleTables();
    EXPECT_EQ(cycles.main[0x00], 2);
    EXPECT_EQ(cycles.main[0xCD], 12);
    EXPECT_EQ(cycles.main[0xC0], 255);
    EXPECT_EQ(cycles.cb[0x46], 7);
    EXPECT_EQ(cycles.dd[0x21], 8);
    EXPECT_EQ(cycles.ed[0x46], 4);
    // Zero in the main table is reserved for the four prefix bytes, and the comparison works both
    // ways: a prefix with a count fails, and so does an ordinary opcode without one.
    for (int op = 0; op < 256; ++op) {
        const bool prefix = op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD;
        EXPECT_EQ(cycles.main[op] == 0, prefix) << op;
    }
}

// Text the disassembler writes, in the assembler's syntax: its upper-case
// hexadecimal numbers get a "0x".
// A long call's page is written apart in the assembler ("lcall page, address").
std::string AsAssembly(const std::string& text) {
    const std::string longCall =
        text_pattern::Replaced(text, "^lcall +([0-9A-F]{2})([0-9A-F]{4})$", "lcall $1,$2");
    const std::string marked = text_pattern::Replaced(longCall, "(^|[ ,(])([0-9A-F]{2,6})\\b", "$1#$2");
    return text_pattern::Replaced(marked, "#", "0x");
}

// Every form the assembler accepts disassembles to text that assembles to
// the same bytes again.
void RoundTrip(int cpu, const std::vector<std::string>& forms) {
    for (const std::string& form : forms) {
        AsmRun first(cpu, 0x100);
        const std::string bytesText = first.Assemble(form);
        // Assembler warnings are tolerated, judged by the first message starting with W. A failed
        // assertion leaves only this function, so the forms after it are not tried.
        ASSERT_TRUE(first.Messages().empty() || first.Messages().front()[0] == 'W') << form;
        const std::vector<uint8_t> bytes = first.bench.target.Bytes(0x100, first.bench.target.End());
        // Without symbols the targets are printed as numbers, which the second run can assemble
        // without knowing any label.
        Disassembler disassembler;
        disassembler.SelectDisassemblerTables(cpu);
        disassembler.SelectInstructionLengthTables(cpu);
        int length = 0;
        std::string text;
        disassembler.DisassembleInstruction(0x100, bytes.data(), bytes.size(), length, text);
        // Each form is a single instruction, so a shorter length means that a prefix or operand
        // was left undecoded.
        EXPECT_EQ(static_cast<std::size_t>(length), bytes.size()) << form << " -> " << text;
        // The origin must equal the first run's, or relative jumps would encode differently: jr
        // 0x0120 at 0x100 has offset 0x120 - 0x102 = 0x1E. Bytes are compared rather than texts,
        // since the spelling of blanks and numbers may change on the way.
        AsmRun second(cpu, 0x100);
        EXPECT_EQ(second.Assemble(AsAssembly(text)), bytesText) << form << " -> " << text;
    }
}

TEST(Disassembler, RoundTripThroughTheAssembler) {
    // The displacements -128 and +127 are the ends of the signed byte, and the jr forms go both
    // forwards and backwards from 0x100.
    RoundTrip(kCpuZ180, {"ld a,b", "ld (ix-128),c", "ld (iy+127),0xFF", "ld hl,(0x1234)", "ld (0x1234),sp",
                         "ld a,i", "ld r,a", "add ix,sp", "adc hl,de", "sbc a,(iy+3)", "cp 0x80", "inc (hl)",
                         "dec ix", "rlc (ix+1)", "srl a", "bit 7,(hl)", "res 0,(iy-1)", "set 3,e", "ex af,af'",
                         "ex (sp),iy", "ex de,hl", "push af", "pop ix", "in a,(0xFE)", "out (c),h", "in0 b,(0x12)",
                         "out0 (0x3F),a", "tst (hl)", "tst 0x40", "tstio 0x12", "mlt sp", "im 2", "rst 0x38",
                         "jp (ix)", "jp pe,0x1234", "call m,0x4000", "ret nc", "jr 0x0120", "jr c,0x00F0",
                         "djnz 0x0100", "otimr", "slp", "neg", "reti", "ldir", "halt", "ld sp,hl"});
    // The two long transfers differ in notation: ljp takes page and address as one six-digit
    // number, lcall as two operands, which is why AsAssembly splits only the latter.
    RoundTrip(kCpuTarvex, {"ld hl,(sp+4)", "ld (sp+4),iy", "ld hl,(ix-5)", "ld (iy+5),hl", "ld hl,(hl+3)",
                           "ld (hl+3),hl", "ld ix,hl", "ld hl,iy", "ld xpc,a", "ld a,xpc", "ld bc',de",
                           "ld hl',bc", "ld eir,a", "ld a,iir", "ex de',hl", "ex (sp),hl", "ex (sp),ix",
                           "bool hl", "bool iy", "and hl,de", "or ix,de", "rr hl", "rr iy", "rr de", "rl de",
                           "add sp,2", "mul", "push ip", "pop ip", "ipset 2", "ipres", "lret", "ldp (hl),hl",
                           "ldp (0x1234),ix", "ldp hl,(iy)", "ldp iy,(0x10)", "ljp 0x12E000", "lcall 0x12,0x3456",
                           "jp lz,0x1000", "jp lo,0x1000", "ld a',b", "add hl',de", "altd ld a,(hl)",
                           "ioi ld a,(0x20)", "ioe ld (hl),b", "rst 0x20"});
}

}  // namespace
