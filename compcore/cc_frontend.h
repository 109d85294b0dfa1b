// The compiler's front end wired together: the line sources with the library
// module sources, the line reader, conditional compilation, the directive
// dispatch and the macro expander, all over one scan cursor. The compile
// driver and the preprocess test driver (tools/vlwpp) build one of these and
// hand it the rest of the compiler through FrontEndNeighbours.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "cc_block.h"
#include "cc_direct.h"
#include "cc_er.h"
#include "cc_in.h"
#include "cc_lib.h"
#include "cc_modsrc.h"
#include "cc_reader.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_settings.h"
#include "cc_stab.h"
#include "cc_status.h"

// The scan cursor as ReadIdentifier reads names through it.
class ScanCursorIdentifiers : public IdentifierScanner {
public:
    ScanCursorIdentifiers(ScanState& scan, LineReader& reader, BlockBalance& blocks)
        : scan_(scan), reader_(reader), blocks_(blocks) {}

    unsigned char Peek(std::size_t ahead = 0) const override;
    void Skip() override { ++scan_.ScanCursor; }
    void Consume() override;
    void SkipBlanks() override { reader_.SkipBlanks(); }
    uint32_t ClassOf(unsigned char c) const override { return scan_.CharClassTable[c]; }

private:
    ScanState& scan_;
    LineReader& reader_;
    BlockBalance& blocks_;
};

// What the rest of the compiler gives the front end.
struct FrontEndNeighbours {
    DirectiveParser& parser;
    DirectiveTarget& target;
    DirectiveDriver& driver;
    LineSourceServices& services;
    ModuleLinkServices& pendingNames;  // the fixup table's unresolved global names
};

// Until the preprocessor is wired in: lines pass unexpanded.
class UnexpandedLines : public DirectiveMacros {
public:
    explicit UnexpandedLines(ScanState& scan) : scan_(scan) {}
    void ExpandLine() override;
    void ParseDefine() override {}
    void RemoveMacro(const char*) override {}
    void ClearCacheMacroTable() override {}

private:
    ScanState& scan_;
};

class CompilerFrontEnd : public ActiveLineReader, private LibraryHost {
public:
    CompilerFrontEnd(const FrontEndSettings& settings, const FrontEndNeighbours& neighbours,
                     vl::ProgressText* progress = nullptr);
    CompilerFrontEnd(const CompilerFrontEnd&) = delete;
    CompilerFrontEnd& operator=(const CompilerFrontEnd&) = delete;

    // Reads the library directory file beside the program into the library
    // indexes; 1 when there is no directory file. Failures of the xErr family
    // (a library that cannot be scanned) pass on to the caller.
    uint16_t ReadLibraryDirectory(const std::string& programDirectory);

    // Sets the tables up for a compilation and starts the line sources;
    // without the prologue the first line read is the program's first.
    void BeginCompilation(bool withPrologue = true);
    // Defines an object-like macro, as the project's defines do.
    void DefineMacro(const char* name, const char* text);
    // Reads on to the next text for the parser: the active lines are read,
    // the directive lines handled, and the first other line is expanded and
    // left at the scan cursor. False when the input has ended.
    bool NextParserLine();
    void EndCompilation();

    // The file whose lines are being read.
    const std::string& CurrentFileName() const { return sources.CurrentSourceFile.name; }

    // ---- the reading layers (ActiveLineReader) ----
    void ReadActiveLine() override;
    void ProcessDirectives() override { dispatch.ProcessDirectives(); }

    const FrontEndSettings& settings;
    Diagnostics diagnostics;
    CompileStatus status;
    ScanState scan;
    MessageReporter reporter;
    BlockBalance blocks;
    LibraryLinks libraryLinks;
    LibraryIndexes libraryIndexes;
    LibraryModuleSources moduleSources;
    LineSources sources;
    LineReader reader;
    ScanCursorIdentifiers identifiers;
    UnexpandedLines macros;
    DirectiveDispatch dispatch;

private:
    // ---- LibraryHost ----
    bool EditorTextModified(const char*) override { return false; }
    bool CompilingBios() override { return neighbours_.driver.CompilingBios(); }
    bool CompileBiosFirst() override { return neighbours_.driver.CompileBiosFirst(); }
    std::string LibraryDirectoryFile() override { return libraryDirectoryFile_; }
    void ReportFatalErrorAt(int line, int column, const char* text) override;

    FrontEndNeighbours neighbours_;
    std::string libraryDirectoryFile_;
};

