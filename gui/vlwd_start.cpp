#include "vlwd_start.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "appglobals.h"
#include "cc_status.h"
#include "exe_lock.h"
#include "extra_letters.h"
#include "fileaccess.h"
#include "ide_settings.h"
#include "msgbox.h"
#include "mvstring.h"
#include "qt_message_boxes.h"
#include "registry.h"
#include "resources.h"
#include "vlwapp.h"
#include "xerr.h"

namespace vl {
namespace {

std::unique_ptr<LanguageModule> installedModule;
void* boardSetupLibrary = nullptr;
int signalPipe[2] = {-1, -1};

void ShowStartupBox(MessageBoxes& boxes, const char* text) { ShowOkMessageBox(boxes, text, ""); }

std::string FileNameOf(const std::string& setting) {
    std::string name = setting;
    std::replace(name.begin(), name.end(), '\\', '/');
    return std::filesystem::path(name).filename().string();
}

void OnSessionEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// A program that starts vlwd may ask to hear when it is up (as service
// supervisors do): VLW_READY_FD names a descriptor open for writing. Once
// start-up is over and the event loop runs, and so a SIGTERM ends the session
// as it should, vlwd writes the line "ready" to it and closes it. Programs
// that vlwd starts in turn do not inherit it.
void SayReadyOnceRunning() {
    const char* named = std::getenv("VLW_READY_FD");
    if (!named || !*named) return;
    ::unsetenv("VLW_READY_FD");
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(named, &end, 10);
    if (errno != 0 || *end != '\0' || fd < 0 || fd > INT_MAX) return;
    if (::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return;
    QTimer::singleShot(0, qApp, [fd = static_cast<int>(fd)] {
        static const char kLine[] = "ready\n";
        [[maybe_unused]] ssize_t written = ::write(fd, kLine, sizeof kLine - 1);
        ::close(fd);
    });
}

std::string ReadResourceModuleName(const std::string& versionKey) {
    RegistryStore store;
    auto key = store.OpenKey(std::string(kSettingsRoot) + versionKey + "\\Velmora");
    if (!key) return "ENGLISH.DLL";
    auto text = store.ReadText(*key, "Resource Module");
    return text && !text->empty() && text->size() < 260 ? *text : "ENGLISH.DLL";
}

}  // namespace

bool HasDisplay(int argc, char** argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    return false;
}

std::string VersionKey(const std::string& suffix) {
    char key[64];
    std::snprintf(key, sizeof key, "%d.%d%d%s%s", GetVersionMajor(), GetVersionMinor(), GetVersionRevision(),
                  GetVersionSuffix(), suffix.substr(0, 32).c_str());
    return key;
}

std::unique_ptr<LanguageModule> LoadResourceModule(MessageBoxes& boxes, const std::string& programDirectory,
                                                   const std::string& setting, std::string& loadedPath) {
    loadedPath = programDirectory + FileNameOf(setting);
    if (auto module = LanguageModule::Load(loadedPath)) return module;
    // The fall-backs come from the program directory only, never from the
    // current one.
    ShowStartupBox(boxes, "Cannot find resource module \nspecified in VLW.INI.\nAttempting to load ENGLISH.DLL");
    loadedPath = programDirectory + "ENGLISH.DLL";
    if (auto module = LanguageModule::Load(loadedPath)) return module;
    ShowStartupBox(boxes, "Cannot find ENGLISH.DLL\nAttempting to load JAPANESE.DLL");
    loadedPath = programDirectory + "JAPANESE.DLL";
    if (auto module = LanguageModule::Load(loadedPath)) return module;
    ShowStartupBox(boxes, "Cannot find valid resource module!");
    return nullptr;
}

void BindModuleHooks(MessageBoxes& boxes, const LanguageModule& module) {
    const char* marker = module.Find(1111);
    if (marker && std::strcmp(marker, kEnglishMarker) == 0) return;
    if (module.ExtraAlpha())
        SetExtraLetterTable(module.ExtraAlpha());
    else
        ShowStartupBox(boxes, "Error assigning pzExtraAlpha");
}

void* LoadBoardSetupLibrary(MessageBoxes& boxes, const std::string& programDirectory, void** showTC) {
    *showTC = nullptr;
    const std::string path = programDirectory + "libTethrel.so";
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library) *showTC = ::dlsym(library, "ShowTC");
    if (!library || !*showTC) {
        if (library) ::dlclose(library);
        ShowOkMessageBox(boxes, GetResourceString(kMsgTethrelNotLoaded), "");
        return nullptr;
    }
    return library;
}

void FreeApplicationGlobals() {
    InstallStrings(nullptr);
    installedModule.reset();
    SetExtraLetterTable(nullptr);
    if (boardSetupLibrary) {
        ::dlclose(boardSetupLibrary);
        boardSetupLibrary = nullptr;
    }
}

void InstallSessionEndSignals() {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (vlwApp* application = CurrentApplication()) application->PostEndSession();
    });
    struct sigaction action {};
    action.sa_handler = OnSessionEndSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace vl

