// The debugger's view texts against the simulated board over a memory link.
#include "view_texts.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cc_cpuword.h"
#include "debug_fakes.h"
#include "target_comm_rig.h"

namespace {

using simboard::Bytes;

// Members are built in declaration order, so the requests, line table, disassembler and host that
// DebugViews is given must stand before it. Its lambda reads cpu when called, so a test switches
// the CPU by assigning the field.
struct ViewRig {
    FacadeRig link;
    Addr24Window window;
    LineTable lines{window};
    Disassembler disassembler;
    FakeHost host;
    int cpu = kCpuZ180;  // the program's CPU as the compile left it
    DebugViews views{link.requests, lines, disassembler, host, [this] { return cpu; }};
    FakeTextWindow text;

    ViewRig() {
        window.SetWindowPage(0xE);
        disassembler.SelectDisassemblerTables(0);
        disassembler.SelectInstructionLengthTables(0);
        link.Open();
        views.ResetCodeCache();
    }
    void SetPc(ADDR24 pc) { link.comm.Board().TargetRegisters.PC = pc; }
};

TEST(DebugViews, FlagsAndLocationRows) {
    ViewRig rig;
    // Bit 7 is the leftmost letter and bit 0 the rightmost, with a blank for a clear bit: 0x41 has
    // bits 6 and 0, so Z lands in the second column and C in the eighth.
    EXPECT_EQ(DebugViews::FormatFlags(0x0041), " Z     C");
    EXPECT_EQ(DebugViews::FormatFlags(0x00FF), "SZXHXVNC");
    rig.views.WriteLocationLine(0x1234, rig.text);
    rig.views.WriteLocationLine(MakeAddr24(0x0E, 0xE123), rig.text);
    EXPECT_EQ(rig.text.rows, (std::vector<std::string>{"----------", "PC@1234", "----------", "PC@0e:e123"}));
}

TEST(DebugViews, LocationOfAStatementUsesTheDisplayColumn) {
    ViewRig rig;
    rig.lines.LineTableReset();
    rig.lines.LineTableBeginSource("a.c", 1, 1, 0x4000);
    rig.lines.LineTableAddStatement("a.c", 8, 3, 0x4010);
    rig.lines.LineTableEndSource(9, 1, 0x4020);
    rig.lines.LineTableSnapshot();
    rig.views.WriteLocationLine(0x4010, rig.text);
    FakeEditor editor("a.c", {"", "", "", "", "", "", "", "\tx = 1;"});
    rig.host.debugEditor = &editor;
    rig.views.WriteLocationLine(0x4010, rig.text);
    EXPECT_EQ(rig.text.rows[1], "line 8, col 3");
    EXPECT_EQ(rig.text.rows[3], "line 8, col 10");  // the tab before column 3 reaches column 9
}

TEST(DebugViews, RegisterAndStackRows) {
    ViewRig rig;
    TargetRegisterSet r;
    // A is 12, and the flag byte C1 has bits 7, 6 and 0 set, which gives S, Z and C. The XPC
    // beside them comes from the page of PC, 0E.
    r.AF = 0x12C1;
    r.BC = 0x2345;
    r.DE = 0x3456;
    r.HL = 0x4567;
    r.SP = 0xD000;
    r.PC = MakeAddr24(0x0E, 0xE123);
    r.IX = 0x789A;
    r.IY = 0x89AB;
    r.AltAF = 0x1111;
    r.AltBC = 0x2222;
    r.AltDE = 0x3333;
    r.AltHL = 0x4444;
    rig.views.FillRegisterWindow(rig.text, r);
    EXPECT_EQ(rig.text.rows, (std::vector<std::string>{"----------", "PC@0e:e123", "SZ     C  XPC 0E", "A   12    AF' 1111",
                                                        "BC  2345  BC' 2222", "DE  3456  DE' 3333", "HL  4567  HL' 4444",
                                                        "IX  789A  IY  89AB", "PC  E123  SP  D000"}));
    EXPECT_TRUE(rig.text.painting);
    EXPECT_EQ(rig.text.restores, 1);

    rig.link.board.SetMemory(0xD000, {0x34, 0x12, 0x78, 0x56});
    FakeTextWindow stack;
    rig.views.FillStackWindow(stack, r, 2);
    EXPECT_EQ(stack.rows, (std::vector<std::string>{"----------", "PC@0e:e123", "D000: 1234", "D002: 5678"}));
    FakeTextWindow fromWords;
    // Three bytes hold one whole word; the odd third byte gets no row, which leaves the two
    // heading rows and one stack row.
    const uint8_t words[] = {0x01, 0x00, 0x02};
    rig.views.FillStackWindowFromWords(fromWords, r, words, 3);
    EXPECT_EQ(fromWords.rows.back(), "D000: 0001");
    EXPECT_EQ(fromWords.rows.size(), 3u);
}

TEST(DebugViews, ClockColumns) {
    struct Case {
        Bytes code;
        const char* column;
        int listed;
    };
    // Each case gives the code bytes, the row's last four characters and the number for the
    // window's cycle list. A count that depends on a repeat or a condition has no single figure
    // and is listed as 0.
    const Case cases[] = {
        {{0xED, 0xB0}, "6+7n", 0},
        {{0xD3, 0xED, 0xB0}, "8+6n", 0},
        {{0xDB, 0xED, 0xB0}, "8+7n", 0},
        {{0xC0}, " 8/2", 0},
        {{0xC9}, "   8", 8},
        {{0xCD, 0x00, 0x40}, "  12", 12},
        {{0xDD, 0x21, 0x00, 0x40}, "   8", 8},
        {{0xDD, 0xCB, 0x02, 0x46}, "  10", 10},
    };
    for (const Case& c : cases) {
        ViewRig rig;
        rig.views.FormatAssemblyLine(0x4000, c.code.data(), static_cast<int>(c.code.size()), "x", rig.text);
        ASSERT_EQ(rig.text.rows.size(), 1u);
        const std::string& row = rig.text.rows[0];
        EXPECT_EQ(row.substr(row.size() - 4), c.column) << row;
        EXPECT_EQ(rig.text.cycles, std::vector<int>{c.listed}) << row;
    }
}

TEST(DebugViews, AssemblyRowsAndTheProgramCounter) {
    ViewRig rig;
    rig.SetPc(0x4001);
    // The untouched board memory reads as 00, a one-byte nop, so row n stands at 0x4000 + n. That
    // puts PC 0x4001 on row 1, and RowAddress(64) is the address just past the last row.
    EXPECT_EQ(rig.views.FillAssemblyWindow(0x4000, DebugViews::kRefill, rig.text), 0x4001u);
    ASSERT_EQ(rig.text.rows.size(), 64u);
    EXPECT_EQ(rig.text.rows[0], "   4000 00" + std::string(7, ' ') + "nop" + std::string(23, ' ') + "2");
    EXPECT_EQ(rig.text.rows[0].size(), 44u);
    EXPECT_EQ(rig.views.RowAddress(64), 0x4040u);
    EXPECT_EQ(rig.text.highlighted, std::vector<int>{1});
    EXPECT_EQ(rig.text.caretLine, 1);

    // Inside the rows with the same code: only the colour and caret move.
    rig.SetPc(0x4005);
    rig.views.FillAssemblyWindow(0x4002, DebugViews::kCaretAtAddress, rig.text);
    EXPECT_EQ(rig.text.clears, 1);
    // The rows still start at 0x4000, so PC 0x4005 colours row 5, while the caret goes to row 2
    // for the address asked for.
    EXPECT_EQ(rig.text.highlighted, std::vector<int>{5});
    EXPECT_EQ(rig.text.caretLine, 2);

    // Code changed on the board: rows again, from the address.
    rig.link.board.SetMemory(0x4010, {0xC9});
    rig.views.FillAssemblyWindow(0x4002, 0, rig.text);
    EXPECT_EQ(rig.text.clears, 2);
    EXPECT_EQ(rig.views.RowAddress(0), 0x4002u);
    EXPECT_NE(rig.text.rows[14].find("ret"), std::string::npos);
}

TEST(DebugViews, RowsEndAtTheTopOfTheLogicalSpaceAndAtTheCachedBytes) {
    ViewRig rig;
    rig.window.XmemWindowStart = 0x10000;  // every address a root address
    rig.views.FillAssemblyWindow(0xFFF8, DebugViews::kRefill, rig.text);
    // From 0xFFF8 there are eight one-byte rows up to 0xFFFF; the listing stops there and does not
    // wrap to 0.
    EXPECT_EQ(rig.text.rows.size(), 8u);
    EXPECT_EQ(rig.text.rows.back().substr(0, 8), "   ffff ");

    // Three-byte jumps: 86 fit the 260 bytes wholly, the 87th does not.
    Bytes jumps;
    for (int i = 0; i < 100; ++i) jumps.insert(jumps.end(), {0xC3, 0x00, 0x40});
    rig.link.board.SetMemory(0x5000, jumps);
    FakeTextWindow other;
    uint8_t bytes[260];
    std::copy_n(jumps.begin(), 260, bytes);
    rig.views.FillAssemblyFromBytes(0x5000, bytes, 260, other);
    // The limit of 64 rows is met first: 64 jumps take 192 of the 260 bytes.
    EXPECT_EQ(other.rows.size(), 64u);
    rig.views.ResetCodeCache();
    FakeTextWindow few;
    uint8_t seven[7] = {0xC3, 0, 0x40, 0xC3, 0, 0x40, 0xC3};
    rig.views.FillAssemblyFromBytes(0x5000, seven, 7, few);
    // Two jumps use six bytes; the seventh is an opcode without its operand and gives no row.
    EXPECT_EQ(few.rows.size(), 2u);
}

TEST(DebugViews, DumpRowsInTheirThreeAddressForms) {
    ViewRig rig;
    rig.link.board.SetMemory(0x4000, {0x41, 0x00, 0x80});
    rig.link.board.SetMemory(0x12340, {0x42});
    DumpState& dump = rig.views.Dump();
    dump.DumpLogicalAddress = 0x4000;
    rig.views.FillDumpLines(0, &rig.text, false, nullptr);
    ASSERT_EQ(rig.text.rows.size(), 8u);
    // Only 0x41 is printable here; 0x00 and 0x80 become blanks in the text column. Eight rows of
    // 16 bytes put the last one at 0x4070.
    EXPECT_EQ(rig.text.rows[0], "4000 41 00 80 00 00 00 00 00 00 00 00 00 00 00 00 00 A               ");
    EXPECT_EQ(rig.text.rows[7].substr(0, 5), "4070 ");

    dump.DumpPageQualified = true;
    dump.DumpLogicalAddress = MakeAddr24(0x0E, 0xE000);
    std::ostringstream out;
    rig.views.FillDumpLines(0, nullptr, true, &out, 1);
    EXPECT_EQ(out.str().substr(0, 8), "0e:e000 ");

    dump.DumpPhysicalMode = true;
    // Physical mode takes its address from the argument, not from DumpLogicalAddress, and wins
    // over DumpPageQualified, which is still set: six digits and no page.
    rig.views.FillDumpLines(0x12340, &rig.text, false, nullptr);
    EXPECT_EQ(rig.text.rows[0].substr(0, 10), "012340 42 ");
}

TEST(DebugViews, DisassemblyUsesTheTablesOfTheProgramsCpu) {
    ViewRig rig;
    rig.link.board.SetMemory(0x4000, {0x76, 0x00});  // halt on the Z180, a prefix on the Tarvex
    rig.views.FillAssemblyWindow(0x4000, DebugViews::kRefill, rig.text);
    EXPECT_NE(rig.text.rows[0].find("halt"), std::string::npos) << rig.text.rows[0];
    // The views ask for the CPU through the rig's lambda, so this assignment alone must make the
    // next refill select other tables.
    rig.cpu = kCpuTarvex;
    rig.views.FillAssemblyWindow(0x4000, DebugViews::kRefill, rig.text);
    // The prefix and the instruction it changes make one row.
    EXPECT_EQ(rig.text.rows[0].find("halt"), std::string::npos) << rig.text.rows[0];
    EXPECT_NE(rig.text.rows[0].find("7600     nop`"), std::string::npos) << rig.text.rows[0];
    EXPECT_EQ(rig.disassembler.Cpu(), kCpuTarvex);
    rig.cpu = kCpuZ180;
    rig.views.FillAssemblyWindow(0x4000, DebugViews::kRefill, rig.text);
    EXPECT_NE(rig.text.rows[0].find("halt"), std::string::npos) << rig.text.rows[0];
}

}  // namespace
