// cTextEditCore: the source editor over a file buffer, without drawing.
//
// Several editors may show one file: they share its cBufFile and are linked
// in a ring, and a change made in one repaints all of them. All editors of
// the program are listed in one cEditViews object, which also holds what
// they share: the buffer list, the save dialog record, the boxes, the
// executable lock and where edits are reported. Typing and deleting group
// their changes for undo; Enter indents and trims; Save and Save As write
// through the buffer's safe save.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "buffile.h"
#include "textviewer_core.h"

class cTextEditCore;

// The record every open and save dialog of the program starts from.
struct FileDialogRecord {
    struct Filter {
        std::string description;
        std::string pattern;  // "*.c"
    };
    std::vector<Filter> filters;
    int filterIndex = 3;          // the preselected filter, from 1
    std::string defaultSuffix;    // without the dot
    bool overwritePrompt = true;  // ask before replacing an existing file
    std::string initialFolder;    // where the next dialog opens
    std::string title;            // the dialog's caption; empty: the toolkit's own
    bool mustExist = true;        // an open dialog accepts existing files only
};

// Builds the record from the filter text (descriptions and patterns in
// turn, each followed by the text's last character as separator) and the
// folder the environment remembers.
FileDialogRecord InitFileDialog(const std::string& filterText, const std::string& rememberedFolder);

// The file an open dialog's typed name means: the name as typed when such a
// file exists; else, for a name without an extension, the name with the
// default suffix when that file exists; else the name as typed (its opening
// then reports it missing).
std::string ResolveOpenName(const std::string& typed, const std::string& defaultSuffix);

// The file dialogs, modal (QFileDialog in the program, scripted in tests).
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path, or nothing when cancelled; `start` is the name shown first.
    virtual std::optional<std::string> AskSaveName(const FileDialogRecord& record, const std::string& start) = 0;
    virtual std::optional<std::string> AskOpenName(const FileDialogRecord& record) = 0;
};

// The lock the environment holds on its own executable; a save releases it
// while it writes.
class ExecutableLockControl {
public:
    virtual ~ExecutableLockControl() = default;
    virtual void Release() = 0;
    virtual void Retake() = 0;
};

class NoExecutableLock final : public ExecutableLockControl {
public:
    void Release() override {}
    void Retake() override {}
};

// Where an editor's changes and mode switches are reported.
class EditReports {
public:
    virtual ~EditReports() = default;
    // After every change of a file's text, with packed buffer positions.
    virtual void ShiftDiagnostics(const std::string& file, int32_t start, int32_t oldEnd, int32_t newEnd) = 0;
    // Insert mode on (true) or overwrite mode (false).
    virtual void InsertModeChanged(bool insert) = 0;
};

// The editor settings the keys read.
struct EditorOptions {
    bool autoIndent = true;
    bool removeTrailingWhitespace = true;
};

// The editors of the program, newest first, and what they share.
class cEditViews {
public:
    cEditViews(cBufferList& buffers, vl::MessageBoxes& boxes, FileDialogs& dialogs, ExecutableLockControl& lock,
               EditReports& reports, const EditorOptions& options);
    cEditViews(const cEditViews&) = delete;
    cEditViews& operator=(const cEditViews&) = delete;

    cTextEditCore* Head() const { return head_; }
    // The first listed editor whose buffer has the path (on-disk name, exact).
    cTextEditCore* FindByFile(const std::string& path) const;

    cBufferList& Buffers() { return buffers_; }
    vl::MessageBoxes& Boxes() { return boxes_; }
    FileDialogs& Dialogs() { return dialogs_; }
    ExecutableLockControl& Lock() { return lock_; }
    EditReports& Reports() { return reports_; }
    const EditorOptions& Options() const { return options_; }
    FileDialogRecord& DialogRecord() { return dialogRecord_; }
    void SetUntitledFileName(std::string name) { buffers_.SetUntitledFileName(std::move(name)); }

private:
    friend class cTextEditCore;
    void Link(cTextEditCore* view);
    void Unlink(cTextEditCore* view);

    cBufferList& buffers_;
    vl::MessageBoxes& boxes_;
    FileDialogs& dialogs_;
    ExecutableLockControl& lock_;
    EditReports& reports_;
    const EditorOptions& options_;
    FileDialogRecord dialogRecord_;
    cTextEditCore* head_ = nullptr;
};

// The replace dialog, modal (the Designer form in the program, scripted in
// tests). On OK and on Cancel it has written its texts and options into the
// state and the histories; true on OK, with replaceAll set when it was
// closed by Replace All.
class ReplaceDialog {
public:
    virtual ~ReplaceDialog() = default;
    virtual bool RunReplace(TextWindowsState& state, bool hasSelection, bool& replaceAll) = 0;
};

// The colours of the marks the debugger and the message window put on an
// editor's text (text colour, background). The shell replaces the execution
// point's and the current message's with the desktop's highlight colours.
struct EditorMarkColours {
    COLORREF breakpointText = 0xFFFFFF, breakpointBackground = 0x0000FF;
    COLORREF executionText = 0xFFFFFF, executionBackground = 0x800000;
    COLORREF currentMessageText = 0xFFFFFF, currentMessageBackground = 0x800000;
};

