/*
 * Builds the editor, macro, compiler, debugger, memory map and reserve option dialogs, and the
 * scroll bar some of them use for ranged numbers. Constructors fill the controls from the current
 * settings; CanClose stores the values when a dialog is accepted, and can refuse by returning
 * false. Until then changes stay in the controls or in members such as working_, maxBreakpoints_
 * and sizes_, so that a cancel stores none of them. A cRangeScroller writes straight into such a
 * member, and PlaceRangeScroller puts it where the form has a plain bar.
 */
#include "option_dialogs.h"

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <cstdlib>

#include "dialog_text.h"
#include "msgbox.h"
#include "resources.h"
#include "ui_ccopt_dialog.h"
#include "ui_dbgopt_dialog.h"
#include "ui_defines_dialog.h"
#include "ui_edopt_dialog.h"
#include "ui_rootmap_dialog.h"
#include "ui_rsvopt_dialog.h"

namespace {

using dialog_text::Text;
using dialog_text::Qt8;

// GetDlgItemInt's signed reading: the whole text a decimal number.
std::optional<long> WholeSignedNumber(const QString& text) {
    // An empty text, one with trailing letters such as 8x, or a number too large for long gives no
    // value instead of 0, so the caller can tell it from a real 0. Spaces around the number are
    // allowed.
    bool ok = false;
    const long value = text.trimmed().toLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

// ---- editor options ----

cDlgEdOpt::cDlgEdOpt(QWidget* parent, vl::OptionDialogsHost& host, vl::IdeSettings& settings)
    : cDialogOpt(parent, host, kEditorOptionsHelp), ui_(std::make_unique<Ui::DIALOG_EDOPT>()), host_(host),
      settings_(settings) {
    ui_->setupUi(this);
    BindButtons();
    ui_->check102->setChecked(settings_.autoIndent != 0);
    ui_->check103->setChecked(settings_.removeTrailingWhitespace != 0);
    ui_->edit101->setText(QString::number(host_.GetTabSize()));
}

cDlgEdOpt::~cDlgEdOpt() = default;

bool cDlgEdOpt::CanClose() {
    settings_.autoIndent = ui_->check102->isChecked() ? 1 : 0;
    settings_.removeTrailingWhitespace = ui_->check103->isChecked() ? 1 : 0;
    const std::optional<long> size = WholeSignedNumber(ui_->edit101->text());
    // A size that is no number, is below 1 or does not fit 16 bits is dropped and the old one
    // stays; without the upper bound 65536 would become 0 in the cast. The dialog closes all the
    // same.
    if (size && *size > 0 && *size <= 0xFFFF) host_.SetTabSize(static_cast<uint16_t>(*size));
    return true;
}

// ---- macro definitions ----

cDefines::cDefines(QWidget* parent, vl::DialogHelp& help, TVLProject& project, std::string text)
    : cDialogOpt(parent, help, kDefinesHelp), ui_(std::make_unique<Ui::DIALOG_DEFINES>()), project_(project),
      text_(std::move(text)) {
    ui_->setupUi(this);
    BindButtons();
}

cDefines::~cDefines() = default;

void cDefines::accept() {
    // The edit is read whole before the project is asked.
    text_ = ui_->edit101->toPlainText().toLocal8Bit().toStdString();
    cDialogOpt::accept();
}

// Works on text_, which accept has just filled. If the project's answer is false, the dialog stays
// open with the typed text and the focus back in the edit.
bool cDefines::CanClose() {
    if (project_.AskYesNo(text_)) return true;
    ui_->edit101->setFocus();
    return false;
}

// ---- compiler options ----

cDlgCCOpt::cDlgCCOpt(QWidget* parent, vl::OptionDialogsHost& host, vl::OptionChoosers& choosers,
                     CompilerOptionLinks links)
    : cDialogOpt(parent, host, kCompilerOptionsHelp), ui_(std::make_unique<Ui::DIALOG_CCOPT>()), host_(host),
      choosers_(choosers), links_(links), working_(links.compiler.GetCompilerOptions()),
      defines_(new cDefines(this, host, links.project, links.project.DefinesText)) {
    ui_->setupUi(this);
    BindButtons();
    // warn 2 checks radio101, 1 checks radio103 and any other value radio102. CanClose reads the
    // radios back by the same mapping, so the two must be changed together.
    const CompilerOptions& w = working_;
    (w.warn == 2 ? ui_->radio101 : w.warn == 1 ? ui_->radio103 : ui_->radio102)->setChecked(true);
    ui_->check104->setChecked(w.index != 0);
    ui_->check105->setChecked(w.ptr != 0);
    (w.size ? ui_->radio107 : ui_->radio108)->setChecked(true);
    ui_->check117->setChecked(w.typeChecks.tcprot != 0);
    ui_->check118->setChecked(w.typeChecks.tcdmtn != 0);
    ui_->check119->setChecked(w.typeChecks.tcptr != 0);
    const ProjectOptions& o = links_.options;
    (o.InRam ? ui_->radio125 : ui_->radio128)->setChecked(true);
    (o.RestrictWatchExpressions ? ui_->radio110 : ui_->radio109)->setChecked(true);
    ui_->check113->setChecked(o.UseLibFile != 0);
    ui_->edit114->setText(Qt8(links_.files.LibraryDirectoryFileName));
    ui_->check130->setChecked(o.UseBiosFile != 0);
    ui_->edit132->setText(Qt8(links_.files.BiosFileName));
    ui_->edit116->setText(QString::number(links_.frontEnd.MaxErrors));
    // One edit stands for the sum of two limits: 10 serious and 5 trivial warnings show as 15. On
    // OK, CheckMessageLimits turns the single number back into both.
    ui_->edit111->setText(QString::number(links_.frontEnd.MaxSeriousWarnings + links_.frontEnd.MaxTrivialWarnings));
    // Called directly for the starting state, because the toggled signals are connected only below
    // and would not fire for a box left as it is.
    EnableFileControls();
    connect(ui_->check113, &QCheckBox::toggled, this, &cDlgCCOpt::EnableFileControls);
    connect(ui_->check130, &QCheckBox::toggled, this, &cDlgCCOpt::EnableFileControls);
    connect(ui_->button106, &QPushButton::clicked, this, &cDlgCCOpt::CmDefines);
    connect(ui_->button115, &QPushButton::clicked, this, &cDlgCCOpt::CmBrowseLibrary);
    connect(ui_->button131, &QPushButton::clicked, this, &cDlgCCOpt::CmBrowseBios);
}

cDlgCCOpt::~cDlgCCOpt() = default;

void cDlgCCOpt::EnableFileControls() {
    const bool library = ui_->check113->isChecked();
    ui_->edit114->setEnabled(library);
    ui_->button115->setEnabled(library);
    const bool bios = ui_->check130->isChecked();
    ui_->edit132->setEnabled(bios);
    ui_->button131->setEnabled(bios);
}

void cDlgCCOpt::CmDefines() {
    // The edit is filled from text_ at each opening, so typing that was cancelled without an OK
    // does not come back. The result of exec is not needed: CanClose fetches the text from
    // defines_ when the compiler options are accepted.
    defines_->findChild<QPlainTextEdit*>("edit101")->setPlainText(Qt8(defines_->Text()));
    defines_->exec();
}

void cDlgCCOpt::Browse(QWidget* editWidget, const char* title, const char* filter) {
    auto* edit = static_cast<QLineEdit*>(editWidget);
    std::string start = Text(edit);
    if (start.empty()) {
        start = host_.ProgramDirectory();
    } else {
        // The folder of the file named, as the chooser starts in a folder.
        const std::size_t slash = start.find_last_of("/\\");
        // The slash is kept, so /prog/lib.dir starts the chooser in /prog/. A bare lib.dir has no
        // slash and is passed on as it stands.
        if (slash != std::string::npos) start = start.substr(0, slash + 1);
    }
    if (auto chosen = choosers_.OpenFile(this, {title, filter, start})) edit->setText(Qt8(*chosen));
}

void cDlgCCOpt::CmBrowseLibrary() {
    Browse(ui_->edit114, "Choose a Library Directry File",
           "Library Directory Files (*.dir)|*.dir|Text Files (*.txt)|*.txt|Any File (*.*)|*.*|");
}

void cDlgCCOpt::CmBrowseBios() { Browse(ui_->edit132, "Choose a BIOS to Compile", "BIOS Files (*.C)|*.c|"); }

bool cDlgCCOpt::CanClose() {
    // The limits are checked first, so that a refusal changes nothing.
    const vl::LimitCheck check = vl::CheckMessageLimits(Text(ui_->edit116), Text(ui_->edit111));
    // The focus goes to the edit that failed, so failedControl must hold a value whenever error
    // does.
    if (check.error) {
        const std::string text =
            FormatNumbered(kMsgNumberRange, check.error->field, check.error->low, check.error->high);
        links_.boxes.Show({this, text, GetResourceString(kMsgCompilerCaption), vl::BoxKind::Plain, vl::BoxButtons::Ok});
        (*check.failedControl == 116 ? ui_->edit116 : ui_->edit111)->setFocus();
        return false;
    }
    CompilerOptions& w = working_;
    w.index = ui_->check104->isChecked();
    w.ptr = ui_->check105->isChecked();
    w.size = ui_->radio107->isChecked();
    w.warn = ui_->radio101->isChecked() ? 2 : ui_->radio103->isChecked() ? 1 : 0;
    w.typeChecks.tcprot = ui_->check117->isChecked();
    w.typeChecks.tcptr = ui_->check119->isChecked();
    w.typeChecks.tcdmtn = ui_->check118->isChecked();

    ProjectOptions& o = links_.options;
    o.InRam = ui_->radio125->isChecked() ? 1 : 0;
    o.UseLibFile = ui_->check113->isChecked();
    o.UseBiosFile = ui_->check130->isChecked();
    links_.files.BiosFileName = Text(ui_->edit132).substr(0, kMaxPathText);
    links_.files.LibraryDirectoryFileName = Text(ui_->edit114).substr(0, kMaxPathText);
    // Worked out after the check box and the file name have been stored, since both go into the
    // choice.
    host_.SetLibraryDirectoryFile(vl::LibraryDirectoryInEffect(
        o.UseLibFile, links_.files.LibraryDirectoryFileName, host_.ProgramDirectory(), links_.frontEnd.DefaultLibDir));
    o.RestrictWatchExpressions = ui_->radio110->isChecked();

    const vl::CheckedMessageLimits& limits = check.limits;
    if (limits.maxErrors) links_.frontEnd.MaxErrors = *limits.maxErrors;
    // maxTrivial and maxRows are read on the strength of maxSerious alone, so CheckMessageLimits
    // must set the three together. A limit without a value keeps its old setting.
    if (limits.maxSerious) {
        links_.frontEnd.MaxSeriousWarnings = *limits.maxSerious;
        links_.frontEnd.MaxTrivialWarnings = *limits.maxTrivial;
        links_.settings.maxRows = *limits.maxRows;
    }
    links_.compiler.SetCompilerOptions(working_);
    links_.project.WriteCompilerOptions();
    links_.project.SetDefinesText(defines_->Text());
    return true;
}

// ---- range scroller ----

cRangeScroller::cRangeScroller(QWidget* parent, QLabel& buddy, uint16_t& value, vl::RangeRecord range,
                               const char* format)
    : QScrollBar(Qt::Vertical, parent), buddy_(buddy), value_(value), range_(range),
      positions_(vl::RangePositions(range)), format_(format) {
    // The bar counts positions, not values: they run from 0 to positions_, and RangeValueAt turns
    // one into a value. One arrow step can therefore move the value by more than 1.
    setRange(0, positions_);
    setSingleStep(1);
    // A page is an eighth of the bar but at least 1: 40 positions give 5, while 5 positions would
    // give 0 and paging would not move.
    setPageStep(std::max(1, positions_ / 8));
    // A tab stop, so that the value steps by the arrow keys as well as by
    // the bar's arrows (a scroll bar takes no focus by itself).
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractSlider::actionTriggered, this, &cRangeScroller::OnAction);
}

void cRangeScroller::SetupWindow() {
    // Blocks the bar's signals while the starting position is set, so that nothing connected to it
    // takes this for a change by the user.
    const QSignalBlocker quiet(this);
    setValue(vl::RangePositionOf(range_, value_));
    // Reads the value back from the position just set. A value that lies between two positions is
    // thereby replaced by the one its position stands for, and an OK without touching the bar
    // stores that one.
    UpdateValue();
}

void cRangeScroller::UpdateValue() {
    // value_ refers to a member of the dialog, so this assignment is what CanClose later stores.
    // The slider position is used because value() still holds the old number while actionTriggered
    // is being handled.
    value_ = vl::RangeValueAt(range_, sliderPosition());
    char text[32];
    // format_ must contain exactly one integer conversion, as value_ is the only argument. With
    // %Xh a value of 4096 is shown as 1000h.
    std::snprintf(text, sizeof text, format_, value_);
    buddy_.setText(QString::fromLatin1(text));
}

void cRangeScroller::focusInEvent(QFocusEvent* event) {
    QScrollBar::focusInEvent(event);
    ShowFocusOnBuddy(true);
}

void cRangeScroller::focusOutEvent(QFocusEvent* event) {
    QScrollBar::focusOutEvent(event);
    ShowFocusOnBuddy(false);
}

void cRangeScroller::ShowFocusOnBuddy(bool focused) {
    // A label normally leaves its background unpainted, so without the fill the Highlight role
    // would not be seen.
    buddy_.setAutoFillBackground(focused);
    buddy_.setBackgroundRole(focused ? QPalette::Highlight : QPalette::Window);
    buddy_.setForegroundRole(focused ? QPalette::HighlightedText : QPalette::WindowText);
}

void cRangeScroller::OnAction(int action) {
    // Only the arrows change the value; the slider position already holds
    // the step's result here (clamped to the bar's ends).
    if (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderSingleStepSub)
        UpdateValue();
}

// Swaps the form's plain bar for a cRangeScroller with the same object name, size limits and
// layout place. The placeholder is deleted, so the caller's pointer to it is dead afterwards. The
// bar keeps references to value and buddy, and both must live as long as it is used.
cRangeScroller* PlaceRangeScroller(QScrollBar* placeholder, QLabel& buddy, uint16_t& value, vl::RangeRecord range,
                                   const char* format) {
    auto* bar = new cRangeScroller(placeholder->parentWidget(), buddy, value, range, format);
    bar->setObjectName(placeholder->objectName());
    bar->setMinimumSize(placeholder->minimumSize());
    bar->setMaximumSize(placeholder->maximumSize());
    // replaceWidget hands back the layout item of the old widget, which then belongs to the
    // caller. Deleting the item does not delete the widget, and a null result is harmless to
    // delete.
    if (QLayout* layout = placeholder->parentWidget()->layout()) delete layout->replaceWidget(placeholder, bar);
    // The bar takes the placeholder's place in the tab order too (Qt orders
    // only widgets that take the focus).
    placeholder->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(placeholder, bar);
    // Deleted only after its name, sizes, layout place and tab position have been taken over.
    delete placeholder;
    bar->SetupWindow();
    return bar;
}

// ---- debugger options ----

cDlgDbgOpt::cDlgDbgOpt(QWidget* parent, vl::DialogHelp& help, DebuggerOptionLinks links)
    : cDialogOpt(parent, help, kDebuggerOptionsHelp), ui_(std::make_unique<Ui::DIALOG_DBGOPT>()), links_(links),
      maxBreakpoints_(links.options.MaxBreakpoints), maxWatches_(links.options.MaxWatchExpressions) {
    ui_->setupUi(this);
    BindButtons();
    breakpointsBar_ = PlaceRangeScroller(ui_->bar110, *ui_->text108, maxBreakpoints_, vl::kMaxBreakpointsRange, "%d");
    watchesBar_ = PlaceRangeScroller(ui_->bar111, *ui_->text109, maxWatches_, vl::kMaxWatchesRange, "%d");
    // The placeholders no longer exist, so the form's pointers are cleared; the new bars are
    // reached through breakpointsBar_ and watchesBar_.
    ui_->bar110 = nullptr;
    ui_->bar111 = nullptr;
    ui_->edit101->setText(Qt8(links_.stdio.LogFileName));
    ui_->check102->setChecked(links_.stdio.AutoOpen != 0);
    ui_->check103->setChecked(links_.stdio.LogToFile != 0);
    ui_->check104->setChecked(links_.stdio.AppendToLog != 0);
    ui_->check105->setChecked(links_.options.EnableBreakpoints != 0);
    ui_->check106->setChecked(links_.options.EnableAsmSingleStep != 0);
    ui_->check107->setChecked(links_.options.EnableWatchExpressions != 0);
    // Needs both bars in place, because it enables or disables them along with their labels.
    EnableLimits();
    connect(ui_->check105, &QCheckBox::toggled, this, &cDlgDbgOpt::EnableLimits);
    connect(ui_->check107, &QCheckBox::toggled, this, &cDlgDbgOpt::EnableLimits);
}

cDlgDbgOpt::~cDlgDbgOpt() = default;

void cDlgDbgOpt::EnableLimits() {
    const bool breakpoints = ui_->check105->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui_->text108), static_cast<QWidget*>(breakpointsBar_),
                       static_cast<QWidget*>(ui_->static112)})
        w->setEnabled(breakpoints);
    const bool watches = ui_->check107->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui_->text109), static_cast<QWidget*>(watchesBar_),
                       static_cast<QWidget*>(ui_->static113)})
        w->setEnabled(watches);
}

