/*
 * Forwards the session's public calls to the compile objects held in parts_, so that callers need
 * none of their headers. Both kinds of compile meet in CompileMain, which drops what the previous
 * one recorded, tells the environment whether the BIOS is being compiled and then runs the entry
 * points. What a compile leaves stays in the parts, and the reading methods look it up there when
 * they are called. References they return show the live state, so the next compile changes what a
 * caller still holds.
 */
#include "compile_session.h"

#include <algorithm>
#include <filesystem>

#include "compile_session_parts.h"

// The session keeps its own reference to the environment because CompileMain sets a flag there
// directly. The environment must therefore outlive the session.
CompileSession::CompileSession(const CompileSessionLinks& links)
    : environment_(links.environment), parts_(std::make_unique<Parts>(links)) {}

// Defaulted here and not in the header, because deleting parts_ needs the complete Parts type,
// which the header only declares.
CompileSession::~CompileSession() = default;

uint16_t CompileSession::PrepareCompilerEnvironment() { return parts_->entry.PrepareCompilerEnvironment(); }
bool CompileSession::IsBiosReloadNeeded() const { return parts_->entry.IsBiosReloadNeeded(); }
void CompileSession::SetBiosReloadNeeded(bool needed) { parts_->entry.SetBiosReloadNeeded(needed); }
void CompileSession::ForceBiosReload() { parts_->entry.ForceBiosReload(); }
bool CompileSession::HaveLibrariesChanged() { return parts_->entry.HaveLibrariesChanged() != 0; }

bool CompileSession::HaveBiosBuildSettingsChanged(const BiosProjectOptions& project) {
    return parts_->entry.HaveBiosBuildSettingsChanged(project) != 0;
}

void CompileSession::SaveBiosBuildSettings(const BiosProjectOptions& project) {
    parts_->entry.SaveBiosBuildSettings(project);
}

void CompileSession::ClearFlashBlockMap() { parts_->driver.flashBlocks.ClearFlashBlockMap(); }
void CompileSession::CloseOpenListing() { parts_->driver.CloseOpenListing(); }

Diagnostics& CompileSession::CompileDiagnostics() { return parts_->compiler.frontEnd.diagnostics; }
CompileStatus& CompileSession::Status() { return parts_->compiler.frontEnd.status; }
LineTable& CompileSession::Lines() { return parts_->lineTable; }
void CompileSession::ResetProgramSymbols() { parts_->compiler.programSymbols.ResetProgramSymbols(); }
const SymbolTables& CompileSession::Symbols() const { return parts_->compiler.symbols; }
DisassemblerHost& CompileSession::DisassemblerSymbolHost() { return parts_->disassemblerHost; }
int32_t CompileSession::TargetCpuWord() const { return parts_->compiler.emission.TargetCpuWord; }

CompileInformation CompileSession::Information() const {
    const Compiler& compiler = parts_->compiler;
    return {.mmu = compiler.mmu,
            .window = compiler.emission.window,
            .boardType = compiler.parseState.board.productId};
}

// This is the live list, not a copy: CompileMain and ClearFunctionStarts empty it, so copy it to
// keep it past either.
const std::vector<ADDR24>& CompileSession::FunctionStarts() const { return parts_->compiler.FunctionStartList; }
void CompileSession::ClearFunctionStarts() { parts_->compiler.FunctionStartList.clear(); }

uint16_t CompileSession::ProgramExitAddress() const {
    const Compiler& compiler = parts_->compiler;
    const symbol* exit = compiler.symbols.PeekSymbol(compiler.symbols.global, ProgramSymbolMap::kExitSymbol);
    // A root address: its logical part is the address itself.
    return exit ? Addr24Offset(exit->address) : compiler.programSymbols.ProgramExitAddress;
}

uint32_t CompileSession::FlashSizeBytes() { return GetFlashSizeBytes(parts_->compiler.frontEnd.macros); }

// The pointer is borrowed from the library indexes, which keep ownership; the caller must not
// delete it.
const MLibMaster* CompileSession::LibraryDescriptions() const {
    return parts_->compiler.frontEnd.libraryIndexes.DescriptionIndex.get();
}

std::string CompileSession::LibraryKey() const { return parts_->compiler.frontEnd.libraryLinks.libraryKey; }

bool CompileSession::IsEncryptedLibraryFile(const std::string& file) const {
    return LibraryMapNameMasking(parts_->compiler.frontEnd.libraryIndexes).IsEncryptedFile(file);
}

WatchCompilePort& CompileSession::WatchCompile() { return parts_->watch; }

uint16_t CompileSession::CompileMain(const std::string& path, bool bios, uint16_t mode,
                                     const CompileRequest& request) {
    // These records are emptied before the entry points run, so even a compile that fails early
    // does not leave the previous one's function starts behind.
    parts_->driver.flashBlocks.ClearFlashBlockMap();
    parts_->compiler.FunctionStartList.clear();
    parts_->compiler.programSymbols.ClearFunctionRanges();
    environment_.SetCompilingBios(bios);
    // Runs when CompileMain is left, by return or by exception, so a failed BIOS compile cannot
    // leave the flag set. It sets false, not the earlier value. The flag holds during the whole of
    // CompileMainProgram, since the result is computed before the destructor runs.
    struct Restore {
        EnvironmentOwner& environment;
        ~Restore() { environment.SetCompilingBios(false); }
    } restore{environment_};
    return parts_->entry.CompileMainProgram(path, mode, request);
}

uint16_t CompileSession::CompileBios(uint16_t mode, const CompileRequest& request) {
    const std::string& path = request.biosSourcePath.empty() ? parts_->entry.biosSourcePath : request.biosSourcePath;
    return CompileMain(path, true, mode, request);
}

uint16_t CompileSession::CompileProgram(const std::string& path, uint16_t mode, const CompileRequest& request) {
    return CompileMain(path, false, mode, request);
}

