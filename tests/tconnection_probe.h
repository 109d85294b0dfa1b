// Reads whether a link object's receive thread is running: the link keeps
// it for itself (a closed or failed link has none).
#pragma once
#include "tconnection.h"

class TConnectionProbe {
public:
    static bool ReceiveThreadRunning(const TConnection& link) { return link.threadActive_.load(); }
};
