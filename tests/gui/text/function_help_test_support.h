// Function help's modal windows for tests: the browser is answered by the
// test instead of running its loop, and each dialog shown is handed over.
#pragma once
#include <QWidget>
#include <functional>
#include <string>

#include "function_help.h"
#include "help_panes.h"

// A control of a dialog by its object name, as the form names it.
template <class Widget = QWidget>
Widget* ChildNamed(QWidget& dialog, const char* name) {
    return dialog.findChild<Widget*>(QString::fromLatin1(name));
}

// What a description pane shows: its rows in use, without trailing blanks,
// joined with LF.
inline std::string PaneText(cHelpDisp& pane) {
    std::string text;
    for (int row = 0; row < pane.Ring().RowsInUse(); ++row) {
        if (row > 0) text += '\n';
        const char* line = pane.Ring().LockLine(row);
        std::string copy = line ? line : "";
        while (!copy.empty() && copy.back() == ' ') copy.pop_back();
        text += copy;
    }
    return text;
}

struct ScriptedFunctionHelpModals final : FunctionHelpModals {
    // Unset: the browser runs its own loop.
    std::function<int(cDlgBrowse&)> browse;
    std::function<void(cDlgFuncIns&)> shown;

    int RunBrowser(cDlgBrowse& browser) override {
        return browse ? browse(browser) : FunctionHelpModals::RunBrowser(browser);
    }
    void DialogShown(cDlgFuncIns& dialog) override {
        if (shown) shown(dialog);
    }
};
