// The text the progress box shows, read from its label as the user sees it.
#pragma once
#include <QLabel>
#include <QString>

#include "progress_box.h"

inline QString ShownText(const cDlgMsg& box) {
    const QLabel* label = box.findChild<QLabel*>("text101");
    return label ? label->text() : QString();
}
