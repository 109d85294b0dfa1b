// Message boxes shown with Qt, over the active window.
#pragma once
#include "msgbox.h"

namespace vl {

class QtMessageBoxes final : public MessageBoxes {
public:
    int Show(const MessageBoxRequest& request) override;
};

}  // namespace vl
