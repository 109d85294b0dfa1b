// The program's own icons, drawn at start rather than shipped as files.
#pragma once
#include <QIcon>
#include <QString>

namespace vl {

// The icon of the given name ("ICON_AAA": the main frame's); a null icon for
// an unknown name.
QIcon ApplicationIcon(const QString& name);

// The toolbar button of a command (a null icon for a command without one).
QIcon ToolbarIcon(int commandId);

}  // namespace vl
