// Reads how many tags the global scope holds and how much room each scope's
// tag and member-link lists have: states the tag tables keep for themselves.
#pragma once
#include <cstddef>

#include "cc_tag.h"

class TagTablesProbe {
public:
    static std::size_t GlobalTagCount(const TagTables& tags) { return tags.global_.tags.size(); }
    static std::size_t GlobalTagCapacity(const TagTables& tags) { return tags.global_.tags.capacity(); }
    static std::size_t GlobalLinkCapacity(const TagTables& tags) { return tags.global_.links.capacity(); }
    static std::size_t LocalTagCapacity(const TagTables& tags) { return tags.local_.tags.capacity(); }
    static std::size_t LocalLinkCapacity(const TagTables& tags) { return tags.local_.links.capacity(); }
};
