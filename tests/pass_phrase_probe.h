// Reads what the pass-phrase prompt keeps between logins: whether the last
// dialog was confirmed, and the phrase it holds (empty once wiped).
#pragma once
#include <string>

#include "pass_phrase.h"

namespace vl {

class PassPhraseControlProbe {
public:
    static bool Entered(const cTCPPassPhraseControl& control) { return control.entered_; }
    static const std::string& KeptPhrase(const cTCPPassPhraseControl& control) { return control.phrase_; }
};

}  // namespace vl
