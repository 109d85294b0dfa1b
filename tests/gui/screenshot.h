// Screenshots of widgets for review: a widget's grab written as
// <build>/screenshots/<name>.png.
#pragma once
#include <QString>
#include <string>

class QWidget;

namespace vl::test {

// The folder the screenshots go to (made when missing).
QString ScreenshotFolder();

// Grabs the widget and writes it as <name>.png. Returns an empty text on
// success, else why it failed: nothing written, or the picture is one flat
// colour (the widget drew nothing).
std::string SaveScreenshot(QWidget& widget, const QString& name);

}  // namespace vl::test

// Asserts that the widget's screenshot was written and shows something.
#define EXPECT_SCREENSHOT(widget, name) \
    EXPECT_EQ(::vl::test::SaveScreenshot((widget), (name)), std::string())
