/*
 * Drives the board dialog through its real widgets, with scripted prompts in place of message
 * boxes, file choosers and modal runs. A test writes boards to a settings file in a temporary
 * folder, opens the dialog either directly or through ShowTCWith, clicks or types, and then checks
 * the widgets, the recorded messages, the caller's record and the file. The settings file is the
 * state that both sides share: boards are stored before the dialog is created, and results are
 * read back through a separate store. The TTI tests add files that are saved, reopened or refused
 * in the same way.
 */
#include "tc_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstring>

#include "boardsetup/board_dialog_probe.h"
#include "boardsetup/scripted_prompts.h"
#include "registry.h"
#include "screenshot.h"
#include "showtc.h"
#include "temp_folder.h"
#include "tti_file.h"
#include "tti_form.h"
#include "ui_tc_dialog.h"
#include "ui_tti_form.h"
#include "registry_values.h"

namespace {
namespace tc_dialog_test {

using namespace vl::boardsetup;
using vl::RegistryStore;

// The trailing backslash is required by the dialog's constructor, and kRoot is built by plain
// concatenation.
const char kBase[] = "Software\\Mervane\\VLW\\Tarvex\\";
const std::string kRoot = std::string(kBase) + "Targetless Compiler";

// Gives every byte of the record a known value, so a later memcmp against a second Filled record
// shows a write to any field. Filled(0x11), for instance, makes a 32-bit field 0x11111111.
TargetlessBoardConfig Filled(unsigned char byte) {
    TargetlessBoardConfig record;
    std::memset(&record, byte, sizeof record);
    return record;
}

class BoardDialog : public ::testing::Test {
protected:
    std::string File() const { return folder_.Path() + "settings.reg"; }

    // show() returns at once, unlike Execute(), so the test keeps control while the dialog is
    // open. The separator is fixed at '.' so that results do not depend on the machine's locale.
    // The dialog keeps a reference to prompts_ and a pointer to record_, so it must be destroyed
    // before the fixture.
    std::unique_ptr<TTCDialog> Open() {
        auto dialog = std::make_unique<TTCDialog>(prompts_, kBase, &record_, nullptr, '.', File());
        dialog->show();
        return dialog;
    }
    // A board written into the store as if added at an earlier showing.
    void StoreBoard(const std::string& id, const std::string& record, const std::string& lastUsed = "") {
        RegistryStore store(File());
        store.WriteText(*store.CreateKey(kRoot + "\\Boards"), id, record);
        if (!lastUsed.empty()) store.WriteText(*store.CreateKey(kRoot), "Last Board Used", lastUsed);
        // The flush puts the board in the file, where the dialog's own store can find it. A failed
        // ASSERT here leaves this helper but does not stop the test that called it.
        ASSERT_TRUE(store.Flush());
    }
    // Reads through a fresh store, so the answer comes from the settings file and not from the
    // open dialog's memory. A missing key and a missing value both give "".
    std::string StoredSetting(const std::string& name) {
        RegistryStore store(File());
        auto key = store.OpenKey(kRoot);
        return key ? store.ReadText(*key, name).value_or("") : "";
    }
    static Ui::TTCDialog& Form(TTCDialog& dialog) { return TTCDialogProbe::Form(dialog); }
    // Right-clicks the board list: the popup menu when one opens.
    static QMenu* BoardMenu(TTCDialog& dialog) {
        QComboBox* boards = Form(dialog).BoardType;
        const QPoint at(5, 5);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, boards->mapToGlobal(at));
        // sendEvent delivers synchronously, so the menu's state can be checked on the next line.
        // This relies on the dialog opening the menu without blocking; a nested exec() would hold
        // the test here until the menu closed.
        QApplication::sendEvent(boards, &click);
        auto* menu = dialog.findChild<QMenu*>("BoardIDMenu");
        // The menu object may exist while hidden, so visibility decides whether the right-click
        // opened it.
        return menu && menu->isVisible() ? menu : nullptr;
    }
    // Picks the menu's one item with the keys.
    static void PickTheItem(QMenu& menu) {
        // Down makes the first item current, because Return on a menu with no current item
        // triggers nothing.
        QTest::keyClick(&menu, Qt::Key_Down);
        QTest::keyClick(&menu, Qt::Key_Return);
    }
    // Gives the field the keyboard focus as a user's Tab does; the widget
    // that then has it (the keys go there), or null when the dialog could
    // not be made active.
    static QWidget* FocusOn(TTCDialog& dialog, QWidget& field) {
        dialog.activateWindow();
        // Activation is a request to the window system and may take effect later; without the
        // wait, the focus could be checked before the window has it.
        if (!QTest::qWaitForWindowActive(&dialog)) return nullptr;
        field.setFocus(Qt::TabFocusReason);
        return QApplication::focusWidget();
    }
    // Types the text over the whole field, as after Ctrl+A.
    static void TypeOver(QWidget& focused, const QString& text) {
        QTest::keyClick(&focused, Qt::Key_A, Qt::ControlModifier);
        // keyClicks with an empty string sends no key at all, so clearing the selected text needs
        // an explicit Backspace.
        if (text.isEmpty())
            QTest::keyClick(&focused, Qt::Key_Backspace);
        else
            QTest::keyClicks(&focused, text);
    }
    static void Select(TTCDialog& dialog, const QString& name) {
        QComboBox* boards = Form(dialog).BoardType;
        // setCurrentIndex does not emit activated, the signal of a user's pick, so the handler is
        // run by hand afterwards. A name that is not listed gives index -1 and clears the
        // selection.
        boards->setCurrentIndex(boards->findText(name));
        dialog.BoardTypeChange();
    }

