#include "compile_ports.h"

#include <chrono>
#include <thread>

namespace vl {

void SessionCompilerPort::ClearFlashBlockMap() { links_.session.Driver().flashBlocks.ClearFlashBlockMap(); }

void SessionCompilerPort::ResetProgramSymbols() { links_.session.ProgramSymbols().ResetProgramSymbols(); }

void SessionCompilerPort::ClearDebugCaches() {
    links_.session.TheCompiler().FunctionStartList.clear();
    if (links_.clearAssemblyCaches) links_.clearAssemblyCaches();
}

uint16_t SessionCompilerPort::CompileMainProgram(const std::string& path, bool bios, uint16_t mode) {
    links_.session.Driver().useTcp = links_.communication.GetCommSettings().UseTcp != 0;
    CompileEntryPoints& entry = Entry();
    entry.project.inRam = static_cast<uint16_t>(links_.project.InRam);
    entry.project.useBiosFile = links_.project.UseBiosFile;
    entry.project.biosFile = links_.biosFile;
    if (bios) {
        entry.biosSourcePath = path;
        return links_.session.CompileBios(mode);
    }
    return links_.session.CompileProgram(path, mode);
}

int SessionCompilerPort::DiagnosticCount() const { return links_.session.CompileDiagnostics().list.entryCount; }

int SessionCompilerPort::WarningCount() const { return links_.session.CompileDiagnostics().list.warningCount; }

void SessionCompilerPort::CloseOutputFile() { links_.session.Driver().CloseOpenListing(); }

void SessionCompilerPort::SetBiosSource(const std::string& path, FrameEditor* editor) {
    Entry().biosSourcePath = path;
    Entry().biosEditBuffer = editor && links_.bufferOf ? links_.bufferOf(editor) : nullptr;
}

void SessionCompilerPort::RecordBiosBuild(bool includeRst) {
    if (links_.recordBiosBuild) links_.recordBiosBuild(includeRst);
}

void LinkTargetPort::Open(int linkMode) {
    links_.comm.OpenTargetConnection(links_.owner ? links_.owner() : nullptr, links_.communication.GetCommSettings(),
                                     linkMode, links_.passPhrase);
    links_.requests.RegisterTargetHandlers();
    links_.comm.InstallLinkHooks();
}

// The tag is asked of a board only over an open link.
void LinkTargetPort::GetTargetDebugTag(uint16_t& tag) {
    if (links_.comm.IsTargetConnectionOpen()) links_.requests.GetTargetDebugTag(tag);
}

void LinkTargetPort::Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace vl
