// The target processor of a compilation and the two memory configurations.
// SelectTargetCpu sets the target CPU word (kept in the emission context,
// where every emitter reads it), points the current configuration at the
// processor's instance, redefines TARGETCPU and switches the instruction
// tables. The configurations answer the two layout questions whose answers
// differ between the Z180 and the Tarvex. The BIOS code switch (the compiler
// BIOS flag, the program flag, BeginBiosCode) lives here too.
#pragma once
#include <cstdint>

#include "cc_emit.h"
#include "cc_emitseams.h"
#include "cc_memmap.h"

class MacroDefinitions;

// What the compile driver sets before each compilation.
struct LayoutInputs {
    uint8_t OutputKind = 0;       // bit 0: the ROM layout
    uint16_t RootCodeBound = 0;   // (roms + romx) * 4096, cut to 16 bits
};

// The layout questions; each is asked with the caches of the compilation.
class MemoryConfiguration {
public:
    virtual ~MemoryConfiguration() = default;
    // The lowest logical address root variables may use.
    virtual uint16_t DataLowLimit(EmissionContext& emission, const LayoutInputs& inputs) const = 0;
    // Whether constants go to a cache of their own.
    virtual bool SeparateConstants(const LayoutInputs& inputs) const = 0;
};

class Z180MemoryConfiguration final : public MemoryConfiguration {
public:
    uint16_t DataLowLimit(EmissionContext& emission, const LayoutInputs& inputs) const override;
    bool SeparateConstants(const LayoutInputs&) const override { return false; }
};

class K77MemoryConfiguration final : public MemoryConfiguration {
public:
    uint16_t DataLowLimit(EmissionContext& emission, const LayoutInputs& inputs) const override;
    bool SeparateConstants(const LayoutInputs& inputs) const override {
        return separateConstants_ && !(inputs.OutputKind & 1);
    }

private:
    bool separateConstants_ = false;  // nothing in the system sets it
};

// The tables that follow the processor: the assembler's instruction set and
// the debugger's disassembler and instruction-length tables. The debugger's
// two do nothing until the debugger connects them.
class TargetTableHooks {
public:
    virtual ~TargetTableHooks() = default;
    virtual void SelectInstructionSet(int cpuWord) = 0;
    virtual void SelectDisassemblerTables(int) {}
    virtual void SelectInstructionLengthTables(int) {}
};

// The argument of SelectTargetCpu (the CPU word has the opposite sense).
enum TargetCpuArgument : int {
    kSelectTarvex = 0,
    kSelectZ180 = 1,
};

class TargetSelection {
public:
    // The selection starts on the Z180 configuration, matching the emission
    // context's initial CPU word.
    TargetSelection(EmissionContext& emission, MacroDefinitions& macros, TargetTableHooks& tables)
        : emission_(emission), macros_(macros), tables_(tables) {}

    // 0 Tarvex, 1 Z180; any other argument changes nothing.
    void SelectTargetCpu(int cpu);

    uint16_t DataLowLimit() { return current_->DataLowLimit(emission_, inputs); }
    bool SeparateConstants() const { return current_->SeparateConstants(inputs); }

    LayoutInputs inputs;

private:
    EmissionContext& emission_;
    MacroDefinitions& macros_;
    TargetTableHooks& tables_;
    Z180MemoryConfiguration z180_;
    K77MemoryConfiguration k77_;
    const MemoryConfiguration* current_ = &z180_;
};

// The emission context asks its memory questions through this seam. The
// context is made before the selection (the selection needs the context), so
// the selection is connected afterwards; until then the seam answers as a
// configuration with no limit and no separate constants.
class CurrentConfigurationSeam final : public MemoryConfigurationSeam {
public:
    void Connect(TargetSelection& selection) { selection_ = &selection; }
    void ConnectMemoryMap(const MemoryMap& map) { map_ = &map; }
    bool SeparateConstants() override { return selection_ && selection_->SeparateConstants(); }
    uint16_t DataLowLimit() override { return selection_ ? selection_->DataLowLimit() : 0; }
    uint16_t PageSwitchRoutine() override { return map_ ? map_->PageSwitchRoutine : 0; }

private:
    TargetSelection* selection_ = nullptr;  // optional until connected
    const MemoryMap* map_ = nullptr;        // optional until connected
};

// Whether BIOS code or program code is being placed.
class BiosCodeSwitch {
public:
    BiosCodeSwitch(EmissionContext& emission, MacroDefinitions& macros) : emission_(emission), macros_(macros) {}

    // Sets the BIOS flag, installs the BIOS cache set and defines BIOSCODE (empty).
    void BeginBiosCode();
    void EndProgramCode() { ProgramCodeMode = 0; }
    // The compile driver clears both flags before each compilation.
    void ClearFlags() { BiosCodeMode = ProgramCodeMode = 0; }

    uint8_t BiosCodeMode = 0;
    uint8_t ProgramCodeMode = 1;

private:
    EmissionContext& emission_;
    MacroDefinitions& macros_;
};
