/*
 * Turns origin directives into regions, binds regions to the emission caches and checks them for
 * overlaps. A directive either declares a region or activates one declared before; while it is
 * read, parsed_ carries the region from one parsing method to the next. A cache is bound to one
 * region at a time, and a region that gives up its cache keeps the address reached there. Caches,
 * slots and follow-on links hold plain pointers, so regions are allocated singly and must be
 * unbound before they are destroyed.
 */
#include "cc_origin.h"

#include <algorithm>
#include <new>

#include "cc_cache.h"
#include "cc_direct.h"
#include "cc_emit.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_stab.h"
#include "resources.h"
#include "xerr.h"

namespace {

constexpr int32_t kLargestRegionSize = 0xFFFFF;
constexpr uint16_t kDebugCacheCapacity = 4096;

void SkipSpacesAndTabs(ScanState& scan) {
    while (*scan.ScanCursor == ' ' || *scan.ScanCursor == '\t') {
        ++scan.ScanCursor;
        ++scan.ScanColumn;
    }
}

// A name (rather than a number) starts at the cursor, after blanks.
bool NameFollows(const ScanState& scan) {
    // Looks ahead with a pointer of its own, so the cursor stays where it is for whichever reader
    // comes next.
    const char* p = scan.ScanCursor;
    while (*p && scan.IsBlank(*p)) ++p;
    return scan.HasClass(*p, kIdentifierStart);
}

bool MatchKeyword(OriginDirectiveInput& input, const char* word) {
    SkipSpacesAndTabs(input.scan);
    return input.scan.MatchWord(word) != 0;
}

// The physical value the overlap check gives every address.
uint32_t PagePhysical(ADDR24 address) {
    // The page counts for root addresses too, without asking the window: 0x10:0xE000 gives 0x10000
    // + 0xE000 = 0x1E000.
    return (uint32_t{Addr24Page(address)} * kPageSize + Addr24Offset(address)) & kPhysicalMask;
}

}  // namespace

bool OriginDirective::FillsUpward() const { return !cache || cache->FillsUpward(); }

OriginRegions::OriginRegions(EmissionContext& context, EmitCache& nullCache) : context_(context) {
    // The placeholder stays outside regions_, so no directive finds it by name and a reset does
    // not destroy it.
    placeholder_.name = "$nullorg";
    placeholder_.cache = &nullCache;
}

// ---- ends ----

ADDR24 OriginRegions::LowEnd(const OriginDirective& region) const {
    if (region.FillsUpward()) return region.start;
    // A region filled downward starts at its highest byte: start 0x8FFF and size 0x1000 give
    // 0x8000 as the low end.
    return context_.window.Addr24Add(region.start, -region.size + 1);
}

ADDR24 OriginRegions::HighEnd(const OriginDirective& region) const {
    // The end is the last byte inside the region: start 0x4000 and size 0x100 give 0x40FF.
    if (region.FillsUpward()) return context_.window.Addr24Add(region.start, region.size - 1);
    return region.start;
}

// ---- the directive ----

