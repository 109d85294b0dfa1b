// The display options, download parameters and tip-of-the-day dialogs
// (Designer forms dispopt_dialog.ui, download_dialog.ui, tip_dialog.ui).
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
class DIALOG_DOWNL;
class DIALOG_TIP;
}  // namespace Ui

inline constexpr uint32_t kDisplayOptionsHelp = 0x1000F00;
inline constexpr uint32_t kDownloadParametersHelp = 0x1002000;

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

struct DownloadDialogLinks {
    vl::IdeSettings& settings;            // the four texts
    vl::DownloadParameters& parameters;   // the parsed values and the layout flag
    std::string programDirectory;         // where the file choosers start
    std::string caption;                  // of the message boxes
    QWidget* mainWindow;                  // owner of the file choosers
    vl::MessageBoxes& boxes;
};

// Edits the four download addresses; loads and saves them as ".DLC" files.
// Nothing in the environment opens it.
class cDlgDownload : public cDialogOpt {
    Q_OBJECT
public:
    cDlgDownload(QWidget* parent, vl::DialogHelp& help, vl::OptionChoosers& choosers, DownloadDialogLinks links);
    ~cDlgDownload() override;
    bool CanClose() override;
    // Commands 2106 and 2105.
    void LoadParameters();
    void SaveParameters();

private:
    vl::DownloadTexts TextsOfControls() const;
    void ShowTexts(const vl::DownloadTexts& texts);
    void ShowBadAddress();
    void ShowCannotOpen(const std::string& file);

    std::unique_ptr<Ui::DIALOG_DOWNL> ui_;
    vl::OptionChoosers& choosers_;
    DownloadDialogLinks links_;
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
