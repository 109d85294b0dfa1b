// A recorder of the preprocessor's diagnostics for tests: every report as
// "E:" or "W:" followed by its finished text.
#pragma once
#include <string>
#include <vector>

#include "cc_macro.h"

struct RecordedReports : PreprocessorReports {
    std::vector<std::string> texts;
    void ReportError(const char* text) override { texts.push_back(std::string("E:") + text); }
    void ReportTrivialWarning(const char* text) override { texts.push_back(std::string("W:") + text); }
    // The message numbers reported, in order ("E490", "W537"...).
    std::vector<std::string> Numbers() const {
        std::vector<std::string> numbers;
        for (const std::string& t : texts) numbers.push_back(t.substr(0, 1) + t.substr(2, t.find(':', 2) - 2));
        return numbers;
    }
};
