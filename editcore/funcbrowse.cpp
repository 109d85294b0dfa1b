/*
 * Fills the browser's list from the description index. UpdateList compares the selection count
 * with the last one and, on a change, rebuilds the entries, which stay empty unless category 0 is
 * selected and an index exists.
 */
#include "funcbrowse.h"

#include <algorithm>

#include "cc_libdesc.h"
#include "resources.h"

std::string FunctionBrowserList::CategoryName(int category) {
    return category == 0 ? GetResourceString(kMsgCategoryAll) : "";
}

bool FunctionBrowserList::UpdateList(const std::vector<int>& selectedCategories) {
    const int count = static_cast<int>(selectedCategories.size());
    if (count == selectedCount_) return false;
    entries_.clear();
    const bool all = std::find(selectedCategories.begin(), selectedCategories.end(), 0) != selectedCategories.end();
    if (all && descriptions_) {
        // Adapts the enumeration's callback so that each text lands directly in entries_.
        struct Collect final : DescriptionTextList {
            explicit Collect(std::vector<std::string>& texts) : texts_(texts) {}
            void AddText(const char* text) override { texts_.emplace_back(text); }
            std::vector<std::string>& texts_;
        } collect(entries_);
        EnumerateFunctionDescriptions(*descriptions_, collect);
    }
    selectedCount_ = count;
    return true;
}
