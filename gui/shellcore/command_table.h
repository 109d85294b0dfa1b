// The environment's commands: one table that names every command (id, name,
// menu text, shortcut, toolbar image, who answers it and which area of the
// shell brings its handler), the layout of the main menu and the toolbar, and
// the registry that keeps each command's handler and enabling rule.
//
// A command whose handler has not been registered is disabled; a command with
// a handler and no enabling rule is enabled.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "command_ids.h"

namespace vl {

// Who answers a command.
enum class CommandTarget { MainWindow, ActiveChild, Application };

// The area of the shell that brings a command's handler.
enum class CommandArea {
    MainWindow,    // closing, the window family
    Compile,       // compile, download, BIOS load
    Debugger,      // run control, debugger windows, watches
    Files,         // projects, files, recent files
    HelpWindows,   // help, documents, window arrangement, options
    Frames,        // the MDI child frames and their editors
    Application,   // the application's own toggles and the About box
    TipOfTheDay,
    BoardSetup,
    Printing,
    TextWindows,   // cut, copy, paste, find and replace in text windows
};

struct CommandInfo {
    int id;
    const char* name;      // the handler's name
    const char* text;      // the menu text; "&" marks the mnemonic
    const char* shortcut;  // portable key text ("Ctrl+S"), empty for none
    bool toolbarImage;     // has a toolbar button image
    CommandTarget target;
    CommandArea area;
};


// Every command, in the table's order.
const std::vector<CommandInfo>& CommandTable();
// The entry of an id; null when the id is no command.
const CommandInfo* FindCommand(int id);

// One pop-up of the main menu: its title and its items (0 = separator).
struct MenuBlueprint {
    const char* title;
    std::vector<int> items;
};

// The main menu without the window menu.
const std::vector<MenuBlueprint>& MainMenuLayout();
// Where the window menu goes among the main menu's pop-ups.
inline constexpr int kWindowMenuPosition = 6;
// The window menu's items.
const std::vector<int>& WindowMenuItems();
// The toolbar's buttons in order (0 = a separator).
const std::vector<int>& ToolbarLayout();
// The window menu's item of an open child window: "&1 caption" for the first
// nine (the digit its mnemonic), "10 caption" on; a '&' of the caption shows
// as itself.
std::string WindowListText(int index, const std::string& caption);

struct CommandState {
    bool enabled = false;
    bool checked = false;
    bool checkable = false;
};

// The commands of the active child frame: a frame answers those it (or its
// text window) handles, before any handler of the registry.
class ChildCommands {
public:
    virtual ~ChildCommands() = default;
    virtual bool HandlesCommand(int id) const = 0;
    virtual bool CommandEnabled(int id) const = 0;
    virtual void RunCommand(int id) = 0;
};

// The commands a window inside a frame answers itself: the frame passes on
// those it does not answer.
class WindowCommands {
public:
    virtual ~WindowCommands() = default;
    virtual bool HandlesCommand(int id) const = 0;
    virtual bool CommandEnabled(int id) const = 0;
    // Runs the command; false when it is not one of the window's own.
    virtual bool Command(int id) = 0;
};

// Handlers and enabling rules by command id.
class CommandRegistry {
public:
    using Handler = std::function<void()>;
    using Rule = std::function<bool()>;

    // `activeChild` gives the active child's commands (null when none); it
    // must be given (std::invalid_argument otherwise).
    explicit CommandRegistry(std::function<ChildCommands*()> activeChild);

    void SetHandler(int id, Handler handler);
    void SetEnabler(int id, Rule rule);
    // Makes the command a check item whose mark follows the rule.
    void SetChecker(int id, Rule rule);
    bool HasHandler(int id) const;

    // Enabled (no handler: disabled; no rule: enabled) and checked.
    CommandState StateOf(int id) const;
    // Runs the command when it is enabled; false when it did not run.
    bool Execute(int id);

private:
    ChildCommands* ActiveChildFor(int id) const;

    std::function<ChildCommands*()> activeChild_;
    std::map<int, Handler> handlers_;
    std::map<int, Rule> enablers_;
    std::map<int, Rule> checkers_;
};

}  // namespace vl
