/*
 * Holds the process's one optional letter table and hands the scanner a hook into it.
 */
#include "extra_letters.h"

#include <optional>

namespace vl {
namespace {

std::optional<std::array<unsigned char, 256>>& Table() {
    static std::optional<std::array<unsigned char, 256>> table;
    return table;
}

// Checks for a table on each call, because hooks handed out earlier can outlive its removal.
bool IsExtraLetter(unsigned char byte) { return Table() && (*Table())[byte] != 0; }

}  // namespace

void SetExtraLetterTable(const std::array<unsigned char, 256>* table) {
    if (table)
        Table() = *table;
    else
        Table().reset();
}

CharClassHooks ExtraLetterClasses() {
    CharClassHooks hooks;
    if (Table()) hooks.isExtraLetter = &IsExtraLetter;
    return hooks;
}

}  // namespace vl
