// The editor as the frames and the main window use it. The editor window
// implements this; the frame around it saves, closes, finds and undoes
// through it, and the main window switches its kind and tab layout.
#pragma once
#include <cstdint>
#include <string>

namespace vl {

class FrameEditor {
public:
    virtual ~FrameEditor() = default;

    // The buffer's path on disk, or the untitled name.
    virtual std::string GetFileName() const = 0;
    virtual bool IsUntitled() const = 0;
    virtual bool IsModified() const = 0;
    // Overwrite mode instead of insert mode.
    virtual bool IsOverwrite() const = 0;
    // Read-only while it shows the program being debugged.
    virtual bool IsLocked() const = 0;

    // Save and Save As of the editor; true when the file was written.
    virtual bool Save() = 0;
    virtual bool SaveAs() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual bool CanUndo() const = 0;
    virtual bool CanRedo() const = 0;
    // The find dialog and the search it asks for.
    virtual void SearchWithDialog() = 0;

    // The first visible line, as the vertical scroll position takes it back.
    virtual int TopRow() const = 0;
    // The caret as a packed buffer position (line << 16 | byte index).
    virtual int32_t GetCaret() const = 0;

    // 0 editor, 1 error editor, 2 debug editor (read-only).
    virtual void SetKind(int kind) = 0;
    // Every coloured range (execution point, breakpoints, messages) leaves the text.
    virtual void RemoveHighlights() = 0;
};

}  // namespace vl