// The rest of the compiler as a run that only preprocesses sees it: no code
// is generated and nothing is placed; the code attributes, the counters and
// the processor choice are kept; the program comes from a file; the names a
// program would leave unresolved are given by the caller.
class PreprocessOnlyNeighbours final : public DirectiveParser,
                                       public DirectiveTarget,
                                       public DirectiveDriver,
                                       public LineSourceServices,
                                       public ModuleLinkServices {
public:
    explicit PreprocessOnlyNeighbours(const FrontEndSettings& settings);

    FrontEndNeighbours Neighbours() { return {*this, *this, *this, *this, *this}; }
    // The scan cursor that constant expressions are read at, and where their
    // errors go; attached once the front end exists.
    void AttachScan(ScanState& scan, MessageReporter& reporter) {
        scan_ = &scan;
        reporter_ = &reporter;
    }
    // Opens the program file; false when it cannot be read.
    bool OpenProgram(const std::string& path);
    // A name the program leaves unresolved, so that the module that defines
    // it is read after the program.
    void Need(const std::string& name) { pending_.push_back(name); }

    bool compilingBios = false;
    CodeAttributeBytes codeAttributes;
    int16_t noIxWord = 0;
    int16_t functionCounter = 0;
    bool tarvex = true;

    // ---- DirectiveParser ----
    CodeAttributeBytes& CodeAttributes() override { return codeAttributes; }
    void SetNoIxWord(int16_t value) override { noIxWord = value; }
    void SetFunctionCounter(int16_t value) override { functionCounter = value; }
    int32_t EvaluateConstantExpression() override;
    void HandleKillDirective() override {}
    void HandleFuncchainDirective() override {}
    void HandleMakechainDirective() override {}
    void HandleMemmapDirective() override {}
    void HandleClassDirective() override {}

    // ---- DirectiveTarget ----
    void SelectTargetCpu(int z180) override { tarvex = z180 == 0; }
    bool TargetIsTarvex() override { return tarvex; }
    void EndProgramCode() override {}
    void BeginBiosCode() override {}
    bool BiosCodeMode() override { return compilingBios; }
    void FlushCache(CacheSlot) override {}
    uint32_t CacheAddress(CacheSlot) override { return 0; }
    void SetCacheAddress(CacheSlot, uint32_t) override {}
    bool CacheOnPlaceholderRegion(CacheSlot) override { return true; }
    bool CacheAtRegionStart(CacheSlot) override { return true; }
    void SwitchDebugXmemCache(bool) override {}
    void ParseOriginDirective(int, CacheSlot) override {}
    uint32_t ParseSegmentAddress() override { return 0; }
    void SelectCodeCache(uint32_t) override {}
    void SetVariableOrigin(uint32_t) override {}
    JumpFixup EmitJump(uint32_t, uint8_t opcode, bool) override { return {opcode, 0}; }
    uint16_t XmemWindowStart() override { return 0xE000; }
    uint32_t Addr24Add(uint32_t address, int32_t offset) override {
        return address + static_cast<uint32_t>(offset);
    }
    uint32_t Addr24ToPhysical(uint32_t address) override { return address & 0xFFFFF; }
    void SetRootCodeEnd(uint16_t) override {}
    void SetBiosCodeEnd(uint32_t) override {}

    // ---- DirectiveDriver ----
    bool CompilingBios() override { return compilingBios; }
    bool TargetlessBuildActive() override { return false; }
    bool CompileBiosFirst() override { return false; }
    bool IncludeBiosActive() override { return false; }
    uint8_t OutputFileFlags() override { return 0; }
    uint32_t CommandModeWord() override { return 0; }
    void SetRamsSetting(uint16_t) override {}
    void SetRootVariableStart(uint32_t) override {}
    void ResetProgramSymbols() override {}
    void ClearBiosMarkerFlag() override {}
    void SetBiosLoaded(bool) override {}
    void SetBiosReloadNeeded(bool) override {}

    // ---- LineSourceServices ----
    std::string MainFileName() override { return mainFile_; }
    std::istream* ProgramStream() override { return &program_; }
    uint32_t SaveCodeAttributes() override { return codeAttributes.first | codeAttributes.second << 8; }
    void RestoreCodeAttributes(uint32_t saved) override;
    void ClearCodeStepAttribute() override { codeAttributes.first &= static_cast<uint8_t>(~kCodeStep); }
    void ClearFunctionStepAttribute() override {}
    void SelectDebugModeOn() override { codeAttributes.first |= kCodeDebug; }
    void LineTableBeginSource(const std::string&, int, int, uint32_t) override {}
    void LineTableEndSource(int, int, uint32_t) override {}
    uint32_t CurrentCodeAddress() override { return 0; }
    EditorLines* GetEditor(const char*, int) override { return nullptr; }
    std::string ExecutionFile() override { return {}; }

    // ---- ModuleLinkServices ----
    void PruneResolvedGlobals() override {}
    bool PopPendingGlobal(std::string& name) override;

private:
    ScanState* scan_ = nullptr;
    MessageReporter* reporter_ = nullptr;
    std::string mainFile_;
    std::ifstream program_;
    std::vector<std::string> pending_;  // taken in the order given
};
