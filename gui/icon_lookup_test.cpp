/*
 * Checks that the icon look-ups give each toolbar command and each kind of child window an image
 * of its own. Icons are compared by the pixels they draw at 20 by 20. The first tests call the
 * look-ups directly, under the installed theme and again under a theme name that cannot be found;
 * the last two read the icons back from the toolbar and windows of a running frame. The theme
 * names are settings of the whole process, so a test that changes them does it through
 * NoIconTheme, which restores them at the end of its scope.
 */
#include "icon_lookup.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>

#include "app_start_rig.h"
#include "command_table.h"
#include "frames.h"
#include "gui/shellcore/fake_frame_editor.h"
#include "main_window.h"
#include "screenshot.h"
#include "shell_rig.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "vlwapp.h"
#include "recording_message_boxes.h"

namespace {

// The image an icon draws at toolbar size, to compare icons by what they show.
QImage DrawnAt20(const QIcon& icon) { return icon.pixmap(QSize(20, 20)).toImage(); }

// Names the first pair of keys whose icons draw the same image.
template <typename Key>
std::string SameImages(const std::map<Key, QIcon>& icons) {
    // Compares every pair once, since b starts after a. Two icons without an image also count as
    // the same, because two null images are equal. An empty result means that all of them differ.
    for (auto a = icons.begin(); a != icons.end(); ++a)
        for (auto b = std::next(a); b != icons.end(); ++b)
            if (DrawnAt20(a->second) == DrawnAt20(b->second)) return ::testing::PrintToString(a->first) + " and " +
                                                                      ::testing::PrintToString(b->first);
    return {};
}

std::vector<int> ToolbarCommands() {
    std::vector<int> ids;
    // A zero in the layout is no command. Without the zeros the count can be compared with the
    // toolbar's actions once its separators are skipped.
    for (int id : vl::ToolbarLayout())
        if (id != 0) ids.push_back(id);
    return ids;
}

// Every kind of child window, as the frames name their icons.
std::vector<std::string> FrameKinds() {
    // The edit window has no entry among the output frame kinds below, so its name is written out.
    // With the seven others that makes eight.
    std::vector<std::string> kinds{"ICON_EDIT"};
    for (const OutputFrameKind* kind : {&kMessageFrameKind, &kWatchFrameKind, &kStdioFrameKind, &kAssemblyFrameKind,
                                        &kDumpFrameKind, &kRegisterFrameKind, &kStackFrameKind})
        kinds.push_back(kind->icon);
    return kinds;
}

// The desktop without an icon theme: no theme is found, so the images come
// from Qt's standard icons and our own drawings. Puts the settings back.
class NoIconTheme {
public:
    NoIconTheme() {
        vl::PrepareIconTheme();
        QIcon::setThemeName(QStringLiteral("no-such-theme"));
        QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
    }
    // Runs at the end of the test's scope, also when an ASSERT leaves the test early, so the
    // following tests get their theme back.
    ~NoIconTheme() {
        QIcon::setThemeName(theme_);
        QIcon::setFallbackThemeName(fallback_);
    }

private:
    // These initialisers run before the constructor's body, so they hold the names from before the
    // replacement.
    QString theme_ = QIcon::themeName();
    QString fallback_ = QIcon::fallbackThemeName();
};

// The setting is only a label for the failure messages; the caller has to put the theme in place
// first.
void ExpectEveryToolbarCommandDrawsADistinctImage(const char* setting) {
    std::map<int, QIcon> icons;
    for (int id : ToolbarCommands()) {
        icons[id] = vl::CommandIcon(id);
        EXPECT_FALSE(icons[id].pixmap(QSize(20, 20)).isNull()) << setting << ": command " << id;
    }
    EXPECT_EQ(SameImages(icons), "") << setting;
}

void ExpectEveryWindowKindDrawsADistinctImage(const char* setting) {
    std::map<std::string, QIcon> icons;
    for (const std::string& kind : FrameKinds()) {
        // Asked before the assignment below, which would overwrite the earlier entry and so hide
        // that two kinds share a name.
        EXPECT_EQ(icons.count(kind), 0u) << setting << ": two kinds of window name " << kind;
        icons[kind] = vl::FrameIcon(QString::fromStdString(kind));
        EXPECT_FALSE(icons[kind].pixmap(QSize(20, 20)).isNull()) << setting << ": " << kind;
    }
    EXPECT_EQ(SameImages(icons), "") << setting;
}

TEST(Icons, EveryToolbarCommandDrawsADistinctImageWithTheInstalledTheme) {
    ExpectEveryToolbarCommandDrawsADistinctImage("installed theme");
}

TEST(Icons, EveryToolbarCommandDrawsADistinctImageWithoutATheme) {
    NoIconTheme noTheme;
    // Without this check the test could pass on theme images and say nothing about the images used
    // when no theme is found.
    ASSERT_FALSE(QIcon::hasThemeIcon(QStringLiteral("document-open"))) << "the theme is out of reach";
    ExpectEveryToolbarCommandDrawsADistinctImage("no theme");
}

TEST(Icons, EveryKindOfChildWindowHasADistinctIconWithAndWithoutATheme) {
    // The order matters: noTheme stays in force from its declaration to the end of the test, so
    // the check with the theme has to come first.
    ExpectEveryWindowKindDrawsADistinctImage("installed theme");
    NoIconTheme noTheme;
    ExpectEveryWindowKindDrawsADistinctImage("no theme");
}

TEST(Icons, TheSetUpThemeGivesTheCommonCommandsTheirThemeImages) {
    // The expected images below come from this theme, so a machine without it skips the test
    // instead of failing it.
    if (!QFile::exists(QStringLiteral("/usr/share/icons/%1/index.theme").arg(vl::kStandInIconTheme)))
        GTEST_SKIP() << "the icon theme of scripts/setup.sh is not installed";
    const std::pair<int, const char*> themed[] = {
        {vl::kCmFileNew, "document-new"},   {vl::kCmFileOpen, "document-open"}, {vl::kCmFileSave, "document-save"},
        {vl::kCmEditCut, "edit-cut"},       {vl::kCmEditCopy, "edit-copy"},     {vl::kCmEditPaste, "edit-paste"},
        {vl::kCmEditFind, "edit-find"},     {vl::kCmEditReplace, "edit-find-replace"},
        {vl::kCmFilePrint, "document-print"}};
    // Both sides are drawn and compared as pictures, so it does not matter that they are different
    // QIcon objects.
    for (const auto& [id, name] : themed)
        EXPECT_EQ(DrawnAt20(vl::CommandIcon(id)), DrawnAt20(QIcon::fromTheme(QLatin1String(name)))) << name;
    // Commands no theme names show our own drawings.
    const std::pair<int, const char*> own[] = {
        {vl::kCmCompileToTarget, "compile-to-target"}, {vl::kCmEditMode, "edit-mode"},
        {vl::kCmEditFindNext, "edit-find-next"},       {vl::kCmAssemblyWindow, "window-assembly"},
        {vl::kCmRegisterWindow, "window-register"},    {vl::kCmStackWindow, "window-stack"},
        {vl::kCmTargetlessSetup, "board-setup"}};
    // The name completes the resource path: "edit-mode" becomes ":/vlw/icons/edit-mode.svg".
    for (const auto& [id, name] : own)
        EXPECT_EQ(DrawnAt20(vl::CommandIcon(id)), DrawnAt20(QIcon(QStringLiteral(":/vlw/icons/%1.svg").arg(name))))
            << name;
}

TEST(Icons, TheWindowCommandsShowTheIconOfTheWindowTheyOpen) {
    const std::pair<int, const char*> pairs[] = {
        {vl::kCmAssemblyWindow, "ICON_ASSEMBLY"}, {vl::kCmRegisterWindow, "ICON_REGISTER"},
        {vl::kCmStackWindow, "ICON_STACK"},       {vl::kCmDumpMemory, "ICON_DUMP"},
        {vl::kCmMessageWindow, "ICON_MESSAGE"},                    {vl::kCmWatchWindow, "ICON_WATCH"},
        {vl::kCmStdioWindow, "ICON_STDIO"},
    };
    // The command and the window kind are looked up through different functions, so a drawing
    // changed for one of them alone fails here.
    for (const auto& [id, kind] : pairs)
        EXPECT_EQ(DrawnAt20(vl::CommandIcon(id)), DrawnAt20(vl::FrameIcon(QLatin1String(kind)))) << id;
}

TEST(Icons, UnknownNamesAndCommandsHaveNone) {
    // A recent-file entry is a real command without an image, while -1 is no command; both give a
    // null icon.
    EXPECT_TRUE(vl::CommandIcon(vl::kCmOpenRecentFirst).isNull());
    EXPECT_TRUE(vl::CommandIcon(-1).isNull());
    EXPECT_TRUE(vl::FrameIcon(QStringLiteral("ICON_NONE")).isNull());
    EXPECT_TRUE(vl::ApplicationIcon(QStringLiteral("ICON_NONE")).isNull());
    EXPECT_FALSE(vl::ApplicationIcon(QStringLiteral("ICON_AAA")).pixmap(QSize(32, 32)).isNull());
}

// Through the assembled frame: the toolbar's buttons and the menus' items
// carry the images, and every kind of child window shows its own icon.
TEST(Icons, TheMainFrameShowsTheImagesOnItsToolbarAndItsChildWindows) {
    // One record for each output window made below. The frames get pointers into this array; being
    // declared first, it outlives the rig and the main frame.
    std::array<vl::WindowPlacementRecord, 7> records;
    vl::FakeFrameEditor editor("/work/blink.c");
    ShellRig rig;
    cMainWindow* client = rig.NewClient();
    cMainFrame frame("Velmora", client);
    frame.resize(900, 560);
    ToolBarOf(frame)->setVisible(true);
    frame.show();

    std::map<int, QIcon> buttons;
    for (QAction* action : ToolBarOf(frame)->actions()) {
        if (action->isSeparator()) continue;
        // Each toolbar action carries its command id as its data, which is the key here.
        buttons[action->data().toInt()] = action->icon();
        EXPECT_FALSE(action->icon().isNull()) << action->data().toInt();
    }
    // Two buttons with the same id would fall together in the map, so the equal count rules out
    // both a missing and a doubled button.
    EXPECT_EQ(buttons.size(), ToolbarCommands().size());
    EXPECT_EQ(SameImages(buttons), "");
    EXPECT_FALSE(frame.Actions().Action(vl::kCmStepOver)->icon().isNull()) << "a menu item of no toolbar button (step over)";

    FrameHost& host = client->Host();
    (new cEditFrame(host, client->EditFrames(), new QLabel, editor))->show();
    // The records are matched to these makers by position only. An empty label stands in for each
    // window's content, as only the frame's icon matters.
    const std::function<cFrame*(vl::WindowPlacementRecord*)> makers[] = {
        [&](vl::WindowPlacementRecord* r) { return new cMessageFrame(host, new QLabel, r); },
        [&](vl::WindowPlacementRecord* r) { return new cWatchFrame(host, new QLabel, r); },
        [&](vl::WindowPlacementRecord* r) { return new cStdioFrame(host, new QLabel, r); },
        [&](vl::WindowPlacementRecord* r) { return new cAssemblyFrame(host, new QLabel, r); },
        [&](vl::WindowPlacementRecord* r) { return new cDumpFrame(host, new QLabel, r); },
        [&](vl::WindowPlacementRecord* r) { return new cRegisterFrame(host, new QLabel, r); },
        [&](vl::WindowPlacementRecord* r) { return new cStackFrame(host, new QLabel, r); },
    };
    // The bound is the number of records, so there has to be a maker for each of them; a longer
    // array would index past the last maker.
    for (std::size_t i = 0; i < records.size(); ++i) makers[i](&records[i])->show();
    client->tileSubWindows();
    QApplication::processEvents();

    std::map<QString, QIcon> windowIcons;
    // Keyed by title: two windows with the same title would leave fewer than the eight entries
    // expected below, one edit window and seven output windows.
    for (QMdiSubWindow* window : client->subWindowList()) windowIcons[window->windowTitle()] = window->windowIcon();
    EXPECT_EQ(windowIcons.size(), 8u);
    EXPECT_EQ(SameImages(windowIcons), "");
    EXPECT_SCREENSHOT(frame, "main_frame_icons");
    // The child windows go while the editor, the records and the rig they were made with still
    // exist.
    DeleteFrames(*client);
}

// The program as vlwd assembles it, with a file open: every toolbar button
// shows its image, enabled or not, and the frame its own icon.
TEST(Icons, TheAssembledApplicationShowsAnImageOnEveryToolbarButton) {
    TempFolder folder;
    const std::string program = folder.Path() + "program/";
    std::filesystem::create_directories(program);
    folder.AddFile("program/Lib.dir", "");
    folder.AddFile("blink.c", "main() {\n    int i;\n    for (;;) i++;\n}\n");
    // The start record takes the addresses of links and boxes, so they are declared before the
    // application and outlive it.
    vl::FakeLinkClock clock;
    MemoryLinkFactory links;
    vl::RecordingMessageBoxes boxes;
    folder.AddFile("program/vlwd", "program");
    vl::AppStart start = AppStartIn(folder, program, clock);
    start.linkFactory = &links;
    start.boxes = &boxes;
    start.fileArgument = "blink.c";
    vlwApp application(start, std::make_unique<NoBoardStartup>());
    ASSERT_TRUE(application.InitInstance());
    cMainFrame& frame = *application.Parts().frame;
    frame.showNormal();
    frame.resize(900, 520);
    QApplication::processEvents();

    EXPECT_FALSE(frame.windowIcon().pixmap(QSize(32, 32)).isNull());
    // isVisibleTo asks whether the toolbar would show along with the frame, so only hiding the
    // toolbar itself makes it false.
    ASSERT_TRUE(ToolBarOf(frame)->isVisibleTo(&frame)) << "a new user has the toolbar";
    ASSERT_TRUE(frame.isVisible());
    std::map<int, QIcon> buttons;
    for (QAction* action : ToolBarOf(frame)->actions()) {
        if (action->isSeparator()) continue;
        buttons[action->data().toInt()] = action->icon();
        // Drawn at the toolbar's own icon size, and a disabled button has to have an image as
        // well.
        EXPECT_FALSE(action->icon().pixmap(ToolBarOf(frame)->iconSize()).isNull()) << action->data().toInt();
    }
    EXPECT_EQ(buttons.size(), ToolbarCommands().size());
    EXPECT_EQ(SameImages(buttons), "");
    cEditFrame* editor = application.Parts().main->EditFrames().Head();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->windowIcon().isNull());
    // The editor in focus, so that the picture shows its buttons enabled.
    frame.activateWindow();
    application.Parts().main->setActiveSubWindow(editor);
    editor->EditorWindow()->setFocus();
    QApplication::processEvents();
    // Brings the enabled states up to date with the editor that has just got the focus, before
    // they are checked and pictured.
    frame.Actions().Refresh();
    EXPECT_TRUE(frame.Actions().Action(vl::kCmEditFind)->isEnabled());
    EXPECT_SCREENSHOT(frame, "vlwapp_toolbar_icons");
    application.TermInstance();
}

}  // namespace
