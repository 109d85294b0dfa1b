/*
 * Passes each changed text from texts_ on as the Changed signal.
 */
#include "status_panes.h"

namespace vl {

void StatusPanes::PaneChanged(int pane, const std::string& text) { Q_EMIT Changed(pane, text); }

}  // namespace vl
