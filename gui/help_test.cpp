/*
 * Runs the shell's help against real help pages and checks what the user ends up seeing: a page in
 * the viewer or a message box. Each case builds a rig whose recording boxes collect the messages,
 * then asks for help by topic number. The viewer is held outside the rig, so the rig deletes it at
 * the end and the next case starts without one.
 */
#include "help.h"

#include <QApplication>
#include <QTextBrowser>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "help_pages.h"
#include "gui/help_viewer_finder.h"
#include "msgbox.h"
#include "screenshot.h"
#include "recording_message_boxes.h"

namespace help_test {

// Callers append "help/..." directly, so the macro's text has to end with a slash.
std::string InstallTree() { return VLW_INSTALL_TREE; }

// The help files of the install tree while a case runs (no desktop viewer:
// the offscreen platform opens nothing).
struct HelpRig {
    // `boxes` is declared before `help` because `help` keeps a reference to it.
    explicit HelpRig(vl::HelpFiles files = {InstallTree() + "help/vlw.html", InstallTree() + "help/vl_asm.html"})
        : help(boxes, std::move(files)) {}
    // Deleting null is harmless, which covers the cases where no viewer was opened.
    ~HelpRig() { delete ShownHelpViewer(); }
    vl::RecordingMessageBoxes boxes;
    vl::ShellHelp help;
    QWidget owner;
};

TEST(HelpViewer, WithoutADesktopViewerThePagesOpenInOurOwn) {
    HelpRig rig;
    rig.help.ShowHelp(&rig.owner, vl::kHelpContents);
    vl::HelpViewer* viewer = ShownHelpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(ShownPage(*viewer), InstallTree() + "help/vlw.html");
    EXPECT_NE(PageOf(*viewer).toPlainText().indexOf("Velmora compiles C programs"), -1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_SCREENSHOT(*viewer, "help_viewer");

    // The first link, chosen by keyboard, opens its page in the same window;
    // Back returns.
    PageOf(*viewer).setFocus();
    // Tab selects the first link on the page and Return follows it.
    QTest::keyClick(&PageOf(*viewer), Qt::Key_Tab);
    QTest::keyClick(&PageOf(*viewer), Qt::Key_Return);
    EXPECT_EQ(ShownPage(*viewer), InstallTree() + "help/keywords.html");
    PageOf(*viewer).backward();
    EXPECT_EQ(ShownPage(*viewer), InstallTree() + "help/vlw.html");

    // A window's own context, and the instruction list, reuse the window.
    rig.help.ShowHelp(&rig.owner, 0x2000100);
    // The same pointer proves that the open window was reused. The topic 0x2000100 leads to
    // 2000100.html, its hexadecimal digits without the prefix.
    EXPECT_EQ(ShownHelpViewer(), viewer);
    EXPECT_EQ(ShownPage(*viewer), InstallTree() + "help/2000100.html");
    rig.help.ShowInstructionHelp(&rig.owner);
    EXPECT_EQ(ShownPage(*viewer), InstallTree() + "help/vl_asm.html");
    EXPECT_TRUE(viewer->windowTitle().startsWith("Velmora Help"));
    EXPECT_TRUE(rig.boxes.shown.empty());
}

// No page exists for the topic, so the request falls back to the contents page, and that is the
// name the first box gives. The missing file is noticed before a viewer is made, hence the null
// check at the end.
TEST(HelpViewer, AMissingPageIsNamedWithItsFolder) {
    HelpRig rig({"/nowhere/help/vlw.html", "/nowhere/help/vl_asm.html"});
    rig.help.ShowHelp(&rig.owner, 0x2000100);
    rig.help.ShowInstructionHelp(&rig.owner);
    ASSERT_EQ(rig.boxes.shown.size(), 2u);
    EXPECT_EQ(rig.boxes.shown[0].text, "The help page vlw.html cannot be found in the folder /nowhere/help.");
    EXPECT_EQ(rig.boxes.shown[1].text, "The help page vl_asm.html cannot be found in the folder /nowhere/help.");
    EXPECT_EQ(ShownHelpViewer(), nullptr);
}

}  // namespace help_test
