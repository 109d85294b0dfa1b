// The open and save dialogs of the program over the shared record: Qt's
// file dialog with the record's filters, preselected filter, default suffix,
// overwrite prompt and folder.
#pragma once
#include <QWidget>

#include "textedit_core.h"

class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> AskSaveName(const FileDialogRecord& record, const std::string& start) override;
    std::optional<std::string> AskOpenName(const FileDialogRecord& record) override;

private:
    QWidget* parent_;
};

// Qt's name filters of the record ("C source files (*.c)" and so on), in order.
QStringList QtNameFilters(const FileDialogRecord& record);
