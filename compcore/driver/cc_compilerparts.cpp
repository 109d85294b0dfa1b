#include "cc_compilerparts.h"

#include <cctype>
#include <set>

#include "resources.h"

namespace {

constexpr int kMsgNoFileName = 739;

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
    if (functionStart && scan.LineStart) {
        bool braceOnly = true;
        for (const char* p = scan.LineStart; p < scan.ScanCursor && *p; ++p)
            braceOnly = braceOnly && (*p == '{' || std::isspace(static_cast<unsigned char>(*p)));
        if (braceOnly && line > 1) --line;
    }
    return true;
}

void ProgramRecords::RecordDataSymbol(symbol& entry, const char* copyName) {
    if (copyName)
        map_.MapFileAddStaticLocal(entry, function_.name);
    else
        map_.MapFileAddGlobalSymbol(entry);
}

void ProgramRecords::ClosePendingAsmLabel(uint32_t address) {
    if (assembler_.LastGlobalLabel().empty()) return;
    map_.MapFileSetFunctionEnd(assembler_.LastGlobalLabel().c_str(), address);
    assembler_.ForgetLastGlobalLabel();
}

void ProgramRecords::MapFileAddFunction(const char* name, uint32_t address) {
    position_.functionStart = true;
    map_.MapFileAddFunction(name, address, MapEntryKind::kCFunction);
    position_.functionStart = false;
}

void StatementRollback::CheckpointRomOutput() {
    if (driver_) driver_->CheckpointRomOutput();
    hooks_.CheckpointGeneratedLines();
}

void StatementRollback::RollbackRomOutput() {
    if (driver_) driver_->RollbackRomOutput();
    hooks_.RollbackGeneratedLines();
}

bool ScanLineAssembler::AssembleLine(bool debug) {
    const char* cursor = frontEnd_.scan.ScanCursor;
    const bool more = assembler_.AssembleLine(cursor, debug);
    if (more) frontEnd_.scan.MoveCursor(const_cast<char*>(cursor));
    return more;
}

void ParseSourceControl::RewindToLastProgramLine() {
    LineSources& sources = frontEnd_.sources;
    if (sources.LineSourceState != kReadingProgram || !program_) return;
    program_->clear();
    program_->seekg(sources.ProgramLineOffset);
    // The line is read again: it keeps its number.
    if (sources.InputPosition.line > 0) --sources.InputPosition.line;
}

// The chains this compile places are code the map lists like a global
// label, so that a call of a chain shows in the call graph.
void ParseCodeEmission::EmitFunctionChains() {
    const uint32_t before = emission_.slots.RootCodeCache->CurrentAddress();
    const std::set<std::string> names = chains_.Names();
    chains_.EmitFunctionChains();
    for (const std::string& name : names) {
        const symbol* entry = symbols_.PeekSymbol(symbols_.global, name.c_str());
        if (!entry || entry->value == 0 || entry->address < before) continue;
        map_.MapFileAddFunction(name.c_str(), entry->address, MapEntryKind::kAssemblyLabel);
        map_.MapFileSetFunctionEnd(name.c_str(), entry->endAddress);
    }
}
