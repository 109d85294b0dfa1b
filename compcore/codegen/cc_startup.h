// The program's start-up code: raw opcode bytes that call the BIOS's start-up
// routine, prepare the heap, call the program's entry and end in the exit
// routine, followed by a copy of the program parameter block, a 2-byte CRC
// field and a time stamp. Built twice per program compilation: in size mode
// while the memory map is laid out, in write mode into the image afterwards.
#pragma once
#include <cstdint>
#include <vector>

#include "cc_addr24.h"

class BiosSymbolLookup;
class EmissionContext;
class LayoutSettings;
class MessageReporter;
class SymbolTables;
struct MemoryMap;
struct symbol;

// The host's calendar time as the time stamp needs it.
struct UtcTime {
    int64_t utcSeconds = 0;        // seconds since 1970-01-01 00:00 UTC
    int32_t standardOffsetWest = 0;  // seconds west of UTC, without daylight saving
    bool daylightSaving = false;   // in force now
};

class UtcClock {
public:
    virtual ~UtcClock() = default;
    virtual UtcTime Now() = 0;
};

class SystemUtcClock final : public UtcClock {
public:
    UtcTime Now() override;
};

// The stamp: host local time counted in seconds from the start of 1980.
uint32_t StartupTimeStamp(const UtcTime& time);

// What the compile driver and the environment tell the start-up code.
class StartupEnvironment {
public:
    virtual ~StartupEnvironment() = default;
    virtual bool AssumeTarvex() = 0;      // environment setting "Assume Tarvex CPU"
    virtual bool NoBouncers() = 0;        // environment setting "No Bouncers"
    virtual bool IncludeTimeStamp() = 0;  // environment setting "Include Time Stamp"
    virtual bool IncludeBios() = 0;       // the BIOS is part of this compilation's image
    virtual bool KillAllMode() = 0;       // "#KILLALL": every BIOS symbol lookup gives its default
    virtual bool PointerCheckOn() = 0;    // the compilation's pointer run-time check
    virtual uint16_t OutputKind() = 0;    // bit 0: the ROM layout
    virtual uint16_t CompilerVersion() = 0;
    // The 84-byte program parameter block.
    virtual const uint8_t* ParameterBlock() = 0;
    // Where the pointer check's 256-byte page map goes (0: not reserved).
    virtual ADDR24 PageMapAddress() = 0;
};

struct StartupLinks {
    EmissionContext& emission;
    SymbolTables& symbols;
    BiosSymbolLookup& bios;
    MessageReporter& reporter;
    MemoryMap& map;
    LayoutSettings& settings;
    StartupEnvironment& environment;
    UtcClock& clock;
};

class StartupCode {
public:
    static constexpr int kParameterBlockSize = 84;
    static constexpr int kBufferSize = 512;

    explicit StartupCode(const StartupLinks& links) : links_(links) {}

    // Size mode: the byte count (the offset of the parameter block copy goes
    // into the map's start-up code size first). Write mode: 1 when written,
    // 0 after a diagnostic; the block goes where the memory map laid it out
    // (message 747 when the code before it no longer fits). `write` chooses
    // the Z180 interrupt register byte's rule.
    int BuildStartupCode(uint16_t write, bool sizeOnly);

    // The BIOS symbol's value, else the low 16 bits of the address of a
    // placed global function or global label of that name; otherwise error
    // 744 with the name and 0.
    uint16_t LookupStartupSymbol(const char* name);

    // The offset of the parameter block copy that a size-mode build would
    // record now (0 when none would be built); changes neither the last
    // build, nor the recorded offset, nor the memory map.
    uint16_t ParameterBlockOffset();

    // Z180 with pointer checking: takes a 256-aligned block of 256 bytes from
    // the top of the root-variable area for the page map; answers its address.
    ADDR24 ReserveZ180PageMap();

    // Where, in the start-up bytes, the copied block begins; kept by size
    // mode for the compile driver, which puts "prog_param" there.
    uint16_t StartupCodeSize = 0;

private:
    struct Symbols;
    // "#KILLALL", or a compilation without the BIOS: no start-up code.
    bool BuildsNothing();
    bool CheckProgramSymbols(Symbols& found);
    bool FindOptionalSymbols(Symbols& found, bool sizeOnly);
    void EmitCode(const Symbols& found, uint16_t write);
    bool KeepReservedLayout();
    void EmitTail(bool sizeOnly);
    bool WritePageMap();
    // The address of a BIOS symbol or a global symbol, when there is one.
    bool FindSymbolAddress(const char* name, uint16_t& address);
    const symbol* FindGlobal(const char* name);

    void Byte(uint8_t value) { bytes_.push_back(value); }
    void Word(uint16_t value);
    void Instruction(uint8_t opcode, uint16_t operand) {
        Byte(opcode);
        Word(operand);
    }

    StartupLinks links_;
    std::vector<uint8_t> bytes_;
};