    // Declared first and so destroyed last, after the other members.
    TempFolder folder_;
    ScriptedPrompts prompts_;
    TargetlessBoardConfig record_ = Filled(0x11);
};

TEST_F(BoardDialog, CancelLeavesTheNumbersAndCopiesTheNameTerminated) {
    // 300 characters are more than the 256-byte name buffer holds, which forces the cut. Passing
    // the same name as the last board used makes the dialog open on this board.
    const std::string longName(300, 'L');
    StoreBoard("0xFF01", "BI=0xFF01,\"BN=" + longName + "\",BCI=2000,BRS=128,BFS=256,BCS=29.4912", longName);
    // Takes the place of the modal run: click() runs the handlers before it returns, so result()
    // already holds the outcome.
    prompts_.modal = [](QDialog& dialog) {
        dialog.show();
        Form(static_cast<TTCDialog&>(dialog)).CancelButton->click();
        return dialog.result();
    };
    TargetlessBoardConfig record = Filled(0x22);
    EXPECT_FALSE(ShowTCWith(prompts_, kBase, &record, nullptr, File()));
    const TargetlessBoardConfig before = Filled(0x22);
    // Compares 20 bytes and not the whole record, since the name behind the numbers is expected to
    // change even on Cancel.
    EXPECT_EQ(std::memcmp(&record, &before, 20), 0);
    // 255 characters plus the terminator fill the buffer exactly.
    EXPECT_EQ(std::strlen(record.BoardName), 255u);
    EXPECT_EQ(std::string(record.BoardName), longName.substr(0, 255));

    // The same through the first board and a short name.
    RegistryStore store(File());
    // Removes the stored board and the last-used name together, so the dialog falls back to the
    // first built-in board.
    store.DeleteKey(kRoot);
    ASSERT_TRUE(store.Flush());
    record = Filled(0x22);
    EXPECT_FALSE(ShowTCWith(prompts_, kBase, &record, nullptr, File()));
    EXPECT_STREQ(record.BoardName, "Board 0x0101");
    // This byte held 0x22 before the call, so zero shows that the end of the buffer is written
    // even for a short name.
    EXPECT_EQ(record.BoardName[255], 0);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(BoardDialog, OkFillsTheRecordWithTheCrystalInHertz) {
    StoreBoard("0xFF02", "BI=0xFF02,BN=Fast,BCI=2000,BRS=512,BFS=128,BCS=22.1184");
    struct Case {
        const char* board;
        int32_t id, hz, ram, flash;
    };
    // The crystal is stored in MHz and returned in hertz: 22.1184 becomes 22118400. The second row
    // takes a built-in board, with RAM and flash sizes that differ from the first.
    const Case cases[] = {{"Fast", 0xFF02, 22118400, 512, 128}, {"Board 0x0101", 0x101, 29491200, 128, 256}};
    for (const Case& c : cases) {
        prompts_.modal = [&](QDialog& dialog) {
            dialog.show();
            Select(static_cast<TTCDialog&>(dialog), c.board);
            Form(static_cast<TTCDialog&>(dialog)).OkButton->click();
            return dialog.result();
        };
        // A fresh zeroed record for each pass, so values from the previous board cannot satisfy
        // the checks.
        TargetlessBoardConfig record = Filled(0);
        ASSERT_TRUE(ShowTCWith(prompts_, kBase, &record, nullptr, File())) << c.board;
        EXPECT_EQ(record.BoardId, c.id);
        EXPECT_EQ(record.CpuId, 2000);
        EXPECT_EQ(record.CrystalHz, c.hz);
        EXPECT_EQ(record.RamKBytes, c.ram);
        EXPECT_EQ(record.FlashKBytes, c.flash);
        EXPECT_STREQ(record.BoardName, c.board);
        EXPECT_EQ(StoredSetting("Last Board Used"), c.board);
    }
}

TEST_F(BoardDialog, ShowTCRefusesWithoutABaseOrARecord) {
    TargetlessBoardConfig record = Filled(0x33);
    const TargetlessBoardConfig before = record;
    EXPECT_FALSE(ShowTCWith(prompts_, nullptr, &record, nullptr, File()));
    EXPECT_FALSE(ShowTCWith(prompts_, kBase, nullptr, nullptr, File()));
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    // The refusal has to come before the settings file is created, not just before the dialog is
    // shown.
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(BoardDialog, TheSelectViewAndTheDeletePopupForUserBoardsOnly) {
    StoreBoard("0xFF01", "BI=0xFF01,BN=Mine,BCI=2000,BRS=128,BFS=256,BCS=11.0592");
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "Configure Targetless Compilation");
    EXPECT_EQ(dialog->size(), QSize(350, 367));
    // Index 2 is the select view and index 1 the new-board view.
    EXPECT_EQ(dialog->SpecifyIndex(), 2);
    EXPECT_FALSE(Form(*dialog).RAMSize->isEnabled());
    EXPECT_TRUE(Form(*dialog).CPUId->isHidden());
    // The label shows the ID in lower case although it was stored as 0xFF01. With no last-used
    // name in the store, the first listed board is selected.
    EXPECT_EQ(Form(*dialog).BoardIDData->text(), "0xff01");  // the user board was written first
    EXPECT_SCREENSHOT(*dialog, "boardsetup_select_view");

    Select(*dialog, "Board 0x0101");
    EXPECT_EQ(BoardMenu(*dialog), nullptr) << "a built-in board cannot be deleted";
    EXPECT_EQ(Form(*dialog).BoardIDData->text(), "0x0101");
    EXPECT_EQ(Form(*dialog).CrystalSpeed->currentText(), "29.4912");
    EXPECT_EQ(Form(*dialog).BoardType->toolTip(), "Board 0x0101");

    Select(*dialog, "Mine");
    QMenu* menu = BoardMenu(*dialog);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "Delete: Mine");
    EXPECT_SCREENSHOT(*menu, "boardsetup_board_menu");
    // The single scripted answer declines the first question, so the board stays. The second
    // question goes ahead with the deletion.
    prompts_.answers = {false};
    PickTheItem(*menu);
    EXPECT_FALSE(menu->isVisible());
    // 31 built-in boards plus "Mine"; the confirmed deletion below brings the count to 31.
    EXPECT_EQ(Form(*dialog).BoardType->count(), 32);
    menu = BoardMenu(*dialog);
    ASSERT_NE(menu, nullptr);
    PickTheItem(*menu);
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[1].text, "Permanently Delete: Mine?");
    EXPECT_EQ(prompts_.messages[1].caption, "Delete Item From Boards List");
    EXPECT_EQ(Form(*dialog).BoardType->count(), 31);
    EXPECT_EQ(Form(*dialog).BoardType->currentIndex(), 0);
}

