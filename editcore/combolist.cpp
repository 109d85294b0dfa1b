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

std::string cComboList::Join() const {
    std::string joined;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i > 0) joined += ',';
        joined += entries_[i];
    }
    return joined;
}

void cComboList::AddList(const std::string& text, int count) {
    if (text.empty()) return;
    std::size_t start = 0;
    for (int taken = 0; taken < count && start <= text.size(); ++taken) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        Add(text.substr(start, comma - start));
        start = comma + 1;
    }
}
