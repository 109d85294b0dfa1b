#include "cc_compiler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "clock.h"
#include "diskpath.h"
#include "fileaccess.h"
#include "message_ids.h"
#include "regular_file.h"
#include "resources.h"
#include "textcase.h"
#include "xerr.h"

namespace {

// Bounds of the table sizes taken from the settings.
constexpr int32_t kSymbolTableMinimum = 128;
constexpr int32_t kSymbolTableMaximum = 32767;
constexpr uint16_t kDefaultStackStart = 0xD000;
constexpr uint16_t kStackEnd = 0xDFFF;
// The Z180's implicit regions: root code from 0 to the root code bound, root
// variables down from here.
constexpr uint16_t kZ180RootDataTop = 0xD000;

// Runs the action when the scope is left, unless dismissed first.
template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() {
        if (armed_) action_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    void Dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};

}  // namespace

void CompileHooks::PlaceImplicitRegions(Compiler& compiler, bool bios) {
    if (bios && !compiler.emission.IsTarvex()) compiler.BindImplicitRegions();
}

Compiler::Compiler(const CompilerLinks& links)
    : outputFolder(links.outputFolder),
      links_(links),
      hooks_(links.hooks ? *links.hooks : defaultHooks_),
      frontEnd(links.settings,
               {.parser = parserHooks, .target = target, .driver = directiveAnswers_, .services = lineSources_,
                .pendingNames = fixups,
                .predefinedSources = predefinedSources_, .biosSymbols = biosSymbols_},
               links.boxes, &links.progress, &asmTokens_, &mapFile) {
    frontEnd.scan.InitCharClasses(links.letters);
    tags.AllocateTagTables();
    emission.window.SetWindowPage(static_cast<uint16_t>(links.config.logx));
    configuration.Connect(selection);
    configuration.ConnectMemoryMap(memoryMap);
}

Compiler::~Compiler() = default;

void Compiler::Target::SetVariableOrigin(uint32_t address) { services_.SetRootVariableAddress(address); }

JumpFixup Compiler::Target::EmitJump(uint32_t target, uint8_t opcode, bool keepAf) {
    return transfer_.EmitJump(target, opcode, keepAf);
}

int Compiler::ObservedLines::EmitAsmText(const char* line) {
    hooks_.GeneratedLine(emission_.CurrentCodeAddress(), line);
    return inner_.EmitAsmText(line);
}

void Compiler::ObservedCode::EmitAsmLine(const char* line) {
    hooks_.GeneratedLine(emission_.CurrentCodeAddress(), line);
    inner_.EmitAsmLine(line);
}

void Compiler::ObservedCode::DefineLabelHere(const char* name) {
    hooks_.GeneratedLine(emission_.CurrentCodeAddress(), (std::string(name) + ":").c_str());
    inner_.DefineLabelHere(name);
}

// The start-up code enters a program through "premain" when the board's
// library gives it (a BIOS may give it too, or have the start-up code call
// main itself). Nothing in the program names it, so once a program with a
// main is read it is asked for like a run-time routine: its module is then
// compiled behind the program, and the program's map has its call graph.
void Compiler::CompiledItems::RequestStartupEntry() {
    const char* const entry = "premain";
    const symbol* main = symbols_.LookupSymbol("main", false, symbols_.global);
    if (!main || (!main->defined && (main->address & 0xFFFF) == 0)) return;  // a label is placed, not "defined"
    const MLibMaster* index = libraries_.ModuleIndex.get();
    if (!index) return;
    const MModEntry* module = index->Find(ModName(MVString(std::string_view(entry))));
    if (!module || (module->flags & MModEntry::kLinked)) return;
    compilers_.mover.RuntimeRoutineAddress(entry, kFixNoPatch, 0);
}

void Compiler::ImageOutput::EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) {
    image_.EmitImageBytes(count, address, bytes);
    if (redirect_)
        redirect_->EmitImageBytes(count, address, bytes);
    else
        links_.driver.FlushedBytesOutput().EmitImageBytes(count, address, bytes);
}

// ---- the tables ----

