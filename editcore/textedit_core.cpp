/*
 * Turns keys and commands into edits on a text buffer that several editor windows may show at
 * once. cEditViews links every editor in a list, while editors of the same buffer also form a
 * ring, through which lock state, repaints and the end of undo groups travel. Each edit works out
 * positions from the caret and calls the viewer base class; TextChanged then passes the change
 * round the ring and moves the file's diagnostics once. Undo markers are set before a run of like
 * edits, so action_ must be cleared wherever a run ends. The last editor in a ring deletes the
 * buffer.
 */
#include "textedit_core.h"

#include <cstdio>
#include <filesystem>
#include <strings.h>

#include "diskpath.h"
#include "message_ids.h"
#include "resources.h"

namespace {

// Longest line, in characters, that Backspace or Delete may make by joining two lines. A sum of
// exactly 512 is still joined.
constexpr int kMaxJoinedLength = 512;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kTab = 9;
constexpr unsigned char kEnter = 13;
constexpr unsigned char kEscape = 27;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t LeadingBlanks(const std::string& text) {
    std::size_t n = 0;
    while (n < text.size() && IsBlank(text[n])) ++n;
    return n;
}

// An empty line counts as blank too, since both sides are then 0.
bool IsBlankLine(const std::string& text) { return LeadingBlanks(text) == text.size(); }

}  // namespace

// The last character of the filter text names the separator, so the text must end with one. "C++
// files|*.cpp;*.h|" splits at '|' into the pieces "C++ files" and "*.cpp;*.h", which make one
// filter. Empty text gives a record with only the folder set.
FileDialogRecord InitFileDialog(const std::string& filterText, const std::string& rememberedFolder) {
    FileDialogRecord record;
    record.initialFolder = rememberedFolder;
    if (filterText.empty()) return record;
    const char separator = filterText.back();
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t i = 0; i + 1 < filterText.size(); ++i) {
        if (filterText[i] == separator) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += filterText[i];
        }
    }
    // The loop stops before the closing separator, so the last piece is still pending here.
    pieces.push_back(piece);
    // Pieces are taken as description and pattern; an odd one left at the end is dropped.
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) record.filters.push_back({pieces[i], pieces[i + 1]});
    if (!record.filters.empty()) {
        const std::string& first = record.filters.front().pattern;
        const std::size_t dot = first.find('.');
        // For "*.cpp;*.h" the dot is at 1 and the semicolon at 5, so 3 characters, "cpp", are
        // taken. With no semicolon the count becomes huge and substr stops at the end of the
        // string.
        if (dot != std::string::npos) record.defaultSuffix = first.substr(dot + 1, first.find(';', dot) - dot - 1);
    }
    return record;
}

// A name that exists as typed wins over the suffixed one. "main" with suffix "cpp" becomes
// "main.cpp" only if that file is on disk; otherwise the typed name comes back unchanged, so the
// caller can still use it for a new file or a message.
std::string ResolveOpenName(const std::string& typed, const std::string& defaultSuffix) {
    if (typed.empty() || vl::FindOnDisk(typed)) return typed;
    if (defaultSuffix.empty() || std::filesystem::path(typed).has_extension()) return typed;
    const std::string suffixed = typed + "." + defaultSuffix;
    return vl::FindOnDisk(suffixed) ? suffixed : typed;
}

// Error and debug editors take from the plain editor look whatever their own section leaves open.
// Foreground, background and font fall back separately, so a section that sets only a background
// keeps the editor's text colour and font.
TextLook EditorLookOfKind(const EditorLooks& looks, int kind) {
    TextLook look = looks.SectionLook(kind);
    if (kind != kErrorEditorKind && kind != kDebugEditorKind) return look;
    const TextLook editor = looks.SectionLook(kEditorKind);
    if (look.foreground.useDefault) look.foreground = editor.foreground;
    if (look.background.useDefault) look.background = editor.background;
    if (look.font.faceName.empty()) look.font = editor.font;
    return look;
}

// ---------------------------------------------------------------- cEditViews

