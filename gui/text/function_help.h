// Function help: the function dialog (cDlgFuncIns: a library function's
// description, and a call of it built parameter by parameter and written
// into the editor), the library function browser (cDlgBrowse), and
// FunctionHelp, which opens them for the function-lookup command of the
// text windows and of the main window and keeps the latest dialog.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "funcblock.h"
#include "funcbrowse.h"
#include "funcins_core.h"
#include "help_panes.h"
#include "xerr.h"

class MLibMaster;
struct MModEntry;
class QAction;
class QEvent;
class cDlgFuncIns;
class cDlgBrowse;

namespace Ui {
class DIALOG_FNCINS;
class DIALOG_BROWSE;
}

inline constexpr uint32_t kFunctionHelpContext = 0x2000100;

// What function help works with; everything outlives it.
struct FunctionHelpServices {
    // The description index of the library directory (null before one was read).
    std::function<const MLibMaster*()> descriptions;
    // The key that deciphers enciphered libraries.
    std::function<std::string()> libraryKey;
    TextWindowsState& shared;
    const TextLookSource& look;  // the library lookup window's section
    Beeper& beeper;
    vl::MessageBoxes& boxes;
    // The browser's selection, kept from one browse to the next.
    std::string& browserSelection;
    // Help pages at a context.
    std::function<void(uint32_t context)> showHelp;
    // Prints a text pane.
    std::function<void(cTextDisplay& pane, const QString& title)> print;
};

// How function help runs the browser and sees each dialog it shows: the
// browser's modal loop in the program, which watches no dialog. A test
// derives, acts on the browser and answers it, and looks at the dialogs.
class FunctionHelpModals {
public:
    virtual ~FunctionHelpModals() = default;
    virtual int RunBrowser(cDlgBrowse& browser);
    virtual void DialogShown(cDlgFuncIns&) {}
    // The program's.
    static FunctionHelpModals& Program();
};

class FunctionHelp final : public WindowFunctionLookup {
public:
    // `showHelp` and `print` are required (std::invalid_argument naming the one missing).
    FunctionHelp(FunctionHelpServices services, FunctionHelpModals& modals);
    ~FunctionHelp() override;

    // The function lookup (kCmFunctionLookup) of a text window; without a
    // window the dialogs stand over the active window.
    void Lookup(const std::string* word, int lookupOnly, int32_t caret) override;
    void LookupIn(cTextDisplay& window, const std::string* word, int lookupOnly, int32_t caret) override;
    // The function lookup of the main window: the browser over it, then the
    // dialog for its choice (lookup only, no editor). Failures pass to the caller.
    void CmFunctionLookup(QWidget& mainWindow);

    // The browser over the main window that holds `parent` (the MDI area it
    // stands in, else its outermost window); when it ends with a function
    // that has exactly one description, the dialog for it under `parent`.
    cDlgFuncIns* BrowseAndOpen(QWidget* parent, int lookupOnly, std::optional<int32_t> caret);
    // A new dialog, set up and shown. Failures (5023) pass to the caller.
    cDlgFuncIns* Open(QWidget* parent, const MModEntry* entry, const std::string& name, int lookupOnly,
                      std::optional<int32_t> caret);
    // The colours and fonts changed: the latest dialog applies them again.
    void SystemColorsChanged();

    FunctionHelpServices& Services() { return services_; }
    const MModEntry* FindDescription(const std::string& text) const;

    // The dialog set up last; cleared when it goes.
    QPointer<cDlgFuncIns> FunctionDialog;

private:
    void ShowFailure(xErr& error, QWidget* owner);

    FunctionHelpServices services_;
    FunctionHelpModals& modals_;
};

class cDlgFuncIns : public QDialog {
    Q_OBJECT
public:
    // name: the word or browser entry (cut at its first white space);
    // lookupOnly 1: never inserts; caret: where the parent window's caret
    // was (none: not opened from a window's caret).
    cDlgFuncIns(FunctionHelp& help, QWidget* parent, const MModEntry* entry, const std::string& name, int lookupOnly,
                std::optional<int32_t> caret);
    ~cDlgFuncIns() override;

    // Reads the block and fills the panes; 5023 when the library cannot be read.
    void SetupWindow();

    bool ParameterView() const;

    // The radio buttons' click.
    void ToggleView();
    // One step of the parameter scroll bar (d < 0: next parameter).
    void DeltaPos(int d);
    // The browse button (the function lookup command).
    void BrowseFunctions();
    // Commands of the dialog: print, help, browse (the function lookup), undo and redo.
    bool Command(int id);
    bool CommandEnabled(int id) const;
    void ApplyLooks();

    void accept() override;
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class FunctionDialogProbe;
    void MakePanes();
    void ShowPosition();
    void Relayout();
    void InsertCall(const std::string& call);
    void AddCommand(int id, const QKeySequence& keys);

    FunctionHelp& help_;
    std::unique_ptr<Ui::DIALOG_FNCINS> ui_;
    const MModEntry* entry_;
    std::string name_;
    int lookupOnly_;
    bool noInsertion_ = true;
    std::optional<int32_t> caret_;
    QPointer<cTextDisplay> parentWindow_;
    QPointer<cTextEdit> editor_;
    uint32_t editCount_ = 0;
    DescriptionBlock block_;
    std::unique_ptr<FunctionCallCore> core_;
    std::unique_ptr<HelpViewServices> editorServices_;
    cHelpDisp* fullDescription_ = nullptr;
    cHelpDisp* parameterDescription_ = nullptr;
    cHelpView* argumentEditor_ = nullptr;
    cHelpDisp* parameterName_ = nullptr;
    cHelpDisp* parameterType_ = nullptr;
    cHelpDisp* parameterNumber_ = nullptr;
    bool settingScroller_ = false;
};

class cDlgBrowse : public QDialog {
    Q_OBJECT
public:
    cDlgBrowse(const MLibMaster* descriptions, std::string& selection, std::function<void(uint32_t)> showHelp,
               QWidget* parent);
    ~cDlgBrowse() override;

    // Refills the function list when the number of selected categories changed.
    void UpdateList();
    // OK: the selected entry goes to the selection.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::DIALOG_BROWSE> ui_;
    FunctionBrowserList list_;
    std::string& selection_;
    std::function<void(uint32_t)> showHelp_;
};
