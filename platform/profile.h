// Private-profile (INI) files: "[Section]" lines open sections, "Key=value"
// lines give values. Our reader and writer keep the rules the environment's
// project files rely on:
// - section and key names compare without regard to (ASCII) case;
// - a key already present gets its new value in its own line; a key not yet
//   present is put after the last line of its section, and a section not yet
//   present is put at the end; the first write creates the file;
// - every other line (comments, unknown sections, lines without "=" or "]",
//   any bytes) is kept as it was, in order, with its own line end;
// - a missing key reads as the caller's default; a text is cut to the
//   caller's buffer size less one; an integer is read as an optionally signed
//   decimal number from the start of the value ("12abc" is 12, "abc" is 0);
// - reads accept LF or CR LF and blanks around names and values; writes put
//   "[Name]" and "Key=value" lines ending in CR LF, nothing between sections;
// - a write replaces the whole file atomically and fails, leaving the file as
//   it was, when the file is read-only or cannot be written. Failures are
//   answered, never reported.
// File names follow diskpath.h: either separator, found on disk without regard
// to case, written under their name on disk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferSize,
                                    std::string_view fileName);

int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                             std::string_view fileName);

// True when the file now holds the value. A line break in the value ends it
// there, so that a value can never add lines of its own to the file.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName);

// The integer that an INI value reads as (optional blanks, sign, digits).
int32_t ProfileInteger(std::string_view value);

}  // namespace vl
