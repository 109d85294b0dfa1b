// The folder of the tests' data files (tests/data of the source tree), as
// the build compiled it in, so that a test program finds its data whatever
// folder it is started from.
#pragma once
#include <filesystem>

std::filesystem::path TestDataDirectory();