cEditViews::cEditViews(cBufferList& buffers, vl::MessageBoxes& boxes, FileDialogs& dialogs,
                       ExecutableLockControl& lock, EditReports& reports, const EditorOptions& options)
    : buffers_(buffers),
      boxes_(boxes),
      dialogs_(dialogs),
      lock_(lock),
      reports_(reports),
      options_(options),
      dialogRecord_(InitFileDialog(NumberedText(kMsgFileFilters), std::filesystem::current_path().string())) {}

cTextEditCore* cEditViews::FindByFile(const std::string& path) const {
    for (cTextEditCore* view = head_; view; view = view->ListNext())
        if (!view->IsUntitled() && view->File().GetPath() == path) return view;
    return nullptr;
}

// New views go in at the head, so a walk of the list meets the newest editor first. The view must
// not be in the list already, as its old links are overwritten.
void cEditViews::Link(cTextEditCore* view) {
    view->listNext_ = head_;
    view->listPrevious_ = nullptr;
    if (head_) head_->listPrevious_ = view;
    head_ = view;
}

// The test against head_ matters for a view that isn't linked: it also has no previous view, and
// without the test it would replace the head. Clearing both links makes a second call do nothing.
void cEditViews::Unlink(cTextEditCore* view) {
    if (view->listPrevious_)
        view->listPrevious_->listNext_ = view->listNext_;
    else if (head_ == view)
        head_ = view->listNext_;
    if (view->listNext_) view->listNext_->listPrevious_ = view->listPrevious_;
    view->listNext_ = view->listPrevious_ = nullptr;
}

// ------------------------------------------------------------- cTextEditCore

cBufFile& cTextEditCore::OpenBuffer(cEditViews& views, const char* path) {
    if (cBufFile* open = views.Buffers().FindOpenBuffer(path)) return *open;
    return *new cBufFile(views.Buffers(), path, path == nullptr);
}

cTextEditCore::cTextEditCore(TextSurface& surface, TextWindowsState& shared, CharClassMasks classes,
                             cEditViews& views, const char* path)
    : cTextEditCore(surface, shared, classes, views, OpenBuffer(views, path)) {}

cTextEditCore::cTextEditCore(TextSurface& surface, TextWindowsState& shared, CharClassMasks classes,
                             cEditViews& views, cBufFile& buffer)
    : cTextViewerCore(surface, shared, classes, buffer, views.Boxes()), views_(views), file_(&buffer) {
    // An editor's function lookup may write the call it builds into the text.
    lookupOnly = 0;
    JoinRingOf(buffer);
    views_.Link(this);
}

// A ring of one means no other editor shows the buffer, so it goes with this view. Otherwise the
// others keep it and this view only unhooks itself.
cTextEditCore::~cTextEditCore() {
    if (ringNext_ == this)
        delete file_;
    else
        LeaveRing();
    views_.Unlink(this);
}

// Finds any other editor of the buffer and inserts this view just after it. The lock state is
// copied because a ring is locked or unlocked as a whole. With no such editor, the ring links are
// left as they are.
void cTextEditCore::JoinRingOf(cBufFile& buffer) {
    for (cTextEditCore* view = views_.Head(); view; view = view->ListNext()) {
        if (view == this || view->file_ != &buffer) continue;
        ringNext_ = view->ringNext_;
        ringPrevious_ = view;
        view->ringNext_->ringPrevious_ = this;
        view->ringNext_ = this;
        locked_ = view->locked_;
        return;
    }
}

void cTextEditCore::LeaveRing() {
    ringPrevious_->ringNext_ = ringNext_;
    ringNext_->ringPrevious_ = ringPrevious_;
    // A view on its own links to itself; the destructor and SaveAs test for exactly this.
    ringNext_ = ringPrevious_ = this;
}

std::string cTextEditCore::GetFileName() const {
    return file_->IsUntitled() ? views_.Buffers().UntitledFileName() : file_->GetPath();
}

// The text is copied before UnlockLine, so callers can edit the buffer while they hold the result.
// A null line reads as empty.
std::string cTextEditCore::Line(int line) {
    const char* text = LockLine(line);
    std::string copy = text ? text : "";
    UnlockLine(line);
    return copy;
}

// ---- kind, lock and caret

void cTextEditCore::SetKind(int kind) {
    if (kind == kDebugEditorKind) {
        kind_ = kind;
        if (!locked_) SetLocked(true);
    } else {
        kind_ = kind == kErrorEditorKind ? kErrorEditorKind : kEditorKind;
        if (locked_) SetLocked(false);
    }
}

