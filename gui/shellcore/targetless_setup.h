// The board set-up command (kCmTargetlessSetup), for compiling without a board
// attached: the board-setup library's ShowTC is shown over the main window;
// when the user chooses OK the board it returns becomes the environment's
// board and the current project's "Targetless Compile" section is written.
#pragma once
#include "envsettings.h"
#include "ide_settings.h"

class TVLProject;

namespace vl {

// ShowTC as the board-setup library exports it.
using ShowTCFunction = bool (*)(const char* registryBase, TargetlessBoardConfig* record, void* owner);

// Runs the board set-up (`mainWindow`: the main window as a QWidget*, or
// null). True when the user chose OK: the environment's record then holds the
// library's 276 bytes and `project` (when there is one) has written them.
// On Cancel nothing changes.
bool CmTargetlessSetup(ShowTCFunction showTC, void* mainWindow, TargetlessBoardConfig& environmentRecord,
                       TVLProject* project);

}  // namespace vl
