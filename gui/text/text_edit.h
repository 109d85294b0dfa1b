// cTextEdit: the source editor window. Its logic is cTextEditCore (editcore);
// the widget maps Qt's keys onto the editor's character and key codes, runs
// the clipboard, the replace and help commands, paints the debugger's
// breakpoints, and gives the debugger and the compile driver their views of
// it.
#pragma once
#include <QPointer>
#include <cstdint>
#include <list>

#include "breakpoints.h"
#include "cc_in.h"
#include "cc_request.h"
#include "debug_seams.h"
#include "frame_editor.h"
#include "ide_ports.h"
#include "text_viewer.h"
#include "textedit_core.h"

inline constexpr uint32_t kEditorHelpContext = 0x2000000;

// What every editor of a program shares; all outlive the editors.
struct EditorParts {
    cEditViews& views;
    TextWindowsState& shared;
    const EditorLooks& looks;
    Beeper& beeper;
    FunctionLookup& lookup;
    ViewerDialogs& dialogs;
    ReplaceDialog& replace;
};

// Everything an editor is made with: the shared parts, the debugger's
// breakpoints (to paint those of its file) and help.
struct EditorServices : EditorParts {
    const std::list<bp>& breakpoints;
    vl::HelpPort& help;
};

class cTextEdit;

// The editor as the compile driver reads it: its file name, whether it
// holds unsaved changes, its text, its backup, and its lines.
class EditorBufferSeam final : public SourceEditBuffer, public EditorLines {
public:
    explicit EditorBufferSeam(cTextEditCore& editor) : editor_(editor) {}
    std::string FileName() override { return editor_.GetFileName(); }
    bool Modified() override { return editor_.File().IsModified(); }
    void WriteToStream(std::ostream& out) override { editor_.WriteToStream(out); }
    void WriteBackup() override { editor_.WriteBackup(); }
    int LineCount() override { return editor_.File().LinesUsed(); }
    const char* LockLine(int line) override { return editor_.File().LockLine(line); }
    void UnlockLine(int line) override { editor_.File().UnlockLine(line, false); }
    std::string GetFileName() override { return editor_.GetFileName(); }

private:
    cTextEditCore& editor_;
};

class cTextEdit : public cTextViewer, public DebugEditor, public vl::FrameEditor {
    Q_OBJECT
public:
    // The editor of the file at the path (null: untitled); a file that is
    // open already gets another view of its buffer. xFileOpen 5023 passes to
    // the caller.
    cTextEdit(EditorServices& services, const char* path, QWidget* parent = nullptr);
    ~cTextEdit() override;

    cTextEditCore& Editor() { return *editor_; }
    EditorBufferSeam& Seam() { return seam_; }
    // The editor whose core this is, among the listed editors.
    static cTextEdit* Of(cTextEditCore* core);

    // FrameEditor
    std::string GetFileName() const override { return editor_->GetFileName(); }
    bool IsUntitled() const override { return editor_->IsUntitled(); }
    bool IsModified() const override { return editor_->File().IsModified(); }
    bool IsOverwrite() const override { return editor_->Overwrite(); }
    bool IsLocked() const override { return editor_->Locked(); }
    bool Save() override { return editor_->Save(); }
    bool SaveAs() override { return editor_->SaveAs(); }
    void Undo() override { cTextViewer::Undo(); }
    void Redo() override { cTextViewer::Redo(); }
    bool CanUndo() const override { return editor_->File().CanUndo(); }
    bool CanRedo() const override { return editor_->File().CanRedo(); }
    void SearchWithDialog() override { cTextViewer::SearchWithDialog(); }
    int TopRow() const override { return PositionLine(editor_->FirstVisible()); }
    int32_t GetCaret() const override { return editor_->GetCaret(); }
    void SetKind(int kind) override;
    void RemoveHighlights() override { ClearAllRanges(); }

    void ApplySettings() override;
    void Cut() override;
    void Paste() override;
    bool Command(int id) override;
    bool HandlesCommand(int id) const override;
    bool CommandEnabled(int id) const override;

    // DebugEditor
    bool HasWindow() override { return true; }
    void GetCaret(int& line, int& index) override;
    std::string GetFileName() override { return editor_->GetFileName(); }
    void ColourBreakpointCharacter(int line, int column) override;
    void RemoveRangeAt(int line, int column) override;
    void SetCaret(int line, int index) override;
    void NextCharPosition(int& line, int& index) override;
    int BufferToDisplay(int line, int index, int startColumn) override;
    void AddExecutionHighlight(int line, int index, int endLine, int endIndex) override;
    void ClearAllRanges() override { editor_->ClearHighlights(true); }
    void HighlightBreakpoints() override;
    WatchListStore* GetDebugInfo() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab is typed
    void changeEvent(QEvent* event) override;

private:
    class Logic;
    cTextEdit(EditorServices& services, const MakeCore& make, QWidget* parent);
    EditorServices& services_;
    cTextEditCore* editor_;
    EditorBufferSeam seam_;
};
