// The prompt for the network loader's pass phrase. The link asks for it at
// each login; once the user ticked "remember" at a confirmation, later logins
// use the same phrase without asking. Without "remember" the phrase is
// wiped as soon as the login has hashed it.
#pragma once
#include <string>

#include "main_window_core.h"

namespace vl {

// The modal dialog that asks for the phrase.
class PassPhraseDialog {
public:
    static constexpr std::size_t kMaxPhrase = 255;
    virtual ~PassPhraseDialog() = default;
    // True when the user confirmed with OK; then `phrase` holds the typed
    // text and `remember` the check box. The dialog stands over `owner`.
    virtual bool Ask(WindowHandle owner, std::string& phrase, bool& remember) = 0;
};

class cTCPPassPhraseControl final : public PassPhrasePrompt {
public:
    explicit cTCPPassPhraseControl(PassPhraseDialog& dialog) : dialog_(dialog) {}
    ~cTCPPassPhraseControl() override { Wipe(); }

    // Asks unless a dialog is already up or the phrase is remembered.
    std::optional<std::string> Prompt(WindowHandle owner) override;
    // Takes the last dialog's remember state; a phrase not to be remembered
    // is wiped.
    void Release() override;

private:
    friend class PassPhraseControlProbe;
    void Wipe();

    PassPhraseDialog& dialog_;
    std::string phrase_;
    bool entered_ = false;
    bool remember_ = false;
    bool dialogUp_ = false;
    bool dialogRemember_ = false;
};

// Overwrites the text's bytes before it is emptied.
void WipeText(std::string& text);

}  // namespace vl
