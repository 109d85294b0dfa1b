// The emission side of the directive dispatch's DirectiveTarget: the cache
// slots, the origin directives, the code-cache selection and the window
// arithmetic. The members that belong to the target CPU, code generation
// and the memory map stay abstract; the class that completes this one (the
// compile driver's) supplies them.
#pragma once
#include "cc_direct.h"
#include "cc_emit.h"

// The dispatch's number reader, fatal on a name.
class DispatchNumbers final : public OriginNumberReader {
public:
    explicit DispatchNumbers(DirectiveDispatch& dispatch) : dispatch_(dispatch) {}
    int32_t ReadDirectiveValue() override { return dispatch_.ReadDirectiveValue(0); }

private:
    DirectiveDispatch& dispatch_;
};

class EmissionDirectiveTarget : public DirectiveTarget {
public:
    // `input` reads the directive lines; it may belong to a front end that
    // is built after this object, as long as no directive is read before.
    EmissionDirectiveTarget(EmissionContext& emission, OriginDirectiveInput input)
        : emission_(emission), input_(input) {}

    bool TargetIsTarvex() override { return emission_.IsTarvex(); }
    void FlushCache(CacheSlot slot) override;
    uint32_t CacheAddress(CacheSlot slot) override;
    void ReserveXmemBytes(uint32_t start, uint32_t end) override;
    bool CacheOnPlaceholderRegion(CacheSlot slot) override;
    bool CacheAtRegionStart(CacheSlot slot) override;
    void SwitchDebugXmemCache(bool debug) override { emission_.SwitchDebugXmemCache(debug); }
    void ParseOriginDirective(int kind, CacheSlot slot) override;
    uint32_t ParseSegmentAddress() override { return emission_.Regions().ParseSegmentAddress(input_); }
    void SelectCodeCache(uint32_t address) override { emission_.SelectCodeCache(address); }
    uint16_t XmemWindowStart() override { return static_cast<uint16_t>(emission_.window.XmemWindowStart); }
    uint32_t Addr24Add(uint32_t address, int32_t offset) override {
        return emission_.window.Addr24Add(address, offset);
    }
    uint32_t Addr24ToPhysical(uint32_t address) override { return emission_.window.Addr24ToPhysical(address); }

    // The cache a slot names; none while the slot is empty.
    EmitCache* SlotCache(CacheSlot slot) const;

protected:
    EmissionContext& emission_;

private:
    OriginDirectiveInput input_;
};
