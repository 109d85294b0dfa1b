// Language modules: a file holding numbered texts and, optionally, a table of
// 256 bytes naming which byte values are extra letters for the compiler's
// scanner ("zExtraAlpha"). The build writes the English one from the
// built-in catalogue; the IDE loads the one its settings name.
//
// The file: the tag "VLWLANG1", then little-endian 32-bit numbers: the count
// of texts and the flags (1: the letter table follows the texts); then per
// text its number, its length and its bytes; then the table when flagged;
// then the tag "END1". A file that does not keep to this exactly (short,
// too long, a length past its end) is not loaded.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resources.h"

namespace vl {

class LanguageModule final : public StringSource {
public:
    // The module in the file; null when it cannot be read or is malformed.
    static std::unique_ptr<LanguageModule> Load(const std::string& path);

    const char* Find(int number) const override;
    // The extra-letter table: nonzero entries are letters. Null when the module has none.
    const std::array<unsigned char, 256>* ExtraAlpha() const { return extraAlpha_ ? &*extraAlpha_ : nullptr; }

private:
    std::map<int, std::string> texts_;
    std::optional<std::array<unsigned char, 256>> extraAlpha_;
};

// Writes a module file; false when it cannot be written.
bool WriteLanguageModule(const std::string& path, const std::vector<std::pair<int, std::string>>& texts,
                         const std::array<unsigned char, 256>* extraAlpha);

}  // namespace vl
