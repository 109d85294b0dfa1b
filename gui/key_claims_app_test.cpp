// No key and no mnemonic is claimed twice in any window of the program: the
// main frame with an editor, the message window and the debugger windows
// open (a child maximized or not), its menus, and every dialog's form; and
// every menu item, labelled field and button has its letter.
#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <set>

#include "app_start_rig.h"
#include "frames.h"
#include "key_claims.h"
#include "main_frame.h"
#include "main_window.h"
#include "text_edit.h"

#include "ui_about_dialog.h"
#include "ui_browse_dialog.h"
#include "ui_ccopt_dialog.h"
#include "ui_commopt_dialog.h"
#include "ui_dasm_dialog.h"
#include "ui_dbgopt_dialog.h"
#include "ui_defines_dialog.h"
#include "ui_discovery_dialog.h"
#include "ui_dispopt_dialog.h"
#include "ui_dump_dialog.h"
#include "ui_edopt_dialog.h"
#include "ui_find_dialog.h"
#include "ui_function_dialog.h"
#include "ui_goto_dialog.h"
#include "ui_info_dialog.h"
#include "ui_pass_phrase_dialog.h"
#include "ui_progress_box.h"
#include "ui_regchange_dialog.h"
#include "ui_replace_dialog.h"
#include "ui_rootmap_dialog.h"
#include "ui_rsvopt_dialog.h"
#include "ui_tc_dialog.h"
#include "ui_tip_dialog.h"
#include "ui_tti_form.h"
#include "ui_wexpr_dialog.h"

namespace key_claims_app {

template <class Form>
std::vector<std::string> ClashesOfForm() {
    QDialog dialog;
    Form form;
    form.setupUi(&dialog);
    return key_claims::ClashesIn(dialog);
}

template <class Form>
std::vector<std::string> UnnamedOfForm() {
    QDialog dialog;
    Form form;
    form.setupUi(&dialog);
    return key_claims::UnnamedIn(dialog);
}

TEST(KeyClaims, EveryDialogClaimsEachMnemonicOnce) {
    const std::vector<std::vector<std::string>> forms = {
        ClashesOfForm<Ui::DIALOG_ABOUT>(),    ClashesOfForm<Ui::DIALOG_BROWSE>(),   ClashesOfForm<Ui::DIALOG_CCOPT>(),
        ClashesOfForm<Ui::DIALOG_COMMOPT>(),  ClashesOfForm<Ui::DasmDialog>(),      ClashesOfForm<Ui::DIALOG_DBGOPT>(),
        ClashesOfForm<Ui::DIALOG_DEFINES>(),  ClashesOfForm<Ui::DIALOG_DISCOVERY>(), ClashesOfForm<Ui::DIALOG_DISPOPT>(),
        ClashesOfForm<Ui::DumpDialog>(),      ClashesOfForm<Ui::DIALOG_EDOPT>(),
        ClashesOfForm<Ui::FindDialog>(),      ClashesOfForm<Ui::DIALOG_FNCINS>(),   ClashesOfForm<Ui::GotoDialog>(),
        ClashesOfForm<Ui::DIALOG_INFO>(),     ClashesOfForm<Ui::DIALOG_TCPPASS>(),  ClashesOfForm<Ui::DIALOG_EMPTY>(),
        ClashesOfForm<Ui::RegChangeDialog>(), ClashesOfForm<Ui::ReplaceDialog>(),   ClashesOfForm<Ui::DIALOG_ROOTMAP>(),
        ClashesOfForm<Ui::DIALOG_RSVOPT>(),   ClashesOfForm<Ui::TTCDialog>(),       ClashesOfForm<Ui::DIALOG_TIP>(),
        ClashesOfForm<Ui::TTTIForm>(),        ClashesOfForm<Ui::WatchDialog>(),
    };
    std::vector<std::string> clashes;
    for (const std::vector<std::string>& form : forms) clashes.insert(clashes.end(), form.begin(), form.end());
    EXPECT_TRUE(clashes.empty()) << testing::PrintToString(clashes);
}

// Each field a label names and each button (but OK, Cancel and Close, which
// Enter and Escape press) has its Alt+letter.
TEST(KeyClaims, EveryDialogNamesItsFieldsAndButtonsByALetter) {
    const std::vector<std::vector<std::string>> forms = {
        UnnamedOfForm<Ui::DIALOG_ABOUT>(),    UnnamedOfForm<Ui::DIALOG_BROWSE>(),   UnnamedOfForm<Ui::DIALOG_CCOPT>(),
        UnnamedOfForm<Ui::DIALOG_COMMOPT>(),  UnnamedOfForm<Ui::DasmDialog>(),      UnnamedOfForm<Ui::DIALOG_DBGOPT>(),
        UnnamedOfForm<Ui::DIALOG_DEFINES>(),  UnnamedOfForm<Ui::DIALOG_DISCOVERY>(), UnnamedOfForm<Ui::DIALOG_DISPOPT>(),
        UnnamedOfForm<Ui::DumpDialog>(),      UnnamedOfForm<Ui::DIALOG_EDOPT>(),
        UnnamedOfForm<Ui::FindDialog>(),      UnnamedOfForm<Ui::DIALOG_FNCINS>(),   UnnamedOfForm<Ui::GotoDialog>(),
        UnnamedOfForm<Ui::DIALOG_INFO>(),     UnnamedOfForm<Ui::DIALOG_TCPPASS>(),  UnnamedOfForm<Ui::DIALOG_EMPTY>(),
        UnnamedOfForm<Ui::RegChangeDialog>(), UnnamedOfForm<Ui::ReplaceDialog>(),   UnnamedOfForm<Ui::DIALOG_ROOTMAP>(),
        UnnamedOfForm<Ui::DIALOG_RSVOPT>(),   UnnamedOfForm<Ui::TTCDialog>(),       UnnamedOfForm<Ui::DIALOG_TIP>(),
        UnnamedOfForm<Ui::TTTIForm>(),        UnnamedOfForm<Ui::WatchDialog>(),
    };
    std::vector<std::string> unnamed;
    for (const std::vector<std::string>& form : forms) unnamed.insert(unnamed.end(), form.begin(), form.end());
    EXPECT_TRUE(unnamed.empty()) << testing::PrintToString(unnamed);
}

// The main frame with every kind of child window open: the command table's
// keys, the menu bar's letters, each menu's letters and the child windows'
// system menus claim each key once.
class MainFrameKeyClaims : public ::testing::Test, protected AppStartRig {
protected:
    void SetUp() override {
        app_ = std::make_unique<vlwApp>(Start(), NoBoardSeams());
        ASSERT_TRUE(app_->InitInstance());
        cMainWindow& main = *app_->Parts().main;
        main.OpenFile(folder_.AddFile("work/a.c", "int a;\n").c_str());
        main.OpenFile(nullptr);
        main.ShowMessageWindow(vl::kWindowCreate | vl::kWindowActivate);
        for (vl::FamilyWindow window : {vl::FamilyWindow::Watch, vl::FamilyWindow::Stdio, vl::FamilyWindow::Assembly,
                                        vl::FamilyWindow::Dump, vl::FamilyWindow::Register, vl::FamilyWindow::Stack})
            main.ShowFamily(window, vl::kWindowCreate | vl::kWindowActivate);
        app_->Parts().frame->Actions().Refresh();
        QApplication::processEvents();
    }

