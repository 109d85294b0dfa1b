// The dialog that asks for the network loader's pass phrase (Designer form
// pass_phrase_dialog.ui): the phrase shown as dots, at most 255 characters,
// and a check box to keep it for the rest of the run.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "pass_phrase.h"

namespace Ui {
class DIALOG_TCPPASS;
}

class cDlgTCPPassPhrase : public QDialog {
    Q_OBJECT
public:
    explicit cDlgTCPPassPhrase(QWidget* parent);
    ~cDlgTCPPassPhrase() override;

    std::string Phrase() const;
    bool Remember() const;
    // The form's widgets (tests type into them).
    Ui::DIALOG_TCPPASS& Form() { return *ui_; }

private:
    std::unique_ptr<Ui::DIALOG_TCPPASS> ui_;
};

// Runs the dialog modally over the main window. `onShown` (tests) runs once
// the dialog is up and may answer it.
class QtPassPhraseDialog final : public vl::PassPhraseDialog {
public:
    explicit QtPassPhraseDialog(std::function<QWidget*()> mainWindow) : mainWindow_(std::move(mainWindow)) {}
    bool Ask(std::string& phrase, bool& remember) override;
    std::function<void(cDlgTCPPassPhrase&)> onShown;

private:
    std::function<QWidget*()> mainWindow_;
};
