// The icons of the MDI child frames, drawn at start rather than shipped as
// files: "ICON_MESSAGE", "ICON_WATCH", "ICON_STDIO", "ICON_ASSEMBLY",
// "ICON_REGISTER", "ICON_STACK" and "ICON_EDIT".
#pragma once
#include <QIcon>
#include <QString>

namespace vl {

// A null icon for an unknown name.
QIcon FrameIcon(const QString& name);

}  // namespace vl
