#include "qt_file_dialogs.h"

#include <QFile>
#include <QFileDialog>

QStringList QtNameFilters(const FileDialogRecord& record) {
    QStringList filters;
    for (const FileDialogRecord::Filter& filter : record.filters) {
        QString patterns = QString::fromLatin1(filter.pattern.c_str());
        patterns.replace(';', ' ');
        QString description = QString::fromLatin1(filter.description.c_str());
        // Qt reads the patterns from the parentheses; add them when the description has none.
        if (!description.contains('(')) description += " (" + patterns + ")";
        filters << description;
    }
    return filters;
}

namespace {

// Paths cross to and from Qt in the encoding of the system's file names.
QString QtPath(const std::string& path) { return QFile::decodeName(path.c_str()); }

std::optional<std::string> Run(QFileDialog& dialog, const FileDialogRecord& record) {
    const QStringList filters = QtNameFilters(record);
    if (!record.title.empty()) dialog.setWindowTitle(QString::fromLocal8Bit(record.title.c_str()));
    dialog.setNameFilters(filters);
    if (record.filterIndex >= 1 && record.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[record.filterIndex - 1]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

}  // namespace

std::optional<std::string> QtFileDialogs::AskSaveName(const FileDialogRecord& record, const std::string& start) {
    QFileDialog dialog(parent_, {}, QtPath(record.initialFolder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // no default suffix: the name is saved as typed
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !record.overwritePrompt);
    if (!start.empty()) dialog.selectFile(QtPath(start));
    return Run(dialog, record);
}

std::optional<std::string> QtFileDialogs::AskOpenName(const FileDialogRecord& record) {
    QFileDialog dialog(parent_, {}, QtPath(record.initialFolder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Any name is taken as typed; the default suffix is tried only for a
    // name without an extension that does not exist as it is.
    dialog.setFileMode(QFileDialog::AnyFile);
    const std::optional<std::string> typed = Run(dialog, record);
    if (!typed) return typed;
    return ResolveOpenName(*typed, record.defaultSuffix);
}
