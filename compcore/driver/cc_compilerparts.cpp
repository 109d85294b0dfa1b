/*
 * Connects the compiler's pieces: small adapter classes answer one piece's questions by reading or
 * calling the objects another piece owns. Answers are worked out at the moment of the call, so
 * they follow the state of the running compile, and the objects handed to the constructors must
 * outlive the adapters. Some state ties the adapters together: the run flags silence the line
 * table and the function starts during a watch compile, and the map position's function-start flag
 * is raised around one map call. Checkpoints, symbol marks and counts must be taken before the
 * matching rollback or cut.
 */
#include "cc_compilerparts.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <set>

#include "cc_asm.h"
#include "cc_cgemit.h"
#include "cc_chains.h"
#include "cc_config.h"
#include "cc_emit.h"
#include "cc_frontend.h"
#include "cc_functions.h"
#include "cc_lib.h"
#include "cc_memclass.h"
#include "cc_parsehooks.h"
#include "cc_parser.h"
#include "cc_progsym.h"
#include "cc_stubs.h"
#include "cc_xdata.h"
#include "message_ids.h"
#include "resources.h"

namespace {

// The main program's own text is being read (not a library, not the BIOS's
// prologue).
bool MainProgramBeingRead(const LineSources& sources) {
    // The state alone does not decide: a current source with mainProgram unset answers false even
    // while the state is kReadingProgram.
    return sources.LineSourceState == kReadingProgram && sources.CurrentSourceFile.mainProgram;
}

}  // namespace

const char* CompileMapPosition::CurrentFileName() {
    // Between sources the diagnostics carry a stand-in name, which is no file.
    const filenm_rec* file = frontEnd_.diagnostics.CurrentCompiledFile();
    const std::string& name = frontEnd_.diagnostics.GetDiagnosticFileName();
    if (!file || name == GetResourceString(kMsgNoFileName)) return nullptr;
    return name.c_str();
}

bool CompileMapPosition::CurrentSourceLine(int32_t& line) {
    const ScanState& scan = frontEnd_.scan;
    line = scan.CurrentLine();
    // LineStart may be null, and then there is no text to look at and the current line stands.
    if (functionStart && scan.LineStart) {
        bool braceOnly = true;
        // Text after the cursor plays no part, so "{ x = 1;" read just past its brace still counts
        // as a brace alone. The cast matters because isspace is undefined for negative char
        // values.
        for (const char* p = scan.LineStart; p < scan.ScanCursor && *p; ++p)
            braceOnly = braceOnly && (*p == '{' || std::isspace(static_cast<unsigned char>(*p)));
        if (braceOnly && line > 1) --line;
    }
    return true;
}

// copyName serves as a yes-or-no here: its text is not passed on. A non-null value files the entry
// as a static local under the name of the function being compiled, a null one as a global.
void ProgramRecords::RecordDataSymbol(symbol& entry, const char* copyName) {
    if (copyName)
        map_.MapFileAddStaticLocal(entry, function_.name);
    else
        map_.MapFileAddGlobalSymbol(entry);
}

// Gives the assembler's last global label its end address in the map. The label is forgotten after
// the map call, not before, because its name is read from the assembler for that call. With no
// label pending nothing is recorded.
void ProgramRecords::ClosePendingAsmLabel(uint32_t address) {
    if (assembler_.LastGlobalLabel().empty()) return;
    map_.MapFileSetFunctionEnd(assembler_.LastGlobalLabel().c_str(), address);
    assembler_.ForgetLastGlobalLabel();
}

// The flag is up just for this one call, so that a line the map asks for meanwhile is that of the
// function's name. Left set, it would shift the lines of later records whose cursor stands after a
// lone brace.
void ProgramRecords::MapFileAddFunction(const char* name, uint32_t address) {
    position_.functionStart = true;
    map_.MapFileAddFunction(name, address, MapEntryKind::kCFunction);
    position_.functionStart = false;
}

// The driver's listing and the hooks' generated lines are checkpointed together and rolled back
// together. Doing one without the other would leave a statement compiled again in one of them
// twice.
void StatementRollback::CheckpointRomOutput() {
    driver_.CheckpointRomOutput();
    hooks_.CheckpointGeneratedLines();
}

void StatementRollback::RollbackRomOutput() {
    driver_.RollbackRomOutput();
    hooks_.RollbackGeneratedLines();
}

bool ParseSourceControl::RewindToLastProgramLine() { return frontEnd_.sources.RewindToLastProgramLine(); }

bool ParseSourceControl::LinkingEarly() { return frontEnd_.sources.LineSourceState == kLinkingEarly; }

