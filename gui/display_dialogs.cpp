#include "display_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "dialog_text.h"
#include "msgbox.h"
#include "resources.h"
#include "ui_dispopt_dialog.h"
#include "ui_download_dialog.h"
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
    for (const vl::DisplayWindowKind& kind : vl::DisplayOptionTable()) ui_->combo101->addItem(kind.text);
    ui_->combo101->setCurrentIndex(0);
    FillItems();
    connect(ui_->combo101, &QComboBox::currentIndexChanged, this, &cDlgDispOpt::FillItems);
}

cDlgDispOpt::~cDlgDispOpt() = default;

void cDlgDispOpt::FillItems() {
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
    std::array<uint32_t, 16> custom = settings_.customColors;
    const std::optional<uint32_t> start = setting.useDefault ? std::nullopt : std::optional<uint32_t>(setting.color);
    std::optional<uint32_t> color = choosers_.ChooseColor(this, start, custom);
    if (!color) return;
    setting = vl::ColorSetting{0, *color};
    settings_.customColors = custom;
    host_.NotifyDisplayChange();
}

// ---- download parameters ----

cDlgDownload::cDlgDownload(QWidget* parent, vl::DialogHelp& help, vl::OptionChoosers& choosers, DownloadDialogLinks links)
    : cDialogOpt(parent, help, kDownloadParametersHelp), ui_(std::make_unique<Ui::DIALOG_DOWNL>()),
      choosers_(choosers), links_(std::move(links)) {
    ui_->setupUi(this);
    BindButtons();
    const vl::IdeSettings& s = links_.settings;
    ShowTexts({s.rootCodeTop, s.xmemCodeTop, s.rootDataBottom, s.xmemDataBottom});
    (links_.parameters.layoutFlag ? ui_->radio105 : ui_->radio106)->setChecked(true);
    connect(ui_->button2106, &QPushButton::clicked, this, &cDlgDownload::LoadParameters);
    connect(ui_->button2105, &QPushButton::clicked, this, &cDlgDownload::SaveParameters);
}

cDlgDownload::~cDlgDownload() = default;

vl::DownloadTexts cDlgDownload::TextsOfControls() const {
    return {Text(ui_->edit101), Text(ui_->edit102), Text(ui_->edit103), Text(ui_->edit104)};
}

void cDlgDownload::ShowTexts(const vl::DownloadTexts& texts) {
    ui_->edit101->setText(Qt8(texts.rootCodeTop));
    ui_->edit102->setText(Qt8(texts.xmemCodeTop));
    ui_->edit103->setText(Qt8(texts.rootDataBottom));
    ui_->edit104->setText(Qt8(texts.xmemDataBottom));
}

void cDlgDownload::ShowBadAddress() {
    links_.boxes.Show({this, GetResourceString(kMsgAddressForm), links_.caption, vl::BoxKind::Plain, vl::BoxButtons::Ok});
}

void cDlgDownload::ShowCannotOpen(const std::string& file) {
    links_.boxes.Show(
        {this, FormatNumbered(kMsgCannotOpen, file), links_.caption, vl::BoxKind::Plain, vl::BoxButtons::Ok});
}

bool cDlgDownload::CanClose() {
    const vl::DownloadTexts texts = TextsOfControls();
    std::optional<vl::DownloadParameters> values = vl::ParseDownloadTexts(texts);
    if (!values) {
        ShowBadAddress();
        return false;
    }
    values->layoutFlag = ui_->radio106->isChecked() ? 0 : 1;
    links_.parameters = *values;
    const vl::DownloadTexts canonical = vl::CanonicalDownloadTexts(*values);
    vl::IdeSettings& s = links_.settings;
    s.rootCodeTop = canonical.rootCodeTop;
    s.xmemCodeTop = canonical.xmemCodeTop;
    s.rootDataBottom = canonical.rootDataBottom;
    s.xmemDataBottom = canonical.xmemDataBottom;
    ShowTexts(canonical);
    return true;
}

namespace {
const char* const kDlcFilter = "DLC Files (*.DLC)|*.dlc|";
}

void cDlgDownload::LoadParameters() {
    std::optional<std::string> file =
        choosers_.OpenFile(links_.mainWindow, {"", kDlcFilter, links_.programDirectory, "*.DLC"});
    if (!file) return;
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        ShowCannotOpen(*file);
        return;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::optional<vl::DownloadTexts> texts = vl::DecodeDlcRecords(bytes.str());
    if (!texts || !vl::ParseDownloadTexts(*texts)) {
        ShowBadAddress();
        return;
    }
    ShowTexts(*texts);
}

void cDlgDownload::SaveParameters() {
    std::optional<std::string> file =
        choosers_.SaveFile(links_.mainWindow, {"", kDlcFilter, links_.programDirectory, "*.DLC"});
    if (!file) return;
    const vl::DownloadTexts texts = TextsOfControls();
    if (!vl::ParseDownloadTexts(texts)) {
        ShowBadAddress();
        return;
    }
    std::ofstream out(*file, std::ios::binary | std::ios::trunc);
    if (!out) {
        ShowCannotOpen(*file);
        return;
    }
    const std::string bytes = vl::EncodeDlcRecords(texts);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) ShowCannotOpen(*file);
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
    ui_->check11013->setChecked(file_.Startup());
    connect(ui_->check11013, &QCheckBox::toggled, this, [this](bool on) { file_.SetStartup(on); });
    connect(ui_->button11012, &QPushButton::clicked, this, &TTipOfTheDayDialog::NextTip);
    connect(ui_->button101, &QPushButton::clicked, this, &TTipOfTheDayDialog::PreviousTip);
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    NextTip();
}

TTipOfTheDayDialog::~TTipOfTheDayDialog() = default;

void TTipOfTheDayDialog::NextTip() { Show(file_.NextTip()); }

void TTipOfTheDayDialog::PreviousTip() { Show(file_.PreviousTip()); }

void TTipOfTheDayDialog::Show(const vl::ShownTip& tip) {
    if (!tip.parts) return;
    const QString heading = tip.parts->heading ? Qt8(*tip.parts->heading)
                                               : QString::fromLocal8Bit(GetResourceString(kMsgDidYouKnow)).left(50);
    ui_->static11003->setText(heading);
    ui_->edit11004->setPlainText(Qt8(tip.parts->text));
    ShowScrollBarAsNeeded();
}

void TTipOfTheDayDialog::ShowScrollBarAsNeeded() {
    // The bar only when the lines do not fit the text's height.
    QPlainTextEdit* text = ui_->edit11004;
    const int lines = static_cast<int>(text->document()->documentLayout()->documentSize().height());
    const QMargins margins = text->contentsMargins();
    const int height = text->height() - margins.top() - margins.bottom() -
                       2 * static_cast<int>(text->document()->documentMargin());
    const bool needed = lines * QFontMetrics(text->font()).lineSpacing() > height;
    text->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool TTipOfTheDayDialog::eventFilter(QObject* watched, QEvent* event) {
    // The text's height is known once its frame has its size.
    if (watched == ui_->edit11004 && event->type() == QEvent::Resize) ShowScrollBarAsNeeded();
    return QDialog::eventFilter(watched, event);
}
