// An editor window for the widget tests of the shell: the test editor of the
// shell's logic as a widget the main window can hold.
#pragma once
#include <QLabel>
#include <string>

#include "shellcore/fake_frame_editor.h"

class TestFrameEditor final : public QLabel, public vl::FakeFrameEditor {
public:
    explicit TestFrameEditor(std::string name)
        : QLabel(QString::fromStdString(name)), vl::FakeFrameEditor(std::move(name)) {}
};
