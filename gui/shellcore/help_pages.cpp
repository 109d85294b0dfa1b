/*
 * Turns help and document settings into paths or addresses by working on text; whether a file
 * exists is asked through the caller's exists function. ResolveHelp takes the contents path, as
 * HelpFilePath makes it, and looks for the topic's page in the same folder, while ResolveDocument
 * sorts a value into address, local file or missing file. No state is kept between calls.
 */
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

// The ending must be given in lower case: the characters of text are lowered before the
// comparison, those of ending are not.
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

// A name starting with "/" stands as it is. Otherwise "/opt/vl" and "a.htm" give "/opt/vl/a.htm",
// and an empty directory leaves the name relative.
std::string UnderProgramDirectory(const std::string& programDirectory, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    std::string folder = Slashed(programDirectory);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

}  // namespace

std::string HelpFilePath(const std::string& programDirectory, const std::string& setting) {
    std::string name = Slashed(setting);
    if (EndsWithNoCase(name, ".hlp")) name = name.substr(0, name.size() - 4) + ".html";
    return UnderProgramDirectory(programDirectory, name);
}

std::string HelpContextPage(const std::string& contentsPath, uint32_t context) {
    const std::size_t slash = contentsPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : contentsPath.substr(0, slash + 1);
    // Eight hex digits at most, ".html" and the terminator take 14 bytes.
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
    // The schemes are tested before backslashes are changed, so an address is returned exactly as
    // it was given.
    for (const char* scheme : {"http:", "https:", "file:"})
        if (StartsWithNoCase(value, scheme)) return {DocumentTarget::Kind::Url, value};
    const std::string path = UnderProgramDirectory(programDirectory, Slashed(value));
    if (!exists(path)) return {DocumentTarget::Kind::MissingFile, path};
    return {DocumentTarget::Kind::LocalFile, path};
}

}  // namespace vl