void cTextEditCore::SetLocked(bool locked) {
    cTextEditCore* view = this;
    // The body runs before the test so that a view alone in its ring is handled too.
    do {
        view->locked_ = locked;
        view->ApplyCaretShape();
        view = view->ringNext_;
    } while (view != this);
}

void cTextEditCore::ApplyCaretShape() {
    if (locked_)
        SetCaretShape(true, true);
    else
        SetCaretShape(!overwrite_, false);
    ShapeChanged();
}

// ---- undo groups

void cTextEditCore::StartGroup(GroupKind group) {
    if (action_ == group) return;
    MarkUndoPoint(GetCaret());
    action_ = group;
}

// A save forgets the undo history, so a run of typing or deleting that went
// on after it would have no marker to go back to: every editor of the file
// starts its next change as a step of its own.
void cTextEditCore::EndGroupsOfRing() {
    cTextEditCore* view = this;
    do {
        view->action_ = kNothing;
        view = view->ringNext_;
    } while (view != this);
}

// Moving to another line ends the running group, so typing there gets its own undo marker.
// Movement within a line leaves the group open.
void cTextEditCore::CaretLineChanged() {
    const int line = PositionLine(GetCaret());
    if (line == caretLine_) return;
    action_ = kNothing;
    caretLine_ = line;
}

// ---- keys

bool cTextEditCore::EvChar(unsigned char character) {
    // Escape is reported as unhandled even in a locked editor, so this test comes before the lock
    // test.
    if (character == kEscape) return false;
    if (locked_) {
        Surface().Beep();
        return true;
    }
    switch (character) {
    case kBackspace: Backspace(); return true;
    case kEnter: Enter(); return true;
    default: break;
    }
    // Other control characters are swallowed: they count as handled but change nothing. Tab is the
    // exception and is typed as text.
    if (character != kTab && character < 32) return true;
    StartGroup(kTyping);
    TypeCharacter(std::string(1, static_cast<char>(character)));
    return true;
}

void cTextEditCore::TypeCharacter(const std::string& character) {
    if (overwrite_)
        OverwriteChar(character);
    else
        SetCaret(InsertChar(character));
}

void cTextEditCore::Backspace() {
    const int32_t caret = GetCaret();
    const int32_t previous = PrevCharPosition(caret);
    StartGroup(kDeleting);
    // In overwrite mode Backspace only moves the caret. If previous equals caret, the caret is at
    // the start of the text and there is nothing to delete.
    if (overwrite_ || previous == caret) {
        SetCaret(previous);
        return;
    }
    const int line = PositionLine(caret);
    // At the start of a line Backspace would join it to the one above. With lengths 300 and 213
    // the result would be 513, over the limit, so the caret just moves to the end of the upper
    // line; 300 and 212 are joined.
    if (PositionIndex(caret) == 0 && line > 0 &&
        LineLength(line - 1) + LineLength(line) > kMaxJoinedLength) {
        SetCaret(previous);
        return;
    }
    SetCaret(DeleteRange(previous, caret));
}

// In overwrite mode Enter moves to the start of the next line without changing the text. On the
// last line there is none to move to, so a new line is added after the end of the text, wherever
// the caret was.
void cTextEditCore::Enter() {
    StartGroup(kTyping);
    const int32_t caret = GetCaret();
    const int line = PositionLine(caret);
    const bool lastLine = line >= LineCount() - 1;
    const bool atEnd = PositionIndex(caret) >= LineLength(line);
    if (overwrite_ && !(lastLine && atEnd)) {
        if (!lastLine) {
            SetCaret(PackPosition(line + 1, 0));
            return;
        }
        // Going to the end first keeps the new line end from splitting the last line.
        SetCaret(PackPosition(line, LineLength(line)));
    }
    InsertLineEnd();
    // Trimmed only after the break, when the line just left is the one above the caret. Splitting
    // "foo   bar" before the "b" therefore leaves no blanks after "foo".
    if (views_.Options().removeTrailingWhitespace) RemoveTrailingBlanks(PositionLine(GetCaret()) - 1);
}

