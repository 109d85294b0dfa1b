/*
 * Shows Qt's file, font and colour dialogs for the option dialogs and converts between their types
 * and the program's own records. Cancelling a font or colour dialog returns an empty optional.
 */
#include "option_host.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <algorithm>
#include <cstdlib>

#include "qt_file_dialogs.h"

namespace vl {

namespace {

// The record of the program's file dialogs for a choice: its filters, the
// first of them preselected, its folder and title.
FileDialogRecord RecordOf(const FileChoice& choice) {
    FileDialogRecord record = InitFileDialog(choice.filter, choice.initialDirectory);
    record.filterIndex = 1;
    record.title = choice.title;
    return record;
}

// Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255. Higher bits are
// ignored.
QColor ColorOf(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }
uint32_t ValueOf(const QColor& color) { return Rgb(color.red(), color.green(), color.blue()); }

}  // namespace

std::optional<std::string> QtOptionChoosers::OpenFile(QWidget* owner, const FileChoice& choice) {
    return QtFileDialogs(owner).AskOpenName(RecordOf(choice));
}

std::optional<FontSetting> QtOptionChoosers::ChooseFont(QWidget* owner, const FontSetting& start) {
    QFont font(QString::fromLatin1(start.faceName.c_str()));
    // The sign is dropped because Qt needs a positive pixel size. A height or weight of 0 leaves
    // Qt's default.
    if (start.height != 0) font.setPixelSize(std::abs(start.height));
    if (start.weight != 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(start.weight, 100, 900)));
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, owner, {}, QFontDialog::MonospacedFonts);
    if (!ok) return std::nullopt;
    // Starts from the old setting so that fields not set below survive.
    FontSetting result = start;
    result.faceName = chosen.family().toStdString().substr(0, 31);
    // A font sized in points reports -1 pixels, so the real size is then asked of QFontInfo.
    const int pixels = chosen.pixelSize() > 0 ? chosen.pixelSize() : QFontInfo(chosen).pixelSize();
    result.height = -pixels;  // a character height
    result.weight = chosen.weight();
    return result;
}

std::optional<uint32_t> QtOptionChoosers::ChooseColor(QWidget* owner, std::optional<uint32_t> start,
                                                      std::array<uint32_t, 16>& customColors) {
    // Qt keeps one set of custom colours for the program, so the caller's are loaded first and
    // copied back only after OK.
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ColorOf(customColors[i]));
    QColorDialog dialog(start ? ColorOf(*start) : QColor(Qt::white), owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    for (int i = 0; i < 16; ++i) customColors[i] = ValueOf(QColorDialog::customColor(i));
    return ValueOf(dialog.selectedColor());
}

}  // namespace vl