bool cDlgDbgOpt::CanClose() {
    StdioSettings& stdio = links_.stdio;
    ProjectOptions& options = links_.options;
    stdio.AutoOpen = ui_->check102->isChecked();
    stdio.LogToFile = ui_->check103->isChecked();
    stdio.AppendToLog = ui_->check104->isChecked();
    options.EnableBreakpoints = ui_->check105->isChecked();
    options.EnableAsmSingleStep = ui_->check106->isChecked();
    options.EnableWatchExpressions = ui_->check107->isChecked();
    // Stored even when breakpoints or watches are switched off, as a disabled bar keeps its value.
    options.MaxBreakpoints = maxBreakpoints_;
    options.MaxWatchExpressions = maxWatches_;
    stdio.LogFileName = Text(ui_->edit101).substr(0, kMaxPathText);
    links_.project.WriteOutputFile();
    links_.project.WriteDebugOptions();
    return true;
}

// ---- memory map ----

cDlgRootMap::cDlgRootMap(QWidget* parent, vl::DialogHelp& help, CompilerEntry& compiler)
    : cDialogOpt(parent, help, kMemoryMapHelp), ui_(std::make_unique<Ui::DIALOG_ROOTMAP>()), compiler_(compiler) {
    ui_->setupUi(this);
    BindButtons();
    const StackHeapSizes sizes = compiler_.GetStackHeapSizes();
    // The sizes go back to the compiler as signed 16-bit numbers, while the bars work unsigned. A
    // size of A000h held as -24576 becomes 40960 here, and CanClose casts it back.
    sizes_ = {static_cast<uint16_t>(sizes.ustk), static_cast<uint16_t>(sizes.astk), static_cast<uint16_t>(sizes.heap),
              static_cast<uint16_t>(sizes.free)};
    // Each bar writes into its own slot of sizes_, and the order of the slots must match the one
    // in which CanClose passes them on.
    bars_[0] = PlaceRangeScroller(ui_->bar105, *ui_->text101, sizes_[0], vl::kUserStackRange, "%Xh");
    bars_[1] = PlaceRangeScroller(ui_->bar106, *ui_->text102, sizes_[1], vl::kAuxStackRange, "%Xh");
    bars_[2] = PlaceRangeScroller(ui_->bar107, *ui_->text103, sizes_[2], vl::kHeapRange, "%Xh");
    bars_[3] = PlaceRangeScroller(ui_->bar108, *ui_->text104, sizes_[3], vl::kFreeRange, "%Xh");
}

