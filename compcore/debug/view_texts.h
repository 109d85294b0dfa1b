// The rows of the debugger's output windows, made from the board's memory
// and registers: the location row heading the register and stack windows,
// stack rows, register rows with the flags, disassembly rows with their code
// bytes and clock cycles, and memory dump rows. One state object keeps what
// lives for the whole run: the disassembly's row addresses and code cache,
// and the dump state the dump window and dialog share.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "cc_addr24.h"
#include "cc_dis.h"
#include "debug_seams.h"
#include "line_table.h"
#include "target_requests.h"

// Where the dump window and the dump dialog look.
struct DumpState {
    uint32_t DumpPhysicalAddress = 0;
    ADDR24 DumpLogicalAddress = 0;
    bool DumpPageQualified = false;
    bool DumpPhysicalMode = false;
};

class DebugViews {
public:
    static constexpr int kMaxRows = 64;
    static constexpr size_t kCodeCacheSize = 260;
    static constexpr size_t kDumpBytes = 128;
    static constexpr int kDumpRows = 8;
    static constexpr int kDumpRowBytes = 16;
    // Clock columns that are texts: an ldir/lddr and its two prefixed forms.
    static constexpr int kBlockCycles = 100;
    static constexpr int kBlockCyclesD3 = 101;
    static constexpr int kBlockCyclesDB = 102;
    // FillAssemblyWindow flags.
    static constexpr int kRefill = 1;
    static constexpr int kCaretAtAddress = 2;

    // `targetCpu`, when given, names the CPU of the program on the board
    // (kCpuZ180 or kCpuTarvex): each disassembly uses that CPU's tables.
    DebugViews(TargetRequests& requests, const LineTable& lineTable, Disassembler& disassembler, DebuggerHost& host,
               std::function<int()> targetCpu = {});

    // Before each compile: no rows, an empty code cache.
    void ResetCodeCache();

    void WriteLocationLine(ADDR24 address, DebugTextWindow& window);
    void FillStackWindow(DebugTextWindow& window, const TargetRegisterSet& registers, int wordCount);
    void FillStackWindowFromWords(DebugTextWindow& window, const TargetRegisterSet& registers, const uint8_t* words,
                                  uint16_t byteCount);
    void FillRegisterWindow(DebugTextWindow& window, const TargetRegisterSet& registers);
    // Returns the program counter.
    ADDR24 FillAssemblyWindow(ADDR24 address, int flags, DebugTextWindow& window);
    void FillAssemblyFromBytes(ADDR24 address, uint8_t* bytes, size_t count, DebugTextWindow& window);
    void FormatAssemblyLine(ADDR24 address, const uint8_t* bytes, int length, const std::string& text,
                            DebugTextWindow& window);
    static int CycleCount(const std::string& row);
    static int PrefixCycles(uint8_t first, uint32_t packed);

    // Eight rows from the dump state's address (physical mode: the given
    // physical address); into the window, or with toStream into the stream.
    void FillDumpLines(uint32_t address, DebugTextWindow* window, bool toStream, std::ostream* stream,
                       int rows = kDumpRows);
    void FormatDumpLine(uint32_t address, uint8_t* bytes, int count, DebugTextWindow* window, bool toStream,
                        std::ostream* stream, int row);

    std::string FormatCodeAddress(ADDR24 address) const;
    static std::string FormatPhysicalAddress(uint32_t physical);
    static std::string FormatFlags(uint16_t af);

    DumpState& Dump() { return dump_; }
    // The extended-memory window of the program on the board.
    const Addr24Window& AddressWindow() const { return Window(); }
    // Where row `row` starts. Indexing one past the last row gives the end of
    // the shown code, so each row covers the addresses up to the next start.
    ADDR24 RowAddress(int row) const { return lines_[static_cast<size_t>(row)]; }

private:
    const Addr24Window& Window() const { return lineTable_.Window(); }
    bool OutsideRows(ADDR24 address) const;
    void Refill(ADDR24 address, const uint8_t* bytes, size_t count, DebugTextWindow& window);
    void Colour(ADDR24 address, int flags, DebugTextWindow& window);

    TargetRequests& requests_;
    const LineTable& lineTable_;
    void FollowTargetCpu();

    Disassembler& disassembler_;
    std::function<int()> targetCpu_;
    DebuggerHost& host_;
    std::array<ADDR24, kMaxRows + 2> lines_{};
    int rowCount_ = 0;
    std::array<uint8_t, kCodeCacheSize> codeCache_{};
    DumpState dump_;
};
