#include "cc_libdesc.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The form of a qualified name; the browser shows it and the lookup reads it.
constexpr const char kQualifiedNameFormat[] = "%s in %s";
constexpr int kQualifiedNameSize = 524;

struct DescriptionQuery {
    std::string name;
    const char* library = nullptr;  // none: every library
};

// Reads a text as "name in library", or as a name alone. A library path may
// hold blanks: it is the rest of the text from where its first word begins.
bool ParseQuery(const char* text, DescriptionQuery& query) {
    char first[260] = {};
    char second[260] = {};
    const int words = std::sscanf(text, "%259s in %259s", first, second);
    if (words < 1) return false;
    if (words == 1) {
        query.name = text;
        return true;
    }
    query.name = first;
    query.library = std::strstr(text, second);
    return true;
}

}  // namespace

bool LookupFunctionDescription(const MLibMaster& descriptions, const char* text, MModEntry*& entry,
                               const char* libraryText) {
    if (!text || !*text) return false;
    DescriptionQuery query;
    if (libraryText) {
        query.name = text;
        query.library = libraryText;
    } else if (!ParseQuery(text, query)) {
        return false;
    }
    const MVString name(query.name.c_str());
    int matches = 0;
    for (Ta1WayNode<MLibEntry>* node = descriptions.libraries.Head(); node; node = node->next) {
        MLibEntry* library = node->element;
        if (query.library && std::strcmp(query.library, library->path.Text()) != 0) continue;
        if (MModEntry* found = descriptions.Find(ModName(name, library))) {
            entry = found;
            ++matches;
        }
    }
    return matches == 1;
}

void EnumerateFunctionDescriptions(const MLibMaster& descriptions, DescriptionTextList& list) {
    descriptions.ForEach([&list](TaPAssoc<ModName, MModEntry>* assoc) {
        char text[kQualifiedNameSize];
        std::snprintf(text, sizeof text, kQualifiedNameFormat, assoc->key.name.Text(),
                      assoc->value->library->path.Text());
        list.AddText(text);
    });
}
