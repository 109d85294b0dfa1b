// The records a map file holds before it is written, for tests that check
// what the compile handed it (entry sizes, the open entry, the order of the
// lists) where the written text would not tell them apart.
#pragma once
#include <memory>
#include <vector>

#include "cc_mapfile.h"

class MapFileProbe {
public:
    using Entries = std::vector<std::unique_ptr<MapFileEntry>>;
    static const MapFileEntry* CurrentMapEntry(const MapFile& map) { return map.current_; }
    static const Entries& RootFunctionList(const MapFile& map) { return map.rootFunctions_; }
    static const Entries& XmemFunctionList(const MapFile& map) { return map.xmemFunctions_; }
    static const Entries& MacroList(const MapFile& map) { return map.macros_; }
    static const std::vector<DataSymbolRecord>& DataSymbolList(const MapFile& map) { return map.dataSymbols_; }
    static MapNameMasking& Masking(const MapFile& map) { return map.masking_; }
};
