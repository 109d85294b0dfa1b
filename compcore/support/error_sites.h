// The places whose error texts name a fixed module and line. A shown error
// names where it was raised (with debug information on), and at these places
// that name belongs to the product's own module layout, not to our source
// files: it stays the same wherever the throw sits in our code, so users and
// tests can quote it. Every other throw names its own file and line through
// THROW_AT.
#pragma once
#include <cstdint>
#include <utility>

struct ErrorSite {
    const char* module;
    int32_t line;
};

// An exception of the xErr family made at a fixed site: AtSite<xFileOpen>(site,
// message, file name) is xFileOpen(message, file name, site's module, site's line).
template <class Exception, class... Arguments>
Exception AtSite(const ErrorSite& site, Arguments&&... arguments) {
    return Exception(std::forward<Arguments>(arguments)..., site.module, site.line);
}

namespace error_module {
inline constexpr char kMainWindow[] = "gui\\vlwmainw";
inline constexpr char kApplication[] = "gui\\vlwapp";
inline constexpr char kEditor[] = "gui\\vlwedit";
inline constexpr char kOptions[] = "gui\\vlwopt";
inline constexpr char kProgressBox[] = "gui\\common\\vlwcdlg";
inline constexpr char kExecutableLock[] = "gui\\common\\vlwsafe";
inline constexpr char kTextBuffer[] = "gui\\common\\vlwbuf";
inline constexpr char kBufferFile[] = "gui\\common\\vlwfile";
inline constexpr char kFunctionBlock[] = "vlwfnins";
inline constexpr char kTargetComm[] = "compcore\\tc";
inline constexpr char kParser[] = "compcore\\cc_parse";  // with the raising line
inline constexpr char kCompileFiles[] = "compcore\\cc_fioz8";
inline constexpr char kRelocation[] = "cc_reloc";
}  // namespace error_module

// The four failures of opening an editor on a file, by what failed.
struct OpenFileSites {
    ErrorSite directory, file, frame, text;
};

namespace error_site {
using namespace error_module;

// The main window.
inline constexpr ErrorSite kNestedCommandFailure{kMainWindow, 169};
inline constexpr ErrorSite kModeChangeFailure{kMainWindow, 3255};
inline constexpr ErrorSite kRunStateFailure{kMainWindow, 3306};
inline constexpr ErrorSite kPollEvent{kMainWindow, 3444};
inline constexpr ErrorSite kPollFailure{kMainWindow, 3490};
inline constexpr ErrorSite kProjectReloadFailure{kMainWindow, 2783};
inline constexpr OpenFileSites kOpenFile{
    {kMainWindow, 2974}, {kMainWindow, 2979}, {kMainWindow, 3016}, {kMainWindow, 3018}};
inline constexpr OpenFileSites kReopenFile{
    {kMainWindow, 3042}, {kMainWindow, 3047}, {kMainWindow, 3072}, {kMainWindow, 3074}};

// The application's start-up.
inline constexpr ErrorSite kStartupEnded{kApplication, 960};
inline constexpr ErrorSite kNoLibraryDirectory{kApplication, 1020};
inline constexpr ErrorSite kStartupOutOfMemory{kApplication, 1050};

// The editor's breakpoint commands.
inline constexpr ErrorSite kToggleBreakpointFailure{kEditor, 1199};
inline constexpr ErrorSite kToggleRst20BreakpointFailure{kEditor, 1227};

// Dialogs and shared windows.
inline constexpr ErrorSite kNoLoaderAnswered{kOptions, 1677};
inline constexpr ErrorSite kProgressCancelled{kProgressBox, 412};
inline constexpr ErrorSite kExecutableLocked{kExecutableLock, 139};
inline constexpr ErrorSite kPageFileCreate{kTextBuffer, 90};
inline constexpr ErrorSite kBufferFileLoad{kBufferFile, 169};
inline constexpr ErrorSite kFunctionBlockOpen{kFunctionBlock, 1005};

// The compiler and the target link.
inline constexpr ErrorSite kTargetLinkFailure{kTargetComm, 1219};
inline constexpr ErrorSite kBrkFileReadOnly{kCompileFiles, 387};
inline constexpr ErrorSite kBrkFolder{kCompileFiles, 392};
inline constexpr ErrorSite kWatchNameUnresolved{kRelocation, 418};
}  // namespace error_site
