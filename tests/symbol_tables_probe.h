// Reads the sizes the symbol tables chose for their areas and the undo list
// of the global mark: states the tables keep for themselves.
#pragma once
#include <cstddef>

#include "cc_stab.h"

class SymbolTablesProbe {
public:
    static std::size_t UndoCount(const SymbolTables& tables) { return tables.undoList_.size(); }
    static std::size_t UndoCapacity(const SymbolTables& tables) { return tables.undoCapacity_; }
    static std::size_t EntryAreaSize(const SymbolTables& tables) { return tables.entryAreaSize_; }
    static const char* NameAreaBegin(const SymbolTables& tables) { return tables.names_.get(); }
    static std::size_t NameAreaSize(const SymbolTables& tables) { return tables.nameAreaSize_; }
};
