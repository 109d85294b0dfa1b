/*
 * Runs short assembly programs through the assembler and compares the emitted bytes and the
 * message codes with expected ones. The table tests hand each case to one checker, which makes a
 * new run for it, so that names, prefixes and remembered lines cannot leak into the next. Other
 * tests hold on to a run where state between calls matters: generated lines, a pending I/O prefix,
 * or names reported only at Finish. Expected label addresses count from 0, where nearly all runs
 * start.
 */
#include "cc_asm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_fixture.h"
#include "xerr.h"

namespace {

// The rows fill this by position, so the order of the fields matters. bytes is upper-case hex with
// single blanks between, and empty when nothing may be emitted. messages must match in full and in
// order, so {} also asserts that no warning came.
struct Case {
    int cpu;
    std::string text;
    std::string bytes;
    std::vector<std::string> messages;
};

const int Z = kCpuZ180;
const int T = kCpuTarvex;

// Lines of "db 0" that fill count bytes.
std::string Zeros(int count) {
    std::string text;
    // A new "db" line starts after every 16 values, since a single statement can hold only a
    // limited number of bytes. Zeros(18) gives one line of 16 and one of 2. The first value is
    // handled apart so that the text does not begin with a line break.
    for (int i = 0; i < count; ++i) text += i == 0 ? "db 0" : (i % 16 == 0 ? "\ndb 0" : ", 0");
    return text;
}

// Both checks are EXPECT, so a wrong case shows its bytes as well as its messages, and the rest of
// the table still runs.
void Check(const Case& c) {
    AsmRun run(c.cpu);
    EXPECT_EQ(run.Assemble(c.text), c.bytes) << (c.cpu == Z ? "z180: " : "tarvex: ") << c.text;
    EXPECT_EQ(run.Messages(), c.messages) << c.text;
}

// Statements, numbers, expressions and forward references.
TEST(Assembler, StatementsAndOperands) {
    // Label addresses follow from the sizes before them: "ld hl, label + 4" takes 3 bytes, 13
    // zeros follow, so label is 16 and the operand 20, or 14 00. A name not yet defined may only
    // have constants added or subtracted: "8 + f - 2" with f at 3 gives 9, but "10 - f", "f * 2"
    // and "-f" give E777. A parenthesis that opens an operand means memory, which is why the
    // grouped sum is written behind "0 +".
    const std::vector<Case> cases = {
        {Z, "k: equ 5\nld a, k", "3E 05", {}},
        {Z, "top: nop\njr top", "00 18 FD", {}},
        {Z, "lab: nop $ nop", "00 00", {}},
        {Z, "lab:: ret", "C9", {}},
        {Z, "lab ret", "", {"E759"}},
        {Z, "lab: nop\nlab: nop", "00 00", {"E491"}},
        {Z, "sizeof_tbl: nop", "00", {}},
        {Z, "LD A, B\nld Hl, 5", "78", {"E760"}},
        {Z, "nop nop", "00", {"E408"}},
        {Z, "ld a, 10L", "3E 0A", {"W807"}},
        {Z, "ld a, 1010b\nld a, 0x1b\nld a, 1Fh\nld a, 017\nld a, 0x1F", "3E 0A 3E 1B 3E 1F 3E 0F 3E 1F", {}},
        {Z, "ld a, 12ab", "", {"E452"}},
        // Numbers read as C reads them, long runs of digits and overflow included.
        {Z, "ld hl, 65535\nld hl, 0177777\nld a, 0x0000000000000000012\nld a, 00000000000000000000017\n"
            "ld a, 1234567890123456789012\nld hl, 4294967296",
         "21 FF FF 21 FF FF 3E 12 3E 0F 3E FF 21 00 00", {}},
        {Z, "ld a, 08", "", {"E452"}},
        {Z, "ld a, 0x", "", {"E452"}},
        {Z, "ld hl, 1 + 2 * 3\nld hl, 0 + (1 + 2) * 3", "21 07 00 21 09 00", {}},
        {Z, "ld hl, -1\nld a, 4 * -2\nld hl, 8 / 0\nld hl, 1 << 4", "21 FF FF 3E F8 21 08 00 21 10 00", {}},
        {Z, "ld hl, 'ab'\nld a, 'x'\nld a, '\\n'", "21 62 61 3E 78 3E 0A", {}},
        {Z, "ld hl, 1 < 4", "", {"E2023"}},
        {Z, "ld a, 1 2", "", {"E452"}},
        {Z, "ld hl, 0x12 | 0x300 ^ 1 & 0xFF", "21 13 03", {}},
        {Z, "ld hl, ~0 >> 20\nld hl, 7 % 4 - 10", "21 0F 00 21 F9 FF", {}},
        {Z, "db \"ab\", 3\ndw 1, 2", "61 62 03 01 00 02 00", {}},
        {Z, "ld hl, label + 4\n" + Zeros(13) + "\nlabel: nop", std::string("21 14 00 ") +
                                                                   "00 00 00 00 00 00 00 00 00 00 00 00 00 00", {}},
        {Z, "ld (ix+2), f\nld bc, (f)\nf: nop", "DD 36 02 08 ED 4B 08 00 00", {}},
        {Z, "jr nz, x\n" + Zeros(8) + "\nx: nop", "20 08 00 00 00 00 00 00 00 00 00", {}},
        {Z, "dw here, 1\nhere: db here", "04 00 01 00 04", {}},
        {Z, "ld hl, 10 - f\nf: nop", "00", {"E777"}},
        {Z, "ld hl, f * 2\nf: nop", "00", {"E777"}},
        {Z, "ld hl, -f\nf: nop", "00", {"E777"}},
        {Z, "k: equ f\nf: nop", "00", {"E777"}},
        {Z, "ld hl, l1 + l2\nl1: nop\nl2: nop", "00 00", {"E777"}},
        {Z, "ld hl, 8 + f - 2\nf: nop", "21 09 00 00", {}},
        {Z, "xyz nop", "", {"E759"}},
        {Z, "ldp hl, (0x10)", "", {"E774"}},
        {T, "di", "", {"E774"}},
        {Z, "5", "", {"E774"}},
        {Z, "ld a, @zz", "", {"E768"}},
    };
    for (const Case& c : cases) Check(c);
}

// Forms and checks of the encoders on the Z180.
TEST(Assembler, Z180Encoders) {
    // An error drops only its own statement: after the rejected (ix+128), the (ix-128) line still
    // gives DD 77 80. A warning such as W3032 keeps the bytes. Ranges depend on the form: "ld a"
    // takes -128 to 255, while "ld (hl)" starts at -127, so -127 gives 81 and -128 gives E765.
    const std::vector<Case> cases = {
        {Z, "ld a, (ix-3)\nld (iy+2), 5", "DD 7E FD FD 36 02 05", {}},
        {Z, "ld i, a\nld r, a\nld a, i\nld a, r", "ED 47 ED 4F ED 57 ED 5F", {}},
        {Z, "ld a', b", "78", {}},
        {Z, "rst 0x28\nrst 0x00", "EF C7", {}},
        {Z, "rst 0x29", "", {"E770"}},
        {Z, "rst x", "", {"E762"}},
        {Z, "bit 3, (ix+1)", "DD CB 01 5E", {"W3032"}},
        {Z, "srl (iy-1)", "FD CB FF 3E", {"W3032"}},
        {Z, "bit 8, a", "", {"E773"}},
        {Z, "bit 1, hl", "", {"E761"}},
        {Z, "bit 1, 5", "", {"E774"}},
        {Z, "bool hl", "", {"E774"}},
        {Z, "rr hl", "", {"E761"}},
        {Z, "jp lo, 0", "", {"E766"}},
        {Z, "jr po, 0", "", {"E766"}},
        {Z, "im 3", "", {"E772"}},
        {Z, "im 1", "ED 56", {}},
        {Z, "ld (ix+128), a\nld (ix-128), a", "DD 77 80", {"E765"}},
        {Z, "ld a, 256\nld a, -128\nld a, -129", "3E 80", {"E765", "E765"}},
        {Z, "ld (hl), -127\nld (hl), -128", "36 81", {"E765"}},
        {Z, "ld (hl+2), b", "", {"E758"}},
        {Z, "ld bc, bc", "", {"E774"}},
        {Z, "ld (bc), b", "", {"E774"}},
        {Z, "ld (0x10), (0x20)", "", {"E774"}},
        {Z, "ex de', hl", "", {"E761"}},
        {Z, "ex af, af", "", {"E761"}},
        {Z, "out0 (c), a", "", {"E762"}},
        {Z, "in0 a, (c)", "", {"E762"}},
        {Z, "out (0x10), b", "", {"E761"}},
        {Z, "out 0x10, a", "", {"E757"}},
        {Z, "tst 300", "", {"E765"}},
        {Z, "tst x", "", {"E762"}},
        {Z, "sub b, c", "", {"E761"}},
        {Z, "adc ix, de", "", {"E761"}},
        {Z, "add ix, hl", "", {"E761"}},
        {Z, "mlt ix", "", {"E761"}},
        {Z, "call nz, f\nf: ret", "C4 03 00 C9", {}},
        {Z, "ld hl, (2", "", {"E758"}},
    };
    for (const Case& c : cases) Check(c);
}

// The forms only the Tarvex has, its prefixes and its restrictions.
TEST(Assembler, TarvexEncodersAndPrefixes) {
    // D3 is the ioi byte and 76 the altd byte. An instruction in the same statement as ioi follows
    // D3 directly, but one in a later statement may get a 00 first: "ioi" and then "ld a, (hl)"
    // gives D3 00 7E. In "ioi" and then "nop" the 00 is the nop itself. Errors about a prefix
    // (E540, E541, E542) leave the bytes in place, as 76 C5 for "altd push bc" shows.
    const std::vector<Case> cases = {
        {T, "lcall 0x12, 0xE000", "CF 00 E0 12", {}},
        {T, "ld hl, (sp+4)\nld ix, (sp+4)\nld (sp+4), hl\nld (sp+4), iy", "C4 04 DD C4 04 D4 04 FD D4 04", {}},
        {T, "ld hl, (sp-4)", "", {"E764"}},
        {T, "ld hl, (hl)\nld (hl), hl", "DD E4 00 DD F4 00", {}},
        {T, "ld hl, (ix+5)\nld hl, (iy-1)\nld hl, (hl+3)", "E4 05 FD E4 FF DD E4 03", {}},
        {T, "ld (ix+5), hl\nld (iy+5), hl\nld (hl+3), hl", "F4 05 FD F4 05 DD F4 03", {}},
        {T, "ld (hl+2), b", "", {"E774"}},
        {T, "ld (hl+2), 5", "", {"E774"}},
        {T, "ld b, (hl+2)", "", {"E774"}},
        {T, "bool hl\nbool iy", "CC FD CC", {}},
        {T, "ex (sp), hl\nex (sp), ix\nex de', hl\nex af, af'\nex de, hl", "ED 54 DD E3 E3 08 EB", {}},
        {T, "ldp (0x1234), ix\nldp (hl), hl\nldp hl, (iy)\nldp ix, (0x10)", "DD 65 34 12 ED 64 FD 6C DD 6D 10 00", {}},
        {T, "ldp (ix), iy", "", {"E461"}},
        {T, "ld a', b\ninc b'\nadd hl', de", "76 78 76 04 76 19", {}},
        {T, "ld ix, hl\nld hl, iy\nld xpc, a\nld a, xpc", "DD 7D FD 7C ED 67 ED 77", {}},
        {T, "ld bc', de\nld hl', bc", "ED 41 ED 69", {}},
        {T, "ld sp', hl", "", {"E761"}},
        {T, "ld i, a\nld eir, a\nld a, iir\nld a, r", "ED 4F ED 47 ED 5F ED 57", {}},
        {T, "rr hl\nrr ix\nrr de\nrl de", "FC DD FC FB F3", {}},
        {T, "and hl, de\nor iy, de\nand a, 0x0F\nor b", "DC FD EC E6 0F B0", {}},
        {T, "add sp, -2", "27 FE", {}},
        {T, "add sp, 128", "", {"E765"}},
        {T, "push ip\npop ip\nipset 2\nipres", "ED 76 ED 7E ED 4E ED 5D", {}},
        {T, "ipset 4", "", {"E765"}},
        {T, "mul\nlret\nrst 0x10", "F7 ED 45 D7", {}},
        {T, "rst 0x08", "", {"E770"}},
        {T, "jp nv, 0\njp v, 0\njp lz, 0", "E2 00 00 EA 00 00 E2 00 00", {}},
        {T, "call nz, 0", "", {"E774"}},
        {T, "ljp 0xE000", "C7 00 E0 00", {}},
        {T, "ioi ld a, (hl)\nld b, (hl)", "D3 7E 00 46", {}},
        {T, "ioi\nld a, (hl)", "D3 00 7E", {}},
        {T, "ioi\nnop", "D3 00", {}},
        {T, "ioi nop", "D3 00", {"E542"}},
        {T, "altd ld a, b", "76 78", {}},
        {T, "ld` a, b", "76 78", {}},
        {T, "altd altd ld a, b", "76 76 78", {"E540"}},
        {T, "altd push bc", "76 C5", {"E541"}},
        {T, "altd", "76", {"E541"}},
        {T, "ioi altd ld a, (hl)", "D3 76 7E", {"E540"}},
        {T, "ldi\nldir", "ED A0 ED B0", {}},
    };
    for (const Case& c : cases) Check(c);
}

// Lines the code generator writes are no user text: no line entries.
TEST(Assembler, GeneratedLinesGetNoLineEntries) {
    AsmRun generated(kCpuTarvex);
    // The "$" splits generated text too, so one call yields both the 3E 05 of the load and the 00
    // of the nop.
    generated.bench.assembler.EmitAsmText("ld a, 5 $ nop");
    EXPECT_EQ(hex_text::Row(generated.bench.target.Bytes(0, generated.bench.target.End())), "3E 05 00");
    EXPECT_TRUE(generated.bench.target.lineEntries.empty());
}

TEST(Assembler, RetInTheXmemWindowWarnsForUserTextOnly) {
    // The run starts at 0xE000, inside the window. Messages() keeps everything reported so far, so
    // a list that is still one W3040 long after the second ret shows that the generated line added
    // none.
    AsmRun run(kCpuTarvex, 0xE000);
    run.Assemble("ret nz");
    EXPECT_EQ(run.Messages(), std::vector<std::string>{"W3040"});
    run.bench.assembler.EmitAsmText("ret");
    EXPECT_EQ(run.Messages(), std::vector<std::string>{"W3040"});
}

// A generated line met again may reuse its bytes only when they depend on the
// text alone: the same text must give what assembling it afresh gives, after
// names, prefixes and the address have changed in between.
TEST(Assembler, GeneratedLinesMetAgainGiveWhatAssemblingThemGives) {
    // An empty bytes string means that the line adds nothing, as with an equate or a rejected
    // instruction.
    struct Step {
        const char* line;
        const char* bytes;  // what this line adds
    };
    struct Sequence {
        int cpu;
        std::vector<Step> steps;
    };
    // "jr 4" at address 0 ends at 2 and jumps 2 further; at address 2 it ends at 4 and jumps 0.
    // Replaying the first bytes would be wrong. "later" lies at 6, behind two loads of 3 bytes,
    // and both loads must be filled in. In the ioi sequence the 00 comes before a line that was
    // already assembled once, so the padding question has to be asked on reuse too.
    const std::vector<Sequence> sequences = {
        // Register and number operands: the same bytes each time.
        {Z, {{"ld (iy+1), h", "FD 74 01"}, {"ex de, hl", "EB"}, {"ld (iy+1), h", "FD 74 01"}, {"ex de, hl", "EB"}}},
        // A name's value changes between two uses of one text.
        {Z, {{"v: equ 1", ""}, {"ld hl, v", "21 01 00"}, {"ld hl, v", "21 01 00"}}},
        {Z, {{"ld de, later", "11 06 00"}, {"ld de, later", "11 06 00"}, {"later: nop", "00"}}},
        // A relative jump's distance depends on where it stands.
        {Z, {{"jr 4", "18 02"}, {"jr 4", "18 00"}}},
        // After an I/O prefix the next opcode may need its padding byte; a
        // line met again gets it just as a new one does.
        {T, {{"ld a, (hl)", "7E"}, {"ioi", "D3"}, {"ld a, (hl)", "00 7E"}, {"ld a, (hl)", "7E"}}},
        // Errors are reported each time.
        {Z, {{"ld hl, de", ""}, {"ld hl, de", ""}}},
    };
    for (const Sequence& sequence : sequences) {
        // The remembered lines belong to one assembler, so every sequence needs its own run to
        // start with none.
        AsmRun run(sequence.cpu);
        std::string expected;
        for (const Step& step : sequence.steps) {
            // A colon marks the label and equate lines, which go in as user text. All others go
            // through EmitAsmText, since only generated lines are remembered.
            if (std::string(step.line).find(':') != std::string::npos)
                run.Assemble(step.line);
            else
                run.bench.assembler.EmitAsmText(step.line);
            if (*step.bytes) expected += (expected.empty() ? "" : " ") + std::string(step.bytes);
        }
        // The bytes are compared once the whole sequence is in, because a label defined late
        // changes operands emitted earlier.
        EXPECT_EQ(hex_text::Row(run.bench.target.Bytes(0, run.bench.target.End())), expected)
            << sequence.steps.front().line;
    }
    // A line that reported something is not kept, so the second use must be assembled again and
    // report again. Two messages prove it.
    AsmRun errors(Z);
    errors.bench.assembler.EmitAsmText("ld hl, de");
    errors.bench.assembler.EmitAsmText("ld hl, de");
    EXPECT_EQ(errors.Messages().size(), 2u);
}

TEST(Assembler, GeneratedLinesAreBoundedAndNotReentered) {
    AsmRun run(kCpuZ180);
    // With "nop" in front the line has 1103 characters, above kAsmLineLimit (1023). The trailing
    // blanks count as well, and the line is refused as a whole: the call reports E666, throws, and
    // leaves the code empty.
    const std::string longLine(1100, ' ');
    EXPECT_THROW(run.bench.assembler.EmitAsmText(("nop" + longLine).c_str()), xCCErrOvflo);
    EXPECT_EQ(run.Messages(), std::vector<std::string>{"E666"});
    EXPECT_EQ(run.bench.target.End(), 0);
}

TEST(Assembler, CallsGoToTheMapFileAndRuntimeCallsThroughTheFixups) {
    AsmRun run(kCpuTarvex);
    // With this flag set, a plain ldir becomes a call to ldir_func, while one behind ioi stays ED
    // B0. The code before f takes 3 + 3 + 3 bytes, so f is at 9 and ldir_func at 10, as the two CD
    // operands show. Only the call written in the source enters the calls list.
    run.bench.target.dataWaitsUsed = true;
    EXPECT_EQ(run.Assemble("call f\nldir\nioi ldir\nf: ret\nldir_func:: ret"),
              "CD 09 00 CD 0A 00 D3 ED B0 C9 C9");
    EXPECT_EQ(run.bench.target.calls, std::vector<std::string>{"f"});
    run.bench.target.Finish();
    EXPECT_TRUE(run.Messages().empty());
}

TEST(Assembler, UnresolvedNamesAreReportedAtTheEnd) {
    AsmRun run(kCpuZ180);
    // An operand whose name is unknown is emitted as zero and waits for its label. The error comes
    // only at Finish, once for each of the two uses.
    EXPECT_EQ(run.Assemble("jp nowhere\nld a, (ix+gone)"), "C3 00 00 DD 7E 00");
    run.bench.target.Finish();
    EXPECT_EQ(run.Messages(), (std::vector<std::string>{"E785", "E785"}));
}

TEST(Assembler, RelativeJumpReach) {
    AsmRun back(kCpuZ180);
    // The jump stands at 128 and ends at 130, so x is 130 bytes back, two more than the signed
    // byte can hold.
    back.Assemble("x:\n" + Zeros(128) + "\njr x");
    EXPECT_EQ(back.Messages(), std::vector<std::string>{"E771"});

    AsmRun edge(kCpuZ180);
    // Both jumps sit exactly on the limit. The first ends at 128 and goes back 128 bytes to x
    // (80). The second ends at 130, and y lies 127 zeros further on (7F).
    const std::string bytes = edge.Assemble("x:\n" + Zeros(126) + "\njr x\njr y\n" + Zeros(127) + "\ny: nop");
    // Each byte takes three characters, two digits and a blank, so 126 * 3 is where the first jump
    // begins and 12 characters cover the four bytes of both.
    EXPECT_EQ(bytes.substr(126 * 3, 12), "18 80 18 7F ");
    EXPECT_TRUE(edge.Messages().empty());
}

TEST(Assembler, OverlongExpressionsAndStatements) {
    std::string nested = "ld hl, 1";
    // This opens 21 nested parentheses, which the line after the loop closes again, so the text is
    // balanced and only its depth can be refused.
    for (int i = 0; i < 21; ++i) nested += " + (1";
    nested += std::string(21, ')');
    AsmRun deep(kCpuZ180);
    deep.Assemble(nested);
    EXPECT_EQ(deep.Messages().front(), "E452");

    AsmRun wide(kCpuZ180);
    // One statement of 200 bytes exceeds kBufferSize (128). It is dropped whole and not cut short,
    // so the code stays empty.
    wide.Assemble("db \"" + std::string(200, 'x') + "\"");
    EXPECT_EQ(wide.Messages(), std::vector<std::string>{"E779"});
    EXPECT_EQ(wide.bench.target.End(), 0);
}

TEST(Assembler, PaddingAfterAnIoPrefixTakesTheListedOpcodesOnly) {
    AsmRun run(kCpuTarvex);
    Assembler& assembler = run.bench.assembler;
    // The answer follows a list of opcodes, not the use of (hl) in general: 0x36, "ld (hl), n", is
    // not on it.
    const std::vector<std::pair<uint8_t, bool>> cases = {
        {0x86, true}, {0x34, true}, {0x35, true}, {0x70, true}, {0x77, true}, {0x46, true},
        {0x7E, true}, {0x00, false}, {0x78, false}, {0x36, false}, {0xC3, false},
    };
    for (const auto& [opcode, padded] : cases) {
        // Each question uses up the prefix, so ioi has to be assembled again for every opcode. The
        // second question must answer false even for a listed one.
        run.Assemble("ioi");
        EXPECT_EQ(assembler.NeedsIoPrefixPadding(opcode), padded) << int(opcode);
        EXPECT_FALSE(assembler.NeedsIoPrefixPadding(opcode)) << "the question disarms";
    }
}

TEST(Assembler, MacrosGiveBitNumbersAndValues) {
    AsmRun run(kCpuZ180);
    run.bench.frontEnd.DefineMacro("BITN", "3");
    // The blank at the end is deliberate: a macro body with trailing space must still count as a
    // plain number.
    run.bench.frontEnd.DefineMacro("PORT", "0x10 ");
    int32_t value = 0;
    EXPECT_TRUE(run.bench.assembler.ResolveMacroValue("PORT", value));
    EXPECT_EQ(value, 0x10);
    EXPECT_FALSE(run.bench.assembler.ResolveMacroValue("NONE", value));
    // Bit 3 of b gives C0 + 3 * 8 + 0 = D8 behind the CB byte, so the macro's value reached the
    // bit field of the opcode.
    EXPECT_EQ(run.Assemble("set BITN, b\nout (PORT), a"), "CB D8 D3 10");
}

// A global label's address is what an operand naming it gets, before and
// after the label.
TEST(Assembler, OperandsGetTheAddressesOfGlobalLabels) {
    AsmRun run(kCpuZ180);
    // The first load takes 3 bytes, so entry is at 3. The use before the label and the one after
    // it must both give 03 00.
    run.Assemble("ld hl, entry\nentry:: nop\nld de, entry");
    run.bench.target.Finish();
    EXPECT_EQ(hex_text::Row(run.bench.target.Bytes(0, run.bench.target.End())), "21 03 00 00 11 03 00");
    EXPECT_TRUE(run.Messages().empty());
    EXPECT_EQ(run.bench.assembler.LastGlobalLabel(), "entry");
}

// The line reader asks the tokenizer whether a quote at a line end belongs
// to a register.
TEST(Assembler, TokenizerAnswersTheLineReader) {
    AsmRun run(kCpuTarvex);
    Assembler& tokens = run.bench.assembler;
    tokens.StartTokens("af'");
    // A register name comes out as a plain identifier. LookupRegisterToken then classifies that
    // current token without reading on, so the apostrophe is still next.
    EXPECT_EQ(tokens.NextAsmToken(), kTokIdentifier);
    EXPECT_EQ(tokens.LookupRegisterToken(), kRegAf);
    EXPECT_EQ(tokens.NextAsmToken(), kTokApostrophe);
    tokens.StartTokens("sizeof(x) // note");
    // sizeof is read as one number token together with its parentheses, even though it reports
    // E780 here. The note behind it counts as the end of the text.
    EXPECT_EQ(tokens.NextAsmToken(), kTokNumber);
    EXPECT_EQ(tokens.NextAsmToken(), kTokEnd);
    EXPECT_EQ(run.Messages(), std::vector<std::string>{"E780"});
}

TEST(Assembler, CStatementLinesNeedTheStatementCompiler) {
    AsmRun run(kCpuZ180);
    // The leading "c" marks a C statement. It fails here with E774 and emits nothing, and the nop
    // on the next line is still assembled.
    EXPECT_EQ(run.Assemble("c x = 1;\nnop"), "00");
    EXPECT_EQ(run.Messages(), std::vector<std::string>{"E774"});
}

TEST(Assembler, InstructionSetSelection) {
    AsmRun run(kCpuZ180);
    // 7 is not a CPU word, so the Z180 table stays. "bool hl" is an error in that table, and the
    // CC below therefore proves that the later switch took effect.
    run.bench.assembler.SelectInstructionSet(7);
    EXPECT_FALSE(run.bench.assembler.Tarvex());
    run.bench.assembler.SelectInstructionSet(kCpuTarvex);
    EXPECT_EQ(run.Assemble("bool hl"), "CC");
}

// Reading one token ahead (a comma after a register, an alternate mark)
// changes nothing: the next token's kind is told from the text, so what
// reading it reports (a string, a number, sizeof, a bad character) comes
// once, when it is read.
TEST(Assembler, TokenAfterARegisterIsSeenAsReadingItWould) {
    // Whether a comma follows decides the form: "add a , 5" is the immediate C6 05, but "add a 5l"
    // is taken as "add a" alone (87), and the rest is then reported. W807 for the suffix must come
    // once, not a second time from looking ahead.
    const std::vector<Case> cases = {
        {Z, "add a , 5", "C6 05", {}},
        {Z, "cp b ; note", "B8", {}},
        {Z, "and a // note", "A7", {}},
        {Z, "jp z ,5", "CA 05 00", {}},
        {Z, "sub a #", "97", {"E408"}},
        {Z, "add a \"x", "", {"E763"}},
        {Z, "add a 5l", "87", {"W807", "E408"}},
        {Z, "add a sizeof(int)", "", {"E780"}},
        {Z, "ld a 5l", "", {"W807", "E756"}},
        {T, "altd ld a, 5l", "76 3E 05", {"W807"}},
        // A message goes before an earlier one of the same line unless that
        // one heads the list.
        {T, "altd ld sp \"x", "76", {"E761", "E756", "E763"}},
        {T, "ld a',b", "76 78", {}},
        {T, "ld a' ,b", "76 78", {}},
        {T, "ld hl', de", "ED 61", {}},
        {T, "ex af, af'", "08", {}},
        {T, "altd ld a,b", "76 78", {}},
        {T, "altd ld a, b'", "76 78", {"E408"}},
        {T, "ld sp', hl", "", {"E761"}},
    };
    for (const Case& c : cases) Check(c);
}

// Plain decimal and "0x" numbers are read at once; a suffix, a prefix
// without digits or a run too long for that takes the general reading, and
// both give the same values.
TEST(Assembler, NumbersReadAtOnceMatchTheGeneralReading) {
    // The 16-bit operand keeps the low bits of the value: 123456789012345 ends in DF79 and is
    // stored as 79 DF, and 0x1FFFF becomes FFFF. Behind "0x" a final b is a digit, so 0x1b is 1B
    // and not a binary number.
    const std::vector<Case> cases = {
        {Z, "ld hl, 0x1Fh\nld hl, 0X1f\nld hl, 0x00000000000001F", "21 1F 00 21 1F 00 21 1F 00", {}},
        {Z, "ld hl, 123456789012345\nld hl, 1234567890123456", "21 79 DF 21 C0 BA", {}},
        {Z, "ld hl, 0x1FFFF\nld a, 9h\nld a, 0x1b", "21 FF FF 3E 09 3E 1B", {}},
        {Z, "ld hl, 0x12L", "21 12 00", {"W807"}},
        {Z, "ld a, 7x", "", {"E452"}},
    };
    for (const Case& c : cases) Check(c);
}

}  // namespace
