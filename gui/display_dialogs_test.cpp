/*
 * Drives both dialogs through their named controls, as a user would, and checks what reaches the
 * settings, the host and the tips file. The display tests queue answers in scripted choosers; once
 * the queue is empty, a chooser acts as cancelled. The tip tests work on a tips file in a
 * temporary folder and read it back after each step, because the dialog writes its position and
 * check box at once.
 */
#include "display_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <set>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "msgbox.h"
#include "option_test_support.h"
#include "profile.h"
#include "resources.h"
#include "screenshot.h"
#include "temp_folder.h"
#include "recording_message_boxes.h"

namespace display_dialogs_test {

using vl::test::Control;
using vl::test::RecordingHost;
using vl::test::ScriptedChoosers;

// What a display dialog needs around it. The member `settings` refers into `ide`, so `ide` has to
// be declared first.
struct SettingsRig {
    vl::test::IdeSettingsRig ide{"display_settings.reg"};
    vl::IdeSettings& settings = ide.settings;
    RecordingHost host;
    ScriptedChoosers choosers;
    vl::RecordingMessageBoxes boxes;
};

// Chooses an entry by its text. An unknown text gives index -1 and so leaves the box without a
// choice.
void Select(QComboBox& box, const char* text) { box.setCurrentIndex(box.findText(text)); }

TEST(DisplayOptions, KindsItemsAndAColourThatLosesDefault) {
    SettingsRig rig;
    cDlgDispOpt dialog(nullptr, rig.host, rig.choosers, rig.settings);
    QComboBox& kinds = Control<QComboBox>(dialog, "combo101");
    QComboBox& items = Control<QComboBox>(dialog, "combo102");
    // Before any choice the first kind is current, and it has five items.
    EXPECT_EQ(kinds.count(), 11);
    EXPECT_EQ(items.count(), 5);
    Select(kinds, "Dump");
    EXPECT_EQ(items.count(), 3);
    EXPECT_EQ(items.currentIndex(), 0);

    Select(kinds, "Message");
    Select(items, "Highlight Fg");
    // Kept as a reference, so the later checks read the live setting after each click.
    vl::ColorSetting& highlight = rig.settings.Look(vl::WindowKind::Message).extras[0];
    ASSERT_EQ(highlight.useDefault, 1);
    // One colour only: the first OK takes it, the second finds none and counts as cancelled.
    rig.choosers.colors.push_back(vl::Rgb(1, 2, 3));
    // Shown first, because a dialog that was never shown is not visible anyway and the check after
    // OK would prove nothing.
    dialog.show();
    Control<QPushButton>(dialog, "ok").click();
    EXPECT_TRUE(dialog.isVisible()) << "OK never closes";
    ASSERT_EQ(rig.choosers.colorStarts.size(), 1u);
    EXPECT_FALSE(rig.choosers.colorStarts[0]) << "no start colour for a default one";
    EXPECT_EQ(highlight, (vl::ColorSetting{0, vl::Rgb(1, 2, 3)}));
    EXPECT_EQ(rig.settings.customColors[0], rig.choosers.changedCustomColor);
    EXPECT_EQ(rig.host.displayChanges, 1);

    // The next choice starts from the explicit colour; cancelling changes nothing.
    rig.settings.customColors[0] = 0;
    // The custom colour was just set to 0, so a write-back on cancel would show as a changed slot.
    Control<QPushButton>(dialog, "ok").click();
    EXPECT_EQ(rig.choosers.colorStarts.at(1), vl::Rgb(1, 2, 3));
    EXPECT_EQ(highlight, (vl::ColorSetting{0, vl::Rgb(1, 2, 3)}));
    EXPECT_EQ(rig.settings.customColors[0], 0u);
    EXPECT_EQ(rig.host.displayChanges, 1);
    EXPECT_SCREENSHOT(dialog, "option_display");
    Control<QPushButton>(dialog, "cancel").click();
    EXPECT_FALSE(dialog.isVisible());
}

// One font is queued. The first CanClose stores it and announces the change; the second finds the
// queue empty and must not announce again. Both return false, so the dialog stays open either way.
TEST(DisplayOptions, AFontChoiceReplacesTheFontAndIsAnnounced) {
    SettingsRig rig;
    cDlgDispOpt dialog(nullptr, rig.host, rig.choosers, rig.settings);
    Select(Control<QComboBox>(dialog, "combo101"), "Stack");
    vl::FontSetting chosen;
    chosen.faceName = "Mono";
    chosen.height = -15;
    rig.choosers.fonts.push_back(chosen);
    EXPECT_FALSE(dialog.CanClose());
    EXPECT_EQ(rig.settings.Look(vl::WindowKind::Stack).font.faceName, "Mono");
    EXPECT_EQ(rig.host.displayChanges, 1);
    EXPECT_FALSE(dialog.CanClose());  // cancelled
    EXPECT_EQ(rig.host.displayChanges, 1);
}


// ---- tip of the day ----

const char* const kTips =
    "[TipOfTheDay]\r\nPos=4\r\nMax=4\r\nStartup=1\r\n"
    "[Tips]\r\n0=Head^a\\nb\r\n1=^one\r\n2=two\r\n3=three\r\n4=four\r\n";

// Pos is 4, so the dialog asks for tip 5, finds no such key and starts over at 0. In "Head^a\nb"
// the part before the caret is the heading, and the backslash with its n becomes a line break.
TEST(TipOfTheDay, StepsThroughTheTipsAndWritesAtOnce) {
    TempFolder folder;
    folder.AddFile("vlw.tip", kTips);
    const std::string path = folder.Path() + "vlw.tip";
    TTipOfTheDayDialog dialog(nullptr, vl::ChooseTipsFile(folder.Path(), ""));
    EXPECT_EQ(Control<QLabel>(dialog, "static11003").text(), "Head") << "Pos 4: key 5 is missing, tip 0";
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, "edit11004").toPlainText(), "a\nb");
    // The position is stored as soon as the tip is shown, not when the dialog closes.
    EXPECT_EQ(vl::GetPrivateProfileInt("TipOfTheDay", "Pos", -1, path), 0);
    EXPECT_TRUE(Control<QCheckBox>(dialog, "check11013").isChecked());
    dialog.show();
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, "edit11004").verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff)
        << "two lines fit";
    EXPECT_SCREENSHOT(dialog, "tip_of_the_day");

    // Stepping back from tip 0 wraps to Max, which is 4. That tip has no caret, so the heading
    // comes from the resource string.
    Control<QPushButton>(dialog, "button101").click();
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, "edit11004").toPlainText(), "four");
    EXPECT_EQ(Control<QLabel>(dialog, "static11003").text(), GetResourceString(kMsgDidYouKnow));
    // Two steps forward: 4 wraps to 0, then 1. A caret in first place does not split off a
    // heading, so the text keeps it as "^one".
    Control<QPushButton>(dialog, "button11012").click();
    Control<QPushButton>(dialog, "button11012").click();
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, "edit11004").toPlainText(), "^one");
    EXPECT_EQ(vl::GetPrivateProfileInt("TipOfTheDay", "Pos", -1, path), 1);
    // The box was on, so this click turns it off and stores 0 at once.
    Control<QCheckBox>(dialog, "check11013").click();
    EXPECT_EQ(vl::GetPrivateProfileInt("TipOfTheDay", "Startup", -1, path), 0);
}

