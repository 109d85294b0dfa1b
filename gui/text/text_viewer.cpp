#include "text_viewer.h"

#include <QApplication>

#include "wait_cursor.h"

cTextViewer::Logic::Logic(cTextViewer& owner, cBufLine& buffer, vl::MessageBoxes& boxes)
    : cTextViewerCore(owner, owner.Shared(), DefaultWordClasses(), buffer, boxes), owner_(owner) {}

cTextViewer::cTextViewer(cBufLine& buffer, TextWindowsState& shared, const TextLookSource& look, Beeper& beeper,
                         FunctionLookup& lookup, vl::MessageBoxes& boxes, ViewerDialogs& dialogs, QWidget* parent)
    : cTextDisplay(shared, look, beeper, lookup, parent),
      dialogs_(dialogs),
      core_(std::make_unique<Logic>(*this, buffer, boxes)) {
    Setup();
}

cTextViewer::cTextViewer(const MakeCore& make, TextWindowsState& shared, const TextLookSource& look, Beeper& beeper,
                         FunctionLookup& lookup, ViewerDialogs& dialogs, QWidget* parent)
    : cTextDisplay(shared, look, beeper, lookup, parent), dialogs_(dialogs), core_(make(*this, Shared())) {
    Setup();
}

void cTextViewer::TextChanged(int32_t start, int32_t oldEnd, int32_t newEnd, int32_t repaintEnd) {
    if (auto* logic = dynamic_cast<Logic*>(core_.get())) logic->BaseTextChanged(start, oldEnd, newEnd, repaintEnd);
}

void cTextViewer::Copy() {
    if (core_->HasSelection()) PutOnClipboard([this] { return core_->SelectedText(); });
}

int32_t cTextViewer::PasteAt(int32_t position) {
    const std::string text = ClipboardText();
    if (text.empty()) return position;
    vl::WaitCursorScope busy;
    return core_->PasteAt(position, text);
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
