// An editor as the frame rules, the compile commands and the main window see
// it, for tests: a file name, the few states a test sets, and counts of what
// was asked of it. Its kind 2 is the locked one, as the real editor's.
#pragma once
#include <string>
#include <utility>

#include "frame_editor.h"

namespace vl {

class FakeFrameEditor : public FrameEditor {
public:
    explicit FakeFrameEditor(std::string name) : name(std::move(name)) {}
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
    void RemoveHighlights() override { ++highlightRemovals; }
    void SearchWithDialog() override {}
    int TopRow() const override { return topRow; }
    int32_t GetCaret() const override { return caret; }
    void SetKind(int newKind) override { kind = newKind; }

    std::string name;
    bool modified = false;
    int topRow = 0;
    int32_t caret = 0;
    int kind = 0;
    int saves = 0;
    int highlightRemovals = 0;
};

}  // namespace vl
