// cComboList: a bounded history of texts (the find and replace histories),
// oldest first. The settings keep it as a list of texts.
#pragma once
#include <deque>
#include <string>
#include <vector>

class cComboList {
public:
    static constexpr int kDefaultCapacity = 15;
    static constexpr std::size_t kEntryLength = 79;  // characters an entry keeps

    explicit cComboList(int capacity = kDefaultCapacity) : capacity_(capacity) {}

    // The text becomes the newest entry; beyond the capacity the oldest goes.
    void Add(const std::string& text);
    // Adds a text that is not empty and not in the list yet.
    void Remember(const std::string& text);
    bool Contains(const std::string& text) const;
    // Newest first, as a combo box lists them.
    std::vector<std::string> NewestFirst() const { return {entries_.rbegin(), entries_.rend()}; }
    std::vector<std::string> OldestFirst() const { return {entries_.begin(), entries_.end()}; }

private:
    int capacity_;
    std::deque<std::string> entries_;
};
