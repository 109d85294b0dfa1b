#pragma once
#include <cstddef>
#include <vector>

#include "msgbox.h"

namespace vl {

// Keeps every box it is asked to show and gives the scripted answers in
// turn. Without a scripted answer left, an OK box answers OK, a
// Yes/No box No, and an OK/Cancel or a Yes/No/Cancel box Cancel.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    int Show(const MessageBoxRequest& request) override {
        shown.push_back(request);
        if (nextAnswer_ < answers.size()) return answers[nextAnswer_++];
        return UnansweredChoice(request);
    }
    std::vector<MessageBoxRequest> shown;
    std::vector<int> answers;

private:
    std::size_t nextAnswer_ = 0;
};

}  // namespace vl
