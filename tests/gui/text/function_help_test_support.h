// Function help's modal windows for tests: the browser is answered by the
// test instead of running its loop, and each dialog shown is handed over.
#pragma once
#include <functional>

#include "function_help.h"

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