// The chains this compile places are code the map lists like a global
// label, so that a call of a chain shows in the call graph.
void ParseCodeEmission::EmitFunctionChains() {
    // Taken before anything is emitted: it is the border that tells chains placed by this call
    // from those placed earlier.
    const uint32_t before = emission_.slots.RootCodeCache->CurrentAddress();
    // The names are copied into a local set first, so the loop below does not depend on what
    // emission leaves in the chains object.
    const std::set<std::string> names = chains_.Names();
    chains_.EmitFunctionChains();
    for (const std::string& name : names) {
        const symbol* entry = symbols_.PeekSymbol(symbols_.global, name.c_str());
        // Passes over names that have no symbol, whose value is zero, or whose address lies below
        // the starting point. With a start of 0x1200, a chain at 0x1200 is listed and one at
        // 0x11F0 is not. The null test must come first, as the others read the entry.
        if (!entry || entry->value == 0 || entry->address < before) continue;
        // The entry is made before its end is set, since the end is filed under the same name.
        map_.MapFileAddFunction(name.c_str(), entry->address, MapEntryKind::kAssemblyLabel);
        map_.MapFileSetFunctionEnd(name.c_str(), entry->endAddress);
    }
}

// A "#precompile" name is referenced only so that the module defining it is
// compiled. No code holds that reference, so its fixup must patch nothing:
// a patch site at the current address would overwrite whatever code is
// emitted there next.
void CompileDirectiveAnswers::RequestRoutine(const char* name) {
    parts_.compilers.mover.RuntimeRoutineAddress(name, kFixNoPatch, 0);
}

// Keeps just the file name, in upper case, so "math.lib" and "MATH.LIB" from two directories give
// one entry. The list stays in order of first use. Outside a BIOS compile it is left untouched.
void CompileLineSources::LibraryUsed(const std::string& libraryPath) {
    if (!environment_.CompilingBios) return;
    const std::string name = UpperCased(FileNameOf(libraryPath));
    if (std::find(biosLibraries_.begin(), biosLibraries_.end(), name) == biosLibraries_.end())
        biosLibraries_.push_back(name);
}

void CompileHooks::GeneratedLine(uint32_t /*address*/, const char* /*text*/) {}

// Zero goes with the empty cut below: a trial that notes this count and later cuts back to it
// changes nothing. An override that counts lines needs a matching override of the cut.
std::size_t CompileHooks::GeneratedLineCount() { return 0; }

void CompileHooks::CutGeneratedLines(std::size_t) {}

void CompileHooks::CheckpointGeneratedLines() {}

void CompileHooks::RollbackGeneratedLines() {}

// The run flags are kept by reference and not read here, so one object serves both ordinary and
// watch compiles.
WatchSilencedLineTable::WatchSilencedLineTable(CompileLineTable& table, const CompileRunFlags& run)
    : table_(table), run_(run) {}

void WatchSilencedLineTable::LineTableReset() { Current().LineTableReset(); }

void WatchSilencedLineTable::LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) {
    Current().LineTableBeginSource(file, line, column, address);
}

void WatchSilencedLineTable::LineTableEndSource(int line, int column, uint32_t address) {
    Current().LineTableEndSource(line, column, address);
}

void WatchSilencedLineTable::LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column,
                                                   uint32_t address) {
    Current().LineTableAddStatement(file, line, column, address);
}

void WatchSilencedLineTable::LineTableWrite(std::ostream& out) { Current().LineTableWrite(out); }

// During a watch compile this is 0, whatever the real table holds, and the cut that goes with it
// reaches the empty table too.
std::size_t WatchSilencedLineTable::LineTableCount() { return Current().LineTableCount(); }

void WatchSilencedLineTable::CutLineTable(std::size_t count) { Current().CutLineTable(count); }

void WatchSilencedLineTable::LineTableSnapshot() { Current().LineTableSnapshot(); }

void WatchSilencedLineTable::LineTableRollback() { Current().LineTableRollback(); }

// Chooses the table afresh on each call, so a change of watchCompile takes effect with the next
// record. The flag must therefore stay the same between a snapshot and its rollback, or between a
// count and its cut; otherwise the two halves would go to different tables.
CompileLineTable& WatchSilencedLineTable::Current() {
    return run_.watchCompile ? static_cast<CompileLineTable&>(none_) : table_;
}

CompiledFunctionContext::CompiledFunctionContext(FunctionContext& function, ParseState& parse,
                                                 const CompilerSettings& config, const EnvironmentState& environment,
                                                 EmissionContext& emission, CompilerFrontEnd& frontEnd)
    : function_(function),
      parse_(parse),
      config_(config),
      environment_(environment),
      emission_(emission),
      frontEnd_(frontEnd) {}

bool CompiledFunctionContext::SegmentMode() { return function_.segmentMode; }

