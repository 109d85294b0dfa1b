/*
 * Routes emitted bytes, patches and variable reservations to the cache that serves them, through a
 * set of slots that can be pointed elsewhere. Code goes to the current code cache, which
 * SelectCodeCache picks by address; patches find their cache by address alone. The constructor
 * fills the slots before anything is emitted. Around compiles, SetUpForCompile records where the
 * BIOS left caches and regions and puts later programs back there.
 */
#include "cc_emit.h"

#include <algorithm>
#include <initializer_list>

#include "cc_report.h"
#include "resources.h"
#include "xerr.h"

namespace {

// Buffer sizes in bytes, not limits on the code: a full root buffer is flushed and filling goes
// on. They must fit an int16_t, so 32767 is the most.
constexpr int16_t kNullCacheCapacity = 32;
constexpr int16_t kRootCodeCapacity = 4096;
constexpr int16_t kXmemCodeCapacity = 8192;
constexpr int16_t kWatchCodeCapacity = 256;
constexpr int16_t kConstantsCapacity = 1024;
constexpr int16_t kVariablesCapacity = 256;

}  // namespace

// Ends in the internal error instead of restarting anything; it has to throw, since a [[noreturn]]
// function may not return.
[[noreturn]] void SwitchInPlace::RestartStatement() { THROW_AT(xInternal); }

// The caches register with a context that is still being built, so they may rely only on members
// declared before the sets. The two variable caches share a class and differ by kind.
CacheSet::CacheSet(EmissionContext& context)
    : rootCode(context, kRootCodeCapacity),
      xmemCode(context, kXmemCodeCapacity),
      watchCode(context, kWatchCodeCapacity),
      constants(context, kConstantsCapacity),
      rootVariables(context, kVariablesCapacity, kKindRootVariables),
      watchVariables(context, kVariablesCapacity, kKindWatchVariables) {}

EmissionContext::EmissionContext(const EmissionLinks& links)
    : links(links),
      nullCache_(*this, kNullCacheCapacity),
      setA_(*this),
      setB_(*this),
      regions_(*this, nullCache_) {
    // Must come first: the next two lines copy the root slot, which is null until the set is
    // selected.
    SelectCacheSet(0);
    slots.CurrentCodeCache = slots.RootCodeCache;
    slots.ConstantsDestination = slots.CurrentCodeCache;
}

void EmissionContext::UnregisterCache(EmitCache* cache) {
    // The remaining caches keep their order, and a pointer that is not in the list changes
    // nothing.
    allCaches_.erase(std::remove(allCaches_.begin(), allCaches_.end(), cache), allCaches_.end());
}

bool EmissionContext::WatchCompile() const { return links.reporter.WatchCompileMode != 0; }

ADDR24 EmissionContext::CurrentCodeAddress() const {
    return slots.CurrentCodeCache ? slots.CurrentCodeCache->CurrentAddress() : 0;
}

void EmissionContext::EmitCodeByte(uint8_t byte) {
    // With padding the opcode lands one address later: asked for at 0x1000, it leaves 0x00 there
    // and goes to 0x1001.
    if (links.padding.NeedsIoPrefixPadding(byte)) slots.CurrentCodeCache->PutByte(0x00);
    slots.CurrentCodeCache->PutByte(byte);
}

// The region of the cache holds the address: start <= address < start + size.
bool EmissionContext::RegionContains(EmitCache* cache, ADDR24 address) const {
    if (!cache) return false;
    const OriginDirective& region = cache->CurrentRegion();
    return !window.Addr24Less(address, region.start) &&
           window.Addr24Less(address, window.Addr24Add(region.start, region.size));
}

EmitCache& EmissionContext::PatchCacheFor(ADDR24 address) {
    if (!window.InWindow(address)) return memoryLinesActive_ ? *slots.WatchCodeCache : *slots.RootCodeCache;
    EmitCache* cache = slots.XmemCodeCache;
    if (RegionContains(slots.NodebugXmemCache, address)) cache = slots.NodebugXmemCache;
    // Tested last, so the debug cache wins if both regions hold the address; if neither does, the
    // xmem cache in use is taken.
    if (RegionContains(slots.DebugXmemCache, address)) cache = slots.DebugXmemCache;
    return *cache;
}

void EmissionContext::PatchBytes(ADDR24 address, uint32_t value, int count) {
    // Chosen once, by the first address, for all the bytes. Patching 0x1234 with a count of 2 at
    // 0x4000 puts 0x34 there and 0x12 at 0x4001. The count may not exceed 4, the width of the
    // value.
    EmitCache& cache = PatchCacheFor(address);
    for (int i = 0; i < count; ++i) {
        cache.PutByteAt(address, static_cast<uint8_t>(value >> (8 * i)));
        address = window.Addr24Add(address, 1);
    }
}

