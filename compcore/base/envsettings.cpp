#include "envsettings.h"

void RecentFileList::SetOrder(std::string_view letters) {
    order_.clear();
    for (char letter : letters) {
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
