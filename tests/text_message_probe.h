// Reads the editor the message window holds for its current entry, through
// the guarded pointer that forgets an editor once it is closed.
#pragma once
#include "text_message.h"

class TextMessageProbe {
public:
    static cTextEdit* CurrentEditor(const cTextMessage& window) { return window.currentEditor_; }
};
