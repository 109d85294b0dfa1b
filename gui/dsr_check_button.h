// The processor-detection box of the communications options: its own click
// (and the dialog's set-up) sets the caption of the group around it and the
// description beside it.
#pragma once
#include <QCheckBox>

class TDSRCheckButton : public QCheckBox {
    Q_OBJECT
public:
    explicit TDSRCheckButton(QWidget* parent = nullptr);
    // Shows the state in the group's caption and the description, when the
    // box sits in a communications options dialog.
    void ShowState();
};
