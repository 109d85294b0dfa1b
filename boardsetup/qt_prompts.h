// The board-setup dialog's prompts on Qt: message boxes, modal runs and
// Qt's file dialogs.
#pragma once
#include <QString>

#include "prompts.h"

namespace vl::boardsetup {

class QtPrompts final : public BoardSetupPrompts {
public:
    bool Message(QWidget* parent, const std::string& text, const std::string& caption, Buttons buttons) override;
    int RunModal(QDialog& dialog) override;
    bool RunViewer(TTTIForm& viewer) override;
    std::optional<std::string> ChooseOpenFile(QWidget* parent, const std::string& folder,
                                              const std::string& filter) override;
    std::optional<std::string> ChooseSaveFile(QWidget* parent, const std::string& folder,
                                              const std::string& filter, const std::string& defaultSuffix) override;
};

// A filter of "description|patterns|..." pairs as Qt's file dialogs take it
// ("TTI Files (*.TTI);;..."); a description that shows its patterns already
// is kept as it is.
QString QtFileFilter(const std::string& pairs);

}  // namespace vl::boardsetup
