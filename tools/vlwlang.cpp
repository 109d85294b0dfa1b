// Writes the English language module from the built-in catalogue:
//   vlwlang OUTPUT
#include <cstdio>
#include <utility>
#include <vector>

#include "english_catalogue.h"
#include "fileaccess.h"
#include "langmodule.h"

// Copies each catalogue entry's number and text, in catalogue order, into a list that
// WriteLanguageModule writes to the path in the one argument. Exits with 2 for a wrong argument
// count and 1 when the write fails.
int main(int argc, char** argv) {
    vl::LetWritesPastTheSizeLimitFail();
    if (argc != 2) {
        std::fputs("usage: vlwlang OUTPUT\n", stderr);
        return 2;
    }
    std::vector<std::pair<int, std::string>> texts;
    for (std::size_t i = 0; i < vl::kEnglishCatalogueSize; ++i)
        texts.emplace_back(vl::kEnglishCatalogue[i].number, vl::kEnglishCatalogue[i].text);
    if (!vl::WriteLanguageModule(argv[1], texts, nullptr)) {
        std::fprintf(stderr, "vlwlang: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