bool CompiledFunctionContext::InSliceBody() { return parse_.costate.SliceFlag != 0; }

bool CompiledFunctionContext::ReadingMemoryLines() { return function_.memoryLines; }

bool CompiledFunctionContext::PointerTypeChecks() { return config_.tcptr != 0; }

// Both conditions must hold: the attributes now in force ask for store checks, and IncludeBiosFlag
// is nonzero. With the flag at zero the answer is false whatever the attributes say.
bool CompiledFunctionContext::WriteChecksWanted() {
    return AttributesCheckStores(parse_.FunctionAttributes) && environment_.IncludeBiosFlag != 0;
}

// Read from the directive state when asked, so a checked store gets the address known at the time
// it is compiled.
ADDR24 CompiledFunctionContext::WriteCheckTable() { return frontEnd_.dispatch.StartupTableAddress; }

int16_t CompiledFunctionContext::FrameBase() { return function_.frameBase; }

// Writes into the FunctionContext itself, so whoever else holds that object sees the new base at
// once.
void CompiledFunctionContext::SetFrameBase(int16_t value) { function_.frameBase = value; }

WaitfordoneServices::WaitfordoneServices(WaitfordoneCompiler& waitfordone, ParseState& parse, FunctionContext& function,
                                         FunctionCompilers& functions)
    : waitfordone_(waitfordone), parse_(parse), function_(function), functions_(functions) {}

void WaitfordoneServices::CompileWaitfordone(object& result, int firstOnly) {
    waitfordone_.CompileWaitfordone(result, firstOnly);
}

// A null CurrentContext means there is no costatement context; the pointer is tested and not
// followed.
bool WaitfordoneServices::HasCostateContext() { return parse_.costate.CurrentContext != nullptr; }

bool WaitfordoneServices::InSliceBody() { return parse_.costate.SliceFlag != 0; }

bool WaitfordoneServices::InEverytime() { return function_.inEverytime; }

void WaitfordoneServices::LoadCostateDataAddress() { functions_.costate.LoadCostateDataAddress(); }

void WaitfordoneServices::EmitYieldGiveUp() { functions_.costate.GiveUpProcessor("waitfordone"); }

CacheStaticStorage::CacheStaticStorage(EmissionContext& emission, FixupTables& fixups)
    : emission_(emission), fixups_(fixups) {}

// Goes through the ConstantsDestination slot on each call, so the address follows the slot when it
// is pointed at another cache.
uint32_t CacheStaticStorage::ConstantsAddress() { return emission_.slots.ConstantsDestination->CurrentAddress(); }

uint32_t CacheStaticStorage::ReserveRootVariableSpace(int32_t size) { return emission_.ReserveRootVariableSpace(size); }

// Compares the caches themselves, not their addresses. Ask before SelectRootCodeCache, because
// selecting the root cache changes the answer and a caller could no longer tell whether to switch
// back.
bool CacheStaticStorage::XmemCodeCacheCurrent() {
    return emission_.slots.CurrentCodeCache == emission_.slots.XmemCodeCache;
}

// SelectCodeCache takes an address rather than a cache, so the root cache's own current address is
// passed and emission goes on where that cache stopped.
void CacheStaticStorage::SelectRootCodeCache() {
    emission_.SelectCodeCache(emission_.slots.RootCodeCache->CurrentAddress());
}

void CacheStaticStorage::SelectXmemCodeCache() {
    emission_.SelectCodeCache(emission_.slots.XmemCodeCache->CurrentAddress());
}

// The kind is fixed to kFixGlobal; a caller has no way to define a local name through here.
void CacheStaticStorage::DefineSymbol(const char* name, uint32_t address) {
    fixups_.DefineSymbol(name, address, kFixGlobal);
}

DeclarationHandOver::DeclarationHandOver(XdataCompiler& xdata, MemoryClasses& classes, FunctionCompilers& functions,
                                         EmissionContext& emission, const FrontEndSettings& settings,
                                         const EnvironmentState& environment, CompilerFrontEnd& frontEnd)
    : xdata_(xdata),
      classes_(classes),
      functions_(functions),
      emission_(emission),
      settings_(settings),
      environment_(environment),
      frontEnd_(frontEnd) {}

bool DeclarationHandOver::CompileXdataDeclaration() { return xdata_.CompileXdataDeclaration(); }

void DeclarationHandOver::SelectDebugMode(DeclarationAttributes& attributes, bool on) {
    classes_.SelectDebugMode(attributes, on);
}

bool DeclarationHandOver::ParseDeclarationMemoryClass() { return classes_.ParseDeclarationMemoryClass(); }

