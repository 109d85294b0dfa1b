/*
 * Keeps the recently closed files as a fixed array of records and a string of slot letters.
 * Reordering touches only the string, so a record stays in its slot; a lookup goes from position
 * to letter to slot.
 */
#include "envsettings.h"

#include "diskpath.h"

void RecentFileList::SetOrder(std::string_view letters) {
    order_.clear();
    for (char letter : letters) {
        // The upper bound is exclusive: LetterOfSlot(9) is 'J', one past the last slot's 'I'.
        const bool isSlotLetter = letter >= 'A' && letter < LetterOfSlot(kCapacity);
        if (isSlotLetter && order_.find(letter) == std::string::npos) order_ += letter;
    }
}

FileWindowRecord& RecentFileList::Slot(int index) {
    return slots_[index >= 0 && index < kCapacity ? index : 0];
}

const FileWindowRecord& RecentFileList::Slot(int index) const {
    return slots_[index >= 0 && index < kCapacity ? index : 0];
}

const FileWindowRecord& RecentFileList::GetRecentFile(int position) const {
    if (order_.empty()) return slots_[0];
    if (position < 0 || position >= GetRecentFileCount()) position = 0;
    return Slot(SlotOfLetter(order_[static_cast<std::size_t>(position)]));
}

void RecentFileList::Clear() {
    order_.clear();
    for (FileWindowRecord& slot : slots_) slot = FileWindowRecord{};
}

std::string RecentFileList::GetRecentFilePath(int position) const {
    if (position < 0 || position >= GetRecentFileCount()) return {};
    return GetRecentFile(position).Path;
}

int RecentFileList::FindRecentFile(std::string_view path) const {
    const std::string wanted = vl::DiskPathOf(path);
    for (int position = GetRecentFileCount() - 1; position >= 0; --position)
        if (vl::DiskPathOf(GetRecentFile(position).Path) == wanted) return position;
    return -1;
}

void RecentFileList::RemoveRecentFile(int position) {
    if (position < 0 || position >= GetRecentFileCount()) return;
    // The missing letter is what marks the slot as free for AddRecentFile.
    order_.erase(static_cast<std::size_t>(position), 1);
}

int RecentFileList::AddRecentFile(std::string_view path) {
    const int listed = FindRecentFile(path);
    if (listed >= 0) return listed;
    int slot = 0;
    while (slot < kCapacity && order_.find(LetterOfSlot(slot)) != std::string::npos) ++slot;
    if (slot == kCapacity) {
        // The last letter is the oldest entry. It leaves the order before it is put in front, so
        // it is not listed twice: "IHGFEDCBA" becomes "AIHGFEDCB" and slot 0 is reused.
        slot = SlotOfLetter(order_.back());
        order_.pop_back();
    }
    order_.insert(order_.begin(), LetterOfSlot(slot));
    slots_[slot].Path = std::string(path.substr(0, kMaxPathText));
    return 0;
}
