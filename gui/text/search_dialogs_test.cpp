/*
 * Checks what the dialogs take from the shared state and give back to it. No test calls exec: each
 * builds a dialog, sets widgets found by their object names, and calls accept or reject or clicks
 * a button, which runs done at once. The state outlives the dialogs, so a later dialog in the same
 * test starts from what the earlier one left. The last test compares the drawn dialogs with stored
 * pictures.
 */
#include "search_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "screenshot.h"

namespace search_dialogs_test {

// Finds a widget by type and object name. A missing one throws with its name, so a renamed control
// in a form fails the test readably instead of through a null pointer.
template <class Widget>
Widget& Control(QDialog& dialog, const char* name) {
    Widget* widget = dialog.findChild<Widget*>(name);
    if (!widget) throw std::runtime_error(std::string("no control ") + name);
    return *widget;
}

// Changes only the edit field, as typing would; the list below it stays as it was.
void SetText(QDialog& dialog, const char* combo, const char* text) {
    Control<QComboBox>(dialog, combo).setEditText(QString::fromLatin1(text));
}

TEST(FindDialog, OkTakesTextAndOptionsCancelNothing) {
    TextWindowsState state;
    state.FindHistory.Add("older");
    state.FindHistory.Add("newer");
    // "older" was added first and so stands at index 1; selecting it shows that the find text, not
    // the newest entry, decides.
    state.FindText = "older";
    {
        cDlgFind dialog(state, {});
        QComboBox& combo = Control<QComboBox>(dialog, "searchText101");
        // An assertion that ends the test, since the item checks below need the entries.
        ASSERT_EQ(combo.count(), 2);
        EXPECT_EQ(combo.itemText(0), "newer") << "newest first";
        EXPECT_EQ(combo.currentText(), "older") << "the entry equal to the find text";
        SetText(dialog, "searchText101", "typed");
        Control<QCheckBox>(dialog, "caseSensitive102").setChecked(true);
        dialog.reject();
    }
    EXPECT_EQ(state.FindText, "older");
    EXPECT_EQ(state.FindCaseSensitive, 0);
    EXPECT_EQ(state.FindHistory.NewestFirst().size(), 2u);
    {
        // Set to 1 so that the 0 expected below can only come from done.
        state.LastWasReplace = 1;
        cDlgFind dialog(state, {});
        SetText(dialog, "searchText101", "typed");
        Control<QCheckBox>(dialog, "caseSensitive102").setChecked(true);
        Control<QCheckBox>(dialog, "fromCursor105").setChecked(true);
        dialog.accept();
    }
    EXPECT_EQ(state.FindText, "typed");
    EXPECT_EQ(state.FindCaseSensitive, 1);
    EXPECT_EQ(state.FindFromCursor, 1);
    EXPECT_EQ(state.FindBackwards, 0);
    EXPECT_EQ(state.LastWasReplace, 0);
    EXPECT_EQ(state.FindHistory.NewestFirst().front(), "typed");
    {
        cDlgFind dialog(state, {});
        // The history holds "older", "newer" and "typed" by now, so this text is a repeat and the
        // size stays 3.
        SetText(dialog, "searchText101", "newer");
        dialog.accept();
    }
    EXPECT_EQ(state.FindHistory.NewestFirst().size(), 3u) << "a text already listed is not added again";
}

TEST(FindDialog, TheHistoryKeepsFifteenTexts) {
    TextWindowsState state;
    // Sixteen texts go through fifteen places: "text1" drops out and "text2" becomes the oldest.
    for (int i = 1; i <= 16; ++i) {
        cDlgFind dialog(state, {});
        SetText(dialog, "searchText101", ("text" + std::to_string(i)).c_str());
        dialog.accept();
    }
    EXPECT_EQ(state.FindHistory.NewestFirst().size(), 15u);
    EXPECT_EQ(state.FindHistory.NewestFirst().back(), "text2");
}

TEST(ReplaceDialog, CancelAlsoTakesTextsAndOptions) {
    TextWindowsState state;
    {
        cDlgReplace dialog(state, false, {});
        EXPECT_FALSE(Control<QCheckBox>(dialog, "selectionOnly109").isEnabled()) << "no selection";
        SetText(dialog, "searchText101", "from");
        SetText(dialog, "replacement102", "to");
        Control<QCheckBox>(dialog, "noPrompt106").setChecked(true);
        Control<QCheckBox>(dialog, "backward105").setChecked(true);
        dialog.reject();
        // Cancel stores the texts, but it must not look like a replace-all.
        EXPECT_FALSE(dialog.ReplaceAll());
    }
    EXPECT_EQ(state.FindText, "from");
    EXPECT_EQ(state.ReplaceText, "to");
    EXPECT_EQ(state.NoPromptReplace, 1);
    EXPECT_EQ(state.FindBackwards, 1);
    EXPECT_EQ(state.SelectionOnly, 0);
    EXPECT_EQ(state.LastWasReplace, 1);
    EXPECT_EQ(state.FindHistory.NewestFirst(), std::vector<std::string>{"from"});
    EXPECT_EQ(state.ReplaceHistory.NewestFirst(), std::vector<std::string>{"to"});

    // Starts from the state the cancelled dialog left, which is why "to" shows up again; this time
    // there is a selection.
    cDlgReplace dialog(state, true, {});
    QCheckBox& selectionOnly = Control<QCheckBox>(dialog, "selectionOnly109");
    EXPECT_TRUE(selectionOnly.isEnabled());
    EXPECT_TRUE(selectionOnly.isChecked());
    EXPECT_EQ(Control<QComboBox>(dialog, "replacement102").currentText(), "to");
    // The click runs the button's handler synchronously, through accept and done, so flag, result
    // and state can be checked right after it.
    Control<QPushButton>(dialog, "replaceAll107").click();
    EXPECT_TRUE(dialog.ReplaceAll());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(state.SelectionOnly, 1);
}

TEST(ReplaceDialog, TextsAreCutTo79Characters) {
    TextWindowsState state;
    cDlgReplace dialog(state, false, {});
    // Lifts the limit Fill put on the field, so that all 100 characters get in and only the cut in
    // TextOf can bring them to 79.
    Control<QComboBox>(dialog, "searchText101").lineEdit()->setMaxLength(200);
    SetText(dialog, "searchText101", std::string(100, 'a').c_str());
    dialog.accept();
    EXPECT_EQ(state.FindText.size(), 79u);
}

TEST(GotoDialog, OkTakesTheTypedTextCancelNothing) {
    cDlgGoto dialog({});
    QLineEdit& field = Control<QLineEdit>(dialog, "lineNumber101");
    // The limit of 20 comes from the form; the constructor of cDlgGoto sets none.
    EXPECT_EQ(field.maxLength(), 20);
    // The leading space and the letters must survive, since the dialog hands on the raw text.
    field.setText(" 12abc");
    dialog.accept();
    EXPECT_EQ(dialog.TakenText(), " 12abc");
    cDlgGoto cancelled({});
    Control<QLineEdit>(cancelled, "lineNumber101").setText("5");
    cancelled.reject();
    EXPECT_EQ(cancelled.TakenText(), "");
}

TEST(SearchDialogs, HelpButtonsAskForTheirContexts) {
    TextWindowsState state;
    // Declared before the dialogs because the help function they copy refers to it.
    std::vector<uint32_t> contexts;
    const HelpRequest help = [&contexts](uint32_t context) { contexts.push_back(context); };
    cDlgFind find(state, help);
    cDlgReplace replace(state, false, help);
    cDlgGoto go(help);
    Control<QPushButton>(find, "help123").click();
    Control<QPushButton>(replace, "help123").click();
    Control<QPushButton>(go, "help123").click();
    EXPECT_EQ(contexts, (std::vector<uint32_t>{0x1000000, 0x1000100, 0x1000200}));
}

TEST(SearchDialogs, Screenshots) {
    TextWindowsState state;
    state.FindHistory.Add("count");
    // Equal to the history entry, so Fill selects that entry for the picture.
    state.FindText = "count";
    state.FindCaseSensitive = 1;
    state.ReplaceHistory.Add("total");
    state.ReplaceText = "total";
    cDlgFind find(state, {});
    find.show();
    EXPECT_SCREENSHOT(find, "find_dialog");
    // With a selection, so the picture shows the selection-only box enabled and checked.
    cDlgReplace replace(state, true, {});
    replace.show();
    EXPECT_SCREENSHOT(replace, "replace_dialog");
    cDlgGoto go({});
    Control<QLineEdit>(go, "lineNumber101").setText("120");
    go.show();
    EXPECT_SCREENSHOT(go, "goto_dialog");
}

}  // namespace search_dialogs_test
