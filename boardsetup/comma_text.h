// Lists of texts kept in one text ("comma text"), and records of NAME=VALUE
// items kept that way: the form in which the board and processor lists and
// the values offered for crystal, RAM and flash are stored in the settings.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vl::boardsetup {

// Joins the items with ",". Items that would not read back unquoted (empty
// ones, or ones containing blanks, control bytes, commas or quote marks) are
// wrapped in quote marks, and each quote mark inside is written twice.
std::string ToCommaText(const std::vector<std::string>& items);
// Reads comma text: blanks between items are skipped; an unquoted item ends
// at a comma or a blank; a comma at the very end adds an empty item.
std::vector<std::string> FromCommaText(std::string_view text);

// A record of NAME=VALUE items, in the order they were added.
class NameValueList {
public:
    explicit NameValueList(std::vector<std::string> items = {}) : items_(std::move(items)) {}
    static NameValueList FromCommaText(std::string_view text) {
        return NameValueList(boardsetup::FromCommaText(text));
    }

    // The text after the first "=" of the first item whose name matches
    // (without regard to ASCII case); empty when there is none.
    std::string Value(std::string_view name) const;
    // Replaces the item's value, or adds the item at the end.
    void Set(std::string_view name, std::string_view value);
    // Adds NAME=VALUE at the end.
    void Add(std::string_view name, std::string_view value);

    bool Empty() const { return items_.empty(); }
    std::string CommaText() const { return ToCommaText(items_); }
    bool operator==(const NameValueList&) const = default;

private:
    int Find(std::string_view name) const;
    std::vector<std::string> items_;
};

}  // namespace vl::boardsetup
