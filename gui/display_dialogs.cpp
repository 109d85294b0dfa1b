/*
 * Fills and runs two dialogs: one changes the looks of the program's window kinds, the other pages
 * through a tips file. In the first, the kind list decides what the item list offers, and CanClose
 * turns the two chosen indexes into one font or colour in the shared settings, changed in place
 * and then announced to the host. In the second, the constructor and both step buttons fetch a tip
 * from the dialog's own tip file and hand it to Show, which also decides on the scroll bar.
 */
#include "display_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>

#include "dialog_text.h"
#include "msgbox.h"
#include "resources.h"
#include "ui_dispopt_dialog.h"
#include "ui_tip_dialog.h"

namespace {

using dialog_text::Qt8;
using dialog_text::Text;

}  // namespace

// ---- display options ----

cDlgDispOpt::cDlgDispOpt(QWidget* parent, vl::OptionDialogsHost& host, vl::OptionChoosers& choosers,
                         vl::IdeSettings& settings)
    : cDialogOpt(parent, host, kDisplayOptionsHelp), ui_(std::make_unique<Ui::DIALOG_DISPOPT>()), host_(host),
      choosers_(choosers), settings_(settings) {
    ui_->setupUi(this);
    BindButtons();
    // Kinds go in table order, unsorted, because FillItems and CanClose use the list's index as
    // the table's index.
    for (const vl::DisplayWindowKind& kind : vl::DisplayOptionTable()) ui_->combo101->addItem(kind.text);
    ui_->combo101->setCurrentIndex(0);
    FillItems();
    // Connected after the first fill, so adding the kinds above does not run FillItems; that is
    // why it is called directly.
    connect(ui_->combo101, &QComboBox::currentIndexChanged, this, &cDlgDispOpt::FillItems);
}

// Defined here, where the Ui class is complete, because the header only declares it and unique_ptr
// needs the full type to delete it.
cDlgDispOpt::~cDlgDispOpt() = default;

void cDlgDispOpt::FillItems() {
    // Without a choice the index is -1; the first kind's items are listed then.
    const int kind = std::max(0, ui_->combo101->currentIndex());
    ui_->combo102->clear();
    for (const vl::DisplayItem& item : vl::DisplayOptionTable()[kind].items) ui_->combo102->addItem(item.text);
    ui_->combo102->setCurrentIndex(0);
}

bool cDlgDispOpt::CanClose() {
    const int kindIndex = ui_->combo101->currentIndex();
    const int itemIndex = ui_->combo102->currentIndex();
    if (kindIndex < 0 || itemIndex < 0) return false;
    const vl::DisplayWindowKind& kind = vl::DisplayOptionTable()[kindIndex];
    const vl::DisplayItem& item = kind.items[itemIndex];
    // A reference into the settings, so the two choosers below change the stored look itself.
    vl::WindowLook& look = settings_.Look(kind.window);
    if (item.kind == vl::DisplayValueKind::Font) {
        ChooseFontSetting(look);
    } else if (vl::ColorSetting* setting = vl::ColorOfItem(look, kind.window, item.valueName)) {
        ChooseColorSetting(*setting);
    }
    return false;
}

void cDlgDispOpt::ChooseFontSetting(vl::WindowLook& look) {
    std::optional<vl::FontSetting> font = choosers_.ChooseFont(this, look.font);
    if (!font) return;
    look.font = *font;
    host_.NotifyDisplayChange();
}

void cDlgDispOpt::ChooseColorSetting(vl::ColorSetting& setting) {
    // The chooser works on a copy of the custom colours, so changes made before a cancel are
    // dropped with it.
    std::array<uint32_t, 16> custom = settings_.customColors;
    // A setting that still follows the default has no colour of its own to start from.
    const std::optional<uint32_t> start = setting.useDefault ? std::nullopt : std::optional<uint32_t>(setting.color);
    std::optional<uint32_t> color = choosers_.ChooseColor(this, start, custom);
    if (!color) return;
    // The 0 clears useDefault; otherwise the chosen colour would still count as the default.
    setting = vl::ColorSetting{0, *color};
    settings_.customColors = custom;
    host_.NotifyDisplayChange();
}

// ---- tip of the day ----

TTipOfTheDayDialog::TTipOfTheDayDialog(QWidget* parent, const vl::TipsFileChoice& file)
    : QDialog(parent), ui_(std::make_unique<Ui::DIALOG_TIP>()), file_(file) {
    ui_->setupUi(this);
    QFont heading("Arial");
    heading.setPixelSize(20);
    heading.setBold(true);
    ui_->static11003->setFont(heading);
    QFont text("Arial");
    text.setPixelSize(17);
    ui_->edit11004->setFont(text);
    ui_->edit11004->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_->edit11004->installEventFilter(this);
    // The heading blue on white; the panel and the text on white.
    ui_->static11001->setStyleSheet("#static11001, #edit11004 { background: white; }");
    ui_->static11003->setStyleSheet("color: rgb(0, 0, 255); background: white;");
    // Set before the connection below, so showing the stored state does not write it back to the
    // file.
    ui_->check11013->setChecked(file_.Startup());
    connect(ui_->check11013, &QCheckBox::toggled, this, [this](bool on) { file_.SetStartup(on); });
    connect(ui_->button11012, &QPushButton::clicked, this, &TTipOfTheDayDialog::NextTip);
    connect(ui_->button101, &QPushButton::clicked, this, &TTipOfTheDayDialog::PreviousTip);
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    // Opens on the tip after the stored position, not on the stored one.
    NextTip();
}

TTipOfTheDayDialog::~TTipOfTheDayDialog() = default;

void TTipOfTheDayDialog::NextTip() { Show(file_.NextTip()); }

void TTipOfTheDayDialog::PreviousTip() { Show(file_.PreviousTip()); }

void TTipOfTheDayDialog::Show(const vl::ShownTip& tip) {
    // Without a tip the texts already shown stay.
    if (!tip.parts) return;
    const QString heading = tip.parts->heading ? Qt8(*tip.parts->heading)
                                               : QString::fromLocal8Bit(GetResourceString(kMsgDidYouKnow)).left(50);
    ui_->static11003->setText(heading);
    ui_->edit11004->setPlainText(Qt8(tip.parts->text));
    // Must follow setPlainText, since it measures the new text.
    ShowScrollBarAsNeeded();
}

void TTipOfTheDayDialog::ShowScrollBarAsNeeded() {
    // The bar only when the lines do not fit the text's height.
    QPlainTextEdit* text = ui_->edit11004;
    // A plain text edit's layout gives its document height in lines, not pixels, hence the
    // multiplication by the line spacing below.
    const int lines = static_cast<int>(text->document()->documentLayout()->documentSize().height());
    const QMargins margins = text->contentsMargins();
    const int height = text->height() - margins.top() - margins.bottom() -
                       2 * static_cast<int>(text->document()->documentMargin());
    // With 190 pixels left for the text and a spacing of 20, nine lines (180) fit and ten (200)
    // bring the bar.
    const bool needed = lines * QFontMetrics(text->font()).lineSpacing() > height;
    text->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool TTipOfTheDayDialog::eventFilter(QObject* watched, QEvent* event) {
    // The text's height is known once its frame has its size.
    if (watched == ui_->edit11004 && event->type() == QEvent::Resize) ShowScrollBarAsNeeded();
    // The event is passed on, so the edit still handles its own resize.
    return QDialog::eventFilter(watched, event);
}
