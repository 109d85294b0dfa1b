/*
 * Turns a click on a row of registers into a checked change of one of them. RegisterNameAt finds
 * the name, DialogRegisterName respells it in the form StoreRegisterValue looks up, and
 * ParseRegisterValue converts the typed text without checking its width. That check is in
 * StoreRegisterValue, ahead of any write. Nothing is kept between calls, so the caller carries
 * name and value from step to step.
 */
#include "register_edit.h"

#include <cctype>
#include <cstring>

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The word around `index`, or empty where no word character stands.
std::string WordAt(const std::string& row, int index) {
    if (index < 0 || index >= static_cast<int>(row.size()) || !IsWordChar(row[static_cast<size_t>(index)])) return {};
    int start = index, end = index;
    while (start > 0 && IsWordChar(row[static_cast<size_t>(start - 1)])) --start;
    while (end < static_cast<int>(row.size()) && IsWordChar(row[static_cast<size_t>(end)])) ++end;
    return row.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace

std::optional<std::string> RegisterNameAt(const std::string& row, int index) {
    if (WordAt(row, index).empty() || row.empty()) return std::nullopt;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(row[0])));
    // The row is judged by its first letter alone, so a row starting with PC gives nothing in
    // either column.
    if (!std::strchr("ABDHI", kind)) return std::nullopt;
    // From a value, walk left to the register name before it.
    int position = index;
    std::string word = WordAt(row, position);
    // A word longer than three characters is taken for a value. In "BC  1A2B" a click at 5 finds
    // 1A2B, passes the blanks at 3 and 2, and ends on BC at 1.
    while (word.size() > 3 && position > 0) {
        word = WordAt(row, --position);
        while (word.empty() && position > 0) word = WordAt(row, --position);
    }
    std::string name = word.substr(0, 3);
    if (index > 9) {
        // The right half of this row holds another register, not an alternate one, so the name
        // stays upper case and DialogRegisterName passes it through.
        if (kind == 'I') {
            if (name.size() >= 2) name[1] = 'Y';
        } else {
            for (size_t i = 0; i < 2 && i < name.size(); ++i)
                name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        }
    } else if (kind == 'A') {
        // A two-digit value such as 1F is too short to start the walk and would itself become the
        // name, so the row letter decides.
        name = "A";
    }
    return name;
}

std::string DialogRegisterName(const std::string& name) {
    if (name.empty() || static_cast<unsigned char>(name[0]) <= 'Z') return name;
    std::string upper = name;
    for (size_t i = 0; i < 2 && i < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    return upper + "'";
}

std::optional<uint32_t> ParseRegisterValue(const std::string& text) {
    const std::string read = text.substr(0, 9);
    size_t at = 0;
    while (at < read.size() && std::isspace(static_cast<unsigned char>(read[at]))) ++at;
    uint32_t value = 0;
    for (; at < read.size(); ++at) {
        const char c = read[at];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const uint32_t digit = std::isdigit(static_cast<unsigned char>(c))
                                   ? static_cast<uint32_t>(c - '0')
                                   : static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        value = value << 4 | digit;
    }
    return value;
}

MessageId StoreRegisterValue(const std::string& dialogName, uint32_t value, TargetRegisterSet& registers) {
    const bool byteRegister = dialogName == "A";
    if (value > (byteRegister ? 0xFFu : 0xFFFFu)) return kMsgRegisterValueTooLarge;
    const auto word = static_cast<uint16_t>(value);
    if (byteRegister) {
        // A is the high byte: 0xFF stored over 0x12C5 gives 0xFFC5.
        registers.AF = static_cast<uint16_t>((value << 8) | (registers.AF & 0xFF));
        return kNoMessage;
    }
    struct Field {
        const char* name;
        uint16_t TargetRegisterSet::*field;
    };
    // The names must match DialogRegisterName's spelling exactly. AF' is replaced whole, while A
    // has its own path above.
    static constexpr Field kFields[] = {
        {"BC", &TargetRegisterSet::BC},     {"DE", &TargetRegisterSet::DE},     {"HL", &TargetRegisterSet::HL},
        {"IX", &TargetRegisterSet::IX},     {"IY", &TargetRegisterSet::IY},     {"AF'", &TargetRegisterSet::AltAF},
        {"BC'", &TargetRegisterSet::AltBC}, {"DE'", &TargetRegisterSet::AltDE}, {"HL'", &TargetRegisterSet::AltHL},
    };
    for (const Field& field : kFields)
        if (dialogName == field.name) {
            registers.*field.field = word;
            return kNoMessage;
        }
    return kMsgUnknownRegister;
}
