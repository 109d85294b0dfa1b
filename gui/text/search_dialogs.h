// The find, replace and go-to dialogs of the text windows (Designer forms
// find_dialog.ui, replace_dialog.ui, goto_dialog.ui; the widgets are named
// after the controls they are). They read and fill the search state and the
// histories the text windows share.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "textedit_core.h"
#include "textviewer_core.h"

namespace Ui {
class FindDialog;
class ReplaceDialog;
class GotoDialog;
}  // namespace Ui

// Shows help at a context number (the shell's help).
using HelpRequest = std::function<void(uint32_t context)>;

inline constexpr uint32_t kFindHelpContext = 0x1000000;
inline constexpr uint32_t kReplaceHelpContext = 0x1000100;
inline constexpr uint32_t kGotoHelpContext = 0x1000200;

class cDlgFind : public QDialog {
    Q_OBJECT
public:
    cDlgFind(TextWindowsState& state, HelpRequest help, QWidget* parent = nullptr);
    ~cDlgFind() override;
    // Only OK takes the text and options.
    void done(int result) override;

private:
    std::unique_ptr<Ui::FindDialog> ui_;
    TextWindowsState& state_;
};

class cDlgReplace : public QDialog {
    Q_OBJECT
public:
    cDlgReplace(TextWindowsState& state, bool hasSelection, HelpRequest help, QWidget* parent = nullptr);
    ~cDlgReplace() override;
    bool ReplaceAll() const { return replaceAll_; }
    // OK and Cancel alike take the texts and options.
    void done(int result) override;

private:
    std::unique_ptr<Ui::ReplaceDialog> ui_;
    TextWindowsState& state_;
    bool replaceAll_ = false;
};

class cDlgGoto : public QDialog {
    Q_OBJECT
public:
    explicit cDlgGoto(HelpRequest help, QWidget* parent = nullptr);
    ~cDlgGoto() override;
    void done(int result) override;
    // The text typed, taken on OK; the viewer reads the line number from it.
    const std::string& TakenText() const { return text_; }

private:
    std::unique_ptr<Ui::GotoDialog> ui_;
    std::string text_;
};

// The dialogs run modally over a parent window: what viewers and editors use.
class QtSearchDialogs final : public ViewerDialogs, public ReplaceDialog {
public:
    QtSearchDialogs(QWidget* parent, HelpRequest help) : parent_(parent), help_(std::move(help)) {}
    bool RunFind(TextWindowsState& state) override;
    std::optional<std::string> RunGoto() override;
    bool RunReplace(TextWindowsState& state, bool hasSelection, bool& replaceAll) override;

private:
    QWidget* parent_;
    HelpRequest help_;
};
