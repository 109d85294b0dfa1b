// Numbers of the texts the editor core shows (messages/english/editor.inc).
#pragma once

enum : int {
    kMsgCaption = 16,
    kMsgUntitled = 20,
    kMsgFileFilters = 21,
    kMsgCannotSave = 129,
    kMsgTextNotFound = 131,
    kMsgReplaceThis = 132,
    kMsgTooManyLines = 2081,
    kMsgNoLineTable = 2082,
    kMsgLongLineCaption = 2097,
    kMsgLongLine = 2098,
    kMsgPageFileCreate = 5022,
    kMsgFileOpen = 5023,
    // Our own: page-file damage and the reasons a save failed.
    kMsgPageFileDamaged = 6200,
    kMsgSaveNoSpace = 6201,
    kMsgSaveCannotCreate = 6202,
    kMsgSaveWriteFailed = 6203,
    kMsgSaveIncomplete = 6204,
    kMsgSaveDamaged = 6205,
    // Our own: Save As onto a file another editor shows with unsaved changes.
    kMsgReplaceModifiedFile = 7200,
    // Our own: many long lines, told once with their count.
    kMsgLongLines = 7740,
};
