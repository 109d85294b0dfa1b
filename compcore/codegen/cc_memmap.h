// The memory map of a compilation: the end of the BIOS root code, the place
// of the program's start-up bytes, and the split of the data top into free
// area, stack and heap (from the top down). InitMemoryMap and ComputeMemoryMap lay it out
// before each compilation; the words keep the last compilation's values for
// the debugger and the image writers. All word arithmetic is 16-bit and wraps.
#pragma once
#include <cstdint>

#include "cc_addr24.h"

class EmissionContext;
class StartupCode;

struct MemoryMap {
    // Laid out by InitMemoryMap.
    uint16_t RootCodeEnd = 0;          // first logical address after the BIOS's root code (256-aligned)
    uint16_t StartupCodeSize = 0;      // byte count of the program's start-up code
    uint16_t PointerCheckReserve = 0;  // 0x100 with pointer checking on, else 0
    // Where the start-up code's copy of the parameter block begins within it
    // (0 when no start-up code is built).
    uint16_t ParameterBlockOffset = 0;

    // Laid out by ComputeMemoryMap.
    uint16_t VectorTableStart = 0;  // Z180: the 256-byte internal vector table
    ADDR24 Z180Base = 0;            // Z180: the start-up area begins one byte above it
    uint16_t StartupAreaStart = 0;
    uint16_t StartupAreaEnd = 0;
    uint16_t AfterStartupArea = 0;
    uint16_t GivenDataTop = 0;
    uint16_t DefaultDataTop = 0;
    uint16_t DataTop = 0;
    uint16_t FreeAreaStart = 0;
    uint16_t StackAreaEnd = 0;
    uint16_t StackAreaStart = 0;
    uint16_t HeapAreaEnd = 0;
    uint16_t HeapAreaStart = 0;
    uint16_t BelowHeap = 0;
    // Z180: the BIOS's page-switch routine (0 when it has none); Z180 xmem
    // code calls it where it runs on into the next page.
    uint16_t PageSwitchRoutine = 0;

    // Set by the compile driver around a compilation.
    uint16_t ProgramCodeLimit = 0;      // the Z180 start-up code hands it to the BIOS
    uint16_t LowestRootDataByte = 0;
    uint16_t RootCodeLastByte = 0;
    uint16_t FirstFreeRootPage = 0;     // root code last byte rounded up to 256
    uint16_t BelowFirstFreeRootPage = 0;

    // Recorded by the start-up code when it is written.
    uint16_t CrcFieldAddress = 0;  // the two bytes after the parameter block copy
    uint16_t TimeStampAddress = 0;

    // Physical address where the BIOS's code ends: cleared by the table reset
    // of a BIOS compile, set by the "CompileProgram" pragma and below.
    uint32_t BiosCodeEnd = 0;
    // Bottom of what a #begincommon block's data may use.
    uint16_t CommonDataEnd = 0;
};

// Where a program's start-up code begins when the BIOS's root code ends at
// rootCodeEnd: right there on the Tarvex; on the Z180 past the 256-byte
// vector table that starts there.
uint16_t StartupAreaStartFor(bool tarvex, uint16_t rootCodeEnd, const Addr24Window& window);

// The start-up code's copy of the parameter block ("prog_param") and the
// time stamp behind it and the 2-byte CRC field ("vl_timestamp").
struct ParameterBlockPlace {
    uint16_t block = 0;
    uint16_t timeStamp = 0;
};
ParameterBlockPlace ParameterBlockPlaceIn(uint16_t startupAreaStart, uint16_t blockOffset);
// The place in the start-up area the map has laid out.
inline ParameterBlockPlace ParameterBlockPlaceOf(const MemoryMap& map) {
    return ParameterBlockPlaceIn(map.StartupAreaStart, map.ParameterBlockOffset);
}

// The settings words the memory map and the start-up code read (and the two
// window pages InitMemoryMap writes), kept by the compiler settings record.
enum class LayoutSetting : int { heap, astk, free, rams, logr, logx, ptr };

class LayoutSettings {
public:
    virtual ~LayoutSettings() = default;
    virtual int16_t Get(LayoutSetting which) = 0;
    virtual void Set(LayoutSetting which, int16_t value) = 0;
};

// The view over any record that names its settings like the settings file.
template <class Record>
class RecordLayoutSettings final : public LayoutSettings {
public:
    explicit RecordLayoutSettings(Record& record) : record_(record) {}
    int16_t Get(LayoutSetting which) override { return Field(which); }
    void Set(LayoutSetting which, int16_t value) override { Field(which) = value; }

private:
    int16_t& Field(LayoutSetting which) {
        switch (which) {
            case LayoutSetting::heap: return record_.heap;
            case LayoutSetting::astk: return record_.astk;
            case LayoutSetting::free: return record_.free;
            case LayoutSetting::rams: return record_.rams;
            case LayoutSetting::logr: return record_.logr;
            case LayoutSetting::logx: return record_.logx;
            case LayoutSetting::ptr: break;
        }
        return record_.ptr;
    }
    Record& record_;
};

// What the board and the link say about the BIOS code end: the board's flash
// kind flag (1 until a board read or the memory mode clears it) and whether
// the environment talks to the board over TCP.
class BoardLinkFlags {
public:
    virtual ~BoardLinkFlags() = default;
    virtual uint8_t FlashIdFlag() const = 0;
    virtual bool UseTcp() const = 0;
};

class MemoryMapBuilder {
public:
    MemoryMapBuilder(MemoryMap& map, LayoutSettings& settings, EmissionContext& emission, StartupCode& startup,
                     BoardLinkFlags& board)
        : map_(map), settings_(settings), emission_(emission), startup_(startup), board_(board) {}

    // rootEnd 0: the BIOS set's root code cache tells where the root code ends.
    void InitMemoryMap(uint16_t rootEnd);
    // top 0: the root-variable cache tells where the data ends.
    void ComputeMemoryMap(uint16_t top);

private:
    friend class CompositionProbe;

    MemoryMap& map_;
    LayoutSettings& settings_;
    EmissionContext& emission_;
    StartupCode& startup_;
    BoardLinkFlags& board_;
};
