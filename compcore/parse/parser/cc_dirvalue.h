// Directive values for a front end that only preprocesses (the tools vlwpp
// and vlwasm): #if, #elif and the directives that take a number are compiled
// by the expression compiler as in a compilation, so that both always agree.
// Nothing is placed: code and constants go to the null cache, generated lines
// are dropped, and names are looked up in tables of its own, which hold only
// what the expressions themselves declare.
#pragma once
#include <cstdarg>
#include <memory>

#include "cc_addrdir.h"
#include "cc_asmsymbols.h"
#include "cc_emit.h"
#include "cc_parser.h"
#include "cc_frontend.h"
#include "cc_image.h"
#include "cc_lineaccess.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_reloc.h"
#include "cc_stab.h"
#include "cc_stubs.h"
#include "cc_tag.h"

class DirectiveValueCompiler final : public DirectiveExpressionEvaluator,
                                     private FixupNeighbours,
                                     private StatementMarkTarget,
                                     private TrialRecords,
                                     private ExpressionContext,
                                     private CompileSwitches,
                                     private BiosSymbolLookup,
                                     private GeneratedLineEntry,
                                     private CodeOutput,
                                     private DeclarationServices,
                                     private StaticStorage,
                                     private DataSymbolRecorder,
                                     private CofunctionWaits,
                                     private CostateWaitServices {
public:
    explicit DirectiveValueCompiler(CompilerFrontEnd& frontEnd);
    DirectiveValueCompiler(const DirectiveValueCompiler&) = delete;
    DirectiveValueCompiler& operator=(const DirectiveValueCompiler&) = delete;

    int32_t EvaluateConstantExpression() override;

private:
    // ---- FixupNeighbours ----
    bool NoBouncers() override { return false; }
    symbol* LookupGlobalSymbol(const char* name) override { return routines_.LookupGlobalSymbol(name); }
    bool ReadingProgramSource() override { return false; }
    bool FindLibraryDeclaration(const char*, LibraryDeclaration&) override { return false; }
    void PatchFarJump(const JumpFixup&, ADDR24, uint16_t) override {}

    // ---- StatementMarkTarget: an expression marks no statement ----
    uint32_t CurrentCodeAddress() override { return emission_.CurrentCodeAddress(); }
    void EmitNop() override {}
    void EmitDebugRestart() override {}
    void LineTableAddStatement(const std::string&, uint16_t, uint16_t, uint32_t) override {}

    // ---- TrialRecords: nothing is recorded ----
    std::size_t LineTableCount() override { return 0; }
    void CutLineTable(std::size_t) override {}
    std::size_t ListingLineCount() override { return 0; }
    void CutListingLines(std::size_t) override {}

    // ---- ExpressionContext ----
    bool SegmentMode() override { return false; }
    bool InSliceBody() override { return false; }
    bool ReadingMemoryLines() override { return false; }
    bool PointerTypeChecks() override { return true; }
    bool WriteChecksWanted() override { return false; }
    ADDR24 WriteCheckTable() override { return 0; }
    int16_t FrameBase() override { return 0; }
    void SetFrameBase(int16_t) override {}

    // ---- CofunctionWaits: a wait is no constant ----
    void CompileWaitfordone(object& operand, int) override {
        operand = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    }

    // ---- CostateWaitServices: a directive value stands in no costatement ----
    bool HasCostateContext() override { return false; }
    bool InEverytime() override { return false; }
    void LoadCostateDataAddress() override {}
    void EmitYieldGiveUp() override {}

    // ---- CompileSwitches ----
    bool TargetIsTarvex() override { return emission_.IsTarvex(); }
    bool DataWaitsUsed() override { return false; }

    // ---- BiosSymbolLookup: no BIOS was compiled ----
    int32_t LookupBiosSymbol(const char*, int32_t defaultValue) override { return defaultValue; }

    // ---- GeneratedLineEntry and CodeOutput: generated lines are dropped ----
    int EmitAsmText(const char*) override { return 0; }
    void EmitCodeByte(uint8_t byte) override { emission_.EmitCodeByte(byte); }
    void EmitAsmLine(const char*) override {}
    void DefineLabelHere(const char*) override {}

    // ---- DeclarationServices, StaticStorage, DataSymbolRecorder: the type
    // names of casts and sizeof may define tags, but nothing is placed ----
    bool CompileXdataDeclaration() override { return false; }
    void SelectDebugMode(DeclarationAttributes&, bool) override {}
    bool ParseDeclarationMemoryClass() override { return false; }
    int CompileFunctionDefinition(int, int32_t, uint16_t, uint16_t) override { return 0; }
    bool TargetIsZ180() const override { return !emission_.IsTarvex(); }
    bool WarnMissingStorageClass() const override { return false; }
    uint32_t ConstantsAddress() override { return emission_.CurrentCodeAddress(); }
    uint32_t ReserveRootVariableSpace(int32_t) override { return 0; }
    bool XmemCodeCacheCurrent() override { return false; }
    void SelectRootCodeCache() override {}
    void SelectXmemCodeCache() override {}
    void DefineSymbol(const char*, uint32_t) override {}
    void RecordDataSymbol(symbol&, const char*) override {}
    void RecordCall(const char*) override {}

    // Code and constants go to the null cache.
    void SelectNullCache();

    // Directive values place nothing: no declared object is measured.
    class UnmeasuredSymbols final : public ReportingSymbolServices {
    public:
        using ReportingSymbolServices::ReportingSymbolServices;
        int16_t DeclaredSize(const symbol&) const override { return 0; }
    };

    CompilerFrontEnd& frontEnd_;
    UnmeasuredSymbols symbolServices_;
    SymbolTables symbols_;
    FunctionContext function_;
    TagTables tags_{function_.scopeLevel};
    NoOpcodeHook opcodeHook_;
    SwitchInPlace retry_;
    NoPadding padding_;
    FixedMemoryConfiguration memory_;
    EmissionContext emission_;
    MemoryImage image_{emission_.window};
    AddressDirectories directories_{emission_};
    GlobalRoutineSymbols routines_{symbols_};
    FixupTables fixups_;
    StubsAndLiterals stubs_{emission_, fixups_, *this};
    ParseState parseState_;
    ExpandedLineAccess expandedLine_{frontEnd_};
    ParseUtilities util_;
    // Directive values call no functions; conversions warn as by default.
    FixedTypeChecks checks_{0, 1};
    NoCofunctionCallSteps noCofunctionSteps_;
    ParserCompilers compilers_;
};

// The evaluator for a front end that only preprocesses (a DirectiveEvaluatorFactory).
std::unique_ptr<DirectiveExpressionEvaluator> MakeDirectiveValueCompiler(CompilerFrontEnd& frontEnd);
