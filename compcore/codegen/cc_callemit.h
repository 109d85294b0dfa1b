// Control transfers over the compiler's emission: the root and xmem code
// caches of the emission context, the stub directory that sees through root
// entry stubs, and the condition words kept beside the stubs.
#pragma once
#include "cc_addrdir.h"
#include "cc_calls.h"
#include "cc_emit.h"
#include "cc_stubs.h"

class CacheTransferServices final : public TransferServices {
public:
    CacheTransferServices(EmissionContext& emission, const AddressDirectories& directories, ConditionWords& conditions)
        : emission_(emission), directories_(directories), conditions_(conditions) {}

    uint32_t RootCodeAddress() override { return emission_.slots.RootCodeCache->CurrentAddress(); }
    void SelectCodeCache(uint32_t address) override { emission_.SelectCodeCache(address); }
    void SetCodeAddress(uint32_t address) override { emission_.slots.CurrentCodeCache->SetAddress(address); }
    uint32_t RemapAddress(uint32_t address) override { return directories_.RemapAddress(address); }
    void PatchWord(uint32_t address, uint16_t value) override { emission_.PatchWord(address, value); }
    bool FlagsHoldTest() override { return conditions_.flagsHoldTest != 0; }
    bool HlHoldsTest() override { return conditions_.hlHoldsTest != 0; }
    void SetConditionWords(bool flagsHoldTest, bool hlHoldsTest) override {
        conditions_.flagsHoldTest = flagsHoldTest ? 1 : 0;
        conditions_.hlHoldsTest = hlHoldsTest ? 1 : 0;
    }

private:
    EmissionContext& emission_;
    const AddressDirectories& directories_;
    ConditionWords& conditions_;
};
