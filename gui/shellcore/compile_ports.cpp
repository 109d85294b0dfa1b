/*
 * Adapts the compile commands' ports to the real compile session and board link. The compiler port
 * forwards most calls to the session, adding project options, communication settings and editor
 * buffers read at the time of the call. The link port opens the connection, passes requests to the
 * board and waits on the link's clock. Both check their required callbacks in the constructor, so
 * a missing one shows up there and not in the middle of a compile.
 */
#include "compile_ports.h"

#include "appglobals.h"
#include "cc_er.h"
#include "linkclock.h"
#include "required_link.h"

namespace vl {

// The checks read the member, not the parameter, whose callbacks are unspecified after the move. A
// missing callback throws std::invalid_argument with its name in the message.
SessionCompilerPort::SessionCompilerPort(SessionCompilerLinks links) : links_(std::move(links)) {
    RequireLink(links_.clearAssemblyCaches, "SessionCompilerPort", "clearAssemblyCaches");
    RequireLink(links_.recordBiosBuild, "SessionCompilerPort", "recordBiosBuild");
    RequireLink(links_.bufferOf, "SessionCompilerPort", "bufferOf");
}

bool SessionCompilerPort::IsBiosReloadNeeded() const { return links_.session.IsBiosReloadNeeded(); }

void SessionCompilerPort::SetBiosReloadNeeded(bool needed) { links_.session.SetBiosReloadNeeded(needed); }

void SessionCompilerPort::ForceBiosReload() { links_.session.ForceBiosReload(); }

bool SessionCompilerPort::HaveLibrariesChanged() { return links_.session.HaveLibrariesChanged(); }

// Compares against options built by the same helper that the save below uses, so both sides
// describe the same set of settings.
bool SessionCompilerPort::HaveBiosBuildSettingsChanged() {
    return links_.session.HaveBiosBuildSettingsChanged(BiosOptions());
}

void SessionCompilerPort::SaveBiosBuildSettings() { links_.session.SaveBiosBuildSettings(BiosOptions()); }

void SessionCompilerPort::ClearFlashBlockMap() { links_.session.ClearFlashBlockMap(); }

void SessionCompilerPort::ResetProgramSymbols() { links_.session.ResetProgramSymbols(); }

// Function starts are held by the session and the assembly window's caches lie behind a callback,
// so both must be emptied here.
void SessionCompilerPort::ClearDebugCaches() {
    links_.session.ClearFunctionStarts();
    links_.clearAssemblyCaches();
}

// The project and file name are held by reference, so each call sees their present values and a
// changed option needs no new port.
BiosProjectOptions SessionCompilerPort::BiosOptions() const {
    return {.inRam = static_cast<uint16_t>(links_.project.InRam),
            .useBiosFile = links_.project.UseBiosFile,
            .biosFile = links_.biosFile};
}

// A BIOS compiled on its own is also the BIOS source of the request.
uint16_t SessionCompilerPort::CompileMainProgram(const ShellCompileRequest& compile) {
    // For a BIOS the main editor stays null and the path travels as the BIOS source path. For a
    // program the path is passed separately below, and the request keeps the BIOS source named by
    // the caller. The BIOS editor's buffer is looked up in both cases.
    const CompileRequest request{.editor = compile.bios ? nullptr : BufferOf(compile.programEditor),
                                 .projectDefines = &links_.projectDefines,
                                 .useTcp = links_.communication.GetCommSettings().UseTcp != 0,
                                 .zeroPadBinFile = links_.settings.zeroPadBinFile,
                                 .inRam = static_cast<uint16_t>(links_.project.InRam),
                                 .biosSourcePath = compile.bios ? compile.path : compile.biosSourcePath,
                                 .biosEditor = BufferOf(compile.biosEditor),
                                 .biosOutputFolder = DataDirectory() + "bios/"};
    // The session's result is returned unchanged; zero means success.
    return compile.bios ? links_.session.CompileBios(compile.mode, request)
                        : links_.session.CompileProgram(compile.path, compile.mode, request);
}

int SessionCompilerPort::DiagnosticCount() const { return links_.session.CompileDiagnostics().list.entryCount; }

int SessionCompilerPort::WarningCount() const { return links_.session.CompileDiagnostics().list.warningCount; }

void SessionCompilerPort::CloseOutputFile() { links_.session.CloseOpenListing(); }

void SessionCompilerPort::RecordBiosBuild(bool includeRst) {
    links_.recordBiosBuild(includeRst);
}

// The loaders are built from the member, not the moved-from parameter. This relies on links_ being
// declared before loaders_, because members are initialised in declaration order.
LinkTargetPort::LinkTargetPort(LinkPortLinks links)
    : links_(std::move(links)), loaders_(links_.comm, links_.coldLoad) {
    RequireLink(links_.owner, "LinkTargetPort", "owner");
}

// The owner window is asked for at each opening, so it may change between connections. Handlers
// and packet log are set up after the open call.
void LinkTargetPort::Open(int linkMode) {
    links_.comm.OpenTargetConnection(links_.owner(), links_.communication.GetCommSettings(),
                                     linkMode, links_.passPhrase);
    links_.requests.RegisterTargetHandlers();
    links_.comm.InstallPacketLog();
}

// The tag is asked of a board only over an open link.
void LinkTargetPort::GetTargetDebugTag(uint16_t& tag) {
    // With the link closed the caller's value stays as it was, so the caller must set it
    // beforehand.
    if (links_.comm.IsTargetConnectionOpen()) links_.requests.GetTargetDebugTag(tag);
}

// A pause of the link (the board settles after its reset): on the link's clock.
void LinkTargetPort::Sleep(int milliseconds) {
    vl::LinkClock& clock = links_.comm.Context().Clock();
    // The wait ends at an absolute time: at 1000 with a pause of 250 it runs until 1250.
    clock.SleepUntil(clock.Now() + milliseconds);
}

}  // namespace vl