void OriginRegions::ParseOriginDirective(int kind, EmitCache& cache, OriginDirectiveInput& input) {
    ScanState& scan = input.scan;
    // Macros go first because the choice below depends on whether a name or a number follows. An
    // unexpanded macro in place of the segment would be taken for an activation word.
    input.macros.ExpandLine();
    SkipSpacesAndTabs(scan);
    char name[kNameBufferSize];
    // A directive never reads on into the next line: that line is not its own.
    if (!ReadIdentifier(input.names, name, false)) {
        input.reporter.ReportError("%s", GetResourceString(kMsgOriginWithoutName));
        return;
    }
    SkipSpacesAndTabs(scan);
    const int found = FindOriginRegion(name);
    parsed_ = found < 0 ? nullptr : regions_[static_cast<std::size_t>(found)].get();
    // A word after the name activates a known region, a number declares a new one. The other two
    // combinations, a word after an unknown name and a number after a known one, are errors.
    if (NameFollows(scan)) {
        if (!parsed_)
            input.reporter.ReportError("%s", FormatNumbered(kMsgRegionNotDeclared, name).c_str());
        else if (!ParseActivation(input))
            input.reporter.ReportError("%s", GetResourceString(kMsgRegionNeedsActivation));
    } else if (parsed_) {
        input.reporter.ReportError("%s", GetResourceString(kMsgRegionDeclaredTwice));
    } else {
        regions_.push_back(std::make_unique<OriginDirective>());
        parsed_ = regions_.back().get();
        parsed_->name = name;
        // Kind and cache are set before the body is read: activation in the same line needs the
        // cache, the debug words may replace it, and the kind decides whether those words are
        // allowed.
        parsed_->kind = kind;
        parsed_->cache = &cache;
        ParseRegionBody(input);
    }
    SkipSpacesAndTabs(scan);
    if (*scan.ScanCursor) input.reporter.ReportError("%s", GetResourceString(kMsgTextAfterOrigin));
}

ADDR24 OriginRegions::ParseSegmentAddress(OriginDirectiveInput& input) {
    // Two statements fix the order of reading, segment before offset; as arguments of one call
    // they could be read in either order.
    const int32_t segment = input.numbers.ReadDirectiveValue();
    const int32_t offset = input.numbers.ReadDirectiveValue();
    return MakeAddr24(static_cast<uint8_t>(segment), static_cast<uint16_t>(offset));
}

void OriginRegions::ParseRegionBody(OriginDirectiveInput& input) {
    parsed_->start = parsed_->currentAddress = ParseSegmentAddress(input);
    ParseRegionSize(input);
    // The optional parts are tried once each in this order: follows, then resume or apply, then
    // the debug words. A word out of order stays unread and is reported as text after the
    // directive.
    if (MatchKeyword(input, "follows")) ParseFollows(input);
    ParseActivation(input);
    if (ParseDebugMode(input) && parsed_->kind != kKindRootCode && parsed_->kind != kKindXmemCode)
        input.reporter.ReportError("%s", GetResourceString(kMsgRegionDebugModeNotCode));
}

void OriginRegions::ParseRegionSize(OriginDirectiveInput& input) {
    SkipSpacesAndTabs(input.scan);
    parsed_->size = input.numbers.ReadDirectiveValue();
    if (parsed_->size >= kLargestRegionSize)
        input.reporter.ReportSeriousWarning("%s", GetResourceString(kMsgRegionTooLarge));
    else if (parsed_->size == 0)
        input.reporter.ReportSeriousWarning("%s", GetResourceString(kMsgRegionSizeZero));
}

void OriginRegions::ParseFollows(OriginDirectiveInput& input) {
    SkipSpacesAndTabs(input.scan);
    char name[kNameBufferSize];
    if (!ReadIdentifier(input.names, name, false)) {
        input.reporter.ReportError("%s", GetResourceString(kMsgFollowsWithoutName));
        return;
    }
    const int found = FindOriginRegion(name);
    if (found < 0) {
        input.reporter.ReportError("%s", FormatNumbered(kMsgRegionNotDeclared, name).c_str());
        return;
    }
    // Looked for only after the name of a declared region.
    if (MatchKeyword(input, "splitbin")) {
        parsed_->splitbin = 1;
        ++splitCount_;
    }
    OriginDirective& before = *regions_[static_cast<std::size_t>(found)];
    if (before.followOn) input.reporter.ReportError("%s", GetResourceString(kMsgSecondFollower));
    // The link runs from the earlier region to the one being declared. There is room for one
    // follower, so a second one is reported and takes the place of the first.
    before.followOn = parsed_;
}

// Answers whether an activation word was there; parsed_ must be set. With resume the region goes
// on at its stored address, with apply that address is first set back to the start.
bool OriginRegions::ParseActivation(OriginDirectiveInput& input) {
    if (MatchKeyword(input, "resume")) {
        SelectOriginRegion(*parsed_);
        return true;
    }
    if (MatchKeyword(input, "apply")) {
        parsed_->currentAddress = parsed_->start;
        SelectOriginRegion(*parsed_);
        return true;
    }
    return false;
}

