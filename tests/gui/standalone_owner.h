// The owner of a main window without an application around it, for the
// shell's widget tests: the settings (when there are any) are saved alone,
// and the caption is the product's name.
#pragma once
#include <optional>
#include <string>

#include "ide_settings.h"
#include "main_window.h"
#include "resources.h"

namespace vl::test {

class StandaloneOwner final : public MainWindowOwner {
public:
    explicit StandaloneOwner(IdeSettings* settings = nullptr) : settings_(settings) {}
    void SaveSettings() override {
        if (settings_) settings_->SaveSettings(std::nullopt);
    }
    std::string Caption() override { return GetResourceString(kMsgProductName); }

private:
    IdeSettings* settings_;
};

}  // namespace vl::test