    std::unique_ptr<vlwApp> app_;
};

TEST_F(MainFrameKeyClaims, EachKeyAndLetterOfTheMainFrameHasOneClaimant) {
    cMainFrame& frame = *app_->Parts().frame;
    EXPECT_GE(app_->Parts().main->subWindowList().size(), 3);
    std::vector<std::string> clashes = key_claims::ClashesIn(frame);
    EXPECT_TRUE(clashes.empty()) << testing::PrintToString(clashes);
    // A maximized child puts its system menu into the menu bar.
    app_->Parts().main->EditFrames().Head()->showMaximized();
    QApplication::processEvents();
    clashes = key_claims::ClashesIn(frame);
    EXPECT_TRUE(clashes.empty()) << testing::PrintToString(clashes);
    // The system menu names the table's keys that close, maximize and restore
    // the child, and claims none itself.
    QMenu* system = app_->Parts().main->EditFrames().Head()->systemMenu();
    ASSERT_NE(system, nullptr);
    std::multiset<std::string> named;
    for (QAction* action : system->actions()) {
        EXPECT_TRUE(action->shortcuts().isEmpty()) << action->text().toStdString();
        if (action->text().contains('\t')) named.insert(action->text().section('\t', 1).toStdString());
    }
    EXPECT_EQ(named, (std::multiset<std::string>{"Ctrl+F10", "Ctrl+F10", "Ctrl+F4"}));
}

TEST_F(MainFrameKeyClaims, EveryMenuItemHasItsLetter) {
    const std::vector<std::string> unnamed = key_claims::UnnamedMenuItemsIn(*app_->Parts().frame);
    EXPECT_TRUE(unnamed.empty()) << testing::PrintToString(unnamed);
}

}  // namespace key_claims_app