int DeclarationHandOver::CompileFunctionDefinition(int form, int32_t baseType, uint16_t storageClass,
                                                   uint16_t memoryClass) {
    return functions_.definitions.CompileFunctionDefinition(form, baseType, storageClass, memoryClass);
}

// The processor test has two outcomes: whatever is not a Tarvex counts as a Z180. A third
// processor would be taken for a Z180 here and in DefinitionSettings.
bool DeclarationHandOver::TargetIsZ180() const { return !emission_.IsTarvex(); }

// With the setting at zero there is no warning. With it on, a BIOS compile warns wherever the
// declaration stands, while any other compile warns for sources such as libraries and stays quiet
// in the main program's own text.
bool DeclarationHandOver::WarnMissingStorageClass() const {
    return settings_.StorageClassWarning != 0 &&
           (environment_.CompilingBios || !MainProgramBeingRead(frontEnd_.sources));
}

DefinitionSettings::DefinitionSettings(const CompilerSettings& config, const FrontEndSettings& settings,
                                       EmissionContext& emission, const EnvironmentState& environment,
                                       const CompileRunFlags& run, CompilerFrontEnd& frontEnd, MemoryClasses& classes,
                                       ParseState& parse)
    : config_(config),
      settings_(settings),
      emission_(emission),
      environment_(environment),
      run_(run),
      frontEnd_(frontEnd),
      classes_(classes),
      parse_(parse) {}

bool DefinitionSettings::PrototypeChecks() { return config_.tcprot != 0; }

bool DefinitionSettings::PointerTypeChecks() { return config_.tcptr != 0; }

// The same condition stands in TargetSwitches::NoBouncers and FixupQuestions::NoBouncers. Change
// the three together, or definitions, code generation and fixups will disagree about bouncers.
bool DefinitionSettings::NoBouncersInForce() { return settings_.NoBouncers && emission_.IsTarvex(); }

bool DefinitionSettings::TargetIsZ180() { return !emission_.IsTarvex(); }

// True just when all three hold: a BIOS is being compiled, it is not a compile that puts the BIOS
// first, and no BIOS is loaded. Once IsBiosLoaded is set the answer turns false, even within the
// same compile.
bool DefinitionSettings::SegmentsRefused() {
    return environment_.CompilingBios && !environment_.CompileBiosFirst && !environment_.IsBiosLoaded;
}

bool DefinitionSettings::PrecompileMode() { return run_.precompileMode; }

// Looks at the reading state and not at the mainProgram mark, so it is wider than
// MainProgramBeingRead. Library bodies count; the early linking state does not.
bool DefinitionSettings::ReadingProgramOrModuleBody() {
    const int16_t state = frontEnd_.sources.LineSourceState;
    return state == kReadingProgram || state == kReadingLibraryBodies;
}

// Works on the attributes of the declaration being parsed, where DeclarationHandOver lets its
// caller name the attributes to change.
void DefinitionSettings::SelectDebugMode(bool on) { classes_.SelectDebugMode(parse_.DeclaredAttributes, on); }

CompileMapPosition::CompileMapPosition(CompilerFrontEnd& frontEnd) : frontEnd_(frontEnd) {}

// The position must be the very object the map file asks for its lines. With another one, raising
// functionStart in MapFileAddFunction would have no effect.
ProgramRecords::ProgramRecords(MapFile& map, CompileMapPosition& position, FunctionContext& function,
                               Assembler& assembler, ProgramSymbolMap& programSymbols, FunctionChains& chains,
                               std::vector<ADDR24>& functionStarts, const CompileRunFlags& run)
    : map_(map),
      position_(position),
      function_(function),
      assembler_(assembler),
      programSymbols_(programSymbols),
      chains_(chains),
      functionStarts_(functionStarts),
      run_(run) {}

void ProgramRecords::RecordCall(const char* callee) { map_.MapFileAddCall(callee); }

void ProgramRecords::RecordAutoSymbol(const symbol& local, const char* function, int16_t offset, bool useIx) {
    map_.MapFileAddAutoSymbol(local, function, offset, useIx);
}

void ProgramRecords::MapFileSetFunctionEnd(const char* name, uint32_t endAddress) {
    map_.MapFileSetFunctionEnd(name, endAddress);
}

// Starts are appended in the order they are reported; they are neither sorted nor checked for
// duplicates here.
void ProgramRecords::AddFunctionStart(uint32_t address) {
    if (!run_.watchCompile) functionStarts_.push_back(address);
}

void ProgramRecords::AddFunctionRange(uint16_t line, uint16_t column, uint32_t rootEntry, uint32_t codeStart,
                                      uint32_t end, uint32_t dataStart, const char* name) {
    programSymbols_.AddFunctionRange(line, column, rootEntry, codeStart, end, dataStart, name);
}

