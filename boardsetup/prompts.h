// Everything the board-setup dialog asks of the user outside its own window:
// message boxes, the modal runs of the dialog and of the TTI viewer, and the
// file choosers. The library answers with Qt's; tests answer from a script.
#pragma once
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vl::boardsetup {

class TTTIForm;

class BoardSetupPrompts {
public:
    enum class Buttons { Ok, OkCancel };
    virtual ~BoardSetupPrompts() = default;

    // Shows a message; true when it was answered with OK.
    virtual bool Message(QWidget* parent, const std::string& text, const std::string& caption,
                         Buttons buttons) = 0;
    // Runs the dialog modally; its result (QDialog::Accepted or Rejected).
    virtual int RunModal(QDialog& dialog) = 0;
    // Runs the TTI viewer modally; true when it ended with OK.
    virtual bool RunViewer(TTTIForm& viewer) = 0;
    // A file to open or to save, starting in `folder`; nothing when cancelled.
    virtual std::optional<std::string> ChooseOpenFile(QWidget* parent, const std::string& folder,
                                                      const std::string& filter) = 0;
    virtual std::optional<std::string> ChooseSaveFile(QWidget* parent, const std::string& folder,
                                                      const std::string& filter,
                                                      const std::string& defaultSuffix) = 0;
};

}  // namespace vl::boardsetup
