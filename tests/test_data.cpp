/*
 * Builds the path from the VLW_TEST_DATA_DIR macro without checking that it exists.
 */
#include "test_data.h"

std::filesystem::path TestDataDirectory() { return VLW_TEST_DATA_DIR; }
