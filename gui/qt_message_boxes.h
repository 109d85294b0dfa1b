// Message boxes shown with Qt, over the active window.
#pragma once
#include <QMessageBox>
#include <memory>

#include "msgbox.h"

namespace vl {

// The box a request shows, ready to run (or to look at). It answers only
// keys pressed while it is up.
std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request);

class QtMessageBoxes final : public MessageBoxes {
public:
    int Show(const MessageBoxRequest& request) override;
};

}  // namespace vl
