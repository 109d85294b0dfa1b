// Where help and documents are found: the help pages are HTML files of our
// own (the contents page named by the "HelpFile" setting, one page per help
// context beside it), and a document setting names either a web address or
// a file under the program directory. Nothing here opens anything; the
// shell opens what these answer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "message_ids.h"

namespace vl {

inline constexpr uint32_t kHelpQuit = 0;
inline constexpr uint32_t kHelpContents = 1;
inline constexpr uint32_t kHelpTopicSearch = 2;

// The file a help setting names: a relative name lies under the program
// directory; either separator is accepted; a name ending ".hlp" stands for
// the ".html" page of the same name.
std::string HelpFilePath(const std::string& programDirectory, const std::string& setting);
// The page of a context beside the contents page (0x2000100 -> "2000100.html").
std::string HelpContextPage(const std::string& contentsPath, uint32_t context);

using FileExists = std::function<bool(const std::string& path)>;

struct HelpTarget {
    enum class Kind { Nothing, Page, MissingFile } kind = Kind::Nothing;
    std::string path;  // the page to open, or the missing help file
};
// Topic 0 opens nothing, 1 the contents, any other value its context's
// page, or the contents when it has none. A missing contents page is the
// only failure.
HelpTarget ResolveHelp(const std::string& contentsPath, uint32_t topic, const FileExists& exists);

struct DocumentTarget {
    enum class Kind { Failed, Url, LocalFile, MissingFile } kind = Kind::Failed;
    std::string text;  // the address, or the file's path
};
// A value with the scheme http:, https: or file: is an address; anything
// else is a local file (relative to the program directory), MissingFile
// when it is not there. An empty value fails.
DocumentTarget ResolveDocument(const std::string& value, const std::string& programDirectory,
                               const FileExists& exists);

}  // namespace vl
