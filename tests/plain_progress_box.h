#pragma once
#include <string>

#include "progress.h"

namespace vl {

// A box without a window: it keeps the busy mark and its texts, and counts
// how often it was shown and hidden.
class PlainProgressBox final : public ProgressBox {
public:
    void Show(bool withCancel, const std::string& caption, const std::string& text) override {
        shown_ = true;
        this->withCancel = withCancel;
        this->caption = caption;
        this->text = text;
        line.clear();
        ++showCount;
    }
    void Hide() override {
        shown_ = false;
        ++hideCount;
    }
    bool IsShown() const override { return shown_; }
    void SetText(const std::string& text) override {
        if (shown_) line = text;
    }

    bool withCancel = false;
    std::string caption;
    std::string text;
    std::string line;
    int showCount = 0;
    int hideCount = 0;

private:
    bool shown_ = false;
};

}  // namespace vl
