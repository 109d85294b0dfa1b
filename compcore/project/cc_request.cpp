/*
 * Supplies a compile's macro definitions, either none or those of a stored map.
 */
#include "cc_request.h"

#include "cc_macro.h"

namespace {

class NoProjectDefines final : public ProjectDefines {
public:
    bool ApplyDefines(MacroDefinitions&) const override { return true; }
};

}  // namespace

const ProjectDefines& ProjectDefines::None() {
    // Lives until the program ends, since CompileRequest keeps its address by default.
    static const NoProjectDefines none;
    return none;
}

bool MacroDefineList::ApplyDefines(MacroDefinitions& macros) const {
    for (const auto& [name, text] : definitions_) macros.DefineMacro(name.c_str(), text.c_str());
    return true;
}
