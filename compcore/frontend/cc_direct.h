// Directive dispatch: the step between the conditional reader and the parser.
// ProcessDirectives looks at each line that conditional compilation let
// through. A line opening with '#' and a keyword from the table in this module
// is carried out here, and the following line gets the same look; the first
// line that is no such directive is macro-expanded and left at the scan cursor
// for the parser. The parser's own directives (#asm, #endasm, #precompile and
// the like) are not in the table: they are expanded and passed on as text.
//
// Simple directives change state right here; the rest reach their owners
// (code generation, emission, the compile driver) through the interfaces
// below, which those modules implement as they arrive.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cc_er.h"
#include "cc_cond.h"  // DirectiveExpressionEvaluator
#include "cc_in.h"
#include "cc_reader.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_vocab.h"
#include "message_ids.h"

// The preprocessor's part: line expansion, #define and #undef.
class DirectiveMacros {
public:
    virtual ~DirectiveMacros() = default;
    // Expands the logical line from the scan cursor on (the whole line when
    // the cursor stands at its start); the cursor moves to the expansion.
    virtual void ExpandLine() = 0;
    // The #define or #undef line at the scan cursor, after the keyword; after
    // #undef the cursor stands after the name.
    virtual void ParseDefine() = 0;
    virtual void Undefine() = 0;
};

// The parser's handlers of "#use" and of the message directives ("#error",
// "#warns", "#warnt", "#fatal"): the rest of the line at the scan cursor,
// which they expand themselves. The parser owns the one implementation; a
// run that only preprocesses is handed it too.
class TextDirectiveHandlers {
public:
    virtual ~TextDirectiveHandlers() = default;
    virtual void HandleUseDirective() = 0;
    virtual void HandleMessageDirective(int kind) = 0;
};

// The parser's state and handlers that directives reach. Its constant
// expressions (EvaluateConstantExpression: the 32-bit value of the one at the
// scan cursor; a text that is not constant is reported, message 427) serve
// #if and #elif too.
class DirectiveParser : public DirectiveExpressionEvaluator, public TextDirectiveHandlers {
public:
    virtual CodeAttributeBytes& CodeAttributes() = 0;
    virtual void SetNoIxWord(int16_t value) = 0;
    virtual void SetFunctionCounter(int16_t value) = 0;
    // #KILL, #funcchain, #makechain, #memmap, #class: the rest of the line
    // at the scan cursor.
    virtual void HandleKillDirective() = 0;
    virtual void HandleFuncchainDirective() = 0;
    virtual void HandleMakechainDirective() = 0;
    virtual void HandleMemmapDirective() = 0;
    virtual void HandleClassDirective() = 0;
    // "#debug" and "#nodebug": debug code on or off in the record. The
    // parser also refuses debug code for a compilation without it and
    // switches the xmem cache to match; without a parser the two bits
    // simply follow the flag.
    virtual void SelectDebugMode(DeclarationAttributes& attributes, bool on) {
        attributes.first = static_cast<uint8_t>(on ? attributes.first | kCodeDebug : attributes.first & ~kCodeDebug);
    }
};

// Code generation, the emission caches and their origin regions, the target
// processor and the memory map. Addresses are ADDR24 values (page << 16 |
// 16-bit logical address).
class DirectiveTarget {
public:
    virtual ~DirectiveTarget() = default;
    // The target processor: 1 selects the Z180, 0 the Tarvex.
    virtual void SelectTargetCpu(int z180) = 0;
    virtual bool TargetIsTarvex() = 0;
    // Switches between placing program code and BIOS code.
    virtual void EndProgramCode() = 0;
    virtual void BeginBiosCode() = 0;
    virtual bool BiosCodeMode() = 0;
    // Emission caches.
    virtual void FlushCache(CacheSlot slot) = 0;
    virtual uint32_t CacheAddress(CacheSlot slot) = 0;
    // Keeps the xmem code region's bytes from start up to end free of code:
    // the xmem code cache goes on at end, and so does every cache that
    // starts filling that region below end later (a debug or nodebug
    // region's own cache).
    virtual void ReserveXmemBytes(uint32_t start, uint32_t end) = 0;
    virtual bool CacheOnPlaceholderRegion(CacheSlot slot) = 0;
    virtual bool CacheAtRegionStart(CacheSlot slot) = 0;
    // With debug and nodebug xmem regions declared: flushes the xmem cache
    // and switches its slot to the region of that debug mode.
    virtual void SwitchDebugXmemCache(bool debug) = 0;
    // Origin directives: the rest of the line at the scan cursor.
    virtual void ParseOriginDirective(int kind, CacheSlot slot) = 0;
    virtual uint32_t ParseSegmentAddress() = 0;
    virtual void SelectCodeCache(uint32_t address) = 0;
    virtual void SetVariableOrigin(uint32_t address) = 0;
    virtual JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) = 0;
    // Addresses.
    virtual uint16_t XmemWindowStart() = 0;
    virtual uint32_t Addr24Add(uint32_t address, int32_t offset) = 0;
    virtual uint32_t Addr24ToPhysical(uint32_t address) = 0;
    // The memory map's root code end word and the end of the BIOS code.
    virtual void SetRootCodeEnd(uint16_t end) = 0;
    virtual void SetBiosCodeEnd(uint32_t physical) = 0;
};

