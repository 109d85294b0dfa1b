// The top-level window of the IDE. It frames the MDI client with the menus,
// the toolbar and the status bar, and handles the commands that belong to
// the application rather than to a child window: the option switches, the
// project options, the About box and when a targetless compile is allowed.
#pragma once
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app_options.h"
#include "command_actions.h"
#include "command_table.h"
#include "main_window.h"

class QStatusBar;
class cStatBar;
class QToolBar;
class cTextDisplay;
class FunctionHelp;
class PrintDialogs;
class PrintPreviewWindow;
class QtPrintDialogs;
class SharedPrinter;
class TextPrintCommands;

namespace Ui {
class DIALOG_ABOUT;
}

namespace vl {

class Documents;
class MessageBoxes;

// What the frame's application commands work on; without it only the
// frame's own commands (exit, About) exist.
struct FrameCommandLinks {
    ApplicationOptions& options;
    std::string title;        // the program's title
    std::string versionText;  // " 7.21P"
    // The edit frames (the compile for the targetless board needs one).
    const Documents& documents;
};

}  // namespace vl

// The About box: title, version and copyright year.
class cDialog : public QDialog {
    Q_OBJECT
public:
    cDialog(QWidget* parent, const QString& title, const QString& versionText);
    ~cDialog() override;

private:
    std::unique_ptr<Ui::DIALOG_ABOUT> ui_;
};

// How the frame runs its own modal windows, the About box and the print
// preview: their modal loops in the program. A test derives and looks at the
// window instead of running a loop.
class FrameModals {
public:
    virtual ~FrameModals() = default;
    virtual void RunAbout(cDialog& dialog);
    virtual void RunPreview(PrintPreviewWindow& preview);
};

class cMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kToolbarSeparatorWidth = 6;
    static constexpr int kToolbarFontPoints = 10;

    // `links` is optional (the bare frame of tests); without `printDialogs`
    // the print commands ask through Qt's dialogs, without `modals` the About
    // box and the preview run their own loops. With `functionHelp` the frame
    // runs the function lookup (the library browser, then the function
    // dialog) under the command guard and passes colour changes on to it.
    cMainFrame(const QString& caption, cMainWindow* client, vl::FrameCommandLinks* links = nullptr,
               PrintDialogs* printDialogs = nullptr, FrameModals* modals = nullptr,
               FunctionHelp* functionHelp = nullptr);
    ~cMainFrame() override;

    cMainWindow* Client() const { return client_; }
    vl::CommandRegistry& Commands() { return registry_; }
    vl::CommandActions& Actions() { return *actions_; }

    // Menus and accelerators.
    void SetupWindow();
    cStatBar* StatBar() const { return statBar_; }

    // The toolbar shown or hidden (the flag is the options').
    void ShowToolbar(bool on);

    // The File menu's recent-file items from the main window's list: the
    // old ones and their separator go; when the list has entries, a
    // separator and one item per entry ("&1 path", the first kCmOpenRecentFirst) are appended.
    void RebuildRecentFilesMenu();

    // Runs the About box.
    void CmHelpAbout();

    // The text window the print commands act on: the active child's, or null.
    cTextDisplay* ActiveTextWindow() const;
    // Print, printer set-up and print preview on that window.
    void CmFilePrint();
    void CmFilePrintSetup();
    void CmFilePrintPreview();
    // The print commands (the function dialog prints its description through them).
    TextPrintCommands& PrintCommands() { return *printCommands_; }


    // The window menu's list of the open child windows, rebuilt when the
    // menu is about to show; choosing one activates it.
    void ListChildWindows();

Q_SIGNALS:
    // The frame's close was accepted: the environment's session is over.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Keys, clicks and focus changes in this window may change what the
    // commands' enablers answer (selection, focus): the actions follow first,
    // so that a key reaches an action in its current state.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolbar();
    void RegisterCommands();
    void RegisterPrintCommands();
    void RegisterFunctionLookup(FunctionHelp& help);

    cMainWindow* client_;
    vl::FrameCommandLinks* links_;
    vl::CommandRegistry registry_;
    vl::CommandActions* actions_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QPointer<QMenu> fileMenu_;
    std::vector<QAction*> childWindowItems_;
    cStatBar* statBar_ = nullptr;
    std::unique_ptr<SharedPrinter> printer_;
    std::unique_ptr<QtPrintDialogs> qtPrintDialogs_;
    FrameModals ownModals_;
    FrameModals& modals_;
    std::unique_ptr<TextPrintCommands> printCommands_;
};
