/*
 * Moves the search texts and options between the widgets of the find, replace and go-to dialogs
 * and the TextWindowsState the text windows share. The find and replace constructors fill their
 * widgets from the state; accept and reject both end in done, which reads the widgets back before
 * the base class closes the dialog. Find takes the values on OK only, replace on either way out,
 * and go-to keeps its text in the dialog for RunGoto to hand on.
 */
#include "search_dialogs.h"

#include <QComboBox>
#include <QLineEdit>

#include "ui_find_dialog.h"
#include "ui_goto_dialog.h"
#include "ui_replace_dialog.h"

namespace {

// Limit in characters for search and replacement texts, set on the edit fields by Fill and
// enforced again by TextOf.
constexpr int kTextLength = 79;

void Fill(QComboBox& combo, const cComboList& history, const std::string& current) {
    combo.clear();
    for (const std::string& entry : history.NewestFirst()) combo.addItem(QString::fromLatin1(entry.c_str()));
    // With the history "newer", "older" and the current text "older" this gives 1; a text not in
    // the history gives -1 and the newest entry is shown instead.
    const int found = combo.findText(QString::fromLatin1(current.c_str()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo.setCurrentIndex(found >= 0 ? found : 0);
    // With no entries there is nothing to select, so the current text goes straight into the edit
    // field.
    if (combo.count() == 0) combo.setEditText(QString::fromLatin1(current.c_str()));
    // lineEdit() is null on a combo box that is not editable, so the forms must keep these
    // editable.
    combo.lineEdit()->setMaxLength(kTextLength);
}

// Latin-1 has one byte per character, so the cut counts characters: 100 typed leave 79.
std::string TextOf(const QComboBox& combo) { return combo.currentText().toLatin1().toStdString().substr(0, kTextLength); }

// The lambda holds its own copy of help, so the caller's may go away; an empty one makes the
// button do nothing.
void ConnectHelp(QPushButton* button, QDialog* dialog, const HelpRequest& help, uint32_t context) {
    QObject::connect(button, &QPushButton::clicked, dialog, [help, context] {
        if (help) help(context);
    });
}

}  // namespace

// ---------------------------------------------------------------- find

cDlgFind::cDlgFind(TextWindowsState& state, HelpRequest help, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FindDialog>()), state_(state) {
    ui_->setupUi(this);
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelp(ui_->help123, this, help, kFindHelpContext);
    Fill(*ui_->searchText101, state.FindHistory, state.FindText);
    ui_->searchText101->setFocus();
    ui_->caseSensitive102->setChecked(state.FindCaseSensitive);
    ui_->backward104->setChecked(state.FindBackwards);
    ui_->fromCursor105->setChecked(state.FindFromCursor);
}

// Defaulted here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
cDlgFind::~cDlgFind() = default;

void cDlgFind::done(int result) {
    if (result == QDialog::Accepted) {
        const std::string text = TextOf(*ui_->searchText101);
        state_.FindText = text;
        state_.LastWasReplace = 0;
        state_.FindCaseSensitive = ui_->caseSensitive102->isChecked();
        state_.FindBackwards = ui_->backward104->isChecked();
        state_.FindFromCursor = ui_->fromCursor105->isChecked();
        state_.FindHistory.Remember(text);
    }
    // Sets the result that exec returns and hides the dialog, so it must run on Cancel too.
    QDialog::done(result);
}

// ---------------------------------------------------------------- replace

cDlgReplace::cDlgReplace(TextWindowsState& state, bool hasSelection, HelpRequest help, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ReplaceDialog>()), state_(state) {
    ui_->setupUi(this);
    // Written before the user answers: the choice of the last run is dropped, and the box starts
    // checked exactly when there is a selection.
    state.SelectionOnly = hasSelection ? 1 : 0;
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->replaceAll107, &QPushButton::clicked, this, [this] {
        // Set before accept, so that the flag already stands when exec returns to RunReplace.
        replaceAll_ = true;
        accept();
    });
    ConnectHelp(ui_->help123, this, help, kReplaceHelpContext);
    Fill(*ui_->searchText101, state.FindHistory, state.FindText);
    Fill(*ui_->replacement102, state.ReplaceHistory, state.ReplaceText);
    ui_->caseSensitive103->setChecked(state.FindCaseSensitive);
    ui_->backward105->setChecked(state.FindBackwards);
    ui_->noPrompt106->setChecked(state.NoPromptReplace);
    ui_->fromCursor108->setChecked(state.FindFromCursor);
    ui_->selectionOnly109->setEnabled(state.SelectionOnly);
    ui_->selectionOnly109->setChecked(state.SelectionOnly);
    ui_->searchText101->lineEdit()->selectAll();
    ui_->replacement102->lineEdit()->selectAll();
    ui_->searchText101->setFocus();
}

cDlgReplace::~cDlgReplace() = default;

void cDlgReplace::done(int result) {
    const std::string find = TextOf(*ui_->searchText101);
    const std::string replacement = TextOf(*ui_->replacement102);
    state_.FindText = find;
    state_.ReplaceText = replacement;
    state_.FindCaseSensitive = ui_->caseSensitive103->isChecked();
    state_.FindBackwards = ui_->backward105->isChecked();
    state_.NoPromptReplace = ui_->noPrompt106->isChecked();
    state_.FindFromCursor = ui_->fromCursor108->isChecked();
    state_.SelectionOnly = ui_->selectionOnly109->isChecked();
    state_.LastWasReplace = 1;
    state_.FindHistory.Remember(find);
    state_.ReplaceHistory.Remember(replacement);
    QDialog::done(result);
}

// ---------------------------------------------------------------- go to

cDlgGoto::cDlgGoto(HelpRequest help, QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::GotoDialog>()) {
    ui_->setupUi(this);
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelp(ui_->help123, this, help, kGotoHelpContext);
    ui_->lineNumber101->setFocus();
}

cDlgGoto::~cDlgGoto() = default;

void cDlgGoto::done(int result) {
    // Taken as typed, without trimming or parsing; after Cancel text_ stays empty.
    if (result == QDialog::Accepted) text_ = ui_->lineNumber101->text().toLatin1().toStdString();
    QDialog::done(result);
}

// ---------------------------------------------------------------- running them

bool QtSearchDialogs::RunFind(TextWindowsState& state) {
    cDlgFind dialog(state, help_, parent_);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<std::string> QtSearchDialogs::RunGoto() {
    cDlgGoto dialog(help_, parent_);
    // Cancel gives nullopt, while OK on an empty field gives an empty string.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.TakenText();
}

bool QtSearchDialogs::RunReplace(TextWindowsState& state, bool hasSelection, bool& replaceAll) {
    cDlgReplace dialog(state, hasSelection, help_, parent_);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // Written on every way out: true only after the replace-all button, false after OK or Cancel.
    replaceAll = dialog.ReplaceAll();
    return ok;
}