TEST_F(BoardDialog, TheNewBoardViewAddsBoardsAndEnterOnlyAddsAValue) {
    auto dialog = Open();
    Form(*dialog).SpecifyParameters->click();
    ASSERT_EQ(dialog->SpecifyIndex(), 1);
    EXPECT_TRUE(Form(*dialog).NewBoard->isVisible());
    EXPECT_TRUE(Form(*dialog).OkButton->isHidden());
    EXPECT_TRUE(Form(*dialog).RAMSize->isEnabled());
    EXPECT_SCREENSHOT(*dialog, "boardsetup_new_board_view");

    QWidget* ram = FocusOn(*dialog, *Form(*dialog).RAMSize);
    ASSERT_NE(ram, nullptr);
    TypeOver(*ram, "20");
    QTest::keyClick(ram, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Form(*dialog).RAMSize->itemText(0), "20");
    TypeOver(*ram, "12x");
    // The field is checked after every key: "1" and "12" pass, and the "x" brings the one message.
    ASSERT_EQ(prompts_.messages.size(), 1u);  // the check on change
    EXPECT_EQ(prompts_.messages[0].caption, "RAM Size Error");
    QTest::keyClick(ram, Qt::Key_Return);
    EXPECT_EQ(prompts_.messages.size(), 2u);
    // The four initial sizes plus 20; the rejected "12x" was not added.
    EXPECT_EQ(Form(*dialog).RAMSize->count(), 5);
    // Typed without Enter, yet 64 still reaches the new board and the RAM list written at closing.
    TypeOver(*ram, "64");

    // A listed ID is refused with the name of its board.
    Form(*dialog).ID->setText("0x0101");
    Form(*dialog).Name->setText("Bench");
    Form(*dialog).NBOk->click();
    ASSERT_EQ(prompts_.messages.size(), 3u);
    EXPECT_EQ(prompts_.messages[2].caption, "Board ID Code");
    EXPECT_NE(prompts_.messages[2].text.find("Board 0x0101"), std::string::npos);
    EXPECT_EQ(dialog->SpecifyIndex(), 1);

    // A short ID is moved into the range of user boards: 7 becomes 0xFF07, shown as 0xff07 by the
    // label and stored as 0xFF07.
    Form(*dialog).ID->setText("7");
    Form(*dialog).NBOk->click();
    // This fourth message accompanies success, not an error: the view switches back and the new
    // board is selected.
    ASSERT_EQ(prompts_.messages.size(), 4u);
    EXPECT_EQ(prompts_.messages[3].caption, "Add New Board");
    EXPECT_EQ(dialog->SpecifyIndex(), 2);
    EXPECT_EQ(Form(*dialog).BoardType->currentText(), "Bench");
    EXPECT_EQ(Form(*dialog).BoardIDData->text(), "0xff07");
    EXPECT_EQ(Form(*dialog).RAMSize->currentText(), "64");
    QMenu* menu = BoardMenu(*dialog);
    ASSERT_NE(menu, nullptr) << "the new board can be deleted";
    menu->close();

    // The close box in the new-board view goes back to the select view.
    Form(*dialog).SpecifyParameters->click();
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->SpecifyIndex(), 2);
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    // Closing wrote the lists: the new board and the added RAM values.
    RegistryStore store(File());
    EXPECT_TRUE(HasValue(store, *store.OpenKey(kRoot + "\\Boards"), "0xFF07"));
    // The order is numeric: as text, "128" would come before "20".
    EXPECT_EQ(store.ReadText(*store.OpenKey(kRoot), "RAM Sizes"), "20,32,64,128,256,512");
    // Closing by the window's box saves the lists but does not count as a choice of board.
    EXPECT_FALSE(HasValue(store, *store.OpenKey(kRoot), "Last Board Used"));
}

