/*
 * Turns board memory and registers into rows of text for the debugger's windows. Stack, register
 * and dump rows are formatted from the data at hand, while the disassembly keeps state between
 * calls: where its rows start and the bytes they were made from. FillAssemblyWindow checks that
 * state against the board, rebuilds the rows through Refill when they no longer fit, and then has
 * Colour mark the program counter. Clock cycles are worked out from the row text itself, so the
 * column layout is part of the logic.
 */
#include "view_texts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "cc_distab.h"
#include "message_ids.h"
#include "resources.h"

namespace {

constexpr int kTextCycles = 0;  // what the cycle list gets for a clock column that is a text

std::string Format(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Rows filled several at a time are drawn once, and the caret goes back
// where the window keeps it.
class PaintingOff {
public:
    explicit PaintingOff(DebugTextWindow& window) : window_(window) { window_.SetPainting(false); }
    ~PaintingOff() {
        window_.SetPainting(true);
        window_.RestoreStoredCaret();
    }
    PaintingOff(const PaintingOff&) = delete;
    PaintingOff& operator=(const PaintingOff&) = delete;

private:
    DebugTextWindow& window_;
};

// Required and excluded bits of the instructions after a 0xD3 prefix that
// take one extra cycle instead of two.
struct PrefixPattern {
    // A pattern fits when its required bits are all set and its excluded bits all clear; bits in
    // neither mask are free. The first entry thus takes a top byte of 0x30 to 0x37 with anything
    // after it.
    uint32_t required;
    uint32_t excluded;
};
constexpr PrefixPattern kPrefixPatterns[] = {
    {0x30000000, 0xC8000000}, {0xDD300000, 0x02C00000}, {0x02000000, 0x0D000000}, {0x70000000, 0x88000000},
    {0xDD700000, 0x02880000}, {0xF4000000, 0x0B000000}, {0x22000000, 0xCD000000}, {0xDD220000, 0x02DD0000},
    {0xED430000, 0x128C0000}, {0xED800000, 0x12470000}, {0xDDCB0000, 0x02340040}, {0xCB000000, 0x00400000},
};

uint8_t HexPair(const std::string& row, size_t column) {
    // A row that is too short reads as 0, and so does a blank or other non-hex character below,
    // which is how the missing bytes of a short instruction come out.
    if (row.size() < column + 2) return 0;
    unsigned value = 0;
    for (size_t i = column; i < column + 2; ++i) {
        const char c = row[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return 0;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<uint8_t>(value);
}

std::string ClockColumn(int count) {
    switch (count) {
    case DebugViews::kBlockCycles: return "6+7n";
    case DebugViews::kBlockCyclesD3: return "8+6n";
    case DebugViews::kBlockCyclesDB: return "8+7n";
    default: break;
    }
    // IsTextCycles has to test the same cases as this function: a marker it missed would enter the
    // cycle list as a number of cycles.
    if ((count & 0xFF) == 0xFF) return " 8/2";
    return Format("%4d", count);
}

bool IsTextCycles(int count) {
    return count == DebugViews::kBlockCycles || count == DebugViews::kBlockCyclesD3 ||
           count == DebugViews::kBlockCyclesDB || (count & 0xFF) == 0xFF;
}

}  // namespace

DebugViews::DebugViews(TargetRequests& requests, const LineTable& lineTable, Disassembler& disassembler,
                       DebuggerHost& host, std::function<int()> targetCpu)
    : requests_(requests), lineTable_(lineTable), disassembler_(disassembler), targetCpu_(std::move(targetCpu)),
      host_(host) {}

void DebugViews::FollowTargetCpu() {
    if (!targetCpu_) return;
    const int cpu = targetCpu_();
    if (cpu == disassembler_.Cpu()) return;
    // Both sets of tables change together: Refill checks an instruction's length with one and
    // decodes it with the other, so they must belong to the same CPU.
    disassembler_.SelectDisassemblerTables(cpu);
    disassembler_.SelectInstructionLengthTables(cpu);
}

void DebugViews::ResetCodeCache() {
    // With the first row and the end at the same address, OutsideRows holds for whatever address
    // comes next, so the next FillAssemblyWindow refills. rowCount_ may keep its old value, since
    // the fill reaches index 64, the highest place an end can have.
    std::fill(lines_.begin(), lines_.begin() + kMaxRows + 1, InvalidAddress);
    codeCache_.fill(0);
}

// ---- location, stack and registers ----

void DebugViews::WriteLocationLine(ADDR24 address, DebugTextWindow& window) {
    window.AppendLine("----------");
    uint16_t line = 0;
    uint8_t column = 0;
    MVString file;
    if (lineTable_.LookupSourcePosition(address, line, column, file)) {
        int shownColumn = column;
        if (DebugEditor* editor = host_.GetDebugEditor())
            shownColumn = editor->BufferToDisplay(line - 1, column - 1, 1);
        window.AppendLine(
            FormatNumbered(kMsgLineAndColumn, static_cast<unsigned>(line), static_cast<unsigned>(shownColumn)));
        return;
    }
    // The page is shown from the start of the extended-memory window on: with a start of 0xE000,
    // page 5 and offset 0xE123 give PC@05:e123, while offset 0x1234 gives PC@1234.
    const uint16_t logical = Addr24Offset(address);
    if (logical >= Window().XmemWindowStart)
        window.AppendLine(Format("PC@%02x:%04x", Addr24Page(address), logical));
    else
        window.AppendLine(Format("PC@%04x", logical));
}

void DebugViews::FillStackWindow(DebugTextWindow& window, const TargetRegisterSet& registers, int wordCount) {
    std::vector<uint8_t> words(static_cast<size_t>(wordCount) * 2);
    requests_.ReadTargetMemory(registers.SP, static_cast<uint32_t>(words.size()), words.data());
    FillStackWindowFromWords(window, registers, words.data(), static_cast<uint16_t>(words.size()));
}

void DebugViews::FillStackWindowFromWords(DebugTextWindow& window, const TargetRegisterSet& registers,
                                          const uint8_t* words, uint16_t byteCount) {
    PaintingOff painting(window);
    WriteLocationLine(registers.PC, window);
    for (int i = 0; i < byteCount / 2; ++i) {
        // Low byte first: 34 12 in memory becomes 1234. An odd last byte gets no row.
        const unsigned word = words[2 * i] | words[2 * i + 1] << 8;
        window.AppendLine(Format("%04X: %04X", static_cast<unsigned>((registers.SP + 2 * i) & 0xFFFF), word));
    }
}

std::string DebugViews::FormatFlags(uint16_t af) {
    std::string text = "SZXHXVNC";
    // Bit 7 belongs to the first letter. A low byte of 0x41 has bits 6 and 0 set, so just the Z
    // and the final C remain.
    for (int bit = 0; bit < 8; ++bit)
        if (!(af & (1 << bit))) text[static_cast<size_t>(7 - bit)] = ' ';
    return text;
}

void DebugViews::FillRegisterWindow(DebugTextWindow& window, const TargetRegisterSet& r) {
    PaintingOff painting(window);
    WriteLocationLine(r.PC, window);
    window.AppendLine(FormatFlags(r.AF) + Format("  XPC %02X", Addr24Page(r.PC)));
    window.AppendLine(Format("A   %02X    AF' %04X", r.AF >> 8, r.AltAF));
    window.AppendLine(Format("BC  %04X  BC' %04X", r.BC, r.AltBC));
    window.AppendLine(Format("DE  %04X  DE' %04X", r.DE, r.AltDE));
    window.AppendLine(Format("HL  %04X  HL' %04X", r.HL, r.AltHL));
    window.AppendLine(Format("IX  %04X  IY  %04X", r.IX, r.IY));
    window.AppendLine(Format("PC  %04X  SP  %04X", Addr24Offset(r.PC), r.SP));
}

// ---- disassembly ----

std::string DebugViews::FormatCodeAddress(ADDR24 address) const {
    // Both forms are eight characters wide, and CycleCount depends on it: it looks for the code
    // bytes from column 8 on.
    if (Addr24Offset(address) < Window().XmemWindowStart) return Format("   %04x ", Addr24Offset(address));
    return Format("%02x:%04x ", Addr24Page(address), Addr24Offset(address));
}

int DebugViews::PrefixCycles(uint8_t first, uint32_t packed) {
    if (first == 0xD3) {
        for (const PrefixPattern& pattern : kPrefixPatterns)
            if ((packed & pattern.required) == pattern.required && (packed & pattern.excluded) == 0) return 1;
        return 2;
    }
    return first == 0x76 || first == 0xDB ? 2 : 0;
}

int DebugViews::CycleCount(const std::string& row) {
    uint8_t bytes[4];
    // The bytes are read back out of the row text, two hex digits each in columns 8 to 15, so the
    // caller must have put them there before asking.
    for (size_t i = 0; i < 4; ++i) bytes[i] = HexPair(row, 8 + 2 * i);
    const uint8_t first = bytes[0];
    const bool prefixed = first == 0xD3 || first == 0xDB || first == 0x76;
    const uint8_t* at = prefixed ? bytes + 1 : bytes;
    const uint8_t opcode = at[0];
    const uint8_t next = at[1];
    const uint8_t fourth = prefixed ? 0 : bytes[3];
    const uint8_t third = at[2];
    const CycleTables& tables = ClockCycleTables();
    int count = tables.main[opcode];
    const uint32_t packed = uint32_t{opcode} << 24 | uint32_t{next} << 16 | uint32_t{third} << 8 | fourth;
    const int extra = PrefixCycles(first, packed);
    // A 0 in the main table passes the choice to the second byte for the opcodes listed here;
    // others keep the 0.
    if (count == 0 || opcode == 0x76) {
        switch (opcode) {
        case 0x76:
            if (next == 0xE3) count = 4;
            break;
        case 0xCB: count = tables.cb[next]; break;
        case 0xDD:
        case 0xFD: {
            // In a DD CB or FD CB instruction the operation is the fourth byte, after the
            // displacement, and 0x40 to 0x7F there are the bit tests.
            const bool bitTest = next == 0xCB && fourth >= 0x40 && fourth <= 0x7F;
            count = bitTest ? 10 : opcode == 0xDD ? tables.dd[next] : tables.fd[next];
            break;
        }
        case 0xED: count = next == 0xB0 || next == 0xB8 ? kBlockCycles : tables.ed[next]; break;
        default: break;
        }
    }
    // The sum also picks the clock text. When a block copy counts 100, ED B0 after 0xD3 fits a
    // pattern worth 1 and gives 101, while 0xDB adds 2 and gives 102, so the three constants must
    // stay consecutive.
    return extra + count;
}

void DebugViews::FormatAssemblyLine(ADDR24 address, const uint8_t* bytes, int length, const std::string& text,
                                    DebugTextWindow& window) {
    std::string row = FormatCodeAddress(address);
    for (int i = 0; i < 4; ++i) row += i < length ? Format("%02X", bytes[i]) : "  ";
    row += Format(" %-23.23s", text.c_str());
    const int count = CycleCount(row);
    row += ClockColumn(count);
    window.AppendLine(row);
    window.AddCycleCount(IsTextCycles(count) ? kTextCycles : count);
}

bool DebugViews::OutsideRows(ADDR24 address) const {
    return Window().Addr24Less(address, lines_[0]) || !Window().Addr24Less(address, lines_[rowCount_]);
}

// The rows from the bytes at the address; a row whose instruction does not
// lie wholly inside the bytes ends them, as does a next address that wraps.
void DebugViews::Refill(ADDR24 address, const uint8_t* bytes, size_t count, DebugTextWindow& window) {
    FollowTargetCpu();
    int caretLine = 0, caretColumn = 0;
    window.GetCaret(caretLine, caretColumn);
    {
        PaintingOff painting(window);
        window.Clear();
        window.ClearCycleList();
        int rows = 0;
        ADDR24 row = address;
        ADDR24 next = address;
        while (rows < kMaxRows && Addr24Offset(row) != 0) {
            const int32_t offset = Window().Addr24Distance(row, address);
            if (offset < 0 || static_cast<size_t>(offset) >= count) break;
            const size_t available = count - static_cast<size_t>(offset);
            // The length is asked for first, so an instruction cut off by the end of the bytes is
            // not decoded: with 2 of 260 bytes left, a 3-byte one ends the rows.
            const int whole = disassembler_.InstructionLength(bytes + offset, available);
            if (whole <= 0 || static_cast<size_t>(whole) > available) break;
            int length = 0;
            std::string text;
            disassembler_.DisassembleInstruction(row, bytes + offset, available, length, text);
            if (length <= 0) break;
            FormatAssemblyLine(row, bytes + offset, length, text, window);
            lines_[static_cast<size_t>(rows++)] = row;
            next = Window().Addr24Add(row, length);
            if (!Window().Addr24Less(row, next)) break;
            row = next;
        }
        // The end goes in after the last start: rows of 1 and 3 bytes from 0x1000 leave 1000,
        // 1001, 1004 and a count of 2. With no rows it equals the start, so OutsideRows holds and
        // the next call refills.
        lines_[static_cast<size_t>(rows)] = next;
        rowCount_ = rows;
        window.SetCaret(0, caretColumn);
    }
}

void DebugViews::Colour(ADDR24 address, int flags, DebugTextWindow& window) {
    window.ClearHighlights();
    const ADDR24 pc = requests_.Registers().PC;
    int caretLine = 0, caretColumn = 0;
    window.GetCaret(caretLine, caretColumn);
    // A row reaches up to the start of the next, so an address in the middle of an instruction
    // still finds its row.
    auto inRow = [&](ADDR24 at, int row) {
        return !Window().Addr24Less(at, lines_[static_cast<size_t>(row)]) &&
               Window().Addr24Less(at, lines_[static_cast<size_t>(row) + 1]);
    };
    for (int row = 0; row < rowCount_; ++row) {
        if (inRow(pc, row)) {
            window.HighlightRow(row);
            if (!(flags & kCaretAtAddress)) window.SetCaret(row, caretColumn);
        }
        if ((flags & kCaretAtAddress) && inRow(address, row)) window.SetCaret(row, caretColumn);
    }
}

ADDR24 DebugViews::FillAssemblyWindow(ADDR24 address, int flags, DebugTextWindow& window) {
    bool refill = (flags & kRefill) || OutsideRows(address);
    if (refill) {
        requests_.ReadTargetMemory(address, kCodeCacheSize, codeCache_.data());
    } else {
        std::array<uint8_t, kCodeCacheSize> now{};
        // The address is among the rows, but the code on the board may have changed. The cache
        // holds the bytes from lines_[0] on, so the same range is read again; one differing byte
        // starts the rows anew at the address.
        requests_.ReadTargetMemory(lines_[0], kCodeCacheSize, now.data());
        if (now != codeCache_) {
            requests_.ReadTargetMemory(address, kCodeCacheSize, codeCache_.data());
            refill = true;
        }
    }
    if (refill) Refill(address, codeCache_.data(), kCodeCacheSize, window);
    Colour(address, flags, window);
    return requests_.Registers().PC;
}

void DebugViews::FillAssemblyFromBytes(ADDR24 address, uint8_t* bytes, size_t count, DebugTextWindow& window) {
    count = std::min(count, kCodeCacheSize);
    const bool before = Window().Addr24Less(address, lines_[0]);
    const bool after = !before && !Window().Addr24Less(address, lines_[rowCount_]);
    if (before || after) {
        // Past the shown rows, the board's memory replaces what the caller passed, in the caller's
        // own buffer. After ResetCodeCache the first row is InvalidAddress, and the given bytes
        // are used as they are.
        if (after && lines_[0] != InvalidAddress) requests_.ReadTargetMemory(address, static_cast<uint32_t>(count), bytes);
        codeCache_.fill(0);
        std::copy_n(bytes, count, codeCache_.begin());
        Refill(address, bytes, count, window);
    }
    Colour(address, 0, window);
}

// ---- memory dump ----

std::string DebugViews::FormatPhysicalAddress(uint32_t physical) { return Format("%06lx ", static_cast<unsigned long>(physical)); }

void DebugViews::FormatDumpLine(uint32_t address, uint8_t* bytes, int count, DebugTextWindow* window, bool toStream,
                                std::ostream* stream, int row) {
    std::string text;
    if (dump_.DumpPhysicalMode)
        text = FormatPhysicalAddress(address);
    else if (dump_.DumpPageQualified)
        text = Format("%02x:%04x ", Addr24Page(address), Addr24Offset(address));
    else
        text = Format("%04x ", Addr24Offset(address));
    for (int i = 0; i < count; ++i) text += Format("%02X ", bytes[i]);
    for (int i = 0; i < count; ++i) {
        // Blanking changes the caller's bytes, so the hex columns are written first. The signed
        // compare turns control codes and 0x80 to 0xFF into blanks: 41 0A 80 ends in an A and two
        // spaces.
        if (static_cast<int8_t>(bytes[i]) <= 32) bytes[i] = ' ';
        text += static_cast<char>(bytes[i]);
    }
    if (toStream && stream) {
        *stream << text << '\n';
    } else if (!toStream && window) {
        window->SetLine(row, text);
    }
}

void DebugViews::FillDumpLines(uint32_t address, DebugTextWindow* window, bool toStream, std::ostream* stream,
                               int rows) {
    uint8_t bytes[kDumpBytes] = {};
    uint32_t shown = address;
    if (dump_.DumpPhysicalMode) {
        requests_.ReadTargetPhysicalMemory(address, kDumpBytes, bytes);
    } else {
        // In logical mode the address argument is passed over for the dump state's own.
        shown = dump_.DumpLogicalAddress;
        requests_.ReadTargetMemory(shown, kDumpBytes, bytes);
    }
    // Eight rows of 16 bytes use up the 128 read, so a larger count must not pass: 20 becomes 8,
    // and a negative one becomes 0.
    rows = std::clamp(rows, 0, kDumpRows);
    for (int i = 0; i < rows; ++i)
        FormatDumpLine(shown + static_cast<uint32_t>(kDumpRowBytes * i), bytes + kDumpRowBytes * i, kDumpRowBytes,
                       window, toStream, stream, i);
}
