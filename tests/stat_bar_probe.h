// Reads a status bar's panes: their windows and the texts they draw (the
// panes paint their text themselves, so no widget holds it).
#pragma once
#include <string>

#include "stat_bar.h"

class StatBarProbe {
public:
    static cStatItem* Pane(const cStatBar& bar, int index) { return bar.panes_.at(static_cast<std::size_t>(index)); }
    static const std::string& Text(const cStatBar& bar, int index) { return Pane(bar, index)->text_; }
};
