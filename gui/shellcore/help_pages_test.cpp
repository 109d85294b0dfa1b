/*
 * Checks the help pages on disk against the code that opens them, and the path rules against
 * made-up file sets. The first two tests read the real help folder, whose path the build supplies
 * as VLW_HELP_SOURCE_DIR, and compare its pages with the context list here and with the command
 * table. The other tests touch no disk: they pass plain strings, and where existence matters a
 * lambda over a fixed set of paths answers for the file system.
 */
#include "help_pages.h"
#include "command_table.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

namespace {

using vl::DocumentTarget;
using vl::HelpTarget;

// Every help context the environment's windows and dialogs ask for, with the
// title of its page "<context in hex>.html" in the help folder.
struct HelpContextEntry {
    uint32_t context;
    const char* title;
};
// A new context needs a row here, a page whose h1 holds exactly this title, and a mention of that
// page in vlw.html; the first test fails if one of them is lacking.
const HelpContextEntry kContexts[] = {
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
    {0x2000000, "Editor Window"},
    {0x2000100, "Function Lookup"},
    {0x2000400, "Stdio Window"},
    {0x2000500, "Assembly Window"},
    {0x2000600, "Register Window"},
    {0x2000700, "Stack Window"},
};

// Works in both directions: first from the list to the files, collecting the page names, then from
// the files in the folder back to the collected names.
TEST(HelpPages, EveryContextHasItsPageAndEveryPageItsContext) {
    const std::filesystem::path folder = VLW_HELP_SOURCE_DIR;
    std::set<std::string> listed;
    for (const HelpContextEntry& entry : kContexts) {
        const std::string page = vl::HelpContextPage(folder.string() + "/vlw.html", entry.context);
        // An assertion that ends the test, because the lines after it read the page.
        ASSERT_TRUE(std::filesystem::exists(page)) << entry.title;
        EXPECT_NE(ReadWholeFile(page).find(std::string("<h1>") + entry.title + "</h1>"), std::string::npos) << page;
        // Looks for the bare file name, such as "2000100.html", anywhere in the text of the
        // contents page.
        EXPECT_NE(ReadWholeFile(folder / "vlw.html").find(std::filesystem::path(page).filename().string()),
                  std::string::npos)
            << "the contents page links " << page;
        listed.insert(std::filesystem::path(page).filename().string());
    }
    // Pages that belong to no context number and so are exempt from the check below. A further
    // general page must be added here.
    const std::set<std::string> ownPages = {"vlw.html", "support.html", "keywords.html", "operators.html",
                                            "functions.html"};
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string name = file.path().filename().string();
        if (file.path().extension() != ".html" || ownPages.count(name)) continue;
        EXPECT_TRUE(listed.count(name)) << name << " belongs to no help context";
    }
}

// A key the help pages name is written <kbd data-command="Name">key</kbd>,
// Name being the command's in the command table, and must be that command's
// key there; a key written any other way is a key nobody checks.
TEST(HelpPages, TheKeysThePagesNameAreTheCommandTables) {
    // Matches a key with one or more modifiers, such as "Ctrl+Shift+F5", or a function key
    // standing alone, such as "F10". Other single keys are not looked for, as they can't be told
    // from ordinary words.
    const std::regex keyText(R"(\b(?:(?:Ctrl|Alt|Shift)\+)+(?:F[0-9]{1,2}|[A-Za-z0-9]+)\b|\bF[0-9]{1,2}\b)");
    // The raw string needs its own delimiter "re" because the pattern itself contains a closing
    // parenthesis followed by a quote, which would end a plain raw string.
    const std::regex marked(R"re(<kbd data-command="([A-Za-z0-9]+)">([^<]*)</kbd>)re");
    // Gives the shortcut of the named command. An unknown name, or a command whose shortcut is
    // empty, gives "no key", so the comparison fails with a readable text.
    auto keyOf = [](const std::string& name) -> std::string {
        for (const vl::CommandInfo& command : vl::CommandTable())
            if (name == command.name && *command.shortcut) return command.shortcut;
        return "no key";
    };
    int checked = 0;
    for (const auto& file : std::filesystem::directory_iterator(VLW_HELP_SOURCE_DIR)) {
        if (file.path().extension() != ".html") continue;
        const std::string page = file.path().filename().string();
        const std::string text = ReadWholeFile(file.path());
        for (std::sregex_iterator it(text.begin(), text.end(), marked), end; it != end; ++it) {
            EXPECT_EQ((*it)[2].str(), keyOf((*it)[1].str())) << page << ": " << it->str();
            ++checked;
        }
        // The marked keys are cut out first, so that whatever the key pattern still finds was
        // written without its command.
        const std::string rest = std::regex_replace(text, marked, "");
        for (std::sregex_iterator it(rest.begin(), rest.end(), keyText), end; it != end; ++it)
            ADD_FAILURE() << page << " names the key " << it->str() << " without its command";
    }
    // Without this the test would pass on pages where the marked pattern matches nothing, for
    // instance after a change of the markup.
    EXPECT_GT(checked, 0) << "the pages name keys";
}

