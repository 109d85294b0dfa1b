/*
 * Checks the cached lookup and the regular-file test against real files in a temporary folder.
 */
#include "cc_libpath.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

TEST(DiskNameCache, FindsNamesAsFindOnDiskDoes) {
    TempFolder folder;
    const std::string root = folder.Path();
    folder.AddFile("Lib/Abc.lib");
    // Differs from the file above only in case, so a request in a third spelling has to choose
    // between them; capitals sort before small letters, which makes ABC.LIB the answer.
    folder.AddFile("Lib/ABC.LIB");
    folder.AddFile("Lib/Other.Lib");
    DiskNameCache names;
    struct Case {
        std::string wanted;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {root + "Lib/Abc.lib", root + "Lib/Abc.lib"},     // the exact name wins
        {root + "LIB/abc.lib", root + "Lib/ABC.LIB"},     // else the first in byte order
        {root + "lib\\OTHER.LIB", root + "Lib/Other.Lib"},  // either separator
        {root + "LIB/", root + "Lib/"},
        {root + "LIB/missing.lib", std::nullopt},
        {"C:\\LIB\\ABC.LIB", std::nullopt},
    };
    for (int pass = 0; pass < 2; ++pass)  // the second pass answers from the listings
        for (const Case& c : cases) EXPECT_EQ(names.Find(c.wanted), c.found) << c.wanted;
}

TEST(DiskNameCache, OnlyRegularFilesAreFiles) {
    TempFolder folder;
    folder.AddFile("dir/file.lib");
    EXPECT_TRUE(IsRegularFile(folder.Path() + "dir/file.lib"));
    // stat succeeds on a folder, so it is the file type that decides here; for the missing name
    // stat itself fails.
    EXPECT_FALSE(IsRegularFile(folder.Path() + "dir"));
    EXPECT_FALSE(IsRegularFile(folder.Path() + "none"));
}

}  // namespace