TEST(TipOfTheDay, AMissingFileShowsTheTemplateAndWritesPos) {
    TempFolder folder;
    TTipOfTheDayDialog dialog(nullptr, vl::ChooseTipsFile(folder.Path(), ""));
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, "edit11004").toPlainText(), "");
    // The default of -1 tells a written 0 from a key that is not there.
    EXPECT_EQ(vl::GetPrivateProfileInt("TipOfTheDay", "Pos", -1, folder.Path() + "vlw.tip"), 0);
}

// The tips file installed beside the program (as the source tree has it:
// the installed one records where its reader stopped): the dialog opens at
// start-up (its check box on) and steps through every tip, each under its
// own heading.
TEST(TipOfTheDay, TheInstalledTipsFileHoldsTipsWithHeadings) {
    EXPECT_TRUE(std::filesystem::exists(std::string(VLW_INSTALL_TREE) + "vlw.tip"));
    TempFolder folder;
    // Read from a copy, because stepping writes Pos and the source tree's file must stay as it is.
    std::filesystem::copy_file(std::string(VLW_SOURCE_DIR) + "/gui/vlw.tip", folder.Path() + "vlw.tip");
    const std::string path = folder.Path() + "vlw.tip";
    const int max = vl::GetPrivateProfileInt("TipOfTheDay", "Max", -1, path);
    ASSERT_GE(max, 10);
    EXPECT_EQ(vl::GetPrivateProfileInt("TipOfTheDay", "Startup", 0, path), 1);
    TTipOfTheDayDialog dialog(nullptr, vl::ChooseTipsFile(folder.Path(), ""));
    dialog.show();
    EXPECT_SCREENSHOT(dialog, "tip_of_the_day_installed");
    // A set, so a heading used twice makes the final count too small.
    std::set<QString> headings;
    // The constructor has already shown tip 0, so each round checks tip n first and then steps on.
    // With Max 10 that makes eleven clicks, the last one wrapping back to 0.
    for (int n = 0; n <= max; ++n) {
        EXPECT_EQ(vl::GetPrivateProfileInt("TipOfTheDay", "Pos", -1, path), n);
        const QString heading = Control<QLabel>(dialog, "static11003").text();
        EXPECT_NE(heading, GetResourceString(kMsgDidYouKnow)) << n;
        EXPECT_GT(Control<QPlainTextEdit>(dialog, "edit11004").toPlainText().size(), 60) << n;
        headings.insert(heading);
        Control<QPushButton>(dialog, "button11012").click();
    }
    EXPECT_EQ(vl::GetPrivateProfileInt("TipOfTheDay", "Pos", -1, path), 0) << "after the last tip, the first";
    // Tips are numbered from 0 to Max, hence one more than Max.
    EXPECT_EQ(static_cast<int>(headings.size()), max + 1);
}

}  // namespace display_dialogs_test
