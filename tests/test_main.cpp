// Shared main of every unit-test executable: opens the string pool once, as
// the application does at start, and closes it at the end.
#include <gtest/gtest.h>

#include "mvstring.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    MVString::InitPool();
    int result = RUN_ALL_TESTS();
    MVString::ShutdownPool();
    return result;
}