bool OriginRegions::ParseDebugMode(OriginDirectiveInput& input) {
    CacheSlots& slots = context_.slots;
    if (MatchKeyword(input, "debug")) {
        parsed_->debugMode = kDebugModeDebug;
        // The new cache goes into the region and the slot together, so both name the same one. The
        // word "all" makes no cache and leaves the region with the one it was given.
        parsed_->cache = slots.DebugXmemCache = &MakeDebugCache();
        return true;
    }
    if (MatchKeyword(input, "nodebug")) {
        parsed_->debugMode = kDebugModeNodebug;
        parsed_->cache = slots.NodebugXmemCache = &MakeDebugCache();
        return true;
    }
    if (MatchKeyword(input, "all")) {
        parsed_->debugMode = kDebugModeAll;
        return true;
    }
    return false;
}

XmemCache& OriginRegions::MakeDebugCache() {
    // Held by pointer, so that a cache keeps its address when the list grows; regions and slots
    // refer to it directly. The list is not emptied when the regions are reset.
    debugCaches_.push_back(std::make_unique<XmemCache>(context_, kDebugCacheCapacity));
    return *debugCaches_.back();
}

// ---- regions ----

int OriginRegions::FindOriginRegion(const std::string& name) const {
    for (std::size_t i = 0; i < regions_.size(); ++i)
        if (regions_[i]->name == name) return static_cast<int>(i);
    return -1;
}

// Neither looks for an existing region of that name nor selects the new one. A lookup finds the
// first of two equal names, and the reference returned is good until the regions are reset.
OriginDirective& OriginRegions::DeclareRegion(const std::string& name, int kind, ADDR24 start, int32_t size,
                                              EmitCache& cache) {
    regions_.push_back(std::make_unique<OriginDirective>());
    OriginDirective& region = *regions_.back();
    region.name = name;
    region.kind = kind;
    region.start = region.currentAddress = start;
    region.size = size;
    region.cache = &cache;
    return region;
}

void OriginRegions::SelectOriginRegion(OriginDirective& region) {
    if (&region == &placeholder_) return;
    EmitCache* cache = region.cache;
    // A region its cache is already bound to is left alone: no flush and no restart.
    if (!cache || cache->Region() == &region) return;
    // The order matters. The old region must take the address before the cache is moved, and the
    // flush comes before the new binding because the bytes still held were put for the old region.
    if (cache->Region()) cache->Region()->currentAddress = cache->CurrentAddress();
    cache->Flush();
    cache->BindRegion(&region);
    cache->RestartAtRegion();
    MovePastKeptBytes(*cache, region);
}

// The range is half open: `end` is the first address free again, and equal values mean that
// nothing is kept. One range is remembered, so a new call replaces the last.
void OriginRegions::KeepClear(ADDR24 start, ADDR24 end) {
    keptStart_ = start;
    keptEnd_ = end;
}

// A region holding the kept bytes is filled from their end when a cache
// would start below it: the bytes in front of them were skipped when they
// were kept.
void OriginRegions::MovePastKeptBytes(EmitCache& cache, const OriginDirective& region) {
    if (keptStart_ == keptEnd_ || !region.FillsUpward()) return;
    const Addr24Window& window = context_.window;
    // Compared by physical address, as the page is part of a 24-bit address and its plain value
    // does not give the place in memory. With a region at physical 0x14000 to 0x14FFF and 0x14100
    // up to 0x14200 kept, a cache at 0x14000 moves to 0x14200 and one at 0x14300 stays.
    const uint32_t kept = window.Addr24ToPhysical(keptStart_);
    const bool holds = window.Addr24ToPhysical(LowEnd(region)) <= kept && kept <= window.Addr24ToPhysical(HighEnd(region));
    if (holds && window.Addr24ToPhysical(cache.CurrentAddress()) < window.Addr24ToPhysical(keptEnd_))
        cache.SetAddress(keptEnd_);
}

