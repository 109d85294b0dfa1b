// Predefined macros: what a program is compiled for and where it stands.
// For a BIOS compile the macro table is emptied and the processor macros are
// defined; every compile defines NO_BIOS, DEBUG_RST and _TARGETLESS_COMPILE_;
// the position macros __LINE__, __FILE__, __DATE__ and __TIME__ follow the
// source line, the file being read and the start of the compile. The board
// macros of a BIOS compile come from the board record the top-level compiler
// fills (DefineBoardMacros).
//
// Every definition goes through AddMacro, so a predefined macro whose value
// changed since an earlier compile keeps its old value with warning 537;
// only the position macros are replaced directly.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "cc_er.h"
#include "cc_expand.h"
#include "cc_macro.h"

// What the predefined macros read of the compile driver and the environment.
class PredefinedMacroSources {
public:
    virtual ~PredefinedMacroSources() = default;
    virtual bool CompilingBios() = 0;
    virtual bool IncludeBiosActive() = 0;
    virtual bool TargetlessBuildActive() = 0;
    virtual int CommandModeWord() = 0;  // 0 to 2, set by the compile and run commands
    virtual int TargetCpuWord() = 0;    // 0 Z180, 1 Tarvex
    virtual std::string MainSourcePath() = 0;
};

// The local time of the start of a compile.
class LocalClock {
public:
    virtual ~LocalClock() = default;
    virtual std::tm LocalTime() = 0;
};

class SystemLocalClock : public LocalClock {
public:
    std::tm LocalTime() override;
};

// The board values that the top-level compiler of a BIOS compile gathers
// (from the targetless configuration or from the board itself).
struct BoardMacroRecord {
    uint16_t productId = 0;      // "_BOARD_TYPE_"
    int8_t ramUnits = 0;         // RAM in 32 KB units
    int8_t flashUnits = 0;       // flash in 32 KB units
    uint8_t crystalDivisor = 0;  // crystal frequency in units of 614400 Hz
    int memoryMode = 0;          // 0 flash, 1 RAM, 2 mixed
    bool use115kBaud = false;    // the BIOS baud rate is 115200
    // Read from the board (not in a targetless build): the ID block and the
    // flash sector size.
    bool fromBoard = false;
    int32_t idBlockSize = 0;
    int32_t idBlockPointer = 0;
    int sectorSize = 0;  // bytes
};

// Defines the board macros of the record (object-like, through DefineMacro).
void DefineBoardMacros(MacroDefinitions& macros, const BoardMacroRecord& board);

class PredefinedMacros : public PositionMacros {
public:
    PredefinedMacros(MacroDefinitions& macros, MacroExpander& expander, PredefinedMacroSources& sources,
                     const Diagnostics& diagnostics, LocalClock& clock)
        : macros_(macros), expander_(expander), sources_(sources), diagnostics_(diagnostics), clock_(clock),
          lineMacro_(macros.MacroTable.KeyOf("__LINE__")) {}

    // When the compiler tables are set up for a compile.
    void DefinePredefinedMacros();
    // (1, line, 0): __LINE__; (0, 0, 0): __DATE__, __TIME__ and __FILE__ of the
    // main source; (0, 0, 1): __FILE__ of the last file read.
    void UpdatePositionMacros(int lineOnly, int line, int fileFlag) override;

private:
    MacroDefinitions& macros_;
    MacroExpander& expander_;
    PredefinedMacroSources& sources_;
    const Diagnostics& diagnostics_;
    LocalClock& clock_;
    const macrotable::Key lineMacro_;  // set on every line
};

// The name of a target CPU word (Z180, K77, I8086 ...), or null.
const char* TargetCpuName(int cpuWord);
