/*
 * Switches a compilation between the Z180 and the Tarvex and works out the lowest address root
 * variables may use on each. The Z180 answer follows from how far root code has grown, the Tarvex
 * answer from the current root variable region. Selecting a processor updates the CPU word first,
 * because the macro and the tables are then set from it.
 */
#include "cc_target.h"

#include <algorithm>

#include "cc_macro.h"
#include "cc_predef.h"

namespace {

uint16_t Logical(ADDR24 address) { return Addr24Offset(address); }

// Under the ROM layout the root code never passes its bound.
uint16_t BoundedByRootCode(uint16_t address, const LayoutInputs& inputs) {
    if (!(inputs.OutputKind & 1)) return address;
    // With a bound of 0x8000, address 0x6123 gives 0x6000 and 0x9123 gives 0x8000.
    return static_cast<uint16_t>(std::min(address, inputs.RootCodeBound) & 0xF000);
}

}  // namespace

uint16_t Z180MemoryConfiguration::DataLowLimit(EmissionContext& emission, const LayoutInputs& inputs) const {
    const EmitCache* code = emission.slots.RootCodeCache;
    const uint16_t address = code ? Logical(code->CurrentAddress()) : 0;
    if (!(inputs.OutputKind & 1)) return address;
    // The 4 KB boundary above the root code.
    return static_cast<uint16_t>(BoundedByRootCode(address, inputs) + 0x1000);
}

uint16_t K77MemoryConfiguration::DataLowLimit(EmissionContext& emission, const LayoutInputs&) const {
    EmitCache* variables = emission.slots.RootVarCache;
    if (!variables) return 0;
    const OriginDirective& region = variables->CurrentRegion();
    // The placeholder is recognised by its address, not its contents; after the warning the limit
    // is still computed from it.
    if (&region == &emission.Regions().Placeholder()) variables->WarnNoRegion();
    const Addr24Window& window = emission.window;
    if (region.FillsUpward()) return Logical(window.Addr24Add(window.Addr24Add(region.start, region.size), -1));
    return Logical(window.Addr24Add(window.Addr24Add(region.start, -region.size), 1));
}

void TargetSelection::SelectTargetCpu(int cpu) {
    if (cpu == kSelectTarvex) {
        emission_.TargetCpuWord = kCpuTarvex;
        current_ = &k77_;
    } else if (cpu == kSelectZ180) {
        emission_.TargetCpuWord = kCpuZ180;
        current_ = &z180_;
    } else {
        // Leaves before the macro and tables are touched, so an unknown argument keeps the whole
        // previous selection.
        return;
    }
    macros_.UndefineMacro("TARGETCPU");
    macros_.DefineMacro("TARGETCPU", TargetCpuName(emission_.TargetCpuWord));
    tables_.SelectInstructionSet(emission_.TargetCpuWord);
    tables_.SelectDisassemblerTables(emission_.TargetCpuWord);
    tables_.SelectInstructionLengthTables(emission_.TargetCpuWord);
}

void BiosCodeSwitch::BeginBiosCode() {
    BiosCodeMode = 1;
    emission_.SelectCacheSet(0);
    macros_.DefineMacro("BIOSCODE", "");
}
