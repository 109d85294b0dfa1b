// Control transfers over the compiler's emission: the root and xmem code
// caches of the emission context, the stub directory that sees through root
// entry stubs, and the condition words kept beside the stubs.
#pragma once
#include "cc_addrdir.h"
#include "cc_calls.h"
#include "cc_conditions.h"
#include "cc_emit.h"
#include "cc_stubs.h"

class CacheTransferServices final : public TransferServices {
public:
    CacheTransferServices(EmissionContext& emission, const AddressDirectories& directories, ConditionWords& conditions)
        : emission_(emission), directories_(directories), conditions_(emission, conditions) {}

    uint32_t RootCodeAddress() override { return emission_.slots.RootCodeCache->CurrentAddress(); }
    void SelectCodeCache(uint32_t address) override { emission_.SelectCodeCache(address); }
    void SetCodeAddress(uint32_t address) override { emission_.slots.CurrentCodeCache->SetAddress(address); }
    uint32_t RemapAddress(uint32_t address) override { return directories_.RemapAddress(address); }
    void PatchWord(uint32_t address, uint16_t value) override { emission_.PatchWord(address, value); }
    bool FlagsHoldTest() override { return conditions_.FlagsHoldTest(); }
    bool HlHoldsTest() override { return conditions_.HlHoldsTest(); }
    void MarkConditionWords() override { conditions_.Mark(); }

private:
    EmissionContext& emission_;
    const AddressDirectories& directories_;
    ConditionFacts conditions_;
};
