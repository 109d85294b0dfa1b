// The emission context: everything the compiler places bytes with, in one
// object. It holds the window of the compilation, the target CPU word, the
// static caches (two sets: the BIOS set and a spare one), the slots that
// name the caches in use for each kind of bytes, the origin regions, and the
// entry points that code generation, the
// parser and the assembler call: EmitCodeByte, the Patch family,
// ReserveRootVariableSpace and the cache selections.
#pragma once
#include <cstdint>
#include <vector>

#include "cc_addr24.h"
#include "cc_cache.h"
#include "cc_cpuword.h"
#include "cc_emitseams.h"
#include "cc_origin.h"

class MessageReporter;
class ScanState;

// The collaborators of emission. Every one is needed: the compiler gives
// each its own part; what places nothing (the directive values of the tools
// without a compiler, and tests) may take the plain ones of cc_emitseams.h.
struct EmissionLinks {
    MessageReporter& reporter;
    const ScanState& scan;  // SourceMode
    ImageSink& image;
    TargetReader& target;
    GeneratedLineEntry& lines;
    OpcodeByteHook& opcodeHook;
    StatementRetrySeam& retry;
    IoPrefixPadding& padding;
    MemoryConfigurationSeam& memory;
};

// The pointers through which all code reaches the caches. Debug and nodebug
// xmem caches exist once an "#xcodorg" directive made them.
struct CacheSlots {
    EmitCache* RootCodeCache = nullptr;
    EmitCache* WatchCodeCache = nullptr;
    EmitCache* XmemCodeCache = nullptr;
    EmitCache* ConstantsCache = nullptr;
    EmitCache* RootVarCache = nullptr;
    EmitCache* WatchVarCache = nullptr;
    EmitCache* ConstantsDestination = nullptr;
    EmitCache* CurrentCodeCache = nullptr;
    EmitCache* DebugXmemCache = nullptr;
    EmitCache* NodebugXmemCache = nullptr;
};

// One set of the static caches.
struct CacheSet {
    explicit CacheSet(EmissionContext& context);
    RootCache rootCode;
    XmemCache xmemCode;
    WatchCache watchCode;
    ConstantCache constants;
    VariableCache rootVariables;
    VariableCache watchVariables;
};

class EmissionContext {
public:
    explicit EmissionContext(const EmissionLinks& links);
    EmissionContext(const EmissionContext&) = delete;
    EmissionContext& operator=(const EmissionContext&) = delete;

    const EmissionLinks links;
    Addr24Window window;
    int32_t TargetCpuWord = kCpuZ180;
    bool IsTarvex() const { return TargetCpuWord == kCpuTarvex; }

    // ---- entry points ----

    // Appends an opcode byte to the current code cache (a 0x00 first when
    // the assembler asks for I/O prefix padding).
    void EmitCodeByte(uint8_t byte);
    // Overwrites bytes already emitted, low byte first, in the code cache
    // that serves the address.
    void PatchBytes(ADDR24 address, uint32_t value, int count);
    void PatchByte(ADDR24 address, uint8_t value) { PatchBytes(address, value, 1); }
    void PatchWord(ADDR24 address, uint16_t value) { PatchBytes(address, value, 2); }
    // Reserves root variable bytes (the cache grows down); answers the lowest
    // reserved address. Past the data low limit: fatal error 522, nothing
    // reserved.
    ADDR24 ReserveRootVariableSpace(int32_t count);
    // Root or xmem code cache by the address: it becomes the current code
    // cache, positioned at the address; the constants destination follows.
    // Answers the current code cache.
    EmitCache* SelectCodeCache(ADDR24 address);
    // 0: the slots point at the BIOS set; 1: on the Tarvex, outside watch
    // compiles, the BIOS set is copied into the spare set; else nothing.
    void SelectCacheSet(int mode);
    // Before each compile from a file. A program compile starts from the
    // caches and region fill points as the last BIOS compile left them, not
    // from where an earlier program stopped: the first program after a BIOS
    // keeps them, every later one goes back to them.
    void SetUpForCompile(bool bios);
    // With both debug and nodebug xmem caches made: flushes the xmem code
    // cache and makes the one of the mode the xmem code cache.
    void SwitchDebugXmemCache(bool debug);
    // The current address of the current code cache, 0 when there is none.
    ADDR24 CurrentCodeAddress() const;
    // While set, root patches go to the watch code cache (the function
    // compiler rebuilds a frame for a watch expression).
    void SetMemoryLinesActive(bool active) { memoryLinesActive_ = active; }
    // A watch expression is being compiled.
    bool WatchCompile() const;
    // The missing Z180 page-switch routine was reported in this compile.
    bool pageSwitchMissingReported = false;
    // Counts the times a cache was put at an address of its own choosing (set,
    // restored, copied from another) rather than going on where its last
    // byte went: what is known of the code emitted since a point (the
    // condition words) holds only while no cache was moved.
    uint32_t cacheMoves = 0;

    // ---- caches ----

    CacheSlots slots;
    EmitCache& NullCacheObject() { return nullCache_; }
    CacheSet& BiosSet() { return setA_; }
    // Every cache in existence (snapshots and debug caches included).
    const std::vector<EmitCache*>& AllCaches() const { return allCaches_; }

    OriginRegions& Regions() { return regions_; }
    const OriginRegions& Regions() const { return regions_; }

private:
    friend class EmitCache;  // registers itself for its lifetime
    friend class EmitCacheProbe;
    void RegisterCache(EmitCache* cache) { allCaches_.push_back(cache); }
    void UnregisterCache(EmitCache* cache);
    EmitCache& PatchCacheFor(ADDR24 address);
    bool RegionContains(EmitCache* cache, ADDR24 address) const;

    std::vector<EmitCache*> allCaches_;  // declared first: the caches below register in it
    NullCache nullCache_;
    CacheSet setA_;
    CacheSet setB_;
    OriginRegions regions_;
    bool memoryLinesActive_ = false;

    struct BiosEmission {
        bool pending = false;  // a BIOS compile ran; its state is still to be kept
        bool kept = false;
        CacheSlots slots;
        std::vector<std::pair<EmitCache*, EmitCache::Position>> caches;
        std::vector<std::pair<OriginDirective*, ADDR24>> regionFills;
    };
    void KeepBiosEmission();
    void RestoreBiosEmission();
    BiosEmission biosEmission_;
};
