// The register window's change of one register: which register a right
// click names in the window's rows, the change dialog's prompt, and how the
// entered text becomes the register's new value.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "message_ids.h"
#include "target_registers.h"

// The register named by a click at `index` (from 0) of a register row, or
// nothing (no word there, or a row that names no changeable register). The
// right-hand column's alternate registers come back in lower case ("bc").
std::optional<std::string> RegisterNameAt(const std::string& row, int index);

// A lower-case (alternate) name becomes upper case with "'" ("af" → "AF'").
std::string DialogRegisterName(const std::string& name);
inline std::string RegisterPrompt(const std::string& dialogName) {
    return "Enter new hex value for " + dialogName;
}

// The value of the dialog's text (at most its first 9 characters are read):
// leading blanks skipped, hexadecimal digits only, empty as 0. Nothing when
// another character is there.
std::optional<uint32_t> ParseRegisterValue(const std::string& text);

// Stores the value into the named register of the set. kNoMessage when
// stored, else the number of the text to show: 2084 for a value too large for
// the register, 2083 for a name the dialog does not change (the set is kept).
MessageId StoreRegisterValue(const std::string& dialogName, uint32_t value, TargetRegisterSet& registers);
