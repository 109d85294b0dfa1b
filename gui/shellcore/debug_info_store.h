// The editor's debug-information store over the ".DBG" files: each source
// buffer keeps its watch lists in a cDebugInfo, read when the file is opened
// and written when it is saved.
#pragma once
#include "buffile.h"
#include "debug_info.h"

namespace vl {

class DebugInfoLists final : public DebugInfo {
public:
    cDebugInfo lists;
};

class DebugInfoFiles final : public DebugInfoStore {
public:
    std::unique_ptr<DebugInfo> Create() override { return std::make_unique<DebugInfoLists>(); }
    void Load(const std::string& sourcePath, DebugInfo& info) override;
    void Save(const std::string& sourcePath, const DebugInfo& info) override;
    void Assign(DebugInfo& target, const DebugInfo& source) override;
};

}  // namespace vl
