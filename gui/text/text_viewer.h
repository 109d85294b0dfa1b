// cTextViewer: the editable text pane over a line buffer, the base of the
// source editor (cTextEdit). Its logic is a cTextViewerCore that the
// subclass makes; the widget adds the clipboard and the find-next and go-to
// commands.
#pragma once
#include <functional>
#include <memory>

#include "text_display.h"
#include "textviewer_core.h"

class cTextViewer : public cTextDisplay {
    Q_OBJECT
public:
    cTextDisplayCore& Core() override { return *core_; }
    cTextViewerCore& Viewer() { return *core_; }

    void Copy() override;
    void Undo() override { core_->Undo(); }
    void Redo() override { core_->Redo(); }
    // The find dialog and a search (the edit frame's find command).
    void SearchWithDialog() { core_->SearchWithDialog(dialogs_); }

    bool Command(int id) override;
    bool HandlesCommand(int id) const override;
    bool CommandEnabled(int id) const override;

protected:
    // The logic is made over this widget's surface.
    using MakeCore = std::function<std::unique_ptr<cTextViewerCore>(TextSurface& surface, TextWindowsState& shared)>;
    cTextViewer(const MakeCore& make, TextWindowsState& shared, const TextLookSource& look, Beeper& beeper,
                FunctionLookup& lookup, ViewerDialogs& dialogs, QWidget* parent);

private:
    ViewerDialogs& dialogs_;
    std::unique_ptr<cTextViewerCore> core_;
};
