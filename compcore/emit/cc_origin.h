// Origin regions. The BIOS lays out target memory with origin directives
// ("#rcodorg", "#xcodorg", "#wcodorg", "#rvarorg", "#wvarorg", "#rconorg"):
// each names a region of one kind, where it starts, how large it is and
// which region continues it. The caches write straight into these regions,
// there being no linker. Here: the list of regions, the directive parser,
// moving a cache from one region to another, and the overlap check run at
// the end of a compilation (logical addresses first, then physical ones).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cc_addr24.h"
#include "message_ids.h"

class DirectiveMacros;
class EmissionContext;
class EmitCache;
class IdentifierScanner;
class MessageReporter;
class ScanState;
class XmemCache;

enum RegionDebugMode : int32_t {
    kDebugModeAll = 0,
    kDebugModeDebug = 1,
    kDebugModeNodebug = 2,
};

// One declared memory region.
struct OriginDirective {
    std::string name;
    int32_t kind = 0;
    ADDR24 start = 0;           // page = segment, logical = offset, as written
    ADDR24 currentAddress = 0;  // where filling goes on when the region is activated again
    EmitCache* cache = nullptr; // the cache that fills it
    int32_t size = 0;
    int32_t debugMode = kDebugModeAll;
    OriginDirective* followOn = nullptr;  // takes over when this region is full
    uint8_t splitbin = 0;                 // the binary image is split at this region
    // Made by the compile driver where the processor has no origin
    // directives; such regions cover whole areas and are not checked for
    // overlaps.
    bool implicit = false;

    bool FillsUpward() const;
};

// The directive number reader: the value of the constant expression at the
// scan cursor; a name there is fatal error 427.
class OriginNumberReader {
public:
    virtual ~OriginNumberReader() = default;
    virtual int32_t ReadDirectiveValue() = 0;
};

// What an origin directive is read with: the front end's scan cursor, name
// reader, macro expansion, number reader and reporter.
struct OriginDirectiveInput {
    ScanState& scan;
    IdentifierScanner& names;
    DirectiveMacros& macros;
    OriginNumberReader& numbers;
    MessageReporter& reporter;
};

class OriginRegions {
public:
    // The placeholder region is bound to the null cache.
    OriginRegions(EmissionContext& context, EmitCache& nullCache);
    OriginRegions(const OriginRegions&) = delete;
    OriginRegions& operator=(const OriginRegions&) = delete;

    // The rest of the directive line at the scan cursor (after the word).
    void ParseOriginDirective(int kind, EmitCache& cache, OriginDirectiveInput& input);
    // Segment and offset numbers; page = low byte of the segment.
    ADDR24 ParseSegmentAddress(OriginDirectiveInput& input);

    // Binds the region's cache to it at the region's current address, or
    // past the bytes kept clear when it would start below their end.
    void SelectOriginRegion(OriginDirective& region);
    // Bytes no cache may fill (the pointer check's page map), from start up
    // to end, until the regions are reset.
    void KeepClear(ADDR24 start, ADDR24 end);
    // Before each compilation: every cache loses its region, the list empties.
    void ResetOriginRegions();
    // After each compilation: overlaps by logical, then physical address.
    void CheckOriginOverlaps();
    int FindOriginRegion(const std::string& name) const;
    // A 16-bit root address with the page of the root-variable region when
    // it lies inside it, else page 0.
    ADDR24 RootAddressToAddr24(uint16_t logical) const;

    // Adds a region the compile driver makes itself (a processor without
    // origin directives): bound to no cache until selected.
    OriginDirective& DeclareRegion(const std::string& name, int kind, ADDR24 start, int32_t size, EmitCache& cache);

    OriginDirective& Placeholder() { return placeholder_; }
    // Declaration order; the addresses stay valid until the next reset.
    const std::vector<std::unique_ptr<OriginDirective>>& List() const { return regions_; }
    int SplitCount() const { return splitCount_; }

    // Low and high end of a region (by its cache's fill direction).
    ADDR24 LowEnd(const OriginDirective& region) const;
    ADDR24 HighEnd(const OriginDirective& region) const;

private:
    void ParseRegionBody(OriginDirectiveInput& input);
    void ParseRegionSize(OriginDirectiveInput& input);
    void ParseFollows(OriginDirectiveInput& input);
    bool ParseActivation(OriginDirectiveInput& input);
    bool ParseDebugMode(OriginDirectiveInput& input);
    XmemCache& MakeDebugCache();
    void CheckOverlapPass(std::vector<const OriginDirective*>& regions, bool physical);
    void MovePastKeptBytes(EmitCache& cache, const OriginDirective& region);

    EmissionContext& context_;
    OriginDirective placeholder_;
    std::vector<std::unique_ptr<OriginDirective>> regions_;
    OriginDirective* parsed_ = nullptr;  // the region the current directive names or creates
    int splitCount_ = 0;
    std::vector<std::unique_ptr<XmemCache>> debugCaches_;  // every debug and nodebug cache made, kept to the end
    ADDR24 keptStart_ = 0;  // the bytes kept clear; none while both are equal
    ADDR24 keptEnd_ = 0;
};