// Typed where the keyboard is (the combo box itself): Enter in each size
// field puts the value into its list in numeric order and goes no further
// (the dialog stays); a field emptied and left with Tab tells its error.
TEST_F(BoardDialog, EachSizeFieldTakesEnterAndTellsAnEmptiedFieldWhenLeft) {
    struct Case {
        const char* field;
        QComboBox* Ui::TTCDialog::*box;
        const char* small;  // goes in at `smallAt`
        int smallAt;
        const char* largest;
        const char* caption;
    };
    // As text, "1024" would sort before "20" and "4096" before "64", so the expected positions
    // hold only for a numeric order. The flash value 64 lands at index 1 because a smaller size is
    // already listed.
    const Case cases[] = {
        {"Base Frequency", &Ui::TTCDialog::CrystalSpeed, "1.2288", 0, "33.1776", "Crystal Speed Error"},
        {"RAM", &Ui::TTCDialog::RAMSize, "20", 0, "1024", "RAM Size Error"},
        {"Primary Flash", &Ui::TTCDialog::FlashSize, "64", 1, "4096", "Flash Size Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        prompts_.messages.clear();
        auto dialog = Open();
        Form(*dialog).SpecifyParameters->click();
        QComboBox* box = Form(*dialog).*c.box;
        QWidget* focused = FocusOn(*dialog, *box);
        // An editable combo box is the focus proxy of its line edit, so a user's keys arrive at
        // the box first and are passed on. Typing straight into the line edit would bypass that
        // route.
        ASSERT_EQ(focused, box) << "the keyboard is on the combo box, not on its line edit";
        const int before = box->count();
        for (const char* value : {c.small, c.largest}) {
            TypeOver(*focused, value);
            QTest::keyClick(focused, Qt::Key_Return);
            EXPECT_TRUE(dialog->isVisible()) << "Enter closed the dialog";
        }
        ASSERT_EQ(box->count(), before + 2);
        EXPECT_EQ(box->itemText(c.smallAt), c.small);
        EXPECT_EQ(box->itemText(box->count() - 1), c.largest);
        // The streamed part is evaluated only when the check fails, so messages[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(prompts_.messages.empty()) << prompts_.messages[0].caption;

        // An empty field has to be tolerated while the user retypes a value; the error waits until
        // the focus leaves.
        TypeOver(*focused, "");
        EXPECT_TRUE(prompts_.messages.empty()) << "emptying says nothing yet";
        QTest::keyClick(focused, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), box);
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].caption, c.caption);
        if (c.box == &Ui::TTCDialog::RAMSize) EXPECT_SCREENSHOT(*dialog, "boardsetup_ram_size_emptied");
    }
}

