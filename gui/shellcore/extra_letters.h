// The extra letters a language module gives the compiler's scanner: a
// process-wide table of 256 bytes (nonzero: a letter) that the scanner's
// character classes consult through its hook.
#pragma once
#include <array>

#include "cc_scan.h"

namespace vl {

// Installs the table (copied); null removes it.
void SetExtraLetterTable(const std::array<unsigned char, 256>* table);
// The scanner hooks that consult the installed table (none when there is no table).
CharClassHooks ExtraLetterClasses();

}  // namespace vl
