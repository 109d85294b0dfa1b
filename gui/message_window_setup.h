// The compiler message window in the main window's window family: what it
// is made with, and the factory that makes it in a cMessageFrame when
// ShowMessageWindow asks for it (flag 1).
#pragma once
#include "main_window.h"
#include "text_message.h"

struct MessageWindowSetup {
    cMessageList& list;
    const MessageLimits& limits;
    int maxRows;  // "Max Rows" of the settings
    MessageWindowHost& host;
    const TextLookSource& look;  // the message window's section
    const EditorLooks& editorLooks;
    TextWindowsState& shared;
    Beeper& beeper;
    FunctionLookup& lookup;
    vl::MessageBoxes& boxes;
};

// Enters the message window's factory in the table; the setup must outlive
// the entry.
void RegisterMessageWindow(vl::FamilyWindowFactories& windows, MessageWindowSetup& setup);
