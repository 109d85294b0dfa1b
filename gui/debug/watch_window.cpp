/*
 * Joins the debugger's watch logic to its Qt window and to the dialog that edits watch
 * expressions. The window owns the watch object and publishes it in a shared slot for as long as
 * it lives. The dialog keeps its state in a model: edits and buttons change the model, then the
 * lists are filled from it again. When the dialog ends, its outcome and text go back to the watch
 * object, which acts on them.
 */
#include "watch_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "required_link.h"
#include "ui_wexpr_dialog.h"

cTextWatchWindow::cTextWatchWindow(const DebugWindowParts& parts, WatchEnvironment& environment, RunControl& run,
                                   DebugViews& views, WatchLists& lists, WatchListStore* store,
                                   WatchWindowSlot& slot, QWidget* parent)
    : cDebugTextWindow(cTextWatch::kRows, static_cast<int>(cTextWatch::kColumns), parts, 0, parent),
      slot_(slot), watch_(*this, environment, run, views, lists, store) {
    setObjectName("cTextWatch");
    slot_.window = &watch_;
}

cTextWatchWindow::~cTextWatchWindow() {
    // The slot is cleared only if it still points here, so a window that registered later keeps
    // its entry.
    if (slot_.window == &watch_) slot_.window = nullptr;
}

void cTextWatchWindow::RunWatchDialog(const std::string& text) {
    cDlgWatch dialog(watch_, text, window(), Help());
    dialog.exec();
    // The outcome is set in done(), so it is read after exec() returns and while the dialog still
    // exists.
    watch_.ApplyDialogResult(dialog.Outcome(), dialog.Text());
}

cDlgWatch::cDlgWatch(cTextWatch& owner, const std::string& text, QWidget* parent,
                     std::function<void(QWidget*, uint32_t)> help)
    : QDialog(parent), model_(owner, text), ui_(std::make_unique<Ui::WatchDialog>()) {
    vl::RequireLink(help, "cDlgWatch", "help");
    ui_->setupUi(this);
    ui_->expression101->lineEdit()->setMaxLength(static_cast<int>(WatchDialogModel::kMaxText));
    // No completion from the history: with one, Return over the selected
    // text (as an Add leaves it) takes an entry of the list instead of
    // pressing OK.
    ui_->expression101->setCompleter(nullptr);
    // The first fill and text are set before the signals are connected, so they do not come back
    // to the model as edits.
    Show();
    ui_->expression101->setEditText(QString::fromLatin1(model_.Text().c_str()));
    ui_->expression101->lineEdit()->selectAll();
    connect(ui_->expression101, &QComboBox::editTextChanged, this, [this](const QString& edited) {
        model_.SetText(edited.toLatin1().toStdString());
        ui_->add103->setEnabled(model_.AddEnabled());
    });
    connect(ui_->expression101, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        model_.SelectHistory(index);
        ui_->add103->setEnabled(model_.AddEnabled());
    });
    connect(ui_->add103, &QPushButton::clicked, this, [this] {
        model_.Add();
        ShowKeepingText();
    });
    connect(ui_->delete104, &QPushButton::clicked, this, [this] {
        model_.Delete();
        ShowKeepingText();
    });
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The function is moved into the handler, so the parameter must not be used after this point.
    connect(ui_->help123, &QPushButton::clicked, this, [this, help = std::move(help)] {
        help(this, kHelpWatchDialog);
    });
}

cDlgWatch::~cDlgWatch() = default;

void cDlgWatch::Show() {
    // Clearing and refilling the combo box changes its edit text; unblocked, those signals would
    // overwrite the model's expression.
    const QSignalBlocker blocker(ui_->expression101);
    ui_->expression101->clear();
    for (const std::string& entry : model_.HistoryEntries())
        ui_->expression101->addItem(QString::fromLatin1(entry.c_str()));
    ui_->watches102->clear();
    for (const std::string& entry : model_.WatchEntries())
        ui_->watches102->addItem(QString::fromLatin1(entry.c_str()));
    ui_->add103->setEnabled(model_.AddEnabled());
    ui_->delete104->setEnabled(model_.DeleteEnabled());
}

// The lists again, with the expression as it stands in the field, all of it
// selected and the field focused: the next name typed replaces it.
void cDlgWatch::ShowKeepingText() {
    // Taken first because Show() empties the field. Signals are no longer blocked when the text is
    // put back, so a change reaches the model.
    const QString text = ui_->expression101->currentText();
    Show();
    ui_->expression101->setEditText(text);
    ui_->expression101->setFocus();
    ui_->expression101->lineEdit()->selectAll();
}

// Accept and reject both end here. Returning without calling the base class keeps the dialog open,
// which is how the model refuses an OK; outcome_ then keeps its earlier value.
void cDlgWatch::done(int result) {
    if (result == QDialog::Accepted) {
        model_.SetText(ui_->expression101->currentText().toLatin1().toStdString());
        const int outcome = model_.Ok();
        if (outcome == WatchDialogModel::kStaysOpen) return;
        outcome_ = outcome;
    } else {
        outcome_ = model_.Cancel();
    }
    QDialog::done(result);
}
