/*
 * Connects Qt's keys, clipboard and commands, and the debugger's calls, to a logic object that
 * does the editing and that this widget reaches through editor_. A key passes through a fixed
 * chain: the window's own keys, plain Insert and Delete, typed characters, then the base viewer.
 * An xErr raised by a typed character or by one of the commands handled here ends in a message
 * box. Debugger calls bring line and column counted from 0, and these are packed into one position
 * before they reach the logic.
 */
#include "text_edit.h"

#include <QApplication>
#include <QKeyEvent>

#include "debug_info_store.h"
#include "wait_cursor.h"
#include "xerr.h"

namespace {

// The character code of a key the editor types: Backspace 8, Enter 13,
// Tab 9, Escape 27, Latin-1 characters from 32 on; -1 for others.
int CharacterCode(const QKeyEvent& event) {
    // Shift is left out of the test, since shifted letters are ordinary text. It comes before the
    // switch, so Ctrl+Enter gives -1 and not 13.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return -1;
    switch (event.key()) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Escape: return 27;
    default: break;
    }
    const QString text = event.text();
    if (text.size() != 1) return -1;
    const char16_t unit = text.at(0).unicode();
    // The upper bound lets keyPressEvent narrow the code to unsigned char without loss: é (0xE9)
    // gives 233, the euro sign (0x20AC) gives -1.
    return unit >= 32 && unit <= 0xFF && unit != 0x7F ? unit : -1;
}

}  // namespace

// A core that remembers its widget, so that Of() can get from a core in the view ring back to the
// window showing it.
class cTextEdit::Logic final : public cTextEditCore {
public:
    Logic(cTextEdit* owner, TextSurface& surface, TextWindowsState& shared, cEditViews& views, const char* path)
        : cTextEditCore(surface, shared, DefaultWordClasses(), views, path), owner_(owner) {}
    cTextEdit* Owner() const { return owner_; }

private:
    cTextEdit* owner_;
};

// The factory captures this before the base classes are constructed, so Logic may only store the
// pointer at that point.
cTextEdit::cTextEdit(EditorServices& services, const char* path, QWidget* parent)
    : cTextEdit(services,
                [this, &services, path](TextSurface& surface, TextWindowsState& shared) {
                    return std::make_unique<Logic>(this, surface, shared, services.views, path);
                },
                parent) {}

// The downcast of Viewer() is unchecked: make has to return a cTextEditCore. editor_ must stay
// declared before seam_, which binds to *editor_.
cTextEdit::cTextEdit(EditorServices& services, const MakeCore& make, QWidget* parent)
    : cTextViewer(make, services.shared, services.looks, services.beeper, services.lookup, services.dialogs, parent),
      services_(services),
      editor_(static_cast<cTextEditCore*>(&Viewer())),
      seam_(*editor_) {
    viewport()->setCursor(Qt::IBeamCursor);
    // Leads to ApplySettings, which reads services_ and editor_, so it has to wait until both are
    // initialised.
    SetupWithSettings();
    editor_->SetCaretShape(true, false);
}

cTextEdit::~cTextEdit() = default;

// Answers null for a core that is not a Logic, and callers have to allow for that.
cTextEdit* cTextEdit::Of(cTextEditCore* core) {
    auto* logic = dynamic_cast<Logic*>(core);
    return logic ? logic->Owner() : nullptr;
}

void cTextEdit::SetKind(int kind) {
    editor_->SetKind(kind);
    // Starts at the next view and stops after this one, so from A in a ring A, B, C the order is
    // B, C, A; a lone view linked to itself is still handled once.
    for (cTextEditCore* view = editor_->RingNext();; view = view->RingNext()) {
        if (cTextEdit* widget = Of(view)) widget->ApplySettings();
        if (view == editor_) break;
    }
}

void cTextEdit::ApplySettings() {
    const TextLook look = EditorLookOfKind(services_.looks, editor_->Kind());
    SetColors(look.foreground, look.background, look.selectionForeground, look.selectionBackground);
    SetFont(look.font);
}

void cTextEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) ApplySettings();
    cTextViewer::changeEvent(event);
}

// ---- keys and clipboard

