#include "main_frame.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include "screenshot.h"

namespace {

TEST(MainFrame, TheBareFrameHoldsTheClientAndShowsItsCaption) {
    auto* client = new cMainWindow(nullptr, "f.c");
    cMainFrame frame("Velmora Dist. 7.21P", client);
    frame.resize(640, 480);
    frame.show();
    EXPECT_EQ(frame.centralWidget(), client);
    EXPECT_EQ(client->FileArgument(), "f.c");
    EXPECT_EQ(frame.windowTitle(), "Velmora Dist. 7.21P");
    EXPECT_FALSE(frame.windowIcon().isNull());
    // One child window, so that the picture shows the client at work.
    auto* child = client->addSubWindow(new QLabel("  child window  "));
    child->setWindowTitle("f.c");
    child->resize(240, 120);
    child->show();
    EXPECT_EQ(client->subWindowList().size(), 1);
    EXPECT_SCREENSHOT(frame, "main_frame_bare");
}

}  // namespace
