/*
 * Checks the settings file in both directions against files in temporary folders: the exact text
 * of the defaults, which lines a read accepts, and that a written record comes back unchanged.
 * Several tests compare records through their formatted text or by walking the row table, so that
 * every setting takes part. The last two cover what a write does to a file that is already there.
 */
#include "cc_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <vector>

#include "temp_folder.h"

namespace {

// Splits only at CR LF, so a lone line feed would stay inside a line and spoil the comparison. A
// final CR LF adds no empty line, while text after the last one counts as a line.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(CompilerConfig, DefaultFileIs32CrLfLinesIn368Bytes) {
    TempFolder folder;
    std::string path = folder.Path() + "vlw.cfg";
    ASSERT_TRUE(WriteCompilerConfig(CompilerSettings{}, path));
    std::string text = ReadWholeFile(path);
    // Each of the 32 lines has eight characters up to the value and two for its ending, which
    // makes 320; the default values add 48 digits.
    EXPECT_EQ(text.size(), 368u);
    auto lines = LinesOf(text);
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines.front(), "error = 1");
    EXPECT_EQ(lines.back(), "ccsvrm= 0");
    EXPECT_EQ(lines[9], "ustk  = 800");
    EXPECT_EQ(lines[10], "astk  = d0");
    EXPECT_EQ(lines[6], "lit   = 15000");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

TEST(CompilerConfig, ReadingTakesTheLinesItKnows) {
    struct Case {
        const char* content;
        int16_t CompilerSettings::*setting;
        int16_t expected;
    };
    // The cases cover missing padding, a "0x" prefix, hexadecimal without a prefix, either line
    // ending, a negative number and an unknown key before a known one. The logxs case also shows
    // that the logx row does not take its line.
    const Case cases[] = {
        {"sym   = 9000\n", &CompilerSettings::sym, 9000},
        {"logx=0x10\r\n", &CompilerSettings::logx, 0x10},
        {"logxs = 0x700\n", &CompilerSettings::logxs, 0x700},
        {"ustk  = 1000\r\n", &CompilerSettings::ustk, 0x1000},
        {"warn  = -1\n", &CompilerSettings::warn, -1},
        {"unknown = 5\nsize  = 1\n", &CompilerSettings::size, 1},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::string path = folder.AddFile("vlw.cfg", c.content);
        CompilerSettings settings;
        settings.error = 77;  // reading starts from the defaults
        EXPECT_EQ(ReadCompilerConfig(settings, path), 0);
        CompilerSettings expected;
        expected.*c.setting = c.expected;
        // Comparing the whole text also catches a line that changed some setting other than its
        // own.
        EXPECT_EQ(FormatCompilerConfig(settings), FormatCompilerConfig(expected)) << c.content;
    }
}

TEST(CompilerConfig, MissingFileGivesDefaults) {
    TempFolder folder;
    CompilerSettings settings;
    settings.sym = 1;
    EXPECT_EQ(ReadCompilerConfig(settings, folder.Path() + "none.cfg"), 0);
    EXPECT_EQ(settings.sym, 4000);
    EXPECT_EQ(settings.logrs, 0xa00);
}

TEST(CompilerConfig, WriteThenReadGivesTheSameRecord) {
    TempFolder folder;
    std::string path = folder.Path() + "vlw.cfg";
    CompilerSettings written;
    // The values rise by 97 from -203 for error to 2804 for ccsvrm, so no two settings share one
    // and a mix-up of rows shows.
    int16_t value = -300;
    for (const CompilerSettingRow* row = kCompilerSettingRows; row->setting; ++row)
        written.*row->setting = value += 97;  // negatives and hexadecimal ones included
    // The loop gave ustk 670. With -2 a negative value also goes through %hx: it is written as
    // "fffe" and must come back as -2.
    written.ustk = -2;
    ASSERT_TRUE(WriteCompilerConfig(written, path));
    CompilerSettings read;
    ReadCompilerConfig(read, path);
    for (const CompilerSettingRow* row = kCompilerSettingRows; row->setting; ++row)
        EXPECT_EQ(read.*row->setting, written.*row->setting) << row->format;
}

TEST(CompilerConfig, ReadOnlyFileStaysUntouched) {
    TempFolder folder;
    std::string path = folder.AddFile("vlw.cfg", "sym   = 9000\r\n");
    chmod(path.c_str(), 0444);
    // The folder itself accepts new files, so the refusal has to come from the mode of the
    // existing file.
    EXPECT_FALSE(WriteCompilerConfig(CompilerSettings{}, path));
    EXPECT_EQ(ReadWholeFile(path), "sym   = 9000\r\n");
}

TEST(CompilerConfig, RewriteKeepsTheNameOnDisk) {
    TempFolder folder;
    folder.AddFile("VLW.CFG", "sym   = 9000\r\n");
    ASSERT_TRUE(WriteCompilerConfig(CompilerSettings{}, folder.Path() + "vlw.cfg"));
    EXPECT_EQ(ReadWholeFile(folder.Path() + "VLW.CFG").size(), 368u);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "vlw.cfg"));
    // A single entry means that neither a second spelling of the name nor a leftover temporary
    // file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator{}),
              1);
}

}  // namespace
