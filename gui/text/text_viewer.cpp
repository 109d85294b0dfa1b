/*
 * Adds copying, find-next and go-to-line to the text pane, passing the work to the core and other
 * command ids to cTextDisplay.
 */
#include "text_viewer.h"

cTextViewer::cTextViewer(const MakeCore& make, TextWindowsState& shared, const TextLookSource& look, Beeper& beeper,
                         FunctionLookup& lookup, ViewerDialogs& dialogs, QWidget* parent)
    : cTextDisplay(shared, look, beeper, lookup, parent), dialogs_(dialogs), core_(make(*this, Shared())) {
    // Setup waits for the constructor body, because Core() dereferences core_, which is
    // initialized last.
    Setup();
}

void cTextViewer::Copy() {
    // With nothing selected the clipboard keeps its contents.
    if (core_->HasSelection()) PutOnClipboard([this] { return core_->SelectedText(); });
}

bool cTextViewer::Command(int id) {
    switch (id) {
    case vl::kCmEditFindNext: core_->CmEditFindNext(); return true;
    case vl::kCmGotoLine: core_->CmGotoLine(dialogs_); return true;
    default: return cTextDisplay::Command(id);
    }
}

bool cTextViewer::HandlesCommand(int id) const {
    return id == vl::kCmEditFindNext || id == vl::kCmGotoLine || cTextDisplay::HandlesCommand(id);
}

bool cTextViewer::CommandEnabled(int id) const {
    if (id == vl::kCmEditFindNext || id == vl::kCmGotoLine) {
        return FocusInsideWidget(*this);
    }
    return cTextDisplay::CommandEnabled(id);
}
