// The program symbol map: what a compile leaves for the debugger. Each
// compiled function with debug information has a range of code addresses;
// the watch compiler finds the function the program stopped in, and run
// control knows the program's exit address. The second half, the BIOS symbol
// table, is always empty here: every lookup answers its default.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "cc_addr24.h"
#include "cc_vocab.h"
#include "cc_pp.h"
#include "cc_stab.h"
#include "message_ids.h"

struct FunctionRange {
    std::string name;
    ADDR24 codeStart = 0;
    ADDR24 rootEntry = 0;  // the root stub of an xmem function
    ADDR24 dataStart = 0;  // the root variable cache's address when the code began
    ADDR24 codeEnd = 0;    // the last code byte (the start when there is no code)
    DeclarationAttributes attributes;  // the function's three attribute bytes
    uint16_t line = 0;  // of the declaration
    uint16_t column = 0;
    uint8_t storageClass = 0;
};

// What the map takes from the compiler as a range is added or the exit
// address is looked up.
class ProgramSymbolSources {
public:
    virtual ~ProgramSymbolSources() = default;
    virtual DeclarationAttributes CurrentFunctionAttributes() = 0;
    virtual uint8_t CurrentStorageClass() = 0;
    // The global table's entry of the name, or null.
    virtual const symbol* FindGlobalSymbol(const char* name) = 0;
};

class ProgramSymbolMap final : public BiosSymbolLookup {
public:
    static constexpr const char* kExitSymbol = "__xexit__";

    // The window compares addresses physically; 3037 goes to the reporter.
    ProgramSymbolMap(const Addr24Window& window, ProgramSymbolSources& sources, SymbolReporter& reporter)
        : window_(window), sources_(sources), reporter_(reporter) {}

    // Appended at the end, with the attributes and storage class current now.
    FunctionRange& AddFunctionRange(uint16_t line, uint16_t column, ADDR24 rootEntry, ADDR24 codeStart,
                                    ADDR24 codeEnd, ADDR24 dataStart, const char* name);
    void ClearFunctionRanges() { ranges_.clear(); }
    // The code start of the first range of exactly that name, else 0.
    ADDR24 FindFunctionStart(const char* name) const;
    // The first range holding the address (both ends included) fills the
    // outputs; without one they are left as they are and the answer is false.
    bool GetFunctionKindAt(ADDR24 address, uint16_t& line, uint16_t& column) const;
    bool FindFunctionAt(ADDR24 address, ADDR24& rootEntry, ADDR24& codeStart, ADDR24& dataStart,
                        DeclarationAttributes* attributes = nullptr, uint8_t* storageClass = nullptr) const;

    // Takes the exit address from "__xexit__"; without it, serious warning
    // 3037 and the old address stays. The function ranges are kept.
    void ResetProgramSymbols();

    // The BIOS symbol table. Nothing ever adds to it, so with or without
    // #KILLALL a lookup gives the default and nothing is killed.
    void ClearBiosSymbols() {}
    int32_t LookupBiosSymbol(const char*, int32_t defaultValue) override { return defaultValue; }
    int KillBiosSymbol(const char*) { return 0; }

    uint16_t ProgramExitAddress = 0;

private:
    const FunctionRange* RangeAt(ADDR24 address) const;

    const Addr24Window& window_;
    ProgramSymbolSources& sources_;
    SymbolReporter& reporter_;
    std::deque<FunctionRange> ranges_;  // in the order added; a deque keeps earlier ranges in place
};
