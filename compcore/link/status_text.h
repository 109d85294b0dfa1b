// The status bar's message pane as the target link writes it: the name of the
// link operation under way, and between operations the connection in use.
// Without a pane (before the status bar exists) both do nothing.
#pragma once
#include <string>
#include <vector>

#include "commsettings.h"

class StatusPane {
public:
    virtual ~StatusPane() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

// pane is optional.
void SetStatusText(StatusPane* pane, const std::string& text);
// "address: port" for a TCP link, else "COMport: baud".
void ShowConnectionText(StatusPane* pane, const CommSettings& settings);
std::string ConnectionText(const CommSettings& settings);
