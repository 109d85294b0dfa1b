/*
 * Checks that SaveScreenshot returns an empty text for a drawn widget and a reason for a flat or
 * unwritable picture.
 */
#include "screenshot.h"

#include <QFile>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(Screenshot, WritesAWidgetThatDrawsSomething) {
    QLabel label("Velmora");
    label.resize(120, 40);
    EXPECT_SCREENSHOT(label, "screenshot_label");
    EXPECT_TRUE(QFile::exists(vl::test::ScreenshotFolder() + "/screenshot_label.png"));
}

TEST(Screenshot, RejectsAFlatPicture) {
    QWidget blank;
    blank.setAutoFillBackground(true);
    blank.resize(50, 50);
    // Flatness is judged after the commit, so screenshot_blank.png is still written.
    EXPECT_NE(vl::test::SaveScreenshot(blank, "screenshot_blank"), std::string());
}

TEST(Screenshot, RejectsAnUnwritablePlace) {
    QLabel label("x");
    label.resize(20, 20);
    // Only the screenshot folder itself is made, not subfolders in a name, so opening the file
    // fails.
    EXPECT_NE(vl::test::SaveScreenshot(label, "no/such/folder/shot"), std::string());
}

}  // namespace
