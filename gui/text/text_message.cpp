/*
 * Keeps the compiler's message rows, the current entry and the source editors in step. A click, a
 * command or a refresh changes the current entry in the list first, then ShowCurrent marks its row
 * here and sets the editor's caret. The line mark in the editor is added separately, by the click
 * and by the next and previous commands. currentEditor_ and previousEditor_ remember where marks
 * were left, so they can be cleared when the entry, the focus or the window goes away.
 */
#include "text_message.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <algorithm>
#include <fstream>

#include "message_ids.h"
#include "resources.h"

namespace {

bool Readable(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return in.is_open();
}

}  // namespace

// The ring needs one line more than the rows it shows, because an empty line follows the last row.
// With maxRows 30, one error allowed and no warnings, the result is max(31, 2, 3) = 31.
int cTextMessage::RingRows(int maxRows, const MessageLimits& limits) {
    return std::max({maxRows + 1, 2, limits.maxErrors + limits.WarningSum() + 2});
}

cTextMessage::cTextMessage(cMessageList& list, const MessageLimits& limits, int maxRows, MessageWindowHost& host,
                           const TextLookSource& windowLook, const EditorLooks& editorLooks,
                           TextWindowsState& shared, Beeper& beeper, FunctionLookup& lookup,
                           vl::MessageBoxes& boxes, QWidget* parent)
    : cTextCircular(RingRows(maxRows, limits), kMessageColumns, 0, shared, windowLook, beeper, lookup, boxes, parent),
      list_(list),
      host_(host),
      windowLook_(windowLook),
      editorLooks_(editorLooks),
      boxes_(boxes) {
    SetupWithSettings();
    list_.Attach(this);
    Refresh();
    // ShowCurrent returns before it sets the pointer when no entry is current, so it is set here
    // for that case too.
    currentEditor_ = GetMessageEditor();
}

// The list calls back through RowsChanged, so it must let go of this window before the window is
// gone.
cTextMessage::~cTextMessage() { list_.Attach(nullptr); }

void cTextMessage::ApplySettings() {
    const TextLook look = windowLook_.EditorLook();
    SetColors(look.foreground, look.background, look.selectionForeground, look.selectionBackground);
    SetFont(look.font);
}

void cTextMessage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) ApplySettings();
    cTextCircular::changeEvent(event);
}

// ---- rows

void cTextMessage::ListRows() {
    Clear();
    const std::vector<std::string>& rows = list_.Rows();
    // A list longer than the ring shows its last rows.
    firstListedRow_ = std::max(0, static_cast<int>(rows.size()) - (Ring().Capacity() - 1));
    // With a capacity of 31 and 40 rows, firstListedRow_ is 10 and ring row 0 shows list row 10.
    // Conversions between the two numberings go through this offset.
    for (std::size_t row = firstListedRow_; row < rows.size(); ++row) AppendLine(rows[row].c_str());
    Ring().SetCaret(Ring().GetCaret());
    if (!rows.empty()) HighlightCurrentRow();
}

void cTextMessage::HighlightCurrentRow() {
    cTextRingCore& ring = Ring();
    const int row = list_.CurrentRow() - firstListedRow_;
    // The old mark goes before the row is tested, so no stale mark stays when the current row lies
    // above the first listed one.
    ring.ClearHighlights(true);
    if (row < 0) return;
    ring.SetCaret(PackPosition(row, 0));
    const EditorMarkColours colours = editorLooks_.MarkColours();
    // The range ends at the start of the next line and so covers the whole row; for the last row
    // that next line is the empty one.
    ring.AddHighlight(PackPosition(row, 0), PackPosition(row + 1, 0), colours.currentMessageBackground,
                      colours.currentMessageText, true);
}

int cTextMessage::ListRowOfCaret() { return PositionLine(Ring().GetCaret()) + firstListedRow_; }

// ---- the current entry and the editors

void cTextMessage::Refresh() {
    // ListRows reads its rows from the list, so the list is brought up to date first.
    list_.Refresh();
    ListRows();
    ShowCurrent();
}

