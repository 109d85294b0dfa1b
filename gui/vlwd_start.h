// The program's entry: the whole life of the IDE, from the command line to
// the exit code, and the start-up steps it is made of.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "project_argument.h"

#include "langmodule.h"
#include "msgbox.h"

// Makes the QApplication, starts the environment and runs it; returns the
// exit code (0 also when start-up failed, 2 without a display).
int OwlMain(int argc, char** argv);

namespace vl {

inline constexpr char kEnglishMarker[] = "_MV_VLW_English_";

// True when Qt has a platform to show windows on: a display, or a platform
// chosen by QT_QPA_PLATFORM or "-platform".
bool HasDisplay(int argc, char** argv);

// The settings key of this version: "7.21P" and the "-c" suffix.
std::string VersionKey(const std::string& suffix);

// Loads the language module: the program directory and the file name of the
// setting (any folder in it is ignored); then ENGLISH.DLL, then JAPANESE.DLL,
// both from the program directory, each after its message box. `loadedPath`
// gets the last path tried. Null when none loads (after the last message).
std::unique_ptr<LanguageModule> LoadResourceModule(MessageBoxes& boxes, const std::string& programDirectory,
                                                   const std::string& setting, std::string& loadedPath);

// When the module is not the English one, binds its extra-letter table to
// the scanner ("Error assigning pzExtraAlpha" when it has none).
void BindModuleHooks(MessageBoxes& boxes, const LanguageModule& module);

// Loads libTethrel.so from the program directory and binds ShowTC; a missing
// library or export is told (message 6100) and start-up goes on. Null then.
void* LoadBoardSetupLibrary(MessageBoxes& boxes, const std::string& programDirectory, void** showTC);

// Gives back what start-up set up for the whole process; safe to run twice.
void FreeApplicationGlobals();

// SIGTERM and SIGHUP end the session through the dispatcher of the running
// application (installed once the application exists).
void InstallSessionEndSignals();

}  // namespace vl
