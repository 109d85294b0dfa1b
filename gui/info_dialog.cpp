/*
 * Sets up the form and fills each label whose name ends in a text's id, such as "text101"; texts
 * without a label are passed over.
 */
#include "info_dialog.h"

#include <QLabel>

#include "ui_info_dialog.h"

cDlgInfo::cDlgInfo(QWidget* parent, vl::DialogHelp& help, const vl::CompileInfoSource& source)
    : cDialogOpt(parent, help, kInfoHelpContext), ui_(std::make_unique<Ui::DIALOG_INFO>()) {
    ui_->setupUi(this);
    BindButtons();
    for (const auto& [id, text] : vl::CompileInfoTexts(source))
        if (auto* label = findChild<QLabel*>(QString("text%1").arg(id))) label->setText(QString::fromStdString(text));
}

// Defined here because deleting the form needs its full type, which the header only declares.
cDlgInfo::~cDlgInfo() = default;
