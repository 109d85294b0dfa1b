// A progress text that keeps every text it is given and counts the polls;
// a poll can be made to raise the user's cancel, or to act for another
// program (removing a folder, say) at a known point of the work.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "progress.h"
#include "xerr.h"

class CountingProgress : public vl::ProgressText {
public:
    void SetText(const std::string& text) override { texts.push_back(text); }
    void Poll() override {
        if (++polls == actAtPoll && act) act();
        if (polls == cancelAtPoll) THROW_AT(xUserCancel);
    }
    std::vector<std::string> texts;
    int polls = 0;
    int cancelAtPoll = -1;  // the poll that raises xUserCancel; -1 for none
    int actAtPoll = -1;     // the poll that runs `act`; -1 for none
    std::function<void()> act;
};