TEST(HelpPages, SettingsNameFilesUnderTheProgramDirectory) {
    struct Case {
        const char* setting;
        const char* path;
    };
    const Case cases[] = {
        {"help/vlw.html", "/opt/vl/help/vlw.html"},
        {"help\\vlw.html", "/opt/vl/help/vlw.html"},
        {"vlw.hlp", "/opt/vl/vlw.html"},
        {"HELP\\VL_ASM.HLP", "/opt/vl/HELP/VL_ASM.html"},
        {"/usr/share/vl/index.html", "/usr/share/vl/index.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(vl::HelpFilePath("/opt/vl/", c.setting), c.path) << c.setting;
    // The number is written in lower-case hex without padding, so 0x1000B00 must find
    // "1000b00.html" even where file names are case-sensitive.
    EXPECT_EQ(vl::HelpContextPage("/opt/vl/help/vlw.html", 0x2000100), "/opt/vl/help/2000100.html");
    EXPECT_EQ(vl::HelpContextPage("/opt/vl/help/vlw.html", 0x1000B00), "/opt/vl/help/1000b00.html");
}

TEST(HelpPages, TopicsOpenTheirPageOrTheContents) {
    // One context has a page here and the others have none, so both the direct hit and the fall
    // back to the contents are exercised.
    const std::set<std::string> files = {"/p/help/vlw.html", "/p/help/1000000.html"};
    auto exists = [&](const std::string& path) { return files.count(path) > 0; };
    struct Case {
        uint32_t topic;
        HelpTarget::Kind kind;
        const char* path;
    };
    // Topic 2 has no branch of its own: "2.html" is not in the set, so it ends at the contents
    // just as 0x1000100 does.
    const Case cases[] = {
        {0, HelpTarget::Kind::Nothing, ""},
        {1, HelpTarget::Kind::Page, "/p/help/vlw.html"},
        {0x1000000, HelpTarget::Kind::Page, "/p/help/1000000.html"},
        {2, HelpTarget::Kind::Page, "/p/help/vlw.html"},
        {0x1000100, HelpTarget::Kind::Page, "/p/help/vlw.html"},
    };
    for (const Case& c : cases) {
        const HelpTarget target = vl::ResolveHelp("/p/help/vlw.html", c.topic, exists);
        EXPECT_EQ(target.kind, c.kind) << c.topic;
        EXPECT_EQ(target.path, c.path) << c.topic;
    }
    // The contents page is checked before the topic's page, so the path reported is that of the
    // contents, not of "1000000.html".
    const HelpTarget missing = vl::ResolveHelp("/q/help/vlw.html", 0x1000000, exists);
    EXPECT_EQ(missing.kind, HelpTarget::Kind::MissingFile);
    EXPECT_EQ(missing.path, "/q/help/vlw.html");
}

TEST(HelpPages, DocumentsAreAddressesOrExistingLocalFiles) {
    const std::set<std::string> files = {"/p/docs/default.htm", "/abs/page.htm"};
    auto exists = [&](const std::string& path) { return files.count(path) > 0; };
    struct Case {
        const char* value;
        DocumentTarget::Kind kind;
        const char* text;
    };
    // A "file:" value stays an address even though the file it names is in the set. "mailto:" is
    // not among the known schemes, so it is treated as a relative file name and reported missing.
    const Case cases[] = {
        {"https://example.org/x", DocumentTarget::Kind::Url, "https://example.org/x"},
        {"HTTP://example.org/", DocumentTarget::Kind::Url, "HTTP://example.org/"},
        {"file:///abs/page.htm", DocumentTarget::Kind::Url, "file:///abs/page.htm"},
        {"docs\\default.htm", DocumentTarget::Kind::LocalFile, "/p/docs/default.htm"},
        {"/abs/page.htm", DocumentTarget::Kind::LocalFile, "/abs/page.htm"},
        {"docs/missing.htm", DocumentTarget::Kind::MissingFile, "/p/docs/missing.htm"},
        {"", DocumentTarget::Kind::Failed, ""},
        {"mailto:someone@example.org", DocumentTarget::Kind::MissingFile, "/p/mailto:someone@example.org"},
    };
    for (const Case& c : cases) {
        const DocumentTarget target = vl::ResolveDocument(c.value, "/p/", exists);
        EXPECT_EQ(target.kind, c.kind) << c.value;
        EXPECT_EQ(target.text, c.text) << c.value;
    }
}

}  // namespace
