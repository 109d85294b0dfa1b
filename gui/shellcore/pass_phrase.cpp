/*
 * Keeps one typed pass phrase from Prompt until Release, or longer when it is remembered. Within
 * that span Prompt asks at most once and repeats the answer, a cancel included. Release settles
 * whether the phrase stays or is wiped.
 */
#include "pass_phrase.h"

#include <atomic>

namespace vl {

void WipeText(std::string& text) {
    // Writing through volatile keeps the compiler from dropping stores to a buffer that is about
    // to be emptied.
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    text.clear();
}

std::optional<std::string> cTCPPassPhraseControl::Prompt(WindowHandle owner) {
    if (!dialogUp_ && !remember_) {
        entered_ = false;
        dialogUp_ = true;
        dialogRemember_ = false;
        std::string typed;
        bool remember = false;
        if (dialog_.Ask(owner, typed, remember)) {
            Wipe();
            phrase_ = typed.substr(0, PassPhraseDialog::kMaxPhrase);
            entered_ = true;
            dialogRemember_ = remember;
        }
        WipeText(typed);
    }
    if (!entered_) return std::nullopt;
    return phrase_;
}

void cTCPPassPhraseControl::Release() {
    if (dialogUp_) {
        remember_ = dialogRemember_;
        dialogUp_ = false;
    }
    if (!remember_) Wipe();
}

void cTCPPassPhraseControl::Wipe() { WipeText(phrase_); }

}  // namespace vl
