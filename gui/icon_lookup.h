// The images of the commands, of the child windows and of the program.
//
// A command's image comes from the desktop's icon theme by its freedesktop
// name; where the theme has none, from Qt's standard icons; and for the
// commands no theme has (compiling to the board, stepping, the debugger
// windows, board set-up) from drawings of our own (gui/icons/*.svg, compiled
// in as resources). When the desktop names no theme, or its theme lacks an
// image, the Adwaita theme installed by scripts/setup.sh stands in; the
// program shows its own drawings where neither has one.
#pragma once
#include <QIcon>
#include <QString>

namespace vl {

// The image of a command: its toolbar button and its menu item. Null for a
// command without one.
QIcon CommandIcon(int commandId);

// The icon of a kind of child window: "ICON_EDIT", "ICON_MESSAGE",
// "ICON_WATCH", "ICON_STDIO", "ICON_ASSEMBLY", "ICON_DUMP", "ICON_REGISTER",
// "ICON_STACK". Null for an unknown kind.
QIcon FrameIcon(const QString& kind);

// The main frame's icon ("ICON_AAA"); null for another name.
QIcon ApplicationIcon(const QString& name);

// Adds the data folders' icon folders to the theme search path and makes the
// stand-in theme the fallback (and the theme, when the desktop names none).
// Runs once, at the first look-up.
inline constexpr const char* kStandInIconTheme = "Adwaita";
void PrepareIconTheme();

}  // namespace vl
