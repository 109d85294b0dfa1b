// cTextViewer: the editable text pane over a line buffer (not owned). Its
// logic is cTextViewerCore; the widget adds the clipboard and the find-next
// and go-to commands.
#pragma once
#include <functional>
#include <memory>

#include "text_display.h"
#include "textviewer_core.h"

class cTextViewer : public cTextDisplay {
    Q_OBJECT
public:
    cTextViewer(cBufLine& buffer, TextWindowsState& shared, const TextLookSource& look, Beeper& beeper,
                FunctionLookup& lookup, vl::MessageBoxes& boxes, ViewerDialogs& dialogs, QWidget* parent = nullptr);

    cTextDisplayCore& Core() override { return *core_; }
    cTextViewerCore& Viewer() { return *core_; }

    void Copy() override;
    void Undo() override { core_->Undo(); }
    void Redo() override { core_->Redo(); }
    // Inserts the clipboard's text at the position; the position after it.
    int32_t PasteAt(int32_t position);
    // The find dialog and a search (the edit frame's find command).
    void SearchWithDialog() { core_->SearchWithDialog(dialogs_); }

    bool Command(int id) override;
    bool HandlesCommand(int id) const override;
    bool CommandEnabled(int id) const override;

    // A change of the text: by default repaints it and updates the bar.
    virtual void TextChanged(int32_t start, int32_t oldEnd, int32_t newEnd, int32_t repaintEnd);

protected:
    // A viewer whose logic is a subclass of the viewer's (the editor's),
    // made over this widget's surface.
    using MakeCore = std::function<std::unique_ptr<cTextViewerCore>(TextSurface& surface, TextWindowsState& shared)>;
    cTextViewer(const MakeCore& make, TextWindowsState& shared, const TextLookSource& look, Beeper& beeper,
                FunctionLookup& lookup, ViewerDialogs& dialogs, QWidget* parent);
    ViewerDialogs& Dialogs() { return dialogs_; }

private:
    class Logic final : public cTextViewerCore {
    public:
        Logic(cTextViewer& owner, cBufLine& buffer, vl::MessageBoxes& boxes);
        void TextChanged(int32_t start, int32_t oldEnd, int32_t newEnd, int32_t repaintEnd) override {
            owner_.TextChanged(start, oldEnd, newEnd, repaintEnd);
        }
        void BaseTextChanged(int32_t start, int32_t oldEnd, int32_t newEnd, int32_t repaintEnd) {
            cTextViewerCore::TextChanged(start, oldEnd, newEnd, repaintEnd);
        }

    private:
        cTextViewer& owner_;
    };

    ViewerDialogs& dialogs_;
    std::unique_ptr<cTextViewerCore> core_;
};