TEST_F(BoardDialog, OkWithABadSizeStaysOpenAndWritesNothing) {
    // Naming the board as last used preselects it, so OK meets the bad size "12k" without any
    // typing in the field.
    StoreBoard("0xFF03", "BI=0xFF03,BN=Broken,BCI=2000,BRS=12k,BFS=256,BCS=11.0592", "Broken");
    auto dialog = Open();
    Form(*dialog).OkButton->click();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, "RAM Size Error");
    const TargetlessBoardConfig untouched = Filled(0x11);
    EXPECT_EQ(std::memcmp(&record_, &untouched, sizeof record_), 0);
}

class TtiForms : public BoardDialog {
protected:
    std::string Tti(const std::string& name) const { return folder_.Path() + "tti/" + name; }
};

TEST_F(TtiForms, SavedFileReopensInTheSelectViewAndBothFoldersAreKept) {
    // The scripted chooser just returns a path, so the folder has to exist before the dialog
    // writes there.
    std::filesystem::create_directories(folder_.Path() + "tti");
    auto dialog = Open();
    Select(*dialog, "Board 0x0800");
    prompts_.saveFiles = {Tti("board.tti")};
    Form(*dialog).SaveButton->click();
    const TtiValues saved = ReadTtiFile(Tti("board.tti"));
    EXPECT_EQ(saved.boardId, "0x0800");
    EXPECT_EQ(saved.cpuName, "Tarvex 2000");
    EXPECT_EQ(saved.crystal, "11.0592");
    // The folder is in the settings file while the dialog is still open, so it does not depend on
    // how the dialog is closed later.
    EXPECT_EQ(StoredSetting("InitialSaveDirTTI"), folder_.Path() + "tti/");

    // Moves away from the saved board first; otherwise its selection after reopening would prove
    // nothing.
    Select(*dialog, "Board 0x0101");
    prompts_.openFiles = {Tti("board.tti")};
    std::string shown;
    // Returning true accepts the file. The text is copied out here, while the viewer exists, and
    // checked after the click.
    prompts_.viewer = [&](TTTIForm& viewer) {
        shown = TTTIFormProbe::Form(viewer).TTIText->toPlainText().toStdString();
        EXPECT_EQ(viewer.toolTip().toStdString(), Tti("board.tti"));
        EXPECT_SCREENSHOT(viewer, "boardsetup_tti_viewer");
        return true;
    };
    Form(*dialog).UseTtiFile->click();
    EXPECT_NE(shown.find("Board ID=0x0800"), std::string::npos);
    EXPECT_EQ(dialog->SpecifyIndex(), 2);
    EXPECT_EQ(Form(*dialog).BoardType->currentText(), "Board 0x0800");
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_EQ(StoredSetting("InitialOpenDirTTI"), folder_.Path() + "tti/");
    // The next chooser starts there.
    Form(*dialog).UseTtiFile->click();
    EXPECT_EQ(prompts_.openFolders.back(), folder_.Path() + "tti/");
}

