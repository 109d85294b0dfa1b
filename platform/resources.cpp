/*
 * Answers lookups of numbered texts by binary search in a sorted copy of the built-in table, or
 * through an installed source instead. Both global functions ask CurrentStrings on each call, so
 * an install takes effect from the next lookup.
 */
#include "resources.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "english_catalogue.h"

namespace vl {
namespace {

struct SortedCatalogue {
    std::vector<CatalogueEntry> entries;
    SortedCatalogue() : entries(kEnglishCatalogue, kEnglishCatalogue + kEnglishCatalogueSize) {
        // Stable, so that of entries sharing a number the one listed first in the table is found.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const CatalogueEntry& a, const CatalogueEntry& b) { return a.number < b.number; });
    }
};

const SortedCatalogue& Catalogue() {
    static const SortedCatalogue catalogue;  // immutable after first use
    return catalogue;
}

const EnglishStrings& DefaultStrings() {
    static const EnglishStrings english;
    return english;
}

const StringSource* installedStrings = nullptr;

}  // namespace

EnglishStrings::EnglishStrings() = default;

const char* EnglishStrings::Find(int number) const {
    const auto& entries = Catalogue().entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), number,
                               [](const CatalogueEntry& e, int n) { return e.number < n; });
    // The search stops at the first number not below the wanted one: with 10 and 20, asking for 15
    // lands on 20.
    if (it == entries.end() || it->number != number) return nullptr;
    return it->text;
}

const StringSource& CurrentStrings() {
    return installedStrings ? *installedStrings : DefaultStrings();
}

void InstallStrings(const StringSource* source) { installedStrings = source; }

}  // namespace vl

int LoadResourceString(MessageId number, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const char* text = vl::CurrentStrings().Find(number);
    if (!text) {
        buffer[0] = '\0';
        return 0;
    }
    // With size 5, "Window" is cut to "Wind" and 4 is returned, not 6.
    std::size_t length = std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

const char* GetResourceString(MessageId number) {
    const char* text = vl::CurrentStrings().Find(number);
    // Never null, since NumberedText builds a std::string from it.
    return text ? text : "";
}
