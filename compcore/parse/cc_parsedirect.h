// The directives whose operands the parser reads: "#KILL" (BIOS symbols
// dropped), "#funcchain" and "#makechain" (function chains) from the
// directive dispatch, and "#precompile" (library functions made part of the
// BIOS) from the top level. Each starts with the cursor behind its keyword,
// reads its operands on the directive's own line only, and leaves the rest
// of the line to its caller.
#pragma once
#include <cstdint>
#include <string>

#include "cc_direct.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_stab.h"
#include "cc_status.h"

enum : int {
    kMsgChainBiosNotLoaded = 2029,
    kMsgChainNameExpected = 2030,
    kMsgChainFunctionExpected = 2048,
    kMsgPrecompileUnknown = 2130,
    kMsgPrecompileNameExpected = 2131,
    kMsgPrecompileOutsideBios = 3039,
    kStrPrecompiling = 4006,
};

// What these directives change outside the parser.
class ParseDirectiveServices {
public:
    virtual ~ParseDirectiveServices() = default;
    // The environment's answer: the BIOS is loaded on the board.
    virtual bool BiosLoaded() = 0;
    virtual void KillBiosSymbol(const char* name) = 0;
    virtual void DeclareFunctionChain(const std::string& chain) = 0;
    virtual void AddChainFunction(const std::string& chain, const std::string& function) = 0;
    // Until the top level ends, definitions mark their symbols precompiled.
    virtual void SetPrecompileFlag() = 0;
    // Asks for the run-time routine, so that its library module is compiled.
    virtual void RequestRoutine(const char* name) = 0;
    // The code caches forget the last reference they made.
    virtual void ClearLastReference() = 0;
};

struct ParseDirectiveLinks {
    ScanState& scan;
    IdentifierScanner& cursor;  // reads at scan.ScanCursor
    MessageReporter& reporter;
    SymbolTables& symbols;
    CompileStatus& status;
    DirectiveDriver& driver;
    ParseDirectiveServices& services;
};

class ParseTimeDirectives {
public:
    static constexpr int kKillNameLimit = 32;

    explicit ParseTimeDirectives(const ParseDirectiveLinks& links) : links_(links) {}

    void HandleKillDirective();
    void HandleFuncchainDirective();
    void HandleMakechainDirective();
    void HandlePrecompileDirective();

private:
    void SkipSpacesAndTabs();
    // A name on this line into the buffer (kNameBufferSize bytes); false when none stands there.
    bool ReadNameOnLine(char* buffer);
    void PrecompileName(const char* name);

    ParseDirectiveLinks links_;
};
