// The panes of the function dialog: cHelpDisp, a read-only ring of rows for
// the description texts, and cHelpView, the small editor of one argument
// over a line buffer of its own. Both take their font and colours from the
// library lookup window's settings.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "text_circular.h"
#include "text_edit.h"

class cHelpDisp : public cTextCircular {
    Q_OBJECT
public:
    cHelpDisp(int rows, int columns, bool scrollBars, TextWindowsState& shared, const TextLookSource& look,
              Beeper& beeper, FunctionLookup& lookup, vl::MessageBoxes& boxes, QWidget* parent = nullptr);

    // Replaces the text: one row per LF-separated line, each at most 511 characters.
    void SetText(const std::string& text);
    void ApplySettings() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    bool scrollBars_;
};

// What the argument editor is made with: a buffer list and views of its own,
// so that it never shows among the program's editors, and quiet stand-ins
// for the file, find and replace dialogs.
class HelpViewServices {
public:
    HelpViewServices(TextWindowsState& shared, const TextLookSource& look, Beeper& beeper, FunctionLookup& lookup,
                     vl::MessageBoxes& boxes, std::function<void(uint32_t)> showHelp);
    ~HelpViewServices();
    EditorServices& Services() { return *services_; }
    const TextLookSource& Look() const { return look_; }

private:
    struct Parts;
    const TextLookSource& look_;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<EditorServices> services_;
};

class cHelpView : public cTextEdit {
    Q_OBJECT
public:
    cHelpView(HelpViewServices& services, QWidget* parent = nullptr);

    // Replaces the whole text; the change is not one the user can undo.
    void SetText(const std::string& text);
    // The lines joined with LF.
    std::string GetEditorText();
    void ApplySettings() override;

private:
    const TextLookSource& look_;
};
