// cTextViewerCore: the editable text of a viewer over a line buffer.
//
// Every change of the text goes through ReplaceRange, which records it for
// undo, carries the caret along, keeps the 10000-line limit and reports the
// change through TextChanged. Typing, overwriting, deleting, pasting,
// searching and the find-next and go-to commands sit on top of it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "bufline.h"
#include "msgbox.h"
#include "textdisplay_core.h"

// The find and go-to dialogs, run modally (scripted in tests).
class ViewerDialogs {
public:
    virtual ~ViewerDialogs() = default;
    // True on OK; the dialog has written its text and options into the state.
    virtual bool RunFind(TextWindowsState& state) = 0;
    // The line number typed, or nothing when cancelled.
    virtual std::optional<std::string> RunGoto() = 0;
};

// One occurrence a Replace All changed: where it stood when it was replaced
// (the occurrences before it on its line already replaced), its end then and
// the end of its replacement.
struct ReplacedOccurrence {
    int32_t start = 0;
    int32_t oldEnd = 0;
    int32_t newEnd = 0;
};

class cTextViewerCore : public cTextDisplayCore {
public:
    static constexpr int kMaxLineLength = 512;

    // The buffer is not owned; it must outlive the viewer.
    cTextViewerCore(TextSurface& surface, TextWindowsState& shared, CharClassMasks classes, cBufLine& buffer,
                    vl::MessageBoxes& boxes);

    const char* LockLine(int line) override { return buffer_->LockLine(line); }
    void UnlockLine(int line) override { buffer_->UnlockLine(line, false); }
    int LineCount() override { return buffer_->LinesUsed(); }

    // The change start, its old end, its new end and where repainting ends
    // (-1: the end of the visible area).
    virtual void TextChanged(int32_t start, int32_t oldEnd, int32_t newEnd, int32_t repaintEnd);

    int32_t ReplaceRange(int32_t from, int32_t to, const std::string& text);
    int32_t InsertText(const std::string& text) { return ReplaceRange(GetCaret(), GetCaret(), text); }
    int32_t InsertChar(const std::string& character) { return InsertText(character); }
    void OverwriteChar(const std::string& character);
    int32_t DeleteRange(int32_t from, int32_t to);
    int32_t ReplaceSelection(const std::string& text);
    // The text between the positions, lines joined with LF.
    std::string CopyRange(int32_t from, int32_t to);
    std::string SelectedText() { return CopyRange(SelectionStart(), SelectionEnd()); }
    // Inserts the text at the position (over a selection, replacing it).
    int32_t PasteAt(int32_t position, const std::string& text) { return ReplaceRange(position, position, text); }
    void MarkUndoPoint(int32_t position) { buffer_->SetMarker(position); }
    void Undo();
    void Redo();

    int32_t Search(const std::string& text, uint16_t flags, int32_t from, int32_t to);
    int32_t SearchLines(const std::string& text, uint16_t flags, int firstLine, int lastLine);
    int32_t SearchAgain();
    void SearchWithDialog(ViewerDialogs& dialogs);
    void CmEditFindNext();
    void CmGotoLine(ViewerDialogs& dialogs);
    int32_t EndOfText();

    // Replace All without prompts in one pass over the lines: every
    // occurrence from `from` on that a forward search from the end of each
    // replacement would find, up to one that ends after `to` (-1: the end of
    // the text), is replaced, each changed line as one change of the buffer;
    // the caret ends after the last replacement, nothing selected. The
    // occurrences go to `replaced` in order; reporting the change is the
    // caller's. Nothing changes, and the answer is false, when the
    // replacement holds a line break or a changed line would outgrow a line
    // (single replacements split such lines).
    bool ReplaceEveryOccurrence(const std::string& searched, const std::string& replacement, uint16_t flags,
                                int32_t from, int32_t to, std::vector<ReplacedOccurrence>& replaced);

    int32_t FoundStart() const { return foundStart_; }
    int32_t FoundEnd() const { return foundEnd_; }
    cBufLine& Buffer() { return *buffer_; }

protected:
    // Shows another buffer from now on (an editor whose file changed hands).
    void SetBuffer(cBufLine& buffer) { buffer_ = &buffer; }

private:
    std::string LineText(int line);
    int32_t Refuse(int32_t at);
    void ShowNotFound(const std::string& text);
    bool MatchesAt(const char* line, int index, const std::string& text, const std::string& upper,
                   const std::string& lower, uint16_t flags) const;

    cBufLine* buffer_;
    int32_t foundStart_ = -1;
    int32_t foundEnd_ = -1;
};
