/*
 * Stores each option change in the linked settings or project options first and only then
 * refreshes the view or writes the open project's section, so whoever reads the option back finds
 * the new value. Without a project the value changes in memory only.
 */
#include "app_options.h"

#include "projects.h"

namespace vl {

void ApplicationOptions::SetToolbarVisible(bool on) {
    links_.settings.toolBarOn = on;
    views_.ShowToolbar(on);
}

void ApplicationOptions::SetShow32BitRegs(bool on) {
    links_.settings.show32BitRegs = on;
    views_.RefillRegisterWindow();
}

void ApplicationOptions::SetVerboseDisassembly(bool on) {
    links_.settings.verboseDisassembly = on;
    views_.RefillAssemblyWindow();
}

void ApplicationOptions::ToggleIncludeRst() { SetIncludeRst(!IncludeRst()); }

void ApplicationOptions::SetIncludeRst(bool on) {
    // An unchanged value leaves the reload flag alone (another change may
    // have raised it).
    if (on == IncludeRst()) return;
    links_.options.IncludeRst = on;
    const std::optional<bool> built = links_.compiler.LastBiosIncludeRst();
    // If the last BIOS was built with true, switching to false raises the flag and switching back
    // to true clears it; an empty `built` raises it for either value.
    links_.compiler.SetBiosReloadNeeded(!built || *built != on);
    if (TVLProject* project = links_.project()) project->WriteIncludeRst();
}

void ApplicationOptions::ToggleIncludeBios() {
    links_.options.IncludeBios = !IncludeBios();
    if (TVLProject* project = links_.project()) project->WriteIncludeBios();
}

}  // namespace vl