void cTextEditCore::InsertLineEnd() {
    const int32_t caret = GetCaret();
    const int line = PositionLine(caret);
    if (!views_.Options().autoIndent) {
        SetCaret(InsertText("\n"));
        return;
    }
    const std::string text = Line(line);
    const std::size_t leading = LeadingBlanks(text);
    // With the caret in or just after the indentation, a break at the caret would cut the
    // indentation in two. For "    x" with the caret at 2, the line end goes in at column 0
    // instead and "    x" stays whole.
    if (!IsBlankLine(text) && static_cast<std::size_t>(PositionIndex(caret)) <= leading) {
        // An empty line opens above; the caret stays with its text.
        ReplaceRange(PackPosition(line, 0), PackPosition(line, 0), "\n");
        return;
    }
    std::string indent;
    // The search starts at the caret's own line and goes up past blank ones. On an empty line
    // below "    a;" the new line thus gets four blanks. Tabs and spaces are copied as they stand,
    // up to kMaxIndent characters; if all lines are blank, there is no indent.
    for (int above = line; above >= 0; --above) {
        const std::string candidate = Line(above);
        if (IsBlankLine(candidate)) continue;
        indent = candidate.substr(0, std::min<std::size_t>(LeadingBlanks(candidate), kMaxIndent));
        break;
    }
    SetCaret(InsertText("\n" + indent));
}

void cTextEditCore::RemoveTrailingBlanks(int line) {
    // Enter passes the line above the caret, which is -1 when the caret is on the first line.
    if (line < 0) return;
    const std::string text = Line(line);
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    if (end == text.size()) return;
    const int32_t caret = GetCaret();
    DeleteRange(PackPosition(line, static_cast<int>(end)), PackPosition(line, static_cast<int>(text.size())));
    // The caret's line and index stay valid because Enter trims a line other than the caret's. A
    // caller trimming the caret's own line could leave it past the end.
    SetCaret(caret);
}

bool cTextEditCore::EvKeyDown(EditKey key) {
    if (locked_) {
        Surface().Beep();
        return true;
    }
    if (key == EditKey::Insert) {
        overwrite_ = !overwrite_;
        ApplyCaretShape();
        views_.Reports().InsertModeChanged(!overwrite_);
        return true;
    }
    // Every key other than Insert is treated as Delete here.
    DeleteKey();
    return true;
}

void cTextEditCore::DeleteKey() {
    // Deleting a selection is an undo step of its own: markers stand on both sides, and clearing
    // action_ makes the next typed or deleted character set a new one.
    if (HasSelection()) {
        MarkUndoPoint(GetCaret());
        SetCaret(DeleteRange(SelectionStart(), SelectionEnd()));
        MarkUndoPoint(GetCaret());
        action_ = kNothing;
        return;
    }
    const int32_t caret = GetCaret();
    const int32_t next = NextCharPosition(caret);
    // The caret is at the end of the text, so no undo group is started.
    if (next == caret) return;
    StartGroup(kDeleting);
    // A next position at index 0 lies on the following line, so deleting up to it would join two
    // lines. Any other index stays within the line and needs no length check.
    if (PositionIndex(next) != 0) {
        DeleteRange(caret, next);
        SetCaret(caret);
        return;
    }
    const int line = PositionLine(caret);
    if (LineLength(line) + LineLength(line + 1) <= kMaxJoinedLength) {
        DeleteRange(caret, next);
        SetCaret(caret);
    } else {
        // The joined line would exceed the limit, so the caret steps over the line end and the
        // text stays as it is.
        SetCaret(next);
    }
}

std::optional<std::string> cTextEditCore::Cut() {
    if (locked_) {
        Surface().Beep();
        return std::nullopt;
    }
    if (!HasSelection()) return std::nullopt;
    MarkUndoPoint(GetCaret());
    // The text must be taken before the deletion removes it.
    std::string text = SelectedText();
    SetCaret(DeleteRange(SelectionStart(), SelectionEnd()));
    MarkUndoPoint(GetCaret());
    action_ = kNothing;
    return text;
}

