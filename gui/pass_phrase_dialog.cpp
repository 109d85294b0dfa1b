/*
 * Asks modally for a pass phrase and hands the typed text and the check box back through the
 * caller's references. A fresh dialog is made for each request and centred over the owner's
 * window. A zero-delay timer set before exec() lets the watcher see it from the dialog's own loop.
 * Unless the dialog is accepted, both references stay untouched.
 */
#include "pass_phrase_dialog.h"

#include <QTimer>

#include "ui_pass_phrase_dialog.h"
#include "window_centre.h"

cDlgTCPPassPhrase::cDlgTCPPassPhrase(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DIALOG_TCPPASS>()) {
    ui_->setupUi(this);
    ui_->phrase103->setFocus();
}

cDlgTCPPassPhrase::~cDlgTCPPassPhrase() {
    // The typed text does not stay behind in the edit's buffer.
    ui_->phrase103->setText(QString(ui_->phrase103->text().size(), QChar(' ')));
    ui_->phrase103->clear();
}

std::string cDlgTCPPassPhrase::Phrase() const {
    return ui_->phrase103->text().left(static_cast<int>(vl::PassPhraseDialog::kMaxPhrase)).toStdString();
}

bool cDlgTCPPassPhrase::Remember() const { return ui_->remember101->isChecked(); }

PassPhraseDialogWatcher& PassPhraseDialogWatcher::None() {
    static PassPhraseDialogWatcher none;
    return none;
}

bool QtPassPhraseDialog::Ask(vl::WindowHandle owner, std::string& phrase, bool& remember) {
    auto* main = static_cast<QWidget*>(owner);
    cDlgTCPPassPhrase dialog(main ? main->window() : nullptr);
    dialog.adjustSize();
    CenterWindowOver(main ? main->window() : nullptr, &dialog);
    // The dialog is also the timer's context object, so the captured reference is not used after
    // the dialog is gone.
    QTimer::singleShot(0, &dialog, [this, &dialog] { watcher_.Shown(dialog); });
    if (dialog.exec() != QDialog::Accepted) return false;
    phrase = dialog.Phrase();
    remember = dialog.Remember();
    return true;
}
