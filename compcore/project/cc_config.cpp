/*
 * Keeps the compiler settings both as a record in memory and as lines of text, with one row table
 * behind the two. Setting defaults, reading and formatting walk the same rows, so a new row is
 * picked up by all three. Reading first resets the record and then lays the file's values over it,
 * so no earlier value survives a read. Writing formats the whole text before the file is replaced.
 */
#include "cc_config.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "diskpath.h"
#include "fileaccess.h"

using S = CompilerSettings;

// The null setting in the last row ends every loop over the table. A member of the record without
// a row here would get no default and would be neither read nor saved.
const CompilerSettingRow kCompilerSettingRows[] = {
    {"error = %hd\n", &S::error, 1},     {"index = %hd\n", &S::index, 1},
    {"ptr   = %hd\n", &S::ptr, 1},       {"stack = %hd\n", &S::stack, 0},
    {"size  = %hd\n", &S::size, 0},      {"warn  = %hd\n", &S::warn, 2},
    {"lit   = %hd\n", &S::lit, 15000},   {"mac   = %hd\n", &S::mac, 0},
    {"sym   = %hd\n", &S::sym, 4000},    {"ustk  = %hx\n", &S::ustk, 0x800},
    {"astk  = %hx\n", &S::astk, 0xd0},   {"heap  = %hx\n", &S::heap, 0},
    {"free  = %hx\n", &S::free, 0},      {"logr  = %hx\n", &S::logr, 2},
    {"logx  = %hx\n", &S::logx, 0xe},    {"logxs = %hx\n", &S::logxs, 0x600},
    {"logrs = %hx\n", &S::logrs, 0xa00}, {"roms  = %hx\n", &S::roms, 2},
    {"rome  = %hx\n", &S::rome, 0xf},    {"romx  = %hx\n", &S::romx, 0xb},
    {"romg  = %hx\n", &S::romg, 0},      {"ramcfg= %hd\n", &S::ramcfg, 1},
    {"rams  = %hx\n", &S::rams, 0x80},   {"rame  = %hx\n", &S::rame, 0xa0},
    {"ramx  = %hx\n", &S::ramx, 0xc},    {"ramg  = %hx\n", &S::ramg, 0},
    {"romc  = %hx\n", &S::romc, 0},      {"tcprot= %hd\n", &S::tcprot, 1},
    {"tcdmtn= %hd\n", &S::tcdmtn, 1},    {"tcptr = %hd\n", &S::tcptr, 1},
    {"cchexf= %hd\n", &S::cchexf, 0},    {"ccsvrm= %hd\n", &S::ccsvrm, 0},
    {nullptr, nullptr, 0},
};

CompilerSettings::CompilerSettings() { SetCompilerSettingDefaults(*this); }

void SetCompilerSettingDefaults(CompilerSettings& settings) {
    for (const CompilerSettingRow* row = kCompilerSettingRows; row->setting; ++row)
        settings.*row->setting = row->defaultValue;
}

// The row's scanf form of the line into the setting: the C scan's answer,
// the value stored only when it was converted.
static int ScanRow(const CompilerSettingRow& row, const char* line, CompilerSettings& settings) {
    short value = 0;
    // sscanf answers 1 for a converted value, 0 where the text departs from the key, and EOF when
    // the line ends before the number. A bare "sym" gives EOF, which the caller takes as a match
    // although nothing is stored.
    int answer = std::sscanf(line, row.format, &value);
    if (answer >= 1) settings.*row.setting = value;
    return answer;
}

int ReadCompilerConfig(CompilerSettings& settings, std::string_view path) {
    SetCompilerSettingDefaults(settings);
    vl::FilePtr file = vl::OpenOnDisk(path, "r");
    struct stat info {};
    if (!file || fstat(fileno(file.get()), &info) != 0 ||
        static_cast<std::uintmax_t>(info.st_size) > kCompilerConfigBound)
        return 0;
    // A line of more than 79 characters arrives in pieces, and each piece is scanned as a line of
    // its own.
    char line[80];
    // A file that grows while it is read is read up to the bound only.
    for (std::uintmax_t taken = 0; taken <= kCompilerConfigBound && std::fgets(line, sizeof line, file.get());) {
        taken += std::strlen(line);
        // Blanks in a format match any run of whitespace, even none, so "logx=0x10" fits its row.
        // A "logxs" line passes the logx row, because 's' stands where '=' must follow. When a key
        // occurs twice, the later line wins.
        for (const CompilerSettingRow* row = kCompilerSettingRows; row->setting; ++row)
            if (ScanRow(*row, line, settings) != 0) break;
    }
    return 0;
}

std::string FormatCompilerConfig(const CompilerSettings& settings) {
    std::string text;
    for (const CompilerSettingRow* row = kCompilerSettingRows; row->setting; ++row) {
        char line[40];
        // The longest line is 15 characters, six for the key, two for "= ", six for "-32768" and
        // the line feed, so 40 are enough and length is at least 1.
        int length = std::snprintf(line, sizeof line, row->format, settings.*row->setting);
        // The format's line feed becomes CR LF.
        text.append(line, static_cast<std::size_t>(length - 1));
        text += "\r\n";
    }
    return text;
}

bool WriteCompilerConfig(const CompilerSettings& settings, std::string_view path) {
    return vl::ReplaceFileAtomically(path, FormatCompilerConfig(settings));
}