void cTextEdit::keyPressEvent(QKeyEvent* event) {
    if (WindowKey(*event)) return;
    // Insert or Delete with a modifier falls through: CharacterCode refuses Delete's 0x7F, so
    // Shift+Delete reaches the base viewer.
    const bool plain = !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier));
    if (plain && (event->key() == Qt::Key_Insert || event->key() == Qt::Key_Delete)) {
        editor_->EvKeyDown(event->key() == Qt::Key_Insert ? EditKey::Insert : EditKey::Delete);
        return;
    }
    const int code = CharacterCode(*event);
    if (code < 0) {
        cTextViewer::keyPressEvent(event);
        return;
    }
    try {
        // Ignoring the event lets Qt offer an unused character to the parent widget.
        if (!editor_->EvChar(static_cast<unsigned char>(code))) event->ignore();
    } catch (xErr& error) {
        error.ShowError(services_.views.Boxes());
    }
}

void cTextEdit::Cut() {
    // The copy comes first: if PutOnClipboard raises xNoMem, the text has not yet been removed.
    if (!editor_->Locked() && editor_->HasSelection()) {
        const std::string selected = editor_->SelectedText();
        PutOnClipboard([&selected] { return selected; });
    }
    editor_->Cut();
}

void cTextEdit::Paste() {
    // A locked editor beeps before the clipboard is read; an empty clipboard returns silently and
    // leaves the selection alone.
    if (editor_->Locked()) {
        Beeps().Beep();
        return;
    }
    const std::string text = ClipboardText();
    if (text.empty()) return;
    vl::WaitCursorScope busy;
    editor_->Paste(text);
}

// ---- commands

bool cTextEdit::Command(int id) {
    try {
        switch (id) {
        case vl::kCmEditReplace: editor_->CmEditReplace(services_.replace); return true;
        case vl::kCmHelp: services_.help.ShowHelp(kEditorHelpContext); return true;
        default: break;
        }
    } catch (xErr& error) {
        // Still answers true, because the command belonged to this window even though it failed.
        error.ShowError(services_.views.Boxes());
        return true;
    }
    return cTextViewer::Command(id);
}

// The ids here must match those in Command and CommandEnabled; an id added to only one of them
// would be offered but not run, or the reverse.
bool cTextEdit::HandlesCommand(int id) const {
    switch (id) {
    case vl::kCmEditReplace:
    case vl::kCmHelp: return true;
    default: return cTextViewer::HandlesCommand(id);
    }
}

bool cTextEdit::CommandEnabled(int id) const {
    switch (id) {
    case vl::kCmEditReplace:
    case vl::kCmHelp: return true;
    default: return cTextViewer::CommandEnabled(id);
    }
}

// ---- the debugger's view

void cTextEdit::GetCaret(int& line, int& index) {
    const int32_t caret = editor_->GetCaret();
    line = PositionLine(caret);
    index = PositionIndex(caret);
}

// The end position is exclusive, so column 4 marks the range from 4 up to 5, a single character.
void cTextEdit::ColourBreakpointCharacter(int line, int column) {
    const EditorMarkColours colours = services_.looks.MarkColours();
    editor_->AddHighlight(PackPosition(line, column), PackPosition(line, column + 1), colours.breakpointBackground,
                          colours.breakpointText, true);
}

void cTextEdit::RemoveRangeAt(int line, int column) { editor_->RemoveHighlight(PackPosition(line, column), true); }

void cTextEdit::SetCaret(int line, int index) { editor_->SetCaret(PackPosition(line, index)); }

void cTextEdit::NextCharPosition(int& line, int& index) {
    const int32_t next = editor_->NextCharPosition(PackPosition(line, index));
    line = PositionLine(next);
    index = PositionIndex(next);
}

// Only the column of the display position is returned; its line is dropped.
int cTextEdit::BufferToDisplay(int line, int index, int startColumn) {
    return PositionIndex(editor_->BufferToDisplay(PackPosition(line, index), 0, startColumn));
}

void cTextEdit::AddExecutionHighlight(int line, int index, int endLine, int endIndex) {
    const EditorMarkColours colours = services_.looks.MarkColours();
    editor_->AddHighlight(PackPosition(line, index), PackPosition(endLine, endIndex), colours.executionBackground,
                          colours.executionText, true);
}

// Buffers made by the shell's store hold the watch lists; others (a tool's
// store that keeps nothing) have none.
WatchListStore* cTextEdit::GetDebugInfo() { return dynamic_cast<vl::DebugInfoLists*>(&editor_->GetDebugInfo()); }

void cTextEdit::HighlightBreakpoints() {
    const std::string name = editor_->GetFileName();
    for (const bp& breakpoint : services_.breakpoints)
        if (breakpoint.fileName.Text() == name && breakpoint.line > 0 && breakpoint.column > 0)
            ColourBreakpointCharacter(breakpoint.line - 1, breakpoint.column - 1);
}
