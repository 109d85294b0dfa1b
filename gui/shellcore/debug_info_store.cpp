#include "debug_info_store.h"

namespace vl {
namespace {

// Every DebugInfo of the buffers comes from Create, so it holds lists.
cDebugInfo& Lists(DebugInfo& info) { return static_cast<DebugInfoLists&>(info).lists; }
const cDebugInfo& Lists(const DebugInfo& info) { return static_cast<const DebugInfoLists&>(info).lists; }

}  // namespace

void DebugInfoFiles::Load(const std::string& sourcePath, DebugInfo& info) {
    Lists(info) = cDebugInfo{};
    cDebugInfo::Load(sourcePath, Lists(info));
}

void DebugInfoFiles::Save(const std::string& sourcePath, const DebugInfo& info) {
    cDebugInfo::Save(sourcePath, Lists(info));
}

void DebugInfoFiles::Assign(DebugInfo& target, const DebugInfo& source) { Lists(target) = Lists(source); }

}  // namespace vl
