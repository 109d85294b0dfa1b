/*
 * Checks the module format by writing real files into a temporary folder and loading them again.
 * One test compares what comes back with what went in; the other damages a good file in several
 * ways and expects null for each.
 */
#include "langmodule.h"

#include <fstream>
#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

using vl::LanguageModule;

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(LanguageModule, TextsAndTheLetterTableRoundTrip) {
    TempFolder folder;
    std::string path = folder.Path() + "OTHER.DLL";
    std::array<unsigned char, 256> letters{};
    letters[0xE9] = 1;
    ASSERT_TRUE(vl::WriteLanguageModule(path, {{1102, "Velmora"}, {5021, "x %s y"}, {7, ""}}, &letters));
    auto module = LanguageModule::Load(path);
    ASSERT_TRUE(module);
    EXPECT_STREQ(module->Find(1102), "Velmora");
    EXPECT_STREQ(module->Find(5021), "x %s y");
    EXPECT_STREQ(module->Find(7), "");
    EXPECT_EQ(module->Find(8), nullptr);
    ASSERT_TRUE(module->ExtraAlpha());
    EXPECT_EQ((*module->ExtraAlpha())[0xE9], 1);
    EXPECT_EQ((*module->ExtraAlpha())[0xE8], 0);

    // Writes over the longer file from above: were its old bytes left behind the new end tag, Load
    // would refuse the file.
    ASSERT_TRUE(vl::WriteLanguageModule(path, {{1, "a"}}, nullptr));
    EXPECT_EQ(LanguageModule::Load(path)->ExtraAlpha(), nullptr);
}

TEST(LanguageModule, ABadOrTruncatedFileIsNotLoaded) {
    TempFolder folder;
    std::string good = folder.Path() + "GOOD.DLL";
    ASSERT_TRUE(vl::WriteLanguageModule(good, {{1102, "Velmora"}, {1111, "_MV_VLW_English_"}}, nullptr));
    const std::string bytes = ReadAll(good);
    std::string huge = bytes;
    // The tag, count, flags and first text's number take 20 bytes, and 3 more reach the length's
    // highest byte, so 7 becomes 0x7F000007.
    huge[8 + 4 + 4 + 4 + 3] = '\x7f';  // the first text's length far past the end
    // The cut at 20 ends just before the first length, and the added "x" passes every check but
    // AtEnd.
    const std::string damaged[] = {
        "",
        "not a module at all",
        bytes.substr(0, bytes.size() - 1),
        bytes.substr(0, 20),
        bytes + "x",
        huge,
    };
    for (std::size_t i = 0; i < std::size(damaged); ++i) {
        std::string path = folder.AddFile("BAD" + std::to_string(i) + ".DLL", damaged[i]);
        EXPECT_EQ(LanguageModule::Load(path), nullptr) << i;
    }
    EXPECT_EQ(LanguageModule::Load(folder.Path() + "MISSING.DLL"), nullptr);
}

}  // namespace