void Compiler::AllocateCompilerTables() {
    const bool bios = links_.environment.State().CompilingBios;
    // A size of 0 or below would leave no table at all; the sizes are taken
    // from the setting the first time only.
    if (!tablesAllocated_) {
        symbolCount_ = static_cast<uint32_t>(
            std::clamp<int32_t>(links_.config.sym, kSymbolTableMinimum, kSymbolTableMaximum));
        PrototypePoolEntries = static_cast<uint32_t>(
            std::clamp<int32_t>(links_.settings.FunctionPrototypeTableSize, kSymbolTableMinimum, kSymbolTableMaximum));
        tablesAllocated_ = true;
    }
    symbols.SetUp(symbolCount_, bios);
    frontEnd.dispatch.KillAllBiosSymbols = 0;
    fixups.InitFixupTables();
    if (bios) frontEnd.diagnostics.ClearCompiledFileNames();
    mapFile.MapFileOpen(OutputSource());
    frontEnd.libraryIndexes.ResetLibraryUseFlags();
    chains.CreateFunctionChains();
    runFlags_.precompileMode = false;

    frontEnd.scan.Reset();
    frontEnd.sources.Reset();
    parseState.SetUpTables();
    parseState.FunctionCounter = 0;
    function = FunctionContext{};
    compilers.Reset();
    functions.Reset(static_cast<int>(PrototypePoolEntries), bios);
    statementRetry.StatementDepth = 0;
    tags.SetUp(bios);
    if (bios) {
        memoryMap.BiosCodeEnd = 0;
        frontEnd.dispatch.StartupTableAddress = 0;
    }

    frontEnd.predefined.DefinePredefinedMacros();
    frontEnd.scan.DiscardLine();
    mmu.lineCount = 0;

    // The common tail, shared with the watch reset.
    frontEnd.reporter.Reset();
    frontEnd.conditions.Reset();
    frontEnd.dispatch.Reset();
}

void Compiler::ResetCompilerTables() {
    function.memoryLines = false;
    compilers.expressionState.AutoReferenced = 0;
    symbols.ClearLocalSymbols();
    fixups.CloseFixupScope(1);
    frontEnd.scan.DiscardLine();
    frontEnd.scan.Reset();
    parseState.SetUpTables();
    frontEnd.reporter.Reset();
    frontEnd.conditions.Reset();
}

// ---- a compile ----

void Compiler::BeginFile(bool tarvex) {
    selection.SelectTargetCpu(tarvex ? kSelectTarvex : kSelectZ180);
    biosSwitch.ClearFlags();
    parseState.WatchModeWord = 0;
    frontEnd.diagnostics.Reset();
    frontEnd.diagnostics.WatchExpressionMode = 0;
    frontEnd.sources.BeginSourceInput(1, 1);
    links_.lineTable.LineTableReset();
    if (links_.environment.State().CompilingBios) {
        emission.Regions().ResetOriginRegions();
        // What the debugger keeps of functions starts afresh with the BIOS.
        FunctionStartList.clear();
        programSymbols.ClearFunctionRanges();
    }
    emission.SetUpForCompile(links_.environment.State().CompilingBios);
}

void Compiler::ApplyRunFlags(uint16_t runFlags) {
    parseState.WatchModeWord = (runFlags & kRunWatch) ? 1 : 0;
    DeclarationAttributes& d = parseState.DefaultAttributes;
    auto flag = [runFlags](uint16_t bit, uint8_t& byte, uint8_t mask) {
        byte = static_cast<uint8_t>((runFlags & bit) ? byte | mask : byte & ~mask);
    };
    flag(kRunIndexCheck, d.first, kCodeIndexCheck);
    flag(kRunPointerCheck, d.first, kCodePointerCheck);
    flag(kRunStackCheck, d.first, kCodeStackCheck);
    flag(kRunForSize, d.second, kCodeForSize);
    frontEnd.reporter.SeriousWarningsEnabled = (runFlags & kRunSeriousWarnings) ? 1 : 0;
    frontEnd.reporter.TrivialWarningsEnabled = (runFlags & kRunTrivialWarnings) ? 1 : 0;
}