void cTextEditCore::Paste(const std::string& text) {
    if (locked_) {
        Surface().Beep();
        return;
    }
    MarkUndoPoint(GetCaret());
    SetCaret(PasteAt(GetCaret(), text));
    MarkUndoPoint(GetCaret());
    action_ = kNothing;
}

// ---- changes seen by every view of the file

void cTextEditCore::TextChanged(int32_t start, int32_t oldEnd, int32_t newEnd, int32_t repaintEnd) {
    ShowChangeInRing(start, oldEnd, newEnd, repaintEnd);
    views_.Reports().ShiftDiagnostics(GetFileName(), start, oldEnd, newEnd);
}

void cTextEditCore::ShowChangeInRing(int32_t start, int32_t oldEnd, int32_t newEnd, int32_t repaintEnd) {
    for (cTextEditCore* view = ringNext_; view != this; view = view->ringNext_)
        view->cTextViewerCore::TextChanged(start, oldEnd, newEnd, repaintEnd);
    cTextViewerCore::TextChanged(start, oldEnd, newEnd, repaintEnd);
}

// ---- saving

void cTextEditCore::ShowSaveError(const std::string& path) {
    std::string text = FormatNumbered(kMsgCannotSave, path);
    // A reason of zero means there is no further explanation, and the message keeps just its first
    // line.
    if (const MessageId reason = SaveFailureMessage(file_->LastSaveFailure())) text += "\n" + NumberedText(reason);
    Boxes().Show({nullptr, text, NumberedText(kMsgCompilerCaption), vl::BoxKind::Warning, vl::BoxButtons::Ok});
}

// The executable lock is let go only for the write and taken back whether or not it succeeded,
// before any error box waits for the user. Undo groups end only on success.
bool cTextEditCore::SaveUnderName(const std::string& path) {
    views_.Lock().Release();
    const bool saved = file_->SaveToFile(path.c_str(), true);
    views_.Lock().Retake();
    if (saved)
        EndGroupsOfRing();
    else
        ShowSaveError(path);
    return saved;
}

bool cTextEditCore::Save() {
    if (file_->IsUntitled()) return SaveAs();
    return SaveUnderName(file_->GetPath());
}

bool cTextEditCore::MayReplaceOpenFile(cTextEditCore& other, const std::string& path) {
    // Unmodified text can be replaced without asking.
    if (!other.file_->IsModified()) return true;
    return Boxes().Show({nullptr, FormatNumbered(kMsgReplaceModifiedFile, path), NumberedText(kMsgCompilerCaption),
                         vl::BoxKind::Question, vl::BoxButtons::YesNo}) == vl::kAnswerYes;
}

// Selection and caret are reset because positions in the old buffer mean nothing in the new one.
// The old buffer isn't deleted here; that is up to the caller.
void cTextEditCore::ShowBuffer(cBufFile& buffer) {
    file_ = &buffer;
    SetBuffer(buffer);
    ClearSelection();
    SetCaret(0);
}

// Saves under a chosen name and sorts out which editors show which buffer first. Other editors of
// this file keep the old buffer, while editors already showing the target file switch to this
// one's. All questions come before the first change, so answering no leaves everything as it was.
bool cTextEditCore::SaveAs() {
    const std::string start = file_->IsUntitled() ? std::string() : file_->GetPath();
    const std::optional<std::string> chosen = views_.Dialogs().AskSaveName(views_.DialogRecord(), start);
    if (!chosen || chosen->empty()) return false;
    const std::string path = ResolveSourcePath(*chosen);
    views_.DialogRecord().initialFolder = std::filesystem::path(path).parent_path().string();
    // The same name again is an ordinary save, with no ring to rearrange.
    if (!file_->IsUntitled() && path == file_->GetPath()) return SaveUnderName(path);

    cTextEditCore* other = nullptr;
    for (cTextEditCore* view = views_.Head(); view; view = view->ListNext())
        if (view->file_ != file_ && !view->IsUntitled() && strcasecmp(view->file_->GetPath().c_str(), path.c_str()) == 0)
            other = view;
    if (other && !MayReplaceOpenFile(*other, path)) return false;

    // Other editors share this buffer, so this view moves to a copy of its own and leaves them
    // with the original. This also makes it a ring of one, as the splice below requires.
    if (ringNext_ != this) {
        cBufFile* copy = new cBufFile(*file_);
        LeaveRing();
        ShowBuffer(*copy);
    }
    // Every editor of the target file is switched to this buffer before the old one is deleted, so
    // none is left pointing at freed text. Only then does this view join their ring; the walk
    // above must not include it.
    if (other) {
        cBufFile* old = other->file_;
        cTextEditCore* view = other;
        do {
            view->ShowBuffer(*file_);
            view = view->ringNext_;
        } while (view != other);
        delete old;
        ringNext_ = other->ringNext_;
        ringPrevious_ = other;
        other->ringNext_->ringPrevious_ = this;
        other->ringNext_ = this;
    }
    views_.Lock().Release();
    const bool saved = file_->SaveToFile(path.c_str(), true);
    views_.Lock().Retake();
    if (saved)
        EndGroupsOfRing();
    else
        ShowSaveError(path);
    // An empty change at position 0 shifts nothing, but takes every view of the ring through its
    // change handling, after a failed save as well.
    TextChanged(0, 0, 0, -1);
    return saved;
}

