// The editor's debug-information store over the ".DBG" files: each source
// buffer keeps its watch lists in a cDebugInfo, read when the file is opened
// and written when it is saved.
#pragma once
#include "buffile.h"
#include "debug_info.h"
#include "debug_seams.h"

namespace vl {

// One buffer's lists; the debugger's watch window reads and writes their
// texts through the watch-list seam.
class DebugInfoLists final : public DebugInfo, public WatchListStore {
public:
    WatchTexts LoadWatchTexts() override { return {lists.watches, lists.watchHistory}; }
    void StoreWatchTexts(const WatchTexts& texts) override {
        lists.watches = texts.watches;
        lists.watchHistory = texts.history;
    }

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