cDlgRootMap::~cDlgRootMap() = default;

bool cDlgRootMap::CanClose() {
    // No control is read here, since each arrow step has already updated its slot.
    compiler_.SetStackHeapSizes({static_cast<int16_t>(sizes_[0]), static_cast<int16_t>(sizes_[1]),
                                 static_cast<int16_t>(sizes_[2]), static_cast<int16_t>(sizes_[3])});
    return true;
}

// ---- reserve options ----

cDlgRsvOpt::cDlgRsvOpt(QWidget* parent, vl::DialogHelp& help, CompilerEntry& compiler)
    : cDialogOpt(parent, help, kReserveOptionsHelp), ui_(std::make_unique<Ui::DIALOG_RSVOPT>()), compiler_(compiler) {
    ui_->setupUi(this);
    BindButtons();
    const LogicalAreaSizes sizes = compiler_.GetLogicalAreaSizes();
    // The same change from signed to unsigned as in the memory map dialog, so that sizes from
    // 8000h up do not reach the bars as negative numbers.
    sizes_ = {static_cast<uint16_t>(sizes.logrs), static_cast<uint16_t>(sizes.logxs)};
    bars_[0] = PlaceRangeScroller(ui_->bar103, *ui_->text101, sizes_[0], vl::kLogicalRootRange, "%Xh");
    bars_[1] = PlaceRangeScroller(ui_->bar104, *ui_->text102, sizes_[1], vl::kLogicalXmemRange, "%Xh");
}

cDlgRsvOpt::~cDlgRsvOpt() = default;

bool cDlgRsvOpt::CanClose() {
    // The casts bring the slots back to the compiler's signed type. The bars bound what can be
    // set, so this dialog has nothing to refuse.
    compiler_.SetLogicalAreaSizes({static_cast<int16_t>(sizes_[0]), static_cast<int16_t>(sizes_[1])});
    return true;
}
