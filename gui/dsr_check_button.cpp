#include "dsr_check_button.h"

#include "comm_dialogs.h"

TDSRCheckButton::TDSRCheckButton(QWidget* parent) : QCheckBox(parent) {
    connect(this, &QCheckBox::clicked, this, &TDSRCheckButton::ShowState);
}

void TDSRCheckButton::ShowState() {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* dialog = qobject_cast<cDlgTargetOpt*>(up)) {
            dialog->ShowDetection(isChecked());
            return;
        }
}

