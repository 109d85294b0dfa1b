#include "targetless_setup.h"

#include <cstring>

#include "projects.h"

namespace vl {

bool CmTargetlessSetup(ShowTCFunction showTC, void* mainWindow, TargetlessBoardConfig& environmentRecord,
                       TVLProject* project) {
    if (!showTC) return false;
    // The library fills a record of our own; ours changes only on OK.
    TargetlessBoardConfig record = environmentRecord;
    // The library keeps its lists under the settings root without the version key.
    if (!showTC(kSettingsRoot, &record, mainWindow)) return false;
    std::memcpy(&environmentRecord, &record, sizeof record);
    if (project) project->WriteTargetless();
    return true;
}

}  // namespace vl
