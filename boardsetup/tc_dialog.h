// The "Configure Targetless Compilation" dialog: the user picks a board from
// the stored lists, describes a new one or takes one from a TTI file, and the
// chosen board's numbers go back in the caller's record. What it decides
// without drawing lives in the data layer (board_lists, board_rules,
// tti_file); this class shows it and forwards input. Its handlers keep the
// names of the dialog's events.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "board_lists.h"
#include "envsettings.h"
#include "prompts.h"
#include "registry.h"

class QButtonGroup;
class QComboBox;
class QMenu;
class QAction;

namespace Ui {
class TTCDialog;
}

namespace vl::boardsetup {

class TTTIForm;

class TTCDialog : public QDialog {
    Q_OBJECT
public:
    // `registryBase` ends with "\"; the lists live in the settings file at
    // `settingsFile`. The record is filled on OK only.
    TTCDialog(BoardSetupPrompts& prompts, std::string registryBase, TargetlessBoardConfig* record,
              QWidget* owner, char decimalSeparator, std::string settingsFile);
    ~TTCDialog() override;

    // Shows the dialog modally (through the prompts); the modal result.
    int Execute();

    int SpecifyIndex() const;
    void SetSpecifyIndex(int index);
    QString BoardTypeText() const;

    // Handlers, also run by tests.
    void FormShow();
    void SpecifyClick(int index);
    void BoardTypeChange();
    void NBOkClick();
    void NBCancelClick();
    void BoardIDMenuPopup();
    void Delete1Click();
    void CPUIdChange();
    void SaveButtonClick();
    void OpenTtiFile();
    bool OpenAnotherFile();
    void OkButtonClick();
    void CancelButtonClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TTCDialogProbe;

    void EnterSelectMode();
    void EnterNewBoardMode();
    void EnableParameterFields(bool enable);
    bool CanSaveTti() const;
    bool ValidateNewBoard();
    void AddNewBoard();
    void SetBoardMenu(bool on);
    void FollowSelectedBoard();

    void CrystalSpeedChange();
    void RAMSizeChange();
    void FlashSizeChange();
    bool CrystalSpeedExit();
    bool RAMSizeExit();
    bool FlashSizeExit();
    void AddVal(QComboBox* field);

    void ShowCrystalSpeedError();
    void ShowEntryError(const std::string& field);
    void Say(const std::string& text, const std::string& caption);
    bool Ask(const std::string& text, const std::string& caption);

    bool FormCloseQuery(int result);
    void FormClose(int result);

    bool LoadIntoViewer(const std::string& path);
    void ShowBoardItems();
    void ShowValueItems(QComboBox* field, const std::vector<std::string>& items);
    void ApplyTtiFile(const std::string& path);
    std::vector<std::string>* ItemsOf(QComboBox* field);

    BoardSetupPrompts& prompts_;
    std::string registryBase_;
    TargetlessBoardConfig* record_;
    char separator_;
    RegistryStore store_;
    BoardRegistry registry_;
    BoardLists lists_;
    std::string currentBoardId_;
    std::string currentCpuId_;

    std::unique_ptr<Ui::TTCDialog> ui_;
    QButtonGroup* specify_ = nullptr;
    QMenu* boardIdMenu_ = nullptr;
    QAction* delete1_ = nullptr;
    TTTIForm* viewer_ = nullptr;
    bool boardMenuOn_ = false;
    bool shown_ = false;
    bool closed_ = false;
};

// The decimal separator of the user's locale ('.' when it is not one byte).
char SystemDecimalSeparator();

}  // namespace vl::boardsetup
