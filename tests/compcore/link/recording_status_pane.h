// A status pane that keeps every text shown.
#pragma once
#include <string>
#include <vector>

#include "status_text.h"

class RecordingStatusPane final : public StatusPane {
public:
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};