void ProgramRecords::AddChainSegment(const std::string& chain, uint32_t start) {
    chains_.AddChainSegment(chain, start);
}

StatementRollback::StatementRollback(SymbolTables& symbols, CompileLineTable& lines, CompileDriverServices& driver,
                                     CompileHooks& hooks, FunctionCompilers& functions)
    : symbols_(symbols), lines_(lines), driver_(driver), hooks_(hooks), functions_(functions) {}

// The mark must be set before RollBackSymbols is called, which returns to it. The line table,
// listing and statement state have pairs of their own, and a retry needs all of them to go back to
// the same point.
void StatementRollback::SetSymbolMark() { symbols_.SetMark(); }

void StatementRollback::RollBackSymbols() { symbols_.RollBackToMark(); }

void StatementRollback::LineTableSnapshot() { lines_.LineTableSnapshot(); }

void StatementRollback::LineTableRollback() { lines_.LineTableRollback(); }

void StatementRollback::SaveStatementState() { functions_.statements.SaveStatementState(); }

void StatementRollback::RestoreStatementState() { functions_.statements.RestoreStatementState(); }

// For a code trial the mark is a plain number kept by the caller, apart from the snapshot used for
// retries. If the count was 40 before the trial and 43 after it, cutting with 40 drops the three
// records the trial made.
std::size_t StatementRollback::LineTableCount() { return lines_.LineTableCount(); }

void StatementRollback::CutLineTable(std::size_t count) { lines_.CutLineTable(count); }

// Counts the hooks' generated lines, not the driver's listing. With the default hooks this is 0
// and CutListingLines does nothing.
std::size_t StatementRollback::ListingLineCount() { return hooks_.GeneratedLineCount(); }

void StatementRollback::CutListingLines(std::size_t count) { hooks_.CutGeneratedLines(count); }

StatementMarks::StatementMarks(GeneratedLineEntry& lines, CompileLineTable& table, EmissionContext& emission)
    : lines_(lines), table_(table), emission_(emission) {}

uint32_t StatementMarks::CurrentCodeAddress() { return emission_.CurrentCodeAddress(); }

// Sent as assembly text through the same entry as other generated lines, so it takes up code
// space. Read CurrentCodeAddress before this call if the address of the mark itself is wanted.
void StatementMarks::EmitNop() { lines_.EmitAsmText("nop"); }

// On a Z180 this instruction is a one-byte call to address 0x28, so it takes the same room as the
// nop.
void StatementMarks::EmitDebugRestart() { lines_.EmitAsmText("rst 0x28"); }

void StatementMarks::LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t address) {
    table_.LineTableAddStatement(file, line, column, address);
}

ScanLineAssembler::ScanLineAssembler(Assembler& assembler) : assembler_(assembler) {}

void ScanLineAssembler::AssembleRestOfLine(bool debug) { assembler_.AssembleScanLine(debug); }

AssemblerInstructionSet::AssemblerInstructionSet(Assembler& assembler) : assembler_(assembler) {}

void AssemblerInstructionSet::SelectInstructionSet(int cpuWord) { assembler_.SelectInstructionSet(cpuWord); }

TargetSwitches::TargetSwitches(const FrontEndSettings& settings, EmissionContext& emission, CompilerFrontEnd& frontEnd)
    : settings_(settings), emission_(emission), frontEnd_(frontEnd) {}

bool TargetSwitches::TargetIsTarvex() { return emission_.IsTarvex(); }

bool TargetSwitches::NoBouncers() { return settings_.NoBouncers && emission_.IsTarvex(); }

// AssemblerDriverAnswers reads the same flag, which keeps generated code and inline assembly in
// step.
bool TargetSwitches::DataWaitsUsed() { return frontEnd_.dispatch.DataWaitsUsed != 0; }

FixupQuestions::FixupQuestions(const FrontEndSettings& settings, EmissionContext& emission,
                               GlobalRoutineSymbols& routines, CompilerFrontEnd& frontEnd, ParserCompilers& compilers)
    : settings_(settings), emission_(emission), routines_(routines), frontEnd_(frontEnd), compilers_(compilers) {}

bool FixupQuestions::NoBouncers() { return settings_.NoBouncers && emission_.IsTarvex(); }

symbol* FixupQuestions::LookupGlobalSymbol(const char* name) { return routines_.LookupGlobalSymbol(name); }

bool FixupQuestions::ReadingProgramSource() { return frontEnd_.sources.LineSourceState == kReadingProgram; }

