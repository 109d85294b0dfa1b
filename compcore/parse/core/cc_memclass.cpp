/*
 * Decides whether the next item goes to root or xmem and whether locals are auto or static, and
 * keeps the outcome in the shared ParseState. A directive changes the top of its stack, and
 * DefaultMemoryClass hands that entry to ApplyMemoryClass, which turns it into the kCodeXmem bit.
 * Anymem stays undecided until then, as the answer depends on where root code stands at that
 * moment.
 */
#include "cc_memclass.h"

void MemoryClasses::HandleMemmapDirective() {
    HandleClassStackDirective(&MemoryClasses::ParseMemoryClassKeyword, links_.state.MemoryClassStack,
                              links_.state.MemoryClassTop, kMemoryRoot);
}

void MemoryClasses::HandleClassDirective() {
    HandleClassStackDirective(&MemoryClasses::ParseStorageClassKeyword, links_.state.StorageClassStack,
                              links_.state.StorageClassTop, kStorageAuto);
}

// A bare class word replaces the top entry, push adds one and pop drops one.
template <std::size_t N>
void MemoryClasses::HandleClassStackDirective(KeywordParser parser, std::array<uint16_t, N>& stack,
                                              int16_t& top, uint16_t fallback) {
    ParseUtilities& util = links_.util;
    auto read = [&] {
        // A missing or unknown word yields the fallback, so kNoClassKeyword never gets onto a
        // stack: "#memmap banked" means root.
        const uint16_t value = (this->*parser)();
        return value == kNoClassKeyword ? fallback : value;
    };
    util.SkipSpacesAndTabs();
    if (util.MatchKeyword("push")) {
        util.SkipSpacesAndTabs();
        // The room is checked before the operand is read, so a refused "push anymem" leaves
        // AnymemLimit as it was. With N = 20, a push at top 19 is refused.
        if (top >= static_cast<int16_t>(N - 1)) {
            ReportParseError(links_.reporter, kMsgClassStackFull);
            return;
        }
        const uint16_t value = read();
        stack[static_cast<std::size_t>(++top)] = value;
    } else if (util.MatchKeyword("pop")) {
        util.SkipSpacesAndTabs();
        // Entry 0 is never dropped, so DefaultMemoryClass still has an entry to read.
        if (top == 0) {
            ReportParseError(links_.reporter, kMsgClassStackEmpty);
            return;
        }
        --top;
    } else {
        stack[static_cast<std::size_t>(top)] = read();
    }
}

uint16_t MemoryClasses::ParseMemoryClassKeyword() {
    ParseUtilities& util = links_.util;
    if (util.MatchKeyword("root")) return kMemoryRoot;
    if (util.MatchKeyword("xmem")) return kMemoryXmem;
    if (!util.MatchKeyword("anymem")) return kNoClassKeyword;
    const int64_t limit = links_.numbers.ParseDirectiveLong(0);
    // A limit out of range is reported, yet the class is still anymem and the former limit stays
    // in force.
    if (limit < 0 || limit > kAnymemLimitMaximum)
        ReportParseError(links_.reporter, kMsgAnymemLimitRange);
    else
        links_.state.AnymemLimit = static_cast<uint32_t>(limit);
    return kMemoryAnymem;
}

uint16_t MemoryClasses::ParseStorageClassKeyword() {
    ParseUtilities& util = links_.util;
    if (util.MatchKeyword("auto")) return kStorageAuto;
    if (util.MatchKeyword("static")) return kStorageStatic;
    return kNoClassKeyword;
}

bool MemoryClasses::ParseDeclarationMemoryClass() {
    const uint16_t memoryClass = ParseMemoryClassKeyword();
    if (memoryClass == kNoClassKeyword) return false;
    links_.state.CurrentMemoryClass = memoryClass;
    ApplyMemoryClass(memoryClass);
    return true;
}

void MemoryClasses::ApplyMemoryClass(uint16_t memoryClass) {
    ParseState& s = links_.state;
    bool xmem;
    // Watch mode comes first: it overrides even an explicit xmem.
    if (s.WatchModeWord != 0) {
        xmem = false;
    } else if (memoryClass & kMemoryAnymem) {
        if (links_.emission.BiosCodeMode()) {
            xmem = false;
        } else {
            // Root while the limit still fits below the end of the root code region.
            const uint32_t logical = links_.emission.RootCodeAddress() & 0xFFFF;
            const uint32_t regionEnd = static_cast<uint32_t>(links_.emission.RootCodeRegionSize()) & 0xFFFF;
            // With limit 0x1000 and region end 0x6000, code at 0x5000 just fits and stays in root;
            // at 0x5001 the sum 0x6001 sends it to xmem.
            xmem = logical + s.AnymemLimit > regionEnd;
        }
    } else {
        xmem = (memoryClass & kMemoryXmem) != 0;
    }
    if (xmem)
        s.DeclaredAttributes.first |= kCodeXmem;
    else
        s.DeclaredAttributes.first &= static_cast<uint8_t>(~kCodeXmem);
}

uint16_t MemoryClasses::DefaultMemoryClass() const {
    return links_.state.MemoryClassStack[static_cast<std::size_t>(links_.state.MemoryClassTop)];
}

void MemoryClasses::SetStorageClass(uint16_t storageClass) {
    ParseState& s = links_.state;
    s.StorageClassStack[static_cast<std::size_t>(s.StorageClassTop)] = storageClass;
}

void MemoryClasses::SelectDebugMode(DeclarationAttributes& attributes, bool on) {
    const bool debug = on && links_.environment.CompileState == 0;
    if (debug)
        attributes.first |= kCodeDebug;
    else
        attributes.first &= static_cast<uint8_t>(~kCodeDebug);
    // The cache follows the mode in force, not the one asked for: with a nonzero CompileState, on
    // = true still selects the nodebug cache.
    links_.emission.SwitchDebugXmemCache(debug);
}

void MemoryClasses::ResetDeclarationDefaults() {
    ParseState& s = links_.state;
    // Only the entry under each top is replaced; the tops and the entries below remain.
    if (s.MemoryClassTop < ParseState::kClassStackSize)
        s.MemoryClassStack[static_cast<std::size_t>(s.MemoryClassTop)] = kMemoryAnymem;
    if (s.StorageClassTop < ParseState::kClassStackSize)
        s.StorageClassStack[static_cast<std::size_t>(s.StorageClassTop)] = kStorageAuto;
    s.DefaultAttributes.second &= static_cast<uint8_t>(~kCodeUseIx);
}
