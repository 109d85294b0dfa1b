/*
 * Answers the dialog's questions with Qt windows, each of which blocks in exec until the user
 * closes it. Strings are converted between std::string and QString at this border, and a cancelled
 * file chooser comes back as an empty optional.
 */
#include "qt_prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "tti_form.h"

namespace vl::boardsetup {

QString QtFileFilter(const std::string& pairs) {
    const QStringList parts = QString::fromStdString(pairs).split('|');
    QStringList filters;
    // The parts are taken two at a time, and a last part without a partner is dropped. "TTI
    // Files|*.TTI|Text Files|*.txt" gives "TTI Files (*.TTI);;Text Files (*.txt)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        // Qt separates the patterns of one filter by spaces.
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        filters << (description.contains('(') ? description : description + " (" + patterns + ")");
    }
    return filters.join(";;");
}

bool QtPrompts::Message(QWidget* parent, const std::string& text, const std::string& caption, Buttons buttons) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    buttons == Buttons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Escape counts as Cancel when that button is there.
    return box.exec() == QMessageBox::Ok;
}

int QtPrompts::RunModal(QDialog& dialog) {
    // Window modality blocks the parent's windows; without a parent there is none to block, so the
    // whole application is blocked instead.
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    return dialog.exec();
}

bool QtPrompts::RunViewer(TTTIForm& viewer) { return viewer.exec() == QDialog::Accepted; }

std::optional<std::string> QtPrompts::ChooseOpenFile(QWidget* parent, const std::string& folder,
                                                     const std::string& filter) {
    QFileDialog dialog(parent, QString(), QString::fromStdString(folder), QtFileFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // An empty selection counts as cancelled, so first() below has an element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtPrompts::ChooseSaveFile(QWidget* parent, const std::string& folder,
                                                     const std::string& filter, const std::string& defaultSuffix) {
    QFileDialog dialog(parent, QString(), QString::fromStdString(folder), QtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

}  // namespace vl::boardsetup
