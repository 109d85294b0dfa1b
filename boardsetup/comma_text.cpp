/*
 * Converts between a list of texts and a single comma-separated text, and looks up NAME=VALUE
 * items in such a list. ToCommaText quotes whatever FromCommaText would otherwise split or lose,
 * so a written list reads back the same. NameValueList keeps its items as plain NAME=VALUE strings
 * in order; Value and Set both go through Find.
 */
#include "comma_text.h"

namespace vl::boardsetup {

namespace {

// The cast keeps bytes from 0x80 up from turning negative where char is signed and so counting as
// control bytes.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool NeedsQuotes(std::string_view item) {
    // A list holding one empty item would otherwise be written as an empty text, which reads back
    // as no items at all.
    if (item.empty()) return true;
    for (char c : item)
        if (IsBlankOrControl(c) || c == ',' || c == '"') return true;
    return false;
}

// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string ToCommaText(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ',';
        const std::string& item = items[i];
        if (!NeedsQuotes(item)) {
            text += item;
            continue;
        }
        text += '"';
        for (char c : item) {
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

std::vector<std::string> FromCommaText(std::string_view text) {
    std::vector<std::string> items;
    std::size_t at = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && IsBlankOrControl(text[at])) ++at;
    };
    skipBlanks();
    // Each pass reads one item and the comma after it, if there is one. An unquoted item can be
    // empty only when it stands at a comma, as in a,,b, and that comma is then consumed, so the
    // loop moves on.
    while (at < text.size()) {
        std::string item;
        if (text[at] == '"') {
            for (++at; at < text.size(); ++at) {
                if (text[at] == '"') {
                    // Two quote marks in a row stand for one; a single one ends the item. If no
                    // closing mark comes, the item runs to the end of the text.
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        item += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                item += text[at];
            }
        } else {
            while (at < text.size() && !IsBlankOrControl(text[at]) && text[at] != ',') item += text[at++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        // The comma is optional, so a blank alone also separates items: "a b" gives two.
        if (at < text.size() && text[at] == ',') {
            ++at;
            // Tested before blanks are skipped, so "a," gives a second, empty item, but a comma
            // followed only by blanks does not.
            if (at == text.size()) items.emplace_back();
            skipBlanks();
        }
    }
    return items;
}

int NameValueList::Find(std::string_view name) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        std::string_view item = items_[i];
        auto equals = item.find('=');
        // Items without an equals sign have no name and are never found.
        if (equals != std::string_view::npos && SameName(item.substr(0, equals), name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string NameValueList::Value(std::string_view name) const {
    int index = Find(name);
    if (index < 0) return {};
    const std::string& item = items_[static_cast<std::size_t>(index)];
    // Find returns only items that contain an equals sign, so the position is valid. Cutting after
    // the first one turns X=a=b into a=b.
    return item.substr(item.find('=') + 1);
}

void NameValueList::Set(std::string_view name, std::string_view value) {
    int index = Find(name);
    if (index < 0) {
        Add(name, value);
        return;
    }
    // Replaces the item in place, so the order stays, and the name takes the caller's spelling.
    items_[static_cast<std::size_t>(index)] = std::string(name) + "=" + std::string(value);
}

void NameValueList::Add(std::string_view name, std::string_view value) {
    // Does not look for an existing name; if one is there, Value goes on finding the earlier item.
    items_.push_back(std::string(name) + "=" + std::string(value));
}

}  // namespace vl::boardsetup
