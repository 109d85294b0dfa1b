// The pass-phrase dialog answered by a test once it is up.
#pragma once
#include <functional>

#include "pass_phrase_dialog.h"

struct ScriptedPassPhrase final : PassPhraseDialogWatcher {
    // Unset: the dialog waits for its user.
    std::function<void(cDlgTCPPassPhrase&)> answer;

    void Shown(cDlgTCPPassPhrase& dialog) override {
        if (answer) answer(dialog);
    }
};