void Compiler::PlaceXmemCode() {
    const CompilerSettings& c = links_.config;
    selection.inputs.OutputKind = input_.outputFileFlags;
    const bool flash = (input_.outputFileFlags & kOutputFlashLayout) != 0;
    if (flash) {
        selection.inputs.RootCodeBound = static_cast<uint16_t>((c.roms + c.romx) * 4096);
        XdataSegmentBase = static_cast<uint32_t>(static_cast<uint16_t>(c.rams + c.logx - c.logr)) * 4096;
    }
    // A program's xmem code goes on where the BIOS left its region: the RAM
    // page would lie outside that region, or over the BIOS's own code. A
    // program whose BIOS left no region has its cache start in the window in
    // a flash layout too: at the address 0 it was left at, xmem code would be
    // taken for root code and laid over the BIOS's entry, out of reach of the
    // warning about the missing region.
    const bool bios = links_.environment.State().CompilingBios;
    const bool unbound = !emission.slots.XmemCodeCache->Region();
    if (flash ? unbound && !bios : bios || unbound) {
        const auto page = static_cast<uint8_t>(c.rams - c.logr);
        emission.slots.XmemCodeCache->SetAddress(static_cast<ADDR24>(page) << 16 |
                                                 emission.window.XmemWindowStart);
    }
    xdata.InitXdataPlacement(static_cast<uint16_t>(c.rame), (input_.outputFileFlags & kOutputFlashLayout) != 0,
                             XdataSegmentBase);
}

// Code or data put into a cache that no region holds would be laid over
// whatever lies there (in a program, the BIOS's own code), so a compile
// warns about it: a BIOS compile on the Tarvex for each of its caches, a
// program compile on either processor for the caches its code and variables
// go to; a watch expression never. The Z180 places its BIOS's caches, and a
// program's that its BIOS did not, in implicit regions.
void Compiler::SetRegionWarnings(bool bios, bool watch) {
    const CacheSlots& s = emission.slots;
    const bool biosArmed = bios && emission.IsTarvex() && !watch;
    for (EmitCache* cache : {s.WatchCodeCache, s.WatchVarCache})
        if (cache) {
            if (biosArmed) cache->ArmRegionWarning();
            else cache->DisarmRegionWarning();
        }
    const bool armed = biosArmed || (!bios && !watch);
    for (EmitCache* cache : {s.RootCodeCache, s.XmemCodeCache, s.RootVarCache})
        if (cache) {
            if (armed) cache->ArmRegionWarning();
            else cache->DisarmRegionWarning();
        }
    if (s.ConstantsCache) s.ConstantsCache->DisarmRegionWarning();
}

void Compiler::RecordStartOfRun() {
    const CacheSlots& s = emission.slots;
    if (biosSwitch.BiosCodeMode) mmu.rootDataStart = s.RootVarCache->CurrentAddress();
    mmu.rootCodeStart = mmu.rootCodeEnd = emission.Regions().RootAddressToAddr24(0);
    mmu.xmemCodeStart = mmu.xmemCodeEnd = s.XmemCodeCache->CurrentAddress();
    mmu.xdataStart = mmu.xdataEnd = emission.window.PhysicalToAddr24(xdata.GetXdataAddress());
    mmu.auxStackStart = memoryMap.StackAreaStart;
    mmu.freeAreaStart = memoryMap.FreeAreaStart;
    mmu.freeAreaEnd = memoryMap.DataTop;
    mmu.heapStart = memoryMap.HeapAreaStart;
    mmu.heapEnd = memoryMap.HeapAreaEnd;
}

namespace {

bool EditorBufferInPlace(const CompileInput& input) {
    SourceEditBuffer* editor = input.request.editor;
    return editor && editor->Modified() && SameTextIgnoringCase(editor->FileName(), input.mainFile);
}

}  // namespace

bool Compiler::MainInputReadable(const CompileInput& input) const {
    if (EditorBufferInPlace(input)) return true;
    const std::optional<std::string> found = vl::FindOnDisk(input.mainFile);
    return found && vl::CheckRegularFile(*found) == vl::FileState::Read;
}

ADDR24 Compiler::BiosRootDataOrigin() const { return emission.IsTarvex() ? 0 : kZ180RootDataTop; }

