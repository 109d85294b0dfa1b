// Conversions between the core's 8-bit texts and the dialogs' Qt strings,
// shared by the option and communication dialogs.
#pragma once
#include <QLineEdit>
#include <QString>
#include <string>

namespace dialog_text {

inline QString Qt8(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }
inline std::string Text(const QLineEdit* edit) { return edit->text().toLocal8Bit().toStdString(); }

}  // namespace dialog_text
