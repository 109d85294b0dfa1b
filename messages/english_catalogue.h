// The numbered texts of the English language module, in the order their files list them.
#pragma once
#include <cstddef>

namespace vl {

struct CatalogueEntry {
    int number;
    const char* text;
};

extern const CatalogueEntry kEnglishCatalogue[];
extern const std::size_t kEnglishCatalogueSize;

}  // namespace vl
