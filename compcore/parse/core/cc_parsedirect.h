// The directives whose operands the parser reads: "#use" (a library), the
// message directives, "#KILL" (BIOS symbols dropped), "#funcchain" and
// "#makechain" (function chains) from the directive dispatch, and
// "#precompile" (library functions made part of the BIOS) from the top level.
// Each starts with the cursor behind its keyword (after the line's expansion
// where the dispatch expands it), reads its operands on the directive's own
// line only, and leaves the rest of the line to its caller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "cc_direct.h"
#include "cc_frontend.h"
#include "cc_in.h"
#include "cc_literal.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_stab.h"
#include "cc_status.h"
#include "message_ids.h"

struct TextDirectiveLinks {
    ScanState& scan;
    DirectiveMacros& macros;  // the line's expansion
    MessageReporter& reporter;
    StringBodyReader& strings;  // reads at scan.ScanCursor
    LineSources& sources;       // UseLibrary
    DirectiveDriver& driver;    // CompilingBios, BiosLibraryList
};

// "#use" and the message directives: the one implementation, for the
// compiler and for a run that only preprocesses.
class TextDirectives final : public TextDirectiveHandlers {
public:
    static constexpr std::size_t kUseNameSize = 260;
    static constexpr std::size_t kMessageTextSize = 80;

    explicit TextDirectives(const TextDirectiveLinks& links) : links_(links) {}

    // A quoted name ends at the closing quote, a bare one at a blank.
    void HandleUseDirective() override;
    // The text up to a closing quote or the line end, reported where it
    // starts; "#fatal" then ends the compilation.
    void HandleMessageDirective(int kind) override;

private:
    void SkipSpacesAndTabs();
    // The place just after the directive's keyword, taken before the
    // expansion rewrites the line: a missing name is reported there.
    std::pair<uint16_t, uint16_t> PlaceAfterKeyword();
    // Consumes an opening quote; true when one stood there.
    bool TakeQuote();
    void NoteBiosLibrary(const char* name);

    TextDirectiveLinks links_;
};

// The text directives of a run that only preprocesses, over the front end's
// own cursor (see PreprocessOnlyFrontEnd).
std::unique_ptr<TextDirectiveHandlers> MakeTextDirectives(CompilerFrontEnd& frontEnd, DirectiveDriver& driver);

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
