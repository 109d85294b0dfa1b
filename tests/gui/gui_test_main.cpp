// Shared main of every widget test program: makes the QApplication (on Qt's
// offscreen platform unless another one is chosen), opens the string pool as
// the application does, and runs the tests.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "mvstring.h"

// Qt and fontconfig keep caches for the whole process that they never free;
// the leak checker is told to ignore those two libraries only. A function
// rather than a file so that test discovery, which runs the program too, sees
// it as well.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6\n"
           "leak:libfontconfig\n";
}

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    MVString::InitPool();
    int result = RUN_ALL_TESTS();
    MVString::ShutdownPool();
    return result;
}
