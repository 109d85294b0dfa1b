#include "app_options.h"

#include "projects.h"

namespace vl {

void ApplicationOptions::SetToolbarVisible(bool on) {
    links_.settings.toolBarOn = on;
    if (hooks_.toolbarVisible) hooks_.toolbarVisible(on);
}

void ApplicationOptions::SetShow32BitRegs(bool on) {
    links_.settings.show32BitRegs = on;
    if (hooks_.refreshRegisters) hooks_.refreshRegisters();
}

void ApplicationOptions::SetVerboseDisassembly(bool on) {
    links_.settings.verboseDisassembly = on;
    if (hooks_.refreshAssembly) hooks_.refreshAssembly();
}

void ApplicationOptions::ToggleIncludeRst() { SetIncludeRst(!IncludeRst()); }

void ApplicationOptions::SetIncludeRst(bool on) {
    // An unchanged value leaves the reload flag alone (another change may
    // have raised it).
    if (on == IncludeRst()) return;
    links_.options.IncludeRst = on;
    const std::optional<bool> built = links_.compiler.LastBiosIncludeRst();
    links_.compiler.SetBiosReloadNeeded(!built || *built != on);
    if (TVLProject* project = links_.project ? links_.project() : nullptr) project->WriteIncludeRst();
}

void ApplicationOptions::ToggleIncludeBios() {
    links_.options.IncludeBios = !IncludeBios();
    if (TVLProject* project = links_.project ? links_.project() : nullptr) project->WriteIncludeBios();
}

}  // namespace vl