void OriginRegions::ResetOriginRegions() {
    splitCount_ = 0;
    // Every cache, copies and snapshots included, lets go of the regions.
    for (EmitCache* cache : context_.AllCaches()) cache->BindRegion(nullptr);
    // Only after the loop above, since the caches point into these regions.
    regions_.clear();
    parsed_ = nullptr;
    keptStart_ = keptEnd_ = 0;
}

void OriginRegions::CheckOriginOverlaps() {
    std::vector<const OriginDirective*> copy;
    try {
        copy.reserve(regions_.size());
    } catch (const std::bad_alloc&) {
        // Running out of memory leaves here as the compiler's own exception. The loop below adds
        // at most the number reserved, so it allocates nothing more.
        THROW_AT(xNoMem);
    }
    for (const auto& region : regions_)
        if (!region->implicit) copy.push_back(region.get());
    // The passes read the first region without asking, so an empty list must stop here.
    if (copy.empty()) return;
    CheckOverlapPass(copy, false);
    CheckOverlapPass(copy, true);
}

// A region overlaps when its low end lies strictly below the highest end of
// the regions before it in the order of low ends.
void OriginRegions::CheckOverlapPass(std::vector<const OriginDirective*>& regions, bool physical) {
    MessageReporter& reporter = context_.links.reporter;
    // The logical pass drops the page: 0x10:0xE000 counts as 0xE000 there and as 0x1E000 in the
    // physical pass. The order therefore differs between the passes, and each sorts the list anew.
    auto key = [&](ADDR24 address) -> uint32_t { return physical ? PagePhysical(address) : Addr24Offset(address); };
    std::sort(regions.begin(), regions.end(), [&](const OriginDirective* a, const OriginDirective* b) {
        return key(LowEnd(*a)) < key(LowEnd(*b));
    });
    uint32_t highest = key(HighEnd(*regions[0]));
    uint32_t previous = highest;
    std::size_t highestIndex = 0;
    std::size_t previousIndex = 0;
    for (std::size_t i = 1; i < regions.size(); ++i) {
        const OriginDirective& region = *regions[i];
        // Extended-memory regions share the one logical window.
        if (!physical && Addr24Offset(region.start) >= context_.window.XmemWindowStart) break;
        const uint32_t high = key(HighEnd(region));
        if (high > highest) {
            highest = high;
            highestIndex = i;
        }
        const uint32_t low = key(LowEnd(region));
        if (low < previous) {
            reporter.ReportSeriousWarning(
                "%s", FormatNumbered(kMsgRegionsOverlap, regions[previousIndex]->name.c_str(), region.name.c_str(),
                                     physical ? "physical" : "logical", low)
                          .c_str());
        } else {
            previous = highest;
            previousIndex = highestIndex;
        }
    }
}

// Gives a 16-bit address the page of the root variable region if its offset lies within that
// region, both ends included, and page 0 otherwise. With variables filling downward from 3:0x8FFF
// over 0x1000 bytes, 0x8123 becomes 3:0x8123 and 0x7FFF becomes 0:0x7FFF.
ADDR24 OriginRegions::RootAddressToAddr24(uint16_t logical) const {
    const EmitCache* rootVariables = context_.slots.RootVarCache;
    const OriginDirective& region = rootVariables ? rootVariables->CurrentRegion() : placeholder_;
    const Addr24Window& window = context_.window;
    ADDR24 low;
    ADDR24 high;
    if (region.FillsUpward()) {
        low = region.start;
        high = window.Addr24Add(window.Addr24Add(region.start, region.size), -1);
    } else {
        low = window.Addr24Add(window.Addr24Add(region.start, -region.size), 1);
        high = region.start;
    }
    if (logical <= Addr24Offset(high) && logical >= Addr24Offset(low)) return MakeAddr24(Addr24Page(low), logical);
    return MakeAddr24(0, logical);
}
