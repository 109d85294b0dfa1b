// The watch window (a cDebugTextWindow over the debugger's cTextWatch) and
// the watch dialog "DIALOG_WEXPR" over the debugger's WatchDialogModel.
#pragma once
#include <QDialog>
#include <memory>

#include "debug_windows.h"
#include "text_watch.h"

namespace Ui {
class WatchDialog;
}

class cTextWatchWindow : public cDebugTextWindow, public vl::ClosingClient {
    Q_OBJECT
public:
    // Registers itself with the slot run control refills through; the
    // lists come from the store when there is one.
    cTextWatchWindow(const DebugWindowParts& parts, WatchEnvironment& environment, RunControl& run,
                     DebugViews& views, WatchLists& lists, WatchListStore* store, WatchWindowSlot& slot,
                     QWidget* parent = nullptr);
    ~cTextWatchWindow() override;

    cTextWatch& Watch() { return watch_; }
    // The close step: the board stops sending watch results.
    void CloseWindow() override { watch_.Close(); }
    // The watch dialog over the window, then what its end asks for.
    void RunWatchDialog(const std::string& text);

private:
    WatchWindowSlot& slot_;
    cTextWatch watch_;
};

class cDlgWatch : public QDialog {
    Q_OBJECT
public:
    // `help`: where the Help button goes.
    cDlgWatch(cTextWatch& owner, const std::string& text, QWidget* parent,
              std::function<void(QWidget*, uint32_t)> help);
    ~cDlgWatch() override;
    void done(int result) override;
    // What the owner does with the dialog's end (kDialog… of cTextWatch).
    int Outcome() const { return outcome_; }
    const std::string& Text() const { return model_.Text(); }

private:
    void Show();
    void ShowKeepingText();

    WatchDialogModel model_;
    std::unique_ptr<Ui::WatchDialog> ui_;
    int outcome_ = cTextWatch::kDialogCancel;
};