namespace {

// The file is read whole into memory: the statement retry takes and
// restores the reading position many times a line, which on a file stream
// costs a system call each time. Only a regular file is read (a FIFO or a
// device could hold the compile for good); anything else reads as nothing.
std::unique_ptr<std::istream> OpenProgramFile(const std::string& path) {
    std::optional<std::string> text = vl::ReadWholeFile(path);
    return std::make_unique<std::istringstream>(text ? std::move(*text) : std::string());
}

}  // namespace

void Compiler::OpenProgramInput() {
    if (EditorBufferInPlace(input_)) {
        auto buffer = std::make_unique<std::stringstream>();
        input_.request.editor->WriteToStream(*buffer);
        buffer->seekg(0);
        program_ = std::move(buffer);
    } else {
        frontEnd.predefined.UpdatePositionMacros(0, 0, 0);
        const std::optional<std::string> found = vl::FindOnDisk(input_.mainFile);
        program_ = OpenProgramFile(found ? *found : input_.mainFile);
    }
    // A file that cannot be read compiles as an empty text.
    if (program_->fail() || program_->bad()) program_ = std::make_unique<std::istringstream>(std::string());
}

// A cache without a region is only flushed unless it is armed and was
// used: its room cannot be checked, and the warning is all there is to say.
void Compiler::FinishCaches(bool watch) {
    const CacheSlots& s = emission.slots;
    auto finish = [](EmitCache* cache) {
        if (!cache) return;
        if (cache->Region() || (cache->WarningArmed() && cache->Started())) cache->Finish();
        else cache->Flush();
    };
    finish(s.RootCodeCache);
    finish(s.XmemCodeCache);
    finish(s.WatchCodeCache);
    if (!watch) finish(s.RootVarCache);
    finish(s.ConstantsCache);
    finish(s.DebugXmemCache);
    finish(s.NodebugXmemCache);
}

uint16_t Compiler::StackStartFromMacro() {
    int32_t value = 0;
    if (assembler.ResolveMacroValue("STACKORG", value)) return static_cast<uint16_t>(value);
    return kDefaultStackStart;
}

void Compiler::RecordEndOfRun() {
    const CacheSlots& s = emission.slots;
    mmu.stackEnd = kStackEnd;
    mmu.stackStart = StackStartFromMacro();
    if (const OriginDirective* region = s.XmemCodeCache->Region()) mmu.xmemCodeStart = region->start;
    // The BIOS's root data begins where its region put it, not where the
    // cache stood before the region's directive.
    if (biosSwitch.BiosCodeMode)
        if (const OriginDirective* region = s.RootVarCache->Region()) mmu.rootDataStart = region->start;
    mmu.xmemCodeEnd = s.XmemCodeCache->CurrentAddress();
    mmu.rootCodeEnd = s.RootCodeCache->CurrentAddress();
    mmu.rootDataEnd = s.RootVarCache->CurrentAddress();
    mmu.xdataEnd = emission.window.PhysicalToAddr24(xdata.GetXdataAddress());
    mmu.lineCount = frontEnd.sources.LinesRead;
    mmu.endTick = mmu.startTick == 0xFFFFFFFFu ? 0xFFFFFFFFu : CurrentMilliseconds();
}

// A program compile still knows the BIOS's global symbols; a BIOS compile
// has none yet.
uint16_t Compiler::BiosPageSwitchRoutine() {
    if (emission.IsTarvex()) return 0;
    const symbol* entry = symbols.PeekSymbol(symbols.global, kPageSwitchRoutineName);
    if (!entry || entry->address == 0 || emission.window.InWindow(entry->address)) return 0;
    return Addr24Offset(entry->address);
}

void Compiler::TakeProgramEntry() {
    const char* name = biosSwitch.BiosCodeMode ? "biosmain" : "main";
    const symbol* entry = symbols.PeekSymbol(symbols.global, name);
    if (entry && (entry->defined || entry->address)) ProgramEntryAddress = entry->address;
    else if (input_.request.referenceProgramEntry) ProgramEntryAddress = fixups.ReferenceSymbol(name, 0, kFixGlobal);
    else ProgramEntryAddress = 0;
    emission.SelectCodeCache(emission.slots.RootCodeCache->CurrentAddress());
}

