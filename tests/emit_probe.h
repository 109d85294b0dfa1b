// What the caches and the fixup tables keep for themselves: how many bytes
// a cache holds unflushed and how many it can hold, the kind it was made
// for, the spare cache set, the fixup records still open. For tests that
// check those states; the program reads them only inside the classes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cc_cache.h"
#include "cc_emit.h"
#include "cc_reloc.h"

class EmitCacheProbe {
public:
    static int16_t UsedLength(const CacheBuffer& cache) { return cache.usedLength_; }
    static int16_t Capacity(const CacheBuffer& cache) { return cache.capacity_; }
    static int KindIndex(const EmitCache& cache) { return cache.kindIndex_; }
    // The second cache set: selecting set 1 on the Tarvex copies the BIOS set into it.
    static CacheSet& SpareSet(EmissionContext& emission) { return emission.setB_; }
};

class FixupTablesProbe {
public:
    static std::size_t LocalCount(const FixupTables& fixups) { return fixups.localFixups_.size(); }
    static std::size_t GlobalCount(const FixupTables& fixups) { return fixups.globalFixups_.size(); }
};
