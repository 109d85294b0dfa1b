// The text line of the progress box. Long operations show where they are
// through it; the windowed shell shows it under the box's own text, the console
// and tests give their own. Without a box shown nothing is displayed.
#pragma once
#include <string>

namespace vl {

class ProgressText {
public:
    virtual ~ProgressText() = default;
    virtual void SetText(const std::string& text) = 0;
};

}  // namespace vl