// The module index of the libraries this compile's #use lines brought in,
// the same one that fetches module bodies for unresolved names.
bool FixupQuestions::FindLibraryDeclaration(const char* name, LibraryDeclaration& declaration) {
    // Both early returns leave the declaration as it came, so its fields may be used only after a
    // true answer. The module index may not exist, and that counts as not found.
    const MLibMaster* index = frontEnd_.libraryIndexes.ModuleIndex.get();
    if (!index) return false;
    // The name must not be null: building a string_view from a null pointer is undefined.
    const MModEntry* module = index->Find(ModName(MVString(std::string_view(name))));
    if (!module) return false;
    declaration.headerLine = module->headerLine;
    // Cleared before the library is looked at, so a declaration used a second time cannot keep the
    // file name of an earlier find.
    declaration.libraryFile.clear();
    if (const MLibEntry* library = module->library) {
        // The name the file has on disk: the index keeps the path upper-cased.
        const std::string path = library->diskPath.empty() ? library->path.Text() : library->diskPath;
        // Hands on the file name without its directory. When diskPath is empty the index's own
        // path is used, and the name then comes out in upper case.
        if (!path.empty()) declaration.libraryFile = FileNameOf(path);
    }
    // Found means that the module is known. The file name may still be empty, when the module has
    // no library or the library has no path.
    return true;
}

// The last argument is not used. Unlike ParseCodeEmission::PatchJump, which goes to the fixup
// tables, this goes to the code generator's transfers.
void FixupQuestions::PatchFarJump(const JumpFixup& jump, ADDR24 target, uint16_t) {
    compilers_.transfers.PatchJump(jump, target);
}

void FixupQuestions::CodeReachableAt(ADDR24 address) { compilers_.mover.CodeReachableAt(address); }

AssemblerDriverAnswers::AssemblerDriverAnswers(BiosSymbolLookup& biosSymbols, MapFile& map, CompileLineTable& lines,
                                               CompilerFrontEnd& frontEnd)
    : biosSymbols_(biosSymbols), map_(map), lines_(lines), frontEnd_(frontEnd) {}

int32_t AssemblerDriverAnswers::LookupBiosSymbol(const char* name, int32_t defaultValue) {
    return biosSymbols_.LookupBiosSymbol(name, defaultValue);
}

// Leaves functionStart alone, unlike ProgramRecords::MapFileAddFunction, so an assembly entry does
// not ask for the line before a lone brace.
void AssemblerDriverAnswers::MapFileAddFunction(const char* name, uint32_t address, bool label) {
    map_.MapFileAddFunction(name, address, label ? MapEntryKind::kAssemblyLabel : MapEntryKind::kCFunction);
}

void AssemblerDriverAnswers::MapFileSetFunctionEnd(const char* name, uint32_t endAddress) {
    map_.MapFileSetFunctionEnd(name, endAddress);
}

void AssemblerDriverAnswers::MapFileAddCall(const char* name) { map_.MapFileAddCall(name); }

// The assembler gives no file, so the current diagnostic name is used. The call must come while
// the statement's own source is still current.
void AssemblerDriverAnswers::LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) {
    lines_.LineTableAddStatement(frontEnd_.diagnostics.GetDiagnosticFileName(), line, column, address);
}

bool AssemblerDriverAnswers::DataWaitsUsed() { return frontEnd_.dispatch.DataWaitsUsed != 0; }

std::string AssemblerDriverAnswers::CurrentFileName() { return frontEnd_.diagnostics.GetDiagnosticFileName(); }

ParseSourceControl::ParseSourceControl(CompilerFrontEnd& frontEnd, SymbolTables& symbols, const CompileInput& input)
    : frontEnd_(frontEnd), symbols_(symbols), input_(input) {}

bool ParseSourceControl::EndOfSource() { return frontEnd_.scan.EndOfInput != 0; }

void ParseSourceControl::ReadActiveLine() { frontEnd_.reader.AdvanceLine(); }

void ParseSourceControl::ProcessDirectives() { frontEnd_.dispatch.ProcessDirectives(); }

void ParseSourceControl::DiscardLine() { frontEnd_.scan.DiscardLine(); }

void ParseSourceControl::LinkPendingLibraries(bool force) { frontEnd_.sources.LinkPendingLibraries(force); }

bool ParseSourceControl::ContinueAfterProgram() { return frontEnd_.sources.ContinueAfterProgram(); }

bool ParseSourceControl::LinkLibrariesAgain() { return frontEnd_.sources.LinkLibrariesAgain(); }

bool ParseSourceControl::ReadingMainProgram() { return MainProgramBeingRead(frontEnd_.sources); }

void ParseSourceControl::SplitSymbolSpace() { symbols_.SplitSymbolSpace(); }

void ParseSourceControl::ClearLocalSymbols() { symbols_.ClearLocalSymbols(); }

void ParseSourceControl::ReportUnclosedBlocks() { frontEnd_.blocks.ReportUnclosedBlocks(); }

