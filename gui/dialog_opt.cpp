/*
 * Sends OK through the overridable CanClose and Help through the shell's interface, while Cancel
 * goes straight to reject.
 */
#include "dialog_opt.h"

#include <QPushButton>
#include <QShowEvent>

#include "window_centre.h"

cDialogOpt::cDialogOpt(QWidget* parent, vl::DialogHelp& help, uint32_t helpContext)
    : QDialog(parent), help_(help), helpContext_(helpContext) {}

cDialogOpt::~cDialogOpt() = default;

void cDialogOpt::CmHelp() { help_.ShowHelp(this, helpContext_); }

void cDialogOpt::accept() {
    if (CanClose()) QDialog::accept();
}

void cDialogOpt::BindButtons() {
    if (auto* ok = findChild<QPushButton*>("ok")) connect(ok, &QPushButton::clicked, this, &cDialogOpt::accept);
    if (auto* cancel = findChild<QPushButton*>("cancel")) connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (auto* help = findChild<QPushButton*>("help123")) connect(help, &QPushButton::clicked, this, &cDialogOpt::CmHelp);
}

void cDialogOpt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog hidden and shown again keeps its place, since only the first show event moves it.
    if (centred_) return;
    centred_ = true;
    // The parent stands in when there is no environment frame; with neither, the dialog isn't
    // moved.
    QWidget* over = vl::EnvironmentFrame() ? vl::EnvironmentFrame() : parentWidget();
    if (over) CenterWindowOver(over->window(), this);
}
