// Function help's modal windows for tests: the browser is answered by the
// test instead of running its loop, and each dialog shown is handed over.
#pragma once
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>

#include "function_help.h"
#include "help_panes.h"

// A control of a dialog by its object name, as the form names it.
template <class Widget = QWidget>
Widget* ChildNamed(QWidget& dialog, const char* name) {
    return dialog.findChild<Widget*>(QString::fromLatin1(name));
}

// The function dialog's panes, by the names the dialog gives them.
inline cHelpDisp& DialogPane(QWidget& dialog, const char* name) {
    auto* pane = dialog.findChild<cHelpDisp*>(QString::fromLatin1(name));
    if (!pane) throw std::runtime_error(std::string("no pane ") + name);
    return *pane;
}
inline cHelpDisp& FullDescription(QWidget& dialog) { return DialogPane(dialog, "pane113"); }
inline cHelpDisp& ParameterDescription(QWidget& dialog) { return DialogPane(dialog, "pane105"); }
inline cHelpDisp& ParameterName(QWidget& dialog) { return DialogPane(dialog, "pane108"); }
inline cHelpDisp& ParameterType(QWidget& dialog) { return DialogPane(dialog, "pane109"); }
inline cHelpDisp& ParameterNumber(QWidget& dialog) { return DialogPane(dialog, "pane106"); }
inline cHelpView& ArgumentEditor(QWidget& dialog) {
    auto* editor = dialog.findChild<cHelpView*>(QStringLiteral("pane110"));
    if (!editor) throw std::runtime_error("no argument editor");
    return *editor;
}

// What a description pane shows: its rows in use, without trailing blanks,
// joined with LF.
inline std::string PaneText(cHelpDisp& pane) {
    std::string text;
    for (int row = 0; row < pane.Ring().LineCount() - 1; ++row) {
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
