/*
 * Checks how MarkColoursOf combines the stored settings with the application palette to colour the
 * current message, the execution point and breakpoints. The test installs a palette with two known
 * colours, reads the marks from reset settings, then stores two choices and reads them again. The
 * palette belongs to the whole process, so the saved one is put back at the end.
 */
#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include "ide_settings_rig.h"
#include "shell_editors.h"
#include "text_display.h"

namespace mark_colours_test {

// The current message and the execution point left at Default are drawn as
// the desktop draws a selected row; colours the user chose are kept.
TEST(MarkColours, DefaultFollowsTheDesktopsHighlightAndAChoiceIsKept) {
    vl::test::IdeSettingsRig rig("mark_colours.reg");
    vl::IdeSettings& settings = rig.settings;
    settings.Reset();
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 20, 200));
    palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(250, 250, 240));
    QApplication::setPalette(palette);

    EditorMarkColours colours = vl::MarkColoursOf(settings);
    const COLORREF highlight = ToColorRef(QColor(10, 20, 200));
    const COLORREF highlightedText = ToColorRef(QColor(250, 250, 240));
    EXPECT_EQ(colours.currentMessageBackground, highlight);
    EXPECT_EQ(colours.currentMessageText, highlightedText);
    EXPECT_EQ(colours.executionBackground, highlight);
    EXPECT_EQ(colours.executionText, highlightedText);
    EXPECT_EQ(colours.breakpointBackground, EditorMarkColours{}.breakpointBackground);

    // Only one colour of each pair is chosen here, the message background and the execution text.
    // The message text is still expected from the palette, so a choice for one colour must not
    // switch off the default of its partner.
    settings.Look(vl::WindowKind::Message).extras[1] = vl::ColorSetting{0, 0x00FFFF};
    settings.Look(vl::WindowKind::DebugEditor).extras[0] = vl::ColorSetting{0, 0x123456};
    colours = vl::MarkColoursOf(settings);
    EXPECT_EQ(colours.currentMessageBackground, 0x00FFFFu);
    EXPECT_EQ(colours.currentMessageText, highlightedText);
    EXPECT_EQ(colours.executionText, 0x123456u);
    QApplication::setPalette(saved);
}

}  // namespace mark_colours_test
