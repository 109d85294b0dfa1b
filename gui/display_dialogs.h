// The display options and tip-of-the-day dialogs (Designer forms
// dispopt_dialog.ui, tip_dialog.ui).
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "dialog_opt.h"
#include "ide_settings.h"
#include "msgbox.h"
#include "option_host.h"
#include "option_rules.h"
#include "tip_file.h"

namespace Ui {
class DIALOG_DISPOPT;
class DIALOG_TIP;
}  // namespace Ui

inline constexpr uint32_t kDisplayOptionsHelp = 0x1000F00;

// Chooses the font or a colour of one item of one window kind; OK applies
// the choice and keeps the dialog open, Cancel closes it.
class cDlgDispOpt : public cDialogOpt {
    Q_OBJECT
public:
    cDlgDispOpt(QWidget* parent, vl::OptionDialogsHost& host, vl::OptionChoosers& choosers,
                vl::IdeSettings& settings);
    ~cDlgDispOpt() override;
    // Applies the chosen item; never agrees to close.
    bool CanClose() override;
    // List 102 from the kind chosen in list 101.
    void FillItems();

private:
    void ChooseFontSetting(vl::WindowLook& look);
    void ChooseColorSetting(vl::ColorSetting& setting);

    std::unique_ptr<Ui::DIALOG_DISPOPT> ui_;
    vl::OptionDialogsHost& host_;
    vl::OptionChoosers& choosers_;
    vl::IdeSettings& settings_;
};

// One tip at a time from the tips file, stepping forward and back.
class TTipOfTheDayDialog : public QDialog {
    Q_OBJECT
public:
    TTipOfTheDayDialog(QWidget* parent, const vl::TipsFileChoice& file);
    ~TTipOfTheDayDialog() override;
    void NextTip();
    void PreviousTip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(const vl::ShownTip& tip);
    void ShowScrollBarAsNeeded();

    std::unique_ptr<Ui::DIALOG_TIP> ui_;
    vl::TipFile file_;
};
