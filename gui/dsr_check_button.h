// The processor-detection box of the communications options: its own click
// (and the dialog's set-up) announces the state, and the dialog around it
// shows it in the group's caption and the description beside it.
#pragma once
#include <QCheckBox>

class TDSRCheckButton : public QCheckBox {
    Q_OBJECT
public:
    explicit TDSRCheckButton(QWidget* parent = nullptr);
    // Announces the box's state to whoever shows it.
    void ShowState();

Q_SIGNALS:
    void StateShown(bool on);
};