void ParseSourceControl::TrackBlock(int16_t type, int32_t line, int32_t column) {
    frontEnd_.blocks.TrackBlock(type, line, column);
}

// projectDefines is followed without a test, so the request must have it set before the top level
// asks for this.
void ParseSourceControl::ApplyProjectDefines() { input_.request.projectDefines->ApplyDefines(frontEnd_.macros); }

ParseCodeEmission::ParseCodeEmission(EmissionContext& emission, BiosCodeSwitch& biosSwitch,
                                     CacheEmissionServices& services, StubsAndLiterals& stubs, FixupTables& fixups,
                                     const MemoryMap& memoryMap, const CompilerSettings& config,
                                     FunctionChains& chains, SymbolTables& symbols, MapFile& map)
    : emission_(emission),
      biosSwitch_(biosSwitch),
      services_(services),
      stubs_(stubs),
      fixups_(fixups),
      memoryMap_(memoryMap),
      config_(config),
      chains_(chains),
      symbols_(symbols),
      map_(map) {}

bool ParseCodeEmission::BiosCodeMode() { return biosSwitch_.BiosCodeMode != 0; }

uint32_t ParseCodeEmission::RootCodeAddress() { return emission_.slots.RootCodeCache->CurrentAddress(); }

// A root code cache without a region answers 0, which a caller cannot tell from a region of size
// 0.
int32_t ParseCodeEmission::RootCodeRegionSize() {
    const OriginDirective* region = emission_.slots.RootCodeCache->Region();
    return region ? region->size : 0;
}

uint32_t ParseCodeEmission::XmemCodeAddress() { return emission_.slots.XmemCodeCache->CurrentAddress(); }

void ParseCodeEmission::SelectCodeCache(uint32_t address) { emission_.SelectCodeCache(address); }

void ParseCodeEmission::CrossXmemPageIfAtEnd() { emission_.slots.XmemCodeCache->CrossPage(0, false); }

void ParseCodeEmission::SwitchDebugXmemCache(bool debug) { emission_.SwitchDebugXmemCache(debug); }

uint32_t ParseCodeEmission::RootVariableAddress() { return emission_.slots.RootVarCache->CurrentAddress(); }

void ParseCodeEmission::SetRootVariableAddress(uint32_t address) { services_.SetRootVariableAddress(address); }

// Translates the root address into a 24-bit one; CommonAreaBottom works from the same DataTop but
// stays in 16 bits. The two results must not be compared directly.
uint32_t ParseCodeEmission::DataTopAddress() { return emission_.Regions().RootAddressToAddr24(memoryMap_.DataTop); }

uint16_t ParseCodeEmission::CommonAreaBottom() {
    // DataTop is the last byte of the area, hence the 1 added. With DataTop 0xDFFF and free 0x0400
    // the result is 0xDC00, and 0xDC00 to 0xDFFF is 0x0400 bytes. With free at 0 the result lies
    // one above DataTop, an empty area. The outer cast keeps the result to 16 bits, so it wraps
    // around.
    return static_cast<uint16_t>(memoryMap_.DataTop - static_cast<uint16_t>(config_.free) + 1);
}

void ParseCodeEmission::FlushPendingStubsAndStrings(int) { stubs_.FlushPendingStubsAndStrings(); }

void ParseCodeEmission::CloseLocalFixupScope() { fixups_.CloseFixupScope(1); }

void ParseCodeEmission::ForgetConditionFlags() { stubs_.ForgetConditionFlags(); }

void ParseCodeEmission::PatchJump(const JumpFixup& jump, uint32_t target) { fixups_.PatchJump(jump, target); }

uint32_t ParseCodeEmission::CurrentCodeAddress() { return emission_.CurrentCodeAddress(); }

// Parts is copied, but its members are references, so the copy reaches the same objects and the
// struct passed in may be a temporary.
CompileDirectiveAnswers::CompileDirectiveAnswers(EnvironmentOwner& environment, CompilerSettings& config,
                                                 const CompileInput& input, CompileRunFlags& run,
                                                 DirectiveRecord& record, const Parts& parts)
    : environment_(environment), config_(config), input_(input), run_(run), record_(record), parts_(parts) {}

bool CompileDirectiveAnswers::CompilingBios() { return environment_.State().CompilingBios; }

bool CompileDirectiveAnswers::TargetlessBuildActive() { return environment_.State().TargetlessBuildActive; }

bool CompileDirectiveAnswers::CompileBiosFirst() { return environment_.State().CompileBiosFirst; }

bool CompileDirectiveAnswers::IncludeBiosActive() { return environment_.State().IncludeBiosFlag != 0; }

uint8_t CompileDirectiveAnswers::OutputFileFlags() { return input_.outputFileFlags; }

