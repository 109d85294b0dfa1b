// The board-setup library's one export: shows the "Configure Targetless
// Compilation" dialog over the caller's window and, on OK, fills the caller's
// record with the chosen board. The caller's application must already exist
// (a QApplication); the library keeps its lists in the settings file of
// the environment (RegistryStore::DefaultFilePath()), under
// `registryBase` + "Targetless Compiler".
#pragma once
#include <string>

#include "envsettings.h"

// `registryBase`: the environment's settings root, ending in "\".
// `record`: filled on OK (five numbers); its name always gets the selected
// board's name (at most 255 characters and a terminator).
// `owner`: the caller's main window (a QWidget*), or null.
// True when the user chose OK. Without a QApplication, or with a null base
// or record, nothing is shown or touched and the answer is false.
extern "C" bool ShowTC(const char* registryBase, TargetlessBoardConfig* record, void* owner);

namespace vl::boardsetup {

class BoardSetupPrompts;

// ShowTC with the given prompts and settings file (tests, and ShowTC itself).
bool ShowTCWith(BoardSetupPrompts& prompts, const char* registryBase, TargetlessBoardConfig* record,
                void* owner, const std::string& settingsFile);

}  // namespace vl::boardsetup