// The start-up code's copy of the parameter block and its time stamp lie in
// the program's start-up area, which follows the BIOS's root code. At the
// end of a BIOS compile the BIOS's own references are patched to where the
// programs after it will have them; each program compile places both names
// again from its own memory map, the one its start-up code is written by.
ParameterBlockPlace Compiler::PlaceAfterBiosRootCode() {
    const uint16_t rootEnd = Addr24Offset(emission.slots.RootCodeCache->CurrentAddress());
    const uint16_t start = StartupAreaStartFor(emission.IsTarvex(), rootEnd, emission.window);
    return ParameterBlockPlaceIn(start, links_.driver.ParameterBlockOffset());
}

void Compiler::PlaceParameterBlockSymbol(const char* name, uint16_t address, bool patchReferences) {
    symbol* entry = routines.LookupGlobalSymbol(name);
    if (!entry) return;
    const ADDR24 placed = emission.Regions().RootAddressToAddr24(address);
    if (patchReferences) fixups.DefineSymbol(name, placed, kFixGlobal);
    entry->address = placed;
    entry->kind = kKindStatic;
}

void Compiler::DefineParameterBlockSymbols(const ParameterBlockPlace& place, bool patchReferences) {
    PlaceParameterBlockSymbol("prog_param", place.block, patchReferences);
    PlaceParameterBlockSymbol("vl_timestamp", place.timeStamp, patchReferences);
    ProgramParamEnd = emission.Regions().RootAddressToAddr24(place.block) + CompilerMmuView::kSize;
}

void Compiler::CleanUpAfterFailure(bool watch) {
    program_.reset();
    const CacheSlots& s = emission.slots;
    for (EmitCache* cache : {s.RootCodeCache, s.XmemCodeCache, s.WatchCodeCache, s.RootVarCache, s.ConstantsCache})
        if (cache) cache->Reset();
    if (!watch) {
        mmu.rootCodeEnd = s.RootCodeCache->CurrentAddress();
        mmu.rootDataEnd = s.RootVarCache->CurrentAddress();
        mmu.xmemCodeEnd = s.XmemCodeCache->CurrentAddress();
        mmu.lineCount = frontEnd.sources.LinesRead;
    }
    frontEnd.diagnostics.SetDiagnosticFileName(GetResourceString(kMsgNoFileName), 0);
    fixups.CloseFixupScope(7);
    if (input_.outputFileFlags & kOutputListing) links_.driver.AbandonRomListing();
    if (watch) symbols.ResetGlobalSymbolsToMark();
}

