// The compile information dialog (Designer form info_dialog.ui, command
// 109): the memory use and the speed of the last compile. It only shows;
// its texts come from CompileInfoTexts.
#pragma once
#include <memory>

#include "compile_info.h"
#include "dialog_opt.h"

namespace Ui {
class DIALOG_INFO;
}

inline constexpr uint32_t kInfoHelpContext = 0x1000E00;

class cDlgInfo : public cDialogOpt {
    Q_OBJECT
public:
    cDlgInfo(QWidget* parent, vl::DialogHelp& help, const vl::CompileInfoSource& source);
    ~cDlgInfo() override;

private:
    std::unique_ptr<Ui::DIALOG_INFO> ui_;
};
