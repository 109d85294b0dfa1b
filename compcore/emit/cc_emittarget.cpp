/*
 * Carries out what the directive dispatch asks of the caches. A slot is first turned into the
 * cache it holds at that moment, then the request goes to that cache or to the region table. With
 * an empty slot, commands to its cache do nothing, and questions get address 0 or true.
 */
#include "cc_emittarget.h"

EmitCache* EmissionDirectiveTarget::SlotCache(CacheSlot slot) const {
    const CacheSlots& slots = emission_.slots;
    switch (slot) {
        case CacheSlot::RootCode: return slots.RootCodeCache;
        case CacheSlot::XmemCode: return slots.XmemCodeCache;
        case CacheSlot::WatchCode: return slots.WatchCodeCache;
        case CacheSlot::ConstantsDestination: return slots.ConstantsDestination;
        case CacheSlot::RootVar: return slots.RootVarCache;
        case CacheSlot::WatchVar: return slots.WatchVarCache;
    }
    return nullptr;
}

void EmissionDirectiveTarget::FlushCache(CacheSlot slot) {
    if (EmitCache* cache = SlotCache(slot)) cache->Flush();
}

uint32_t EmissionDirectiveTarget::CacheAddress(CacheSlot slot) {
    const EmitCache* cache = SlotCache(slot);
    return cache ? cache->CurrentAddress() : 0;
}

// The range is recorded as well as skipped: the current cache moves to `end` at once, and a region
// selected later is moved past the range by the region table.
void EmissionDirectiveTarget::ReserveXmemBytes(uint32_t start, uint32_t end) {
    emission_.Regions().KeepClear(start, end);
    if (EmitCache* cache = emission_.slots.XmemCodeCache) cache->SetAddress(end);
}

bool EmissionDirectiveTarget::CacheOnPlaceholderRegion(CacheSlot slot) {
    const EmitCache* cache = SlotCache(slot);
    // A cache has no region until one is selected for it, and again after the regions are reset.
    return !cache || !cache->Region();
}

bool EmissionDirectiveTarget::CacheAtRegionStart(CacheSlot slot) {
    const EmitCache* cache = SlotCache(slot);
    return !cache || cache->AtRegionStart();
}

void EmissionDirectiveTarget::ParseOriginDirective(int kind, CacheSlot slot) {
    if (EmitCache* cache = SlotCache(slot)) emission_.Regions().ParseOriginDirective(kind, *cache, input_);
}
