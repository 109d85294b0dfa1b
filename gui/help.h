// Help and documents: the help pages (the contents page, one page per help
// context, the instruction list) and the documents the settings name open
// in the desktop's viewer through QDesktopServices, never through a shell;
// when the desktop has none, a local page opens in the environment's own
// viewer. Windows and dialogs call ShowHelp with their own context for
// the help command (kCmHelp).
#pragma once
#include <QWidget>
#include <cstdint>
#include <string>

#include "dialog_opt.h"
#include "help_pages.h"
#include "msgbox.h"

namespace vl {

class IdeSettings;

// The help files in use: the contents page and the instruction list.
struct HelpFiles {
    std::string contents;
    std::string instructions;
};
// The files the settings name, under the program directory.
HelpFiles HelpFilesOf(const IdeSettings& settings);

// The environment's help over its help files; every dialog's Help button
// and every window's help command come here.
class ShellHelp final : public DialogHelp {
public:
    ShellHelp(MessageBoxes& boxes, HelpFiles files) : boxes_(boxes), files_(std::move(files)) {}
    // Topic 0 does nothing, 1 opens the contents page, any other value the
    // page of that help context (the contents when it has none). A page that
    // is missing or cannot be read is told in a box over the window, naming
    // the page and its folder.
    void ShowHelp(QWidget* window, uint32_t topic) override;
    // The alphabetical list of the instructions of both processors.
    void ShowInstructionHelp(QWidget* window);

private:
    MessageBoxes& boxes_;
    HelpFiles files_;
};

}  // namespace vl
// Opens the document the named setting of the settings' "Velmora
// Personality" section gives (the default when it is missing). A value
// that names nothing, a missing file or a refused open is told in the
// "Online Documents" box (a missing file by its path); false then.
bool OpenDocumentUrl(vl::MessageBoxes& boxes, vl::IdeSettings& settings, const char* settingName,
                     const std::string& defaultText);
