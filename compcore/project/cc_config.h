// The compiler settings file "vlw.cfg": 32 signed 16-bit settings, one line
// each of the form key, padding, "=", value. One constant row table drives
// both reading and writing: each row holds the exact printf/scanf format
// (starting with the key), the setting it fills and the setting's default.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The 32 settings under the keys of the file. Other modules read them from
// the one record the environment keeps.
struct CompilerSettings {
    int16_t error, index, ptr, stack, size, warn, lit, mac, sym;
    int16_t ustk, astk, heap, free;
    int16_t logr, logx, logxs, logrs;
    int16_t roms, rome, romx, romg;
    int16_t ramcfg, rams, rame, ramx, ramg;
    int16_t romc, tcprot, tcdmtn, tcptr, cchexf, ccsvrm;

    CompilerSettings();  // every setting at its default
};

struct CompilerSettingRow {
    const char* format;                      // key, padding to six, "= ", conversion, "\n"
    int16_t CompilerSettings::*setting;      // null in the closing row
    int16_t defaultValue;
};

// The rows in file order, closed by a row whose setting is null.
extern const CompilerSettingRow kCompilerSettingRows[];

// Every setting := its default.
void SetCompilerSettingDefaults(CompilerSettings& settings);

// The largest settings file read: its 32 lines take some 370 bytes, and the
// bound leaves room for any remarks a user may keep in it.
inline constexpr std::uintmax_t kCompilerConfigBound = 64 * 1024;

// Sets the defaults, then reads the file line by line (at most 79 characters
// a line): the first row whose scan of the line answers nonzero takes it;
// other lines are ignored. A missing file leaves the defaults, and so does
// one that is not a regular file or is larger than kCompilerConfigBound.
// Answers 0.
int ReadCompilerConfig(CompilerSettings& settings, std::string_view path);

// The file's text: every row with its format, lines ending CR LF.
std::string FormatCompilerConfig(const CompilerSettings& settings);

// Writes the file whole (see vl::ReplaceFileAtomically). False, with the
// file as it was, when it cannot be written.
bool WriteCompilerConfig(const CompilerSettings& settings, std::string_view path);
