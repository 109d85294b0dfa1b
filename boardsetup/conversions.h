// Number texts of the board-setup dialog: integers as the user and the
// stored board records write them, crystal frequencies in MHz with the
// locale's decimal separator (and the repair of a text written under another
// locale), and the ID texts the dialog shows. The decimal separator is always
// a parameter, so nothing here depends on the process's locale.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::boardsetup {

// An integer: leading blanks, an optional sign, then decimal digits, or hex
// digits after "$", "x" or "0x" (either case); nothing may follow. Decimal
// values must fit a signed 32-bit number, hex values 32 bits (0xFFFFFFFF is -1).
std::optional<int32_t> ReadInteger(std::string_view text);

// A floating number with the given decimal separator: blanks around it, an
// optional sign, digits with at most one separator, an optional exponent.
std::optional<double> ReadFloat(std::string_view text, char decimalSeparator);

// The result of reading a crystal frequency.
struct Frequency {
    std::optional<double> mhz;  // nothing: the crystal speed error is due
    std::string text;           // the text as read (repaired when it had to be)
    int repairedAt = 0;         // 1-based position of the replaced character; 0 none
};

// Reads MHz; when the text does not read, its first character that is not a
// digit becomes the decimal separator and it is read again ("29,4912" under
// "." is 29.4912, repaired at 3).
Frequency ParseFrequency(std::string_view text, char decimalSeparator);

// "0x" and the value in lower-case hex, zero-padded to the width.
std::string FormatHexId(int width, uint32_t value);
// FormatHexId of the text's integer value; "" when the text is not a number.
std::string FormatBoardId(std::string_view text, int width = 4);

// Crystal values the user may pick from: MHz texts with "%.4f" and the separator.
std::string FormatMhz(double mhz, char decimalSeparator);

// The message of the crystal speed error, with the separator in its example.
std::string CrystalSpeedErrorText(char decimalSeparator);

enum class InsertResult { Inserted, AlreadyListed, NotANumber };
// Puts `text` into an ascending list of numbers: before the first item whose
// value is larger, else at the end; a text already listed stays where it is.
// The text is read as a frequency (and inserted repaired).
InsertResult InsertSortedValue(std::vector<std::string>& items, std::string_view text,
                               char decimalSeparator);

}  // namespace vl::boardsetup