uint16_t Compiler::RunCompilation(const CompileInput& input, ADDR24 rootCodeOrigin, ADDR24 rootDataOrigin,
                                  ADDR24 watchData, uint16_t runFlags) {
    input_ = input;
    const bool watch = (runFlags & kRunWatch) != 0;
    const bool bios = links_.environment.State().CompilingBios;
    const CacheSlots& s = emission.slots;
    listingFailed_ = false;

    frontEnd.blocks.blockStack.clear();
    if (bios) frontEnd.dispatch.DataWaitsUsed = 0;
    fixups.FixupsEnabled = 1;
    emission.window.SetWindowPage(static_cast<uint16_t>(links_.config.logx));
    ApplyRunFlags(runFlags);
    if (watch) ResetCompilerTables();
    else AllocateCompilerTables();
    if (!watch) memoryMap.PageSwitchRoutine = BiosPageSwitchRoutine();
    if (bios) biosSwitch.BeginBiosCode();
    WatchDataAddress = watchData;
    s.RootCodeCache->SetAddress(rootCodeOrigin);
    s.RootVarCache->SetAddress(rootDataOrigin);
    if (!watch) PlaceXmemCode();
    if (!watch && !bios) DefineParameterBlockSymbols(ParameterBlockPlaceOf(memoryMap), false);
    const bool biosCode = biosSwitch.BiosCodeMode != 0;
    emission.SelectCacheSet(biosCode ? 0 : 1);
    SetRegionWarnings(biosCode, watch);
    if (!watch) {
        RecordStartOfRun();
        listingFailed_ = (input_.outputFileFlags & kOutputListing) && links_.driver.OpenRomListing(OutputSource()) != 0;
        if (listingFailed_) return 1;
        classes.ResetDeclarationDefaults();
    }
    directories.Clear();
    emission.SelectCodeCache(s.RootCodeCache->CurrentAddress());

    ScopeExit cleanUp([&] { CleanUpAfterFailure(watch); });
    try {
        if (!watch) hooks_.PlaceImplicitRegions(*this, bios);
        OpenProgramInput();
        topLevel.CompileTopLevel();
        if (!watch) emission.Regions().CheckOriginOverlaps();
        program_.reset();
        if (s.XmemCodeCache->CurrentAddress() & 1) s.XmemCodeCache->PutByte(0);
        FinishCaches(watch);
        emission.SelectCodeCache(s.RootCodeCache->CurrentAddress());
        if (!frontEnd.diagnostics.WatchExpressionMode) {
            memoryMap.RootCodeLastByte = static_cast<uint16_t>(Addr24Offset(s.RootCodeCache->CurrentAddress()) - 1);
            memoryMap.LowestRootDataByte = static_cast<uint16_t>(Addr24Offset(s.RootVarCache->CurrentAddress()) + 1);
        }
        if (biosCode) BiosRootCodeEnd = Addr24Offset(s.RootCodeCache->CurrentAddress());
        frontEnd.diagnostics.SetDiagnosticFileName(GetResourceString(kMsgNoFileName), 0);
        if (bios) {
            s.XmemCodeCache->HandleOverflow();
            s.RootCodeCache->HandleOverflow();
            s.RootVarCache->HandleOverflow();
        }
        if (!watch) {
            RecordEndOfRun();
            if (!bios) TakeProgramEntry();
            else DefineParameterBlockSymbols(PlaceAfterBiosRootCode(), true);
        }
    } catch (const xCCErrOvflo&) {
        // The blocks still open belong to the file being read when the
        // compile stopped: they are reported before the clean-up leaves it.
        if (!watch) frontEnd.blocks.ReportUnclosedBlocks();
        return 0;
    }
    cleanUp.Dismiss();
    fixups.CloseFixupScope((frontEnd.diagnostics.GetDiagnosticStatus() & 2) ? 7 : 3);
    // A watch expression adds nothing to the program's globals: the next
    // watch starts from the program's table again.
    if (watch) symbols.ResetGlobalSymbolsToMark();
    else symbols.SetMark();
    return static_cast<uint16_t>(1 + compilers.expressionState.AutoReferenced);
}

// ---- the Z180's implicit regions ----

void Compiler::BindImplicitRegions() {
    OriginRegions& regions = emission.Regions();
    const CacheSlots& s = emission.slots;
    const Addr24Window& window = emission.window;
    const bool flash = (input_.outputFileFlags & kOutputFlashLayout) != 0;
    auto bind = [&](const char* name, int kind, ADDR24 start, int32_t size, EmitCache& cache) {
        OriginDirective& region = regions.DeclareRegion(name, kind, start, size, cache);
        region.implicit = true;
        regions.SelectOriginRegion(region);
    };

    const uint16_t bound = flash ? selection.inputs.RootCodeBound : window.XmemWindowStart;
    bind("rootcode", kKindRootCode, MakeAddr24(0, 0), bound, *s.RootCodeCache);
    memoryMap.RootCodeEnd = Addr24Offset(s.RootCodeCache->CurrentAddress());

    bind("rootdata", kKindRootVariables, MakeAddr24(0, kZ180RootDataTop), kZ180RootDataTop, *s.RootVarCache);
    emissionServices.SetRootVariableAddress(s.RootVarCache->CurrentAddress());
    directiveRecord.RootVariableStart = s.RootVarCache->CurrentAddress();

    const CompilerSettings& c = links_.config;
    const uint32_t xmemStart = flash ? static_cast<uint32_t>(c.roms + c.romx) * 4096
                                     : window.Addr24ToPhysical(s.XmemCodeCache->CurrentAddress());
    BindImplicitXmemRegions(xmemStart, flash);

    if ((parseState.DefaultAttributes.first & kCodePointerCheck) && links_.environment.State().IncludeBiosFlag != 0)
        frontEnd.dispatch.StartupTableAddress = links_.driver.ReserveZ180PageMap();
}

