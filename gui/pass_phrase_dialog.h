// The dialog that asks for the network loader's pass phrase (Designer form
// pass_phrase_dialog.ui): the phrase shown as dots, at most 255 characters,
// and a check box to keep it for the rest of the run.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "pass_phrase.h"
#include "required_link.h"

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

private:
    std::unique_ptr<Ui::DIALOG_TCPPASS> ui_;
};

// Sees the pass-phrase dialog once it is up. The program's does nothing; a
// test derives and answers the dialog there.
class PassPhraseDialogWatcher {
public:
    virtual ~PassPhraseDialogWatcher() = default;
    virtual void Shown(cDlgTCPPassPhrase&) {}
    // The program's, which does nothing.
    static PassPhraseDialogWatcher& None();
};

// Runs the dialog modally over the window that asks (the main window);
// `watcher` sees it once it is up.
class QtPassPhraseDialog final : public vl::PassPhraseDialog {
public:
    explicit QtPassPhraseDialog(PassPhraseDialogWatcher& watcher) : watcher_(watcher) {}
    bool Ask(vl::WindowHandle owner, std::string& phrase, bool& remember) override;

private:
    PassPhraseDialogWatcher& watcher_;
};
