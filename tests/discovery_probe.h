// Reads whether a discovery dialog's timer still polls for replies: a state
// the dialog keeps for itself (the user sees only the rows it lists).
#pragma once
#include "comm_dialogs.h"

class DiscoveryProbe {
public:
    static bool Polling(const cDiscovery& discovery) { return discovery.timer_.isActive(); }
};