// Code in flash never runs over the RAM pages of the settings: the xmem code
// fills the memory below the RAM and goes on above it, through the follow-on
// jump, up to the end of the physical space. Code loaded into RAM (or a RAM
// that the settings do not place above the code) fills one region to the end.
void Compiler::BindImplicitXmemRegions(uint32_t xmemStart, bool flash) {
    constexpr uint32_t kPhysicalEnd = 0x100000;
    OriginRegions& regions = emission.Regions();
    EmitCache& cache = *emission.slots.XmemCodeCache;
    const Addr24Window& window = emission.window;
    const CompilerSettings& c = links_.config;
    const uint32_t ramStart = static_cast<uint32_t>(static_cast<uint16_t>(c.rams)) * 4096;
    const uint32_t ramEnd = static_cast<uint32_t>(static_cast<uint16_t>(c.rame)) * 4096;
    const bool splitAtRam = flash && xmemStart < ramStart && ramStart < ramEnd && ramEnd < kPhysicalEnd;
    const uint32_t firstEnd = splitAtRam ? ramStart : kPhysicalEnd;

    OriginDirective& first = regions.DeclareRegion("xmemcode", kKindXmemCode, window.PhysicalToAddr24(xmemStart),
                                                   static_cast<int32_t>(firstEnd - xmemStart), cache);
    first.implicit = true;
    if (splitAtRam) {
        OriginDirective& above = regions.DeclareRegion("xmemhigh", kKindXmemCode, window.PhysicalToAddr24(ramEnd),
                                                       static_cast<int32_t>(kPhysicalEnd - ramEnd), cache);
        above.implicit = true;
        first.followOn = &above;
    }
    regions.SelectOriginRegion(first);
}

// "sizeof" in assembly is the C operator, read by the expression compiler
// without code.
bool Compiler::AsmParser::CompileSizeof(const char* text, std::size_t& consumed, int32_t& value) {
    return compilers_.expressions.CompileAssemblerSizeof(text, consumed, value);
}

// Added to a local's or a parameter's offset, "@SP" reaches it from the
// stack pointer, as the code compiled for the C around the block does.
int16_t Compiler::AsmParser::StackOffset() {
    if (!function_.inBody) return 0;
    return static_cast<int16_t>(compilers_.types.FrameOffsetFromStack());
}

// A returned structure is copied just past the last stack parameter; the
// offset counts as the parameters' do.
int16_t Compiler::AsmParser::ReturnValueOffset() { return function_.inBody ? function_.argumentEnd : 0; }

int16_t Compiler::AsmParser::ComputeTypeSize(const symbol& entry) { return types_.DataSymbolSize(entry); }

// The assembler stands past the backslash; the literal reader starts at it.
// The reader works at the scan cursor, which is put back afterwards.
int Compiler::AsmParser::ParseCharEscape(const char*& cursor) {
    char* const savedCursor = scan_.ScanCursor;
    const int16_t savedColumn = scan_.ScanColumn;
    scan_.ScanCursor = const_cast<char*>(cursor) - 1;
    StringBodyReader& bodies = compilers_.literals.Bodies();
    bodies.SetInLiteral(true);
    const uint8_t value = bodies.ParseCharEscape();
    bodies.SetInLiteral(false);
    cursor = scan_.ScanCursor;
    scan_.ScanCursor = savedCursor;
    scan_.ScanColumn = savedColumn;
    return value;
}

JumpFixup Compiler::CodeGeneratorTransfers::EmitJump(uint32_t target, uint8_t opcode, bool keepAf) {
    return compilers_.transfers.EmitJump(target, opcode, keepAf);
}

void Compiler::CodeGeneratorTransfers::EmitCall(uint32_t target, uint8_t opcode, uint32_t* fieldAddress,
                                                symbol* callee) {
    compilers_.transfers.EmitCall(target, opcode, fieldAddress, callee);
}

void Compiler::CodeGeneratorTransfers::CallRuntimeRoutine(const char* name) {
    compilers_.transfers.CallRuntimeRoutine(name);
}
