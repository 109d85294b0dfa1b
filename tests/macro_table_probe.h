// How many entries a macro table holds, for tests that check that clearing
// it frees its chains.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cc_macro.h"

class MacroTableProbe {
public:
    // Entries in use.
    template <typename V>
    static std::size_t CountEntries(const MacroSymbolTable<V>& table) {
        std::size_t count = 0;
        for (uint16_t bucket : table.usedBuckets_)
            for (const MacroSymbol<V>* e = table.buckets_[bucket]; e; e = e->next.get()) count += e->value ? 1 : 0;
        return count;
    }
    // Entries allocated beyond the first of each chain, used or free.
    template <typename V>
    static std::size_t CountChainedEntries(const MacroSymbolTable<V>& table) {
        std::size_t count = 0;
        for (uint16_t bucket : table.usedBuckets_)
            for (const MacroSymbol<V>* e = table.buckets_[bucket]->next.get(); e; e = e->next.get()) ++count;
        return count;
    }
};
