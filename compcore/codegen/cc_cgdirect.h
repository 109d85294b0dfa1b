// The directive dispatch's target as code generation completes it: the
// processor pragmas select the target CPU, the BIOS switches set the code
// generation flags, and the root code end and BIOS code end go into the
// memory map. The variable origin and the jump stay with their owners.
#pragma once
#include "cc_emittarget.h"
#include "cc_memmap.h"
#include "cc_target.h"

class CodeGenDirectiveTarget : public EmissionDirectiveTarget {
public:
    CodeGenDirectiveTarget(EmissionContext& emission, OriginDirectiveInput input, TargetSelection& selection,
                           BiosCodeSwitch& bios, MemoryMap& map)
        : EmissionDirectiveTarget(emission, input), selection_(selection), bios_(bios), map_(map) {}

    void SelectTargetCpu(int z180) override { selection_.SelectTargetCpu(z180); }
    void EndProgramCode() override { bios_.EndProgramCode(); }
    void BeginBiosCode() override { bios_.BeginBiosCode(); }
    bool BiosCodeMode() override { return bios_.BiosCodeMode != 0; }
    void SetRootCodeEnd(uint16_t end) override { map_.RootCodeEnd = end; }
    void SetBiosCodeEnd(uint32_t physical) override { map_.BiosCodeEnd = physical; }

private:
    TargetSelection& selection_;
    BiosCodeSwitch& bios_;
    MemoryMap& map_;
};
