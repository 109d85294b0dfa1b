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
// - only a regular file of at most kProfileFileBound bytes is read
//   (regular_file.h); anything else reads as an unusable file, and is
//   neither read nor written.
// File names follow diskpath.h: either separator, found on disk without regard
// to case, written under their name on disk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "regular_file.h"

namespace vl {

// The largest private-profile file read: a project with hundreds of open
// files and every define it may hold, or a tips file of thousands of tips,
// stays far below it.
inline constexpr std::uintmax_t kProfileFileBound = 4u << 20;

// A private-profile file held in memory, for many reads and writes in a row:
// they follow the rules above, and Save replaces the file once.
class ProfileDocument {
public:
    // Reads the file; a missing file reads as empty.
    explicit ProfileDocument(std::string_view fileName);

    // False when the file exists but cannot be read, is not a regular file or
    // is larger than the bound, or the name has a drive letter: then nothing
    // is read and Save writes nothing.
    bool IsUsable() const { return usable_; }
    // The key's value, or nothing when the section or the key is missing.
    // Found through an index of the file's keys, made at the first read
    // after a change, so many reads in a row cost one pass over the file.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Gives the key the value (only the value's first line); false for an
    // empty section or key name.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    // Writes the file when a value was set; true when the file holds the content.
    bool Save();

private:
    // One line: its bytes and the line end that followed them ("\n", "\r\n",
    // or nothing for a last line without one).
    struct Line {
        std::string text;
        std::string end;
    };
    struct SectionSpan {
        std::size_t header;
        std::size_t end;  // the line after the section's last line
    };
    std::optional<SectionSpan> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(SectionSpan span, std::string_view key) const;
    void EndLine(std::size_t index);
    void IndexKeys() const;

    std::string path_;
    std::vector<Line> lines_;
    bool usable_ = true;
    bool changed_ = false;
    // "section\nkey" (lower case) -> the line of the key, as FindSection
    // and FindKey would find it; valid while indexed_.
    mutable std::unordered_map<std::string, std::size_t> keyLines_;
    mutable bool indexed_ = false;

    friend class ProfileReadScope;
};

// While it lives, GetPrivateProfileString and GetPrivateProfileInt on the
// file (named exactly as here) read one parsed copy of it, read once,
// instead of reading and parsing the file again for every key: loading a
// project reads thousands of keys. A write to the file through this layer
// meanwhile brings the copy up to date. Scopes may nest; a scope serves
// the reads of the thread that made it.
class ProfileReadScope {
public:
    explicit ProfileReadScope(std::string_view fileName);
    ~ProfileReadScope();
    ProfileReadScope(const ProfileReadScope&) = delete;
    ProfileReadScope& operator=(const ProfileReadScope&) = delete;

    // The copy of the file for reads by that name, when a scope holds one.
    static const ProfileDocument* Holding(std::string_view fileName);
    // The file at the path (the name on disk) was written: copies reread it.
    static void Written(const std::string& path);

private:
    std::string fileName_;
    ProfileDocument document_;
};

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
