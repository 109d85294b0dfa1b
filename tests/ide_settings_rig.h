// IDE settings over a store file of the test's own in the test folder, with
// the records they read and write. Qt-free, for the shell's logic tests and
// the widget tests alike.
#pragma once
#include <string>

#include <gtest/gtest.h>

#include "ide_settings.h"
#include "plain_link_settings.h"

namespace vl::test {

struct IdeSettingsRig {
    explicit IdeSettingsRig(const char* storeName) : store{std::string(testing::TempDir()) + storeName} {}

    PlainLinkSettings linkSettings;
    RegistryStore store;
    FrontEndSettings frontEnd;
    EnvironmentFileSettings files;
    StdioWindowOptions stdio;
    IdeSettings settings{{.store = store, .frontEnd = frontEnd, .files = files, .stdio = stdio, .link = linkSettings},
                         {"/p/", "/c/", "7.21P", 96}};
};

}  // namespace vl::test