namespace {

int RunApplication(vl::MessageBoxes& boxes, const vl::CommandLine& line, const std::string& versionKey) {
    vl::AppGlobals& globals = vl::Globals();
    vl::SteadyLinkClock linkClock;
    vl::AppStart start{.linkClock = linkClock};
    start.fileArgument = line.fileToOpen;
    start.versionKey = versionKey;
    start.programDirectory = globals.programDirectory;
    start.currentDirectory = globals.currentDirectory;
    start.configurationDirectory = globals.configurationDirectory;
    start.programPath = vl::ProgramFilePath();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        start.screenDpi = static_cast<int>(screen->logicalDotsPerInchY());
    void* showTC = nullptr;
    vl::boardSetupLibrary = vl::LoadBoardSetupLibrary(boxes, globals.programDirectory, &showTC);
    // Board set-up is part of the program: without its library the program
    // does not start (the box above has named the missing file).
    if (!vl::boardSetupLibrary) return 1;
    start.showTC = reinterpret_cast<vl::ShowTCFunction>(showTC);
    start.boxes = &boxes;
    vlwApp application(start);
    if (!line.fileToOpen.empty())
        application.TakeProjectArgument(line.fileToOpen);
    // Installed before start-up so that an end of session asked for while the
    // windows are still being made waits in the pipe for the event loop
    // instead of killing the program.
    vl::InstallSessionEndSignals();
    // A session manager asks before it ends the session: as at exit where the
    // user may answer, else the edits are kept as recovery copies.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [&application](QSessionManager& manager) {
        if (!application.CommitData(manager.allowsInteraction())) manager.cancel();
        manager.release();
    });
    application.InitInstance();
    // A session ended while start-up showed a box has left its loop already;
    // a main window closed during start-up leaves nothing to run a loop for.
    int code = 0;
    if (!application.SessionEnded() && !application.MainWindowHasClosed()) {
        vl::SayReadyOnceRunning();
        code = QApplication::exec();
    }
    application.TermInstance();
    return code;
}

}  // namespace

int OwlMain(int argc, char** argv) {
    vl::LetWritesPastTheSizeLimitFail();
    if (!vl::HasDisplay(argc, argv)) {
        std::fputs("vlwd: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n", stderr);
        return 2;
    }
    QApplication qtApplication(argc, argv);  // takes Qt's own options out of argv
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const vl::CommandLine line = vl::ParseCommandLine(arguments);
    vl::AppGlobals& globals = vl::Globals();
    globals.debugInformation = line.debugInformation;
    const std::string versionKey = vl::VersionKey(line.versionSuffix);
    vl::RecordStartupDirectories(globals);

    // The start-up's boxes; the application shows its own through them too.
    vl::QtMessageBoxes boxes;
    std::string modulePath;
    vl::installedModule =
        vl::LoadResourceModule(boxes, globals.programDirectory, vl::ReadResourceModuleName(versionKey), modulePath);
    if (!vl::installedModule) return 0;
    vl::InstallStrings(vl::installedModule.get());
    vl::BindModuleHooks(boxes, *vl::installedModule);

    MVString::InitPool();
    int code = 0;
    try {
        code = RunApplication(boxes, line, versionKey);
    } catch (xUserCancel&) {
    } catch (xErr& error) {
        error.ShowError(boxes);
    } catch (const std::exception& error) {
        ShowOkMessageBox(boxes, error.what(), "Exception");
    }
    vl::FreeApplicationGlobals();
    MVString::ShutdownPool();
    return code;
}
