/*
 * Keeps a list of code address ranges, one entry per AddFunctionRange call, and finds an entry by
 * name or by address. An entry takes its attributes and storage class from the sources at the
 * moment it is added. Lookups walk the list in the order added, so the earliest match wins, and
 * both address lookups go through RangeAt. The exit address is read from the global symbol table
 * and does not depend on the ranges.
 */
#include "cc_progsym.h"

#include <cstring>

// Four parameters share the type ADDR24 and come in another order than the fields, so a swapped
// pair still compiles. The returned reference holds until the ranges are cleared.
FunctionRange& ProgramSymbolMap::AddFunctionRange(uint16_t line, uint16_t column, ADDR24 rootEntry, ADDR24 codeStart,
                                                  ADDR24 codeEnd, ADDR24 dataStart, const char* name) {
    FunctionRange& range = ranges_.emplace_back();
    range.name = name;
    range.codeStart = codeStart;
    range.rootEntry = rootEntry;
    range.dataStart = dataStart;
    range.codeEnd = codeEnd;
    range.attributes = sources_.CurrentFunctionAttributes();
    range.line = line;
    range.column = column;
    range.storageClass = sources_.CurrentStorageClass();
    return range;
}

ADDR24 ProgramSymbolMap::FindFunctionStart(const char* name) const {
    for (const FunctionRange& range : ranges_)
        if (range.name == name) return range.codeStart;
    return 0;
}

// Inside means neither below codeStart nor above codeEnd, so a range whose two ends are equal
// still holds that one address.
const FunctionRange* ProgramSymbolMap::RangeAt(ADDR24 address) const {
    for (const FunctionRange& range : ranges_)
        if (!window_.Addr24Less(address, range.codeStart) && !window_.Addr24Less(range.codeEnd, address))
            return &range;
    return nullptr;
}

bool ProgramSymbolMap::GetFunctionKindAt(ADDR24 address, uint16_t& line, uint16_t& column) const {
    const FunctionRange* range = RangeAt(address);
    if (!range) return false;
    line = range->line;
    column = range->column;
    return true;
}

bool ProgramSymbolMap::FindFunctionAt(ADDR24 address, ADDR24& rootEntry, ADDR24& codeStart, ADDR24& dataStart,
                                      DeclarationAttributes* attributes, uint8_t* storageClass) const {
    const FunctionRange* range = RangeAt(address);
    if (!range) return false;
    rootEntry = range->rootEntry;
    codeStart = range->codeStart;
    dataStart = range->dataStart;
    if (attributes) *attributes = range->attributes;
    if (storageClass) *storageClass = range->storageClass;
    return true;
}

void ProgramSymbolMap::ResetProgramSymbols() {
    ClearBiosSymbols();
    const symbol* exit = sources_.FindGlobalSymbol(kExitSymbol);
    if (!exit) {
        // Returning before the assignment is what keeps the earlier exit address.
        reporter_.ReportSeriousWarning(kMsgExitSymbolMissing, kExitSymbol);
        return;
    }
    // A root address: its logical part is the address itself.
    ProgramExitAddress = Addr24Offset(exit->address);
}