// Writes the text beside the file with its last extension replaced: "main.cpp" gives "main.bak".
// The result of the write is ignored, so a failed backup shows no message. Untitled text has no
// path to derive a name from and is skipped.
void cTextEditCore::WriteBackup() {
    if (file_->IsUntitled()) return;
    std::filesystem::path backup(file_->GetPath());
    backup.replace_extension(".bak");
    views_.Lock().Release();
    file_->SaveToFile(backup.string().c_str(), false);
    views_.Lock().Retake();
}

// ---- replace

void cTextEditCore::CmEditReplace(ReplaceDialog& dialog) {
    if (locked_) {
        Surface().Beep();
        return;
    }
    TextWindowsState& state = Shared();
    // Stays set while the dialog and the replacements run, so each way out past this point has to
    // clear it.
    keepSelection = true;
    bool replaceAll = false;
    if (!dialog.RunReplace(state, HasSelection(), replaceAll)) {
        keepSelection = false;
        return;
    }
    uint16_t flags = (state.FindCaseSensitive ? kSearchCaseSensitive : 0) |
                     (state.FindBackwards ? kSearchBackwards : 0) | (state.FindFromCursor ? kSearchFromCaret : 0);
    int32_t start = 0;
    int32_t end = -1;
    // A selection gives the search both its limits, so the caret must not act as a starting point
    // as well. Without one, a backward search ends at the caret.
    if (state.SelectionOnly && HasSelection()) {
        start = SelectionStart();
        end = SelectionEnd();
        flags &= ~kSearchFromCaret;
    } else if (state.FindBackwards) {
        end = GetCaret();
    }
    // Without prompts the view doesn't follow the caret to each occurrence. Setting the caret to
    // its own position afterwards, with following on again, brings the view to it once.
    if (state.NoPromptReplace) followCaret = false;
    ReplaceLoop(replaceAll, flags, start, end);
    if (state.NoPromptReplace) {
        followCaret = true;
        SetCaret(GetCaret());
    }
    keepSelection = false;
}

// Replace All without prompts as one pass: the lines are changed in one go
// and repainted once, while the diagnostics move with each occurrence in
// turn, as they do with single replacements. A selection's end moves with
// the occurrences replaced on its line. False, with nothing changed, where
// only single replacements can do it.
bool cTextEditCore::ReplaceAllAtOnce(const std::string& searched, const std::string& replacement, uint16_t flags,
                                     bool inSelection, int32_t& end) {
    std::vector<ReplacedOccurrence> replaced;
    if (!ReplaceEveryOccurrence(searched, replacement, flags, FoundStart(), inSelection ? end : -1, replaced))
        return false;
    const ReplacedOccurrence& first = replaced.front();
    // One repaint covers everything from the first occurrence to the start of the line after the
    // last.
    ShowChangeInRing(first.start, first.oldEnd, replaced.back().newEnd,
                     PackPosition(PositionLine(replaced.back().start) + 1, 0));
    const std::string file = GetFileName();
    for (const ReplacedOccurrence& occurrence : replaced) {
        views_.Reports().ShiftDiagnostics(file, occurrence.start, occurrence.oldEnd, occurrence.newEnd);
        // Only replacements on the line where the selection ends can move that end. With the end
        // at column 20 and an occurrence growing from columns 4-7 to 4-10, it becomes 20 + 10 - 7
        // = 23.
        if (inSelection && PositionLine(occurrence.oldEnd) == PositionLine(end))
            end = PackPosition(PositionLine(end),
                               PositionIndex(end) + PositionIndex(occurrence.newEnd) - PositionIndex(occurrence.oldEnd));
    }
    return true;
}

