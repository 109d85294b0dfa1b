// Reads the editor options the environment's editors work with and reaches
// their message list: states a test checks after an options dialog, without
// an editor or a compile to show them.
#pragma once
#include "shell_editors.h"

class ShellEditorsProbe {
public:
    static EditorOptions& Options(vl::ShellEditors& editors) { return editors.options_; }
    static cMessageList& Messages(vl::ShellEditors& editors) { return editors.messages_; }
};
