/*
 * Keeps a bounded text history in a deque: Add cuts the text, appends it at the back and drops
 * entries from the front.
 */
#include "combolist.h"

#include <algorithm>

void cComboList::Add(const std::string& text) {
    entries_.push_back(text.substr(0, kEntryLength));
    while (static_cast<int>(entries_.size()) > capacity_) entries_.pop_front();
}

void cComboList::Remember(const std::string& text) {
    if (!text.empty() && !Contains(text)) Add(text);
}

bool cComboList::Contains(const std::string& text) const {
    return std::find(entries_.begin(), entries_.end(), text) != entries_.end();
}
