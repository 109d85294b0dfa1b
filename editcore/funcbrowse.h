// The list of the library function browser: one category (every described
// function), and the functions of the description index as "name in PATH".
#pragma once
#include <string>
#include <vector>

#include "message_ids.h"

class MLibMaster;

class FunctionBrowserList {
public:
    // The index may be null (no library directory read yet): the list stays empty.
    explicit FunctionBrowserList(const MLibMaster* descriptions) : descriptions_(descriptions) {}

    static int CategoryCount() { return 1; }
    static std::string CategoryName(int category);

    // Refills the entries when the number of selected categories differs
    // from the last refill; true when it did.
    bool UpdateList(const std::vector<int>& selectedCategories);
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    const MLibMaster* descriptions_;
    std::vector<std::string> entries_;
    int selectedCount_ = 0;
};