ADDR24 EmissionContext::ReserveRootVariableSpace(int32_t count) {
    EmitCache& variables = *slots.RootVarCache;
    // Signed, so a count larger than the address gives a negative number, which fails the limit
    // test, instead of wrapping to a high address. Landing exactly on the limit is allowed.
    const auto lowest = static_cast<int32_t>(window.Addr24ToPhysical(variables.CurrentAddress())) - count;
    if (lowest < static_cast<int32_t>(links.memory.DataLowLimit())) {
        links.reporter.ReportFatalError("%s", GetResourceString(kMsgRootVariablesPastLimit));
        return variables.CurrentAddress();
    }
    variables.PutRepeated(0x00, count);
    return variables.CurrentAddress();
}

EmitCache* EmissionContext::SelectCodeCache(ADDR24 address) {
    if (WatchCompile()) {
        slots.CurrentCodeCache = &nullCache_;
        nullCache_.SetAddress(address);
    } else if (EmitCache* cache = window.InWindow(address) ? slots.XmemCodeCache : slots.RootCodeCache) {
        slots.CurrentCodeCache = cache;
        cache->SetAddress(address);
    }
    // Unless constants are kept apart they follow the code, so in a watch compile they go to the
    // null cache too.
    slots.ConstantsDestination = links.memory.SeparateConstants() ? slots.ConstantsCache : slots.CurrentCodeCache;
    return slots.CurrentCodeCache;
}

void EmissionContext::SelectCacheSet(int mode) {
    if (mode == 0) {
        slots.RootCodeCache = &setA_.rootCode;
        slots.XmemCodeCache = &setA_.xmemCode;
        slots.WatchCodeCache = &setA_.watchCode;
        slots.ConstantsCache = &setA_.constants;
        slots.RootVarCache = &setA_.rootVariables;
        slots.WatchVarCache = &setA_.watchVariables;
    } else if (mode == 1 && IsTarvex() && !WatchCompile()) {
        // Only contents and positions are copied; the slots go on pointing at the first set.
        setB_.rootCode.CopyFrom(setA_.rootCode);
        setB_.watchCode.CopyFrom(setA_.watchCode);
        setB_.watchVariables.CopyFrom(setA_.watchVariables);
        setB_.rootVariables.CopyFrom(setA_.rootVariables);
        setB_.constants.CopyFrom(setA_.constants);
        // Once a debug or nodebug cache has taken the slot, the first set's xmem cache is no
        // longer the one in use and is not copied.
        if (slots.XmemCodeCache == &setA_.xmemCode) setB_.xmemCode.CopyFrom(setA_.xmemCode);
    }
}

void EmissionContext::SetUpForCompile(bool bios) {
    pageSwitchMissingReported = false;
    if (bios) {
        // A new BIOS drops what was kept from the last one. Its own state is complete only when
        // the next compile begins, so it is marked pending here and recorded then.
        biosEmission_ = BiosEmission{};
        biosEmission_.pending = true;
    } else if (biosEmission_.pending) KeepBiosEmission();
    else if (biosEmission_.kept) RestoreBiosEmission();
}

// The BIOS set's caches and the debug and nodebug xmem caches are the ones a
// program fills; the regions keep their own fill points.
void EmissionContext::KeepBiosEmission() {
    biosEmission_.pending = false;
    biosEmission_.kept = true;
    biosEmission_.slots = slots;
    for (EmitCache* cache : std::initializer_list<EmitCache*>{
             &setA_.rootCode, &setA_.xmemCode, &setA_.watchCode, &setA_.constants, &setA_.rootVariables,
             &setA_.watchVariables, slots.DebugXmemCache, slots.NodebugXmemCache})
        if (cache) biosEmission_.caches.emplace_back(cache, cache->SavePosition());
    // Regions declared after this moment are not in the list, so a later restore leaves their fill
    // points alone.
    for (const auto& region : regions_.List()) biosEmission_.regionFills.emplace_back(region.get(), region->currentAddress);
}

void EmissionContext::RestoreBiosEmission() {
    slots = biosEmission_.slots;
    for (const auto& [cache, position] : biosEmission_.caches) cache->RestorePosition(position);
    // Written after the caches are repositioned, so the recorded fill points are the values that
    // stand.
    for (const auto& [region, fill] : biosEmission_.regionFills) region->currentAddress = fill;
}

void EmissionContext::SwitchDebugXmemCache(bool debug) {
    if (!slots.DebugXmemCache || !slots.NodebugXmemCache) return;
    slots.XmemCodeCache->Flush();
    EmitCache* chosen = debug ? slots.DebugXmemCache : slots.NodebugXmemCache;
    const int32_t mode = debug ? kDebugModeDebug : kDebugModeNodebug;
    // Compared before the xmem slot changes below; afterwards the old cache could no longer be
    // recognised. Root code, if current, stays current.
    if (slots.CurrentCodeCache == slots.XmemCodeCache) slots.CurrentCodeCache = chosen;
    slots.XmemCodeCache = chosen;
    // A debug cache starts filling its region when it is first chosen.
    if (!chosen->Region())
        for (const auto& region : regions_.List())
            if (region->cache == chosen && region->debugMode == mode) {
                // Only the first region matching both cache and mode is taken. A cache that
                // already has a region skips this and goes on where it stopped.
                regions_.SelectOriginRegion(*region);
                break;
            }
}