void cTextMessage::ShowCurrent() {
    if (!list_.Current()) {
        ReshowExecutionPoint(true);
        return;
    }
    HighlightCurrentRow();
    ReshowExecutionPoint(executionPointFlag);
    currentEditor_ = GetMessageEditor();
    if (currentEditor_) PutEditorCaretOnCurrent(*currentEditor_);
}

// May open the file as a side effect. An entry without a file name, an encrypted file and an
// unreadable one all fall back to the debugger's editor, which can be null.
cTextEdit* cTextMessage::GetMessageEditor() {
    const std::string name = list_.CurrentFileName();
    if (!name.empty() && !host_.IsEncryptedFile(name) && Readable(name)) {
        cTextEdit* editor = host_.FindByFileName(name);
        if (!editor) {
            host_.OpenFile(name, 1);
            // OpenFile returns nothing, so a second lookup tells whether an editor now shows the
            // file.
            editor = host_.FindByFileName(name);
        }
        if (editor) return editor;
    }
    return host_.GetDebugEditor();
}

void cTextMessage::PutEditorCaretOnCurrent(cTextEdit& editor) {
    const sError* current = list_.Current();
    if (!current) return;
    editor.SetCaret(std::max(current->line - 1, 0), std::max(current->column - 1, 0));
}

void cTextMessage::HighlightLineInEditor(cTextEdit& editor) {
    const sError* current = list_.Current();
    if (!current) return;
    const int line = std::max(current->line - 1, 0);
    const EditorMarkColours colours = editorLooks_.MarkColours();
    editor.Editor().AddHighlight(PackPosition(line, 0), PackPosition(line + 1, 0), colours.currentMessageBackground,
                                 colours.currentMessageText, true);
}

// Call this after currentEditor_ is set. It clears the marks of the editor left behind; when the
// editor is the same, its fresh marks stay.
void cTextMessage::TakeAsPreviousEditor() {
    if (previousEditor_ == currentEditor_) return;
    if (previousEditor_) previousEditor_->ClearAllRanges();
    previousEditor_ = currentEditor_;
}

void cTextMessage::HighlightBreakpoints(cTextEdit* editor) {
    if (editor) editor->HighlightBreakpoints();
}

void cTextMessage::ShowExecutionCursor(cTextEdit& editor, const ExecutionPointView& point) {
    int endLine = point.line;
    int endColumn = point.column;
    // The end starts as a copy of the point and is moved on by one character, so the highlight
    // covers just that character.
    editor.NextCharPosition(endLine, endColumn);
    editor.RemoveRangeAt(point.line, point.column);
    editor.AddExecutionHighlight(point.line, point.column, endLine, endColumn);
}

void cTextMessage::ReshowExecutionPoint(bool flag) {
    const ExecutionPointView point = host_.ExecutionPoint();
    const int mode = host_.Mode();
    if (point.file.Text()[0] == '\0' || mode == 0) return;
    // The editor is fetched before the flag and mode are tested, so with flag 1 it may be opened
    // even if no cursor is then drawn.
    cTextEdit* editor = host_.GetEditor(point.file.Text(), 1);
    if (editor && flag && mode == 1) ShowExecutionCursor(*editor, point);
}

// ---- input

void cTextMessage::mousePressEvent(QMouseEvent* event) {
    // The base class places the caret from the click, and the row is read from that caret, so this
    // call comes first.
    cTextCircular::mousePressEvent(event);
    list_.SelectRow(ListRowOfCaret());
    currentEditor_ = GetMessageEditor();
    if (currentEditor_) {
        // Clearing removes the breakpoint marks as well, so they are put back before the entry's
        // line is marked.
        currentEditor_->ClearAllRanges();
        HighlightBreakpoints(currentEditor_);
        HighlightLineInEditor(*currentEditor_);
        TakeAsPreviousEditor();
    }
    ShowCurrent();
}

void cTextMessage::mouseDoubleClickEvent(QMouseEvent* event) {
    cTextCircular::mouseDoubleClickEvent(event);
    GoToCurrentLine();
}