// The compile driver and the environment.
class DirectiveDriver {
public:
    virtual ~DirectiveDriver() = default;
    virtual bool CompilingBios() = 0;
    virtual bool TargetlessBuildActive() = 0;
    virtual bool CompileBiosFirst() = 0;
    virtual bool IncludeBiosActive() = 0;
    virtual uint8_t OutputFileFlags() = 0;  // bit 0: ROM layout
    virtual void SetRamsSetting(uint16_t page) = 0;
    virtual void SetRootVariableStart(uint32_t address) = 0;
    virtual void ResetProgramSymbols() = 0;
    virtual void ClearBiosMarkerFlag() = 0;
    virtual void SetBiosLoaded(bool loaded) = 0;
    virtual void SetBiosReloadNeeded(bool needed) = 0;
    // The libraries a BIOS compile names with "#use", upper-cased, each once;
    // the driver checks them for changes before it compiles the BIOS again.
    virtual std::vector<std::string>& BiosLibraryList() = 0;
};

// The modules the dispatch works with.
struct DirectiveLinks {
    ScanState& scan;
    MessageReporter& reporter;
    Diagnostics& diagnostics;
    LineReader& reader;
    LineSources& sources;
    DirectiveMacros& macros;
    DirectiveParser& parser;
    DirectiveTarget& target;
    DirectiveDriver& driver;
};

// Kinds of the message directives.
enum MessageDirectiveKind : int {
    kMessageError = 0,
    kMessageSeriousWarning = 1,
    kMessageTrivialWarning = 2,
    kMessageFatal = 3,
};

class DirectiveDispatch {
public:
    static constexpr int kPragmaEchoLimit = 222;

    explicit DirectiveDispatch(const DirectiveLinks& links) : links_(links) {}

    // At the reset of the compiler tables for a compilation.
    void Reset() { KillAllBiosSymbols = 0; }

    // Handles the directive lines at LineStart; returns with the scan cursor
    // on program text.
    void ProcessDirectives();
    // The operand at the scan cursor: a name is reported (427) as a fatal
    // error (severity 0), an error (1) or a trivial warning (2) and gives 0;
    // otherwise the value of the 32-bit constant expression there.
    int32_t ReadDirectiveValue(int severity);

    // #debug and #nodebug, handed to the parser.
    void SelectDebugMode(CodeAttributeBytes& attributes, bool on) { links_.parser.SelectDebugMode(attributes, on); }
    // The 16-bit and the 32-bit value of the constant expression at the scan
    // cursor plus offset, read without leaving the line.
    int16_t ParseDirectiveNumber(int offset);
    int32_t ParseDirectiveLong(int offset);

    uint8_t KillAllBiosSymbols = 0;  // every BIOS symbol lookup gives its default
    uint8_t DataWaitsUsed = 0;
    JumpFixup BiosEndJump;  // the jump at the end of the BIOS, patched by the top level
    // The 256-byte table area of the pointer write check's page map, which
    // the start-up code writes and every checked store reads: on the Tarvex
    // kept by the BIOS's first xmem code region, on the Z180 taken from the
    // root variables when the BIOS is compiled; 0 while there is none.
    uint32_t StartupTableAddress = 0;

private:
    // One row of the dispatch table. The rows are tried in their order; a
    // keyword matches only at the very start of the line, in its exact case,
    // as a whole word.
    struct Row {
        const char* keyword;
        bool tarvexOnly;          // on the Z180 the line goes on to the parser as text
        bool restIsProgramText;   // the rest of the line is scanned, not skipped
        void (DirectiveDispatch::*handler)();
    };
    static const Row kRows[];

    const Row* MatchDirective();
    void Expand() { links_.macros.ExpandLine(); }
    // Skips spaces and tabs at the scan cursor, counting them; never reads a line.
    void SkipSpacesAndTabs();
    // The end of the identifier that starts, after blanks, at the text, or
    // none; moves nothing.
    const char* ScanIdentifier(const char* text) const;

    void Undefine();
    void Pragma();
    void RejectInclude();
    void Use();
    void Define();
    void Message(int kind);
    void Error();
    void SeriousWarning();
    void TrivialWarning();
    void Fatal();
    void SetUseIx(bool on);
    void UseIx();
    void NoUseIx();
    void SetLineNumber();
    void SetFunctionNumber();
    void Funcchain();
    void Makechain();
    void Kill();
    void Debug();
    void NoDebug();
    void SetStep(bool on);
    void Step();
    void NoStep();
    void Memmap();
    void Class();
    void Corg();
    void Dorg();
    void Origin(int kind, CacheSlot slot);
    void RcodOrg();
    void XcodOrg();
    void ReserveStartupTable();
    void WcodOrg();
    void RconOrg();
    void RvarOrg();
    void WvarOrg();
    void KillAll();
    void NoKillAll();

    void DataWaits();
    void CompileBios();
    void CompileProgram();
    void IgnoreRestOfPragma();

    DirectiveLinks links_;
};