TEST_F(TtiForms, CancelledUnreadableAndLargeFilesChangeNothing) {
    auto dialog = Open();
    Select(*dialog, "Board 0x0202");
    // Board 0xFF07 is not listed, so accepting this file would open the new-board view. Staying at
    // index 2 shows that the cancel took effect.
    const std::string good = folder_.AddFile("tti/other.tti",
                                             "[Parameters]\r\nBoard ID=0xFF07\r\nBoard Name=Bench\r\nCPU ID=2000\r\n"
                                             "Crystal Speed (MHz)=11.0592\r\nRAM Size (KBytes)=512\r\nFlash Size (KBytes)=128\r\n");
    // 1 << 20 is 1048576 bytes, sixteen times the 64 KB limit named in the message.
    const std::string large = folder_.AddFile("tti/large.tti", std::string(1 << 20, 'x'));
    const std::string gone = Tti("gone.tti");
    prompts_.viewer = [](TTTIForm&) { return false; };
    prompts_.openFiles = {good, gone, large};
    for (int i = 0; i < 3; ++i) {
        Form(*dialog).UseTtiFile->click();
        EXPECT_EQ(dialog->SpecifyIndex(), 2);
        EXPECT_EQ(Form(*dialog).BoardType->currentText(), "Board 0x0202");
    }
    // Three files but two messages: declining in the viewer is silent, while the missing and the
    // oversized file are each reported by path.
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_NE(prompts_.messages[0].text.find(gone), std::string::npos);
    EXPECT_NE(prompts_.messages[1].text.find(large), std::string::npos);
    EXPECT_NE(prompts_.messages[1].text.find("64 KB"), std::string::npos);
}

TEST_F(TtiForms, AnUnknownBoardOpensTheNewBoardViewWithItsValues) {
    const std::string file = folder_.AddFile("tti/bench.tti",
                                             "[Parameters]\r\nBoard ID=0xFF07\r\nBoard Name=Bench\r\nCPU ID=2100\r\n"
                                             "Crystal Speed (MHz)=11,0592\r\nRAM Size (KBytes)=512\r\nFlash Size (KBytes)=128\r\n");
    auto dialog = Open();
    prompts_.openFiles = {file};
    Form(*dialog).UseTtiFile->click();
    EXPECT_EQ(dialog->SpecifyIndex(), 1);
    EXPECT_EQ(Form(*dialog).ID->text(), "0xFF07");
    EXPECT_EQ(Form(*dialog).Name->text(), "Bench");
    // The file wrote "11,0592" with a comma; the value is shown with the dialog's own separator,
    // '.'.
    EXPECT_EQ(Form(*dialog).CrystalSpeed->currentText(), "11.0592");
    EXPECT_EQ(Form(*dialog).RAMSize->currentText(), "512");
    EXPECT_EQ(Form(*dialog).CPUIDData->text(), "2100");
    Form(*dialog).NBOk->click();
    EXPECT_EQ(Form(*dialog).BoardType->currentText(), "Bench");

    // A refused file: its message, and the popup follows the selected board again.
    const std::string bad = folder_.AddFile("tti/bad.tti", "[Parameters]\r\nBoard ID=0x0101\r\nCPU ID=2000\r\n"
                                                           "RAM Size (KBytes)=128k\r\n");
    prompts_.openFiles = {bad};
    Form(*dialog).UseTtiFile->click();
    EXPECT_EQ(prompts_.messages.back().text, "Not a valid entry");
    EXPECT_EQ(prompts_.messages.back().caption, "RAM Size Error");
    // The file names the listed board 0x0101, but its bad size "128k" stops it before the
    // selection changes.
    EXPECT_EQ(Form(*dialog).BoardType->currentText(), "Bench");
    QMenu* menu = BoardMenu(*dialog);
    ASSERT_NE(menu, nullptr) << "the popup follows the selected board";
    menu->close();

    // The board added from the file keeps the file's processor.
    dialog->reject();
    RegistryStore store(File());
    const std::string bench = store.ReadText(*store.OpenKey(kRoot + "\\Boards"), "0xFF07").value_or("");
    // 2100 came from the file and differs from the 2000 used by the other boards here, so a
    // default processor would be noticed.
    EXPECT_NE(bench.find("BCI=2100"), std::string::npos) << bench;
}

}  // namespace tc_dialog_test
}  // namespace