// Finds the first occurrence, then replaces in one pass if it can or one by one if it can't. Each
// later search relies on the caret or found range left by the step before, so the order within the
// loop matters.
void cTextEditCore::ReplaceLoop(bool replaceAll, uint16_t flags, int32_t start, int32_t end) {
    TextWindowsState& state = Shared();
    // Both texts are copied, so later changes to the shared state can't alter a run in progress.
    const std::string searched = state.FindText;
    const std::string replacement = state.ReplaceText;
    const bool inSelection = state.SelectionOnly && end >= 0;
    // A search that must not pass the end of a selection: the end moves
    // with the replacements made on its line.
    const auto searchUpTo = [&](uint16_t searchFlags, int32_t from, int32_t to) {
        const int32_t found = Search(searched, searchFlags, from, to);
        if (found < 0 || !inSelection || (flags & kSearchBackwards)) return found;
        // An occurrence that begins inside the selection but runs past its end counts as not
        // found. With the end at column 10, a match over 8 to 11 is refused. The lambda holds end
        // by reference and so sees its later shifts.
        return FoundEnd() <= end ? found : -1;
    };
    if (searchUpTo(flags, start, end) < 0) {
        ClearSelection();
        Boxes().Show({nullptr, FormatNumbered(kMsgTextNotFound, searched), NumberedText(kMsgCompilerCaption),
                      vl::BoxKind::Warning, vl::BoxButtons::Ok});
        return;
    }
    MarkUndoPoint(FoundStart());
    action_ = kNothing;
    const vl::BoxButtons buttons = replaceAll ? vl::BoxButtons::YesNoCancel : vl::BoxButtons::OkCancel;
    // The first search may have started elsewhere, but the following forward ones go on from the
    // caret.
    flags |= kSearchFromCaret;
    // The single pass serves only forward Replace All without prompts; if it declines, the loop
    // below does the work.
    if (state.NoPromptReplace && replaceAll && !(flags & kSearchBackwards) &&
        ReplaceAllAtOnce(searched, replacement, flags, inSelection, end)) {
        // The search that ends a loop of single replacements, for what it
        // leaves behind (the last search, the found range).
        searchUpTo(flags, start, end);
        ClearSelection();
        return;
    }
    for (;;) {
        const int32_t occurrence = FoundStart();
        const int32_t occurrenceEnd = FoundEnd();
        const int answer = state.NoPromptReplace
                               ? vl::kAnswerOk
                               : Boxes().Show({nullptr, NumberedText(kMsgReplaceThis), NumberedText(kMsgCompilerCaption),
                                               vl::BoxKind::Question, buttons});
        if (answer == vl::kAnswerCancel) break;
        if (answer == vl::kAnswerOk || answer == vl::kAnswerYes) {
            // Returns the end of the inserted text, from which the selection's end is shifted in
            // the same way as in the single pass.
            const int32_t after = ReplaceSelection(replacement);
            if (inSelection && PositionLine(occurrenceEnd) == PositionLine(end))
                end = PackPosition(PositionLine(end), PositionIndex(end) + PositionIndex(after) - PositionIndex(occurrenceEnd));
        } else {
            ClearSelection();
            // Skipping puts the caret behind the occurrence, or the next forward search would find
            // the same one again.
            SetCaret(occurrenceEnd);
        }
        if (!replaceAll) break;
        // A backward search is limited to the text before the occurrence just handled, so it never
        // meets the replacement it has just made. It drops the caret flag because the range
        // already says where to begin.
        const int32_t next = (flags & kSearchBackwards)
                                 ? searchUpTo(flags & ~kSearchFromCaret, start, occurrence)
                                 : searchUpTo(flags, start, end);
        if (next < 0) {
            ClearSelection();
            break;
        }
    }
}