// The setting is a signed 16-bit value: pages up to 0x7FFF keep their number, while 0xFFFF is
// stored as -1.
void CompileDirectiveAnswers::SetRamsSetting(uint16_t page) { config_.rams = static_cast<int16_t>(page); }

// Just noted in the record; the root variable cache is not moved here.
void CompileDirectiveAnswers::SetRootVariableStart(uint32_t address) { record_.RootVariableStart = address; }

void CompileDirectiveAnswers::ResetProgramSymbols() { parts_.programSymbols.ResetProgramSymbols(); }

void CompileDirectiveAnswers::ClearBiosMarkerFlag() {}

// Changes go through the environment's owner, while the questions above read its State().
// BiosLoaded asks again on each call and so sees the change.
void CompileDirectiveAnswers::SetBiosLoaded(bool loaded) { environment_.SetBiosLoaded(loaded); }

void CompileDirectiveAnswers::SetBiosReloadNeeded(bool needed) { record_.BiosReloadNeeded = needed; }

// Hands out the record's own list, not a copy: what a caller clears or adds changes the record
// itself.
std::vector<std::string>& CompileDirectiveAnswers::BiosLibraryList() { return record_.biosLibraries; }

bool CompileDirectiveAnswers::BiosLoaded() { return environment_.State().IsBiosLoaded; }

void CompileDirectiveAnswers::KillBiosSymbol(const char* name) { parts_.programSymbols.KillBiosSymbol(name); }

void CompileDirectiveAnswers::DeclareFunctionChain(const std::string& chain) {
    parts_.chains.DeclareFunctionChain(chain);
}

void CompileDirectiveAnswers::AddChainFunction(const std::string& chain, const std::string& function) {
    parts_.chains.AddChainFunction(chain, function);
}

// Takes effect for the definitions that follow, as DefinitionSettings reads the flag on each
// question. This class has no way to clear it again.
void CompileDirectiveAnswers::SetPrecompileFlag() { run_.precompileMode = true; }

// What is dropped is the fixup tables' opcode hook.
void CompileDirectiveAnswers::ClearLastReference() { parts_.fixups.ForgetOpcodeHook(); }

// The program stream is held as a reference to the owning pointer, and the execution file as a
// reference to the string, so replacing either for a new run is seen here without making this
// object again.
CompileLineSources::CompileLineSources(const EnvironmentState& environment, const CompileInput& input,
                                       std::unique_ptr<std::istream>& program, const std::string& executionFile,
                                       std::vector<std::string>& biosLibraries, const Parts& parts)
    : environment_(environment),
      input_(input),
      program_(program),
      executionFile_(executionFile),
      biosLibraries_(biosLibraries),
      parts_(parts) {}

bool CompileLineSources::CompilingBios() { return environment_.CompilingBios; }

uint8_t CompileLineSources::OutputFileFlags() { return input_.outputFileFlags; }

std::string CompileLineSources::MainFileName() { return input_.mainFile; }

// The stream stays owned by the unique_ptr. The result is null when none is set, and it must not
// be kept after that pointer is reset.
std::istream* CompileLineSources::ProgramStream() { return program_.get(); }

// The value is meant for RestoreCodeAttributes: save before a source changes the attributes, and
// give the same number back afterwards.
uint32_t CompileLineSources::SaveCodeAttributes() { return parts_.attributes.SaveCodeAttributes(); }

void CompileLineSources::RestoreCodeAttributes(uint32_t saved) { parts_.attributes.RestoreCodeAttributes(saved); }

void CompileLineSources::ClearCodeStepAttribute() { parts_.attributes.ClearCodeStepAttribute(); }

void CompileLineSources::ClearFunctionStepAttribute() { parts_.attributes.ClearFunctionStepAttribute(); }

void CompileLineSources::SelectDebugModeOn() { parts_.attributes.SelectDebugModeOn(); }

void CompileLineSources::LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) {
    parts_.lines.LineTableBeginSource(file, line + 1, column + 1, address);
}

void CompileLineSources::LineTableEndSource(int line, int column, uint32_t address) {
    parts_.lines.LineTableEndSource(line, column, address);
}

uint32_t CompileLineSources::CurrentCodeAddress() { return parts_.emission.CurrentCodeAddress(); }

EditorLines* CompileLineSources::GetEditor(const char* fileName, int flags) {
    return parts_.editors.GetEditor(fileName, flags);
}

bool CompileLineSources::EditorTextModified(const char* fileName) {
    return parts_.editors.EditorTextModified(fileName);
}

// Returned as a copy, so the caller's string stays as it is when the name is set for another run.
std::string CompileLineSources::ExecutionFile() { return executionFile_; }
