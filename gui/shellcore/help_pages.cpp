#include "help_pages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vl {

namespace {

std::string Slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool EndsWithNoCase(const std::string& text, const std::string& ending) {
    if (text.size() < ending.size()) return false;
    return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool StartsWithNoCase(const std::string& text, const std::string& start) {
    if (text.size() < start.size()) return false;
    return std::equal(start.begin(), start.end(), text.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string UnderProgramDirectory(const std::string& programDirectory, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    std::string folder = Slashed(programDirectory);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

const std::vector<HelpContextEntry> kContexts = {
    {0x1000000, "Find"},
    {0x1000100, "Replace"},
    {0x1000200, "Go to Line"},
    {0x1000500, "Add Watch Expression"},
    {0x1000600, "Disassemble at Address"},
    {0x1000700, "Editor Options"},
    {0x1000800, "Compiler Options"},
    {0x1000900, "Debugger Options"},
    {0x1000B00, "Memory Map Options"},
    {0x1000C00, "Reserve Options"},
    {0x1000D00, "Communications Options"},
    {0x1000E00, "Compile Information"},
    {0x1000F00, "Display Options"},
    {0x1001000, "Memory Dump"},
    {0x1002000, "Download Parameters"},
    {0x2000000, "Editor Window"},
    {0x2000100, "Function Lookup"},
    {0x2000400, "Stdio Window"},
    {0x2000500, "Assembly Window"},
    {0x2000600, "Register Window"},
    {0x2000700, "Stack Window"},
};

}  // namespace

const std::vector<HelpContextEntry>& HelpContexts() { return kContexts; }

std::string HelpFilePath(const std::string& programDirectory, const std::string& setting) {
    std::string name = Slashed(setting);
    if (EndsWithNoCase(name, ".hlp")) name = name.substr(0, name.size() - 4) + ".html";
    return UnderProgramDirectory(programDirectory, name);
}

std::string HelpContextPage(const std::string& contentsPath, uint32_t context) {
    const std::size_t slash = contentsPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : contentsPath.substr(0, slash + 1);
    char name[16];
    std::snprintf(name, sizeof name, "%x.html", context);
    return folder + name;
}

HelpTarget ResolveHelp(const std::string& contentsPath, uint32_t topic, const FileExists& exists) {
    if (topic == kHelpQuit) return {};
    if (!exists(contentsPath)) return {HelpTarget::Kind::MissingFile, contentsPath};
    if (topic != kHelpContents) {
        const std::string page = HelpContextPage(contentsPath, topic);
        if (exists(page)) return {HelpTarget::Kind::Page, page};
    }
    return {HelpTarget::Kind::Page, contentsPath};
}

DocumentTarget ResolveDocument(const std::string& value, const std::string& programDirectory,
                               const FileExists& exists) {
    if (value.empty()) return {};
    for (const char* scheme : {"http:", "https:", "file:"})
        if (StartsWithNoCase(value, scheme)) return {DocumentTarget::Kind::Url, value};
    const std::string path = UnderProgramDirectory(programDirectory, Slashed(value));
    if (!exists(path)) return {DocumentTarget::Kind::MissingFile, path};
    return {DocumentTarget::Kind::LocalFile, path};
}

}  // namespace vl