// The editor of the current entry comes forward with its caret on the entry.
void cTextMessage::GoToCurrentLine() {
    currentEditor_ = GetMessageEditor();
    if (currentEditor_) {
        currentEditor_->ClearAllRanges();
        host_.ActivateFrame(*currentEditor_);
        TakeAsPreviousEditor();
    }
    ShowCurrent();
}

void cTextMessage::focusOutEvent(QFocusEvent* event) {
    cTextCircular::focusOutEvent(event);
    if (!currentEditor_) return;
    currentEditor_->ClearAllRanges();
    // The entry's line mark was cleared above; the breakpoints and the execution cursor take its
    // place, and only the caret stays on the entry.
    HighlightBreakpoints(GetMessageEditor());
    ReshowExecutionPoint(true);
    // The calls above can open editors through the host, so the guarded pointer is tested again.
    if (currentEditor_) PutEditorCaretOnCurrent(*currentEditor_);
    TakeAsPreviousEditor();
}

void cTextMessage::keyPressEvent(QKeyEvent* event) {
    // The window does not move its caret by keyboard; F1 shows the help and
    // Enter goes to the line, as a double-click does.
    switch (event->key()) {
    case Qt::Key_F1: ShowHelpText(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: GoToCurrentLine(); break;
    default: break;
    }
}

void cTextMessage::ShowHelpText() {
    const sError* current = list_.Current();
    if (!current) return;
    const std::string text = current->help.empty() ? NumberedText(kMsgNoHelpText) : current->help;
    boxes_.Show({this, text, host_.ApplicationCaption(), vl::BoxKind::Plain, vl::BoxButtons::Ok});
}

// ---- commands

void cTextMessage::NextMessage() {
    list_.NextMessage();
    ShowNewCurrentEntry();
}

void cTextMessage::PreviousMessage() {
    list_.PreviousMessage();
    ShowNewCurrentEntry();
}

// After the current entry moved: its editor comes forward with the entry's
// line marked, and the row is shown here.
void cTextMessage::ShowNewCurrentEntry() {
    currentEditor_ = GetMessageEditor();
    if (currentEditor_) {
        // If activation takes the focus from this window, focusOutEvent clears the editor's
        // ranges. The line is therefore marked after it.
        currentEditor_->ClearAllRanges();
        host_.ActivateFrame(*currentEditor_);
        // Activating the frame may have closed the editor (guarded pointer).
        if (currentEditor_) HighlightLineInEditor(*currentEditor_);
        TakeAsPreviousEditor();
    }
    ShowCurrent();
}

void cTextMessage::closeEvent(QCloseEvent* event) {
    if (currentEditor_) {
        currentEditor_->ClearAllRanges();
        TakeAsPreviousEditor();
    }
    const ExecutionPointView point = host_.ExecutionPoint();
    if (point.file.Text()[0] != '\0' && host_.Mode() == 1) {
        // This lookup opens nothing: an execution point in a file without an editor gets no cursor
        // here.
        if (cTextEdit* editor = host_.FindByFileName(point.file.Text())) {
            ShowExecutionCursor(*editor, point);
            HighlightBreakpoints(GetMessageEditor());
        }
    }
    // With both pointers null, a focusOutEvent that comes after closing returns before it touches
    // an editor.
    ForgetEditors();
    cTextCircular::closeEvent(event);
}

bool cTextMessage::Command(int id) {
    switch (id) {
    case vl::kCmHelp: ShowHelpText(); return true;
    case vl::kCmNextMessage: NextMessage(); return true;
    case vl::kCmPreviousMessage: PreviousMessage(); return true;
    default: return cTextCircular::Command(id);
    }
}

bool cTextMessage::HandlesCommand(int id) const {
    // These three ids must match those in Command and CommandEnabled. They stay enabled for an
    // empty list too, where the help command shows no box.
    return id == vl::kCmHelp || id == vl::kCmNextMessage || id == vl::kCmPreviousMessage ||
           cTextCircular::HandlesCommand(id);
}

bool cTextMessage::CommandEnabled(int id) const {
    if (id == vl::kCmHelp || id == vl::kCmNextMessage || id == vl::kCmPreviousMessage) return true;
    return cTextCircular::CommandEnabled(id);
}
