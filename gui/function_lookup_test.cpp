// Command 46 of the main window: the library browser, then the function
// dialog for its choice, lookup only; failures go through the command guard.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <gtest/gtest.h>

#include <cstdio>

#include "cc_lib.h"
#include "function_help.h"
#include "library_fixture.h"
#include "main_frame.h"
#include "resources.h"
#include "shell_rig.h"

namespace function_lookup_test {

// Lets the help code run with a beeper that makes no sound, since the rig has to supply one.
class SilentBeeper final : public Beeper {
public:
    void Beep() override {}
};

// Member order matters here: the initialiser of `help` reads `frame->Client()` at once, so `frame`
// must be declared above it, and `indexes` needs `libraries` the same way. The constructor body
// then fills the program folder before the indexes are created and read.
struct LookupRig {
    LookupRig() {
        CopyLibrarySet(program);
        libraries.host.directoryFile = DefaultLibraryDirectoryFile(program.Path(), libraries.settings);
        indexes.CreateLibraryIndexes();
        EXPECT_EQ(indexes.ReadLibraryDirectory(program.Path()), 0);
        frame->InstallFunctionHelp(help);
        frame->resize(640, 480);
        frame->show();
        // Stands in for the modal browser: it counts the call, picks the first entry that starts
        // with `choice` and accepts, so no user is needed.
        help.runBrowser = [this](cDlgBrowse& browser) {
            ++browsers;
            auto* combo = qobject_cast<QComboBox*>(browser.Control("combo102"));
            combo->setCurrentIndex(combo->findText(QString::fromStdString(choice), Qt::MatchStartsWith));
            browser.accept();
            return browser.result();
        };
    }
    // Members are destroyed in reverse order, which would take `help` before the frame. Resetting
    // here lets the window go while `help` and the services still exist.
    ~LookupRig() { frame.reset(); }
    // Refresh comes first so that the enabled state tested is the current one. A failed ASSERT
    // leaves only this helper; the test itself goes on.
    void Command46() {
        frame->Actions().Refresh();
        QAction* action = frame->Actions().Action(kCmFunctionLookup);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        QApplication::processEvents();
    }

    TempFolder program;
    LibraryTestRig libraries;
    LibraryIndexes indexes{libraries.links};
    ShellRig shell;  // its boxes are the ones shown
    TextWindowsState state;
    FixedTextLook look;
    SilentBeeper beeper;
    std::unique_ptr<cMainFrame> frame{std::make_unique<cMainFrame>("Velmora", shell.NewClient())};
    FunctionHelp help{FunctionHelpServices{[this] { return indexes.DescriptionIndex.get(); },
                                           [this] { return libraries.links.libraryKey; }, state, look, beeper,
                                           shell.link.boxes, [this] { return frame->Client(); },
                                           frame->Client()->BrowserSelection, {}, {}}};
    std::string choice = "labs in";
    int browsers = 0;
};

TEST(MainWindowFunctionLookup, TheBrowsersChoiceOpensALookupOnlyDialog) {
    LookupRig rig;
    rig.Command46();
    EXPECT_EQ(rig.browsers, 1);
    ASSERT_TRUE(rig.help.FunctionDialog);
    cDlgFuncIns& dialog = *rig.help.FunctionDialog;
    EXPECT_EQ(dialog.parentWidget(), rig.frame->Client());
    // The choice was the prefix "labs in", yet the title carries only the function's name, "labs".
    EXPECT_EQ(dialog.windowTitle().toStdString(), std::string(GetResourceString(901)) + "labs");
    EXPECT_EQ(dialog.Core()->Arguments(), std::vector<std::string>{"value"});
    EXPECT_TRUE(rig.shell.link.boxes.shown.empty());
}

TEST(MainWindowFunctionLookup, AnUnreadableLibraryIsShownByTheGuard) {
    LookupRig rig;
    // Removed only after the rig has read its indexes, so the failure arises while the command
    // runs and not during set-up.
    std::remove((rig.program.Path() + "lib/Math.LIB").c_str());
    rig.Command46();
    EXPECT_FALSE(rig.help.FunctionDialog);
    ASSERT_EQ(rig.shell.link.boxes.shown.size(), 1u);
    EXPECT_NE(rig.shell.link.boxes.shown[0].text.find("MATH.LIB"), std::string::npos)
        << rig.shell.link.boxes.shown[0].text;
}

}  // namespace function_lookup_test
