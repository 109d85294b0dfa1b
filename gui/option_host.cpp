#include "option_host.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <algorithm>
#include <cstdlib>

namespace vl {

std::string QtFilterText(const std::string& filter) {
    // Pairs of description and pattern between '|'.
    QStringList parts = QString::fromLatin1(filter.c_str()).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        if (!description.contains('(')) description += " (" + patterns + ")";
        filters << description;
    }
    return filters.join(";;").toStdString();
}

namespace {

std::optional<std::string> RunFileDialog(QWidget* owner, const FileChoice& choice, bool save) {
    QFileDialog dialog(owner, QString::fromLocal8Bit(choice.title.c_str()),
                       QString::fromLocal8Bit(choice.initialDirectory.c_str()),
                       QString::fromStdString(QtFilterText(choice.filter)));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!choice.initialName.empty() && choice.initialName.find('*') == std::string::npos)
        dialog.selectFile(QString::fromLocal8Bit(choice.initialName.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toLocal8Bit().toStdString();
}

QColor ColorOf(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }
uint32_t ValueOf(const QColor& color) { return Rgb(color.red(), color.green(), color.blue()); }

}  // namespace

std::optional<std::string> QtOptionChoosers::OpenFile(QWidget* owner, const FileChoice& choice) {
    return RunFileDialog(owner, choice, false);
}

std::optional<std::string> QtOptionChoosers::SaveFile(QWidget* owner, const FileChoice& choice) {
    return RunFileDialog(owner, choice, true);
}

std::optional<FontSetting> QtOptionChoosers::ChooseFont(QWidget* owner, const FontSetting& start) {
    QFont font(QString::fromLatin1(start.faceName.c_str()));
    if (start.height != 0) font.setPixelSize(std::abs(start.height));
    if (start.weight != 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(start.weight, 100, 900)));
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, owner, {}, QFontDialog::MonospacedFonts);
    if (!ok) return std::nullopt;
    FontSetting result = start;
    result.faceName = chosen.family().toStdString().substr(0, 31);
    const int pixels = chosen.pixelSize() > 0 ? chosen.pixelSize() : QFontInfo(chosen).pixelSize();
    result.height = -pixels;  // a character height
    result.weight = chosen.weight();
    return result;
}

std::optional<uint32_t> QtOptionChoosers::ChooseColor(QWidget* owner, std::optional<uint32_t> start,
                                                      std::array<uint32_t, 16>& customColors) {
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ColorOf(customColors[i]));
    QColorDialog dialog(start ? ColorOf(*start) : QColor(Qt::white), owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    for (int i = 0; i < 16; ++i) customColors[i] = ValueOf(QColorDialog::customColor(i));
    return ValueOf(dialog.selectedColor());
}

}  // namespace vl