// Where editors read their settings: the section of each kind as stored
// (colours may be Default, the face may be empty) and the mark colours.
class EditorLooks : public TextLookSource {
public:
    virtual TextLook SectionLook(int kind) const = 0;
    virtual EditorMarkColours MarkColours() const = 0;
    TextLook EditorLook() const override { return SectionLook(0); }
};

// The look an editor of the kind uses: the error and debug editors take the
// editor section's text and background colours where theirs are Default and
// its font where their face is empty; the selection colours keep their own
// Default meaning.
TextLook EditorLookOfKind(const EditorLooks& looks, int kind);

// Keys handled before the viewer's own (no Alt, Ctrl or Shift held).
enum class EditKey { Insert, Delete };

enum EditorKind : int { kEditorKind = 0, kErrorEditorKind = 1, kDebugEditorKind = 2 };

class cTextEditCore : public cTextViewerCore {
public:
    static constexpr int kMaxIndent = 255;

    // The editor of the file at the path (null: a new untitled text). An
    // open file's buffer is shared and the editor joins its ring; otherwise
    // a buffer is loaded (xFileOpen 5023 passes to the caller).
    cTextEditCore(TextSurface& surface, TextWindowsState& shared, CharClassMasks classes, cEditViews& views,
                  const char* path);
    // Another editor of the given buffer, which another editor shows.
    cTextEditCore(TextSurface& surface, TextWindowsState& shared, CharClassMasks classes, cEditViews& views,
                  cBufFile& buffer);
    // The last editor of a ring destroys the buffer.
    ~cTextEditCore() override;

    cBufFile& File() { return *file_; }
    bool IsUntitled() const { return file_->IsUntitled(); }
    std::string GetFileName() const;
    DebugInfo& GetDebugInfo() { return file_->GetDebugInfo(); }
    int WriteToStream(std::ostream& out) { return file_->WriteToStream(out); }

    void SetKind(int kind);
    int Kind() const { return kind_; }
    bool Locked() const { return locked_; }
    bool Overwrite() const { return overwrite_; }
    cTextEditCore* RingNext() const { return ringNext_; }
    cTextEditCore* ListNext() const { return listNext_; }

    // A typed character (one byte; 8 Backspace, 13 Enter, 9 Tab, 27 Escape).
    // False when the window's default handling should have it (Escape).
    bool EvChar(unsigned char character);
    // False when the key is not one of the editor's (the viewer handles it).
    bool EvKeyDown(EditKey key);
    // The selection's text for the clipboard, deleted; nothing without a
    // selection (or when locked, after a beep).
    std::optional<std::string> Cut();
    // Inserts the text at the caret as one undo step.
    void Paste(const std::string& text);

    // The replace command: the dialog, then the search and the prompts.
    void CmEditReplace(ReplaceDialog& dialog);

    bool Save();
    bool SaveAs();
    void WriteBackup();

    void TextChanged(int32_t start, int32_t oldEnd, int32_t newEnd, int32_t repaintEnd) override;
    void CaretLineChanged() override;

protected:
    // The caret of the shape the mode asks for (the widget adds nothing).
    virtual void ShapeChanged() {}

private:
    friend class cEditViews;
    enum GroupKind : int { kNothing = 0, kTyping = 1, kDeleting = 2 };

    static cBufFile& OpenBuffer(cEditViews& views, const char* path);
    void JoinRingOf(cBufFile& buffer);
    void LeaveRing();
    void SetLocked(bool locked);
    void ApplyCaretShape();
    void StartGroup(GroupKind group);
    void EndGroupsOfRing();
    void TypeCharacter(const std::string& character);
    void Backspace();
    void Enter();
    void InsertLineEnd();
    void RemoveTrailingBlanks(int line);
    void DeleteKey();
    bool SaveUnderName(const std::string& path);
    void ShowSaveError(const std::string& path);
    bool MayReplaceOpenFile(cTextEditCore& other, const std::string& path);
    void ShowBuffer(cBufFile& buffer);
    std::string Line(int line);
    void ReplaceLoop(bool replaceAll, uint16_t flags, int32_t start, int32_t end);
    bool ReplaceAllAtOnce(const std::string& searched, const std::string& replacement, uint16_t flags,
                          bool inSelection, int32_t& end);
    // Repaints the change in every editor of the file, without reporting it.
    void ShowChangeInRing(int32_t start, int32_t oldEnd, int32_t newEnd, int32_t repaintEnd);

    cEditViews& views_;
    cBufFile* file_;
    bool overwrite_ = false;
    int kind_ = kEditorKind;
    cTextEditCore* listNext_ = nullptr;
    cTextEditCore* listPrevious_ = nullptr;
    cTextEditCore* ringNext_ = this;
    cTextEditCore* ringPrevious_ = this;
    bool locked_ = false;
    GroupKind action_ = kNothing;
    int caretLine_ = 0;
};
