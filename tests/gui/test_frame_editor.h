// An editor for the widget tests of the shell: it records what the main
// window asks of it.
#pragma once
#include <QLabel>
#include <string>

#include "frame_editor.h"

class TestFrameEditor final : public QLabel, public vl::FrameEditor {
public:
    explicit TestFrameEditor(std::string name) : QLabel(QString::fromStdString(name)), name(std::move(name)) {}
    std::string GetFileName() const override { return name; }
    bool IsUntitled() const override { return false; }
    bool IsModified() const override { return modified; }
    bool IsOverwrite() const override { return false; }
    bool IsLocked() const override { return kind == 2; }
    bool Save() override { return ++saves, true; }
    bool SaveAs() override { return ++saves, true; }
    void Undo() override {}
    void Redo() override {}
    bool CanUndo() const override { return false; }
    bool CanRedo() const override { return false; }
    void RemoveHighlights() override {}
    void SearchWithDialog() override {}
    int TopRow() const override { return 0; }
    int32_t GetCaret() const override { return 0; }
    void SetKind(int newKind) override { kind = newKind; }
    void Relayout() override { ++relayouts; }

    std::string name;
    bool modified = false;
    int kind = 0;
    int relayouts = 0;
    int saves = 0;
};
