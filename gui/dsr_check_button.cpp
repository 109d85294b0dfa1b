/*
 * Turns a click into StateShown; setChecked alone announces nothing, so code that sets the box
 * calls ShowState itself.
 */
#include "dsr_check_button.h"

TDSRCheckButton::TDSRCheckButton(QWidget* parent) : QCheckBox(parent) {
    connect(this, &QCheckBox::clicked, this, &TDSRCheckButton::ShowState);
}

void TDSRCheckButton::ShowState() { Q_EMIT StateShown(isChecked()); }
