/*
 * Drives the dialog: it loads the lists at the first showing, keeps the fields in step with the
 * selected board, and saves the lists on closing. The mode buttons meet in SpecifyClick, which
 * selects a board, opens the new-board panel or reads a TTI file; a file leads on to one of the
 * other two modes. The handlers share lists_, currentBoardId_ and currentCpuId_, which the widgets
 * display, so a change to one of these needs its widgets refreshed. Closing passes through done,
 * where the checks and the filling of the caller's record come before saving.
 */
#include "tc_dialog.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScreen>

#include "board_rules.h"
#include "conversions.h"
#include "resources.h"
#include "tti_file.h"
#include "tti_form.h"
#include "ui_tc_dialog.h"

namespace vl::boardsetup {

namespace {

constexpr char kSaveFilter[] = "TTI Files|*.TTI|Text Files|*.txt|Any File|*.*";
constexpr char kOpenFilter[] = "TTI  (*.tti)|*.tti|Text (*.txt)|*.txt|All (*.*)|*.*";
constexpr char kRamErrorText[] = "Enter RAM size in KBytes, 128 etc.";
constexpr char kFlashErrorText[] = "Enter Flash size in KBytes, 128 etc.";

std::string Text(const QString& text) { return text.toStdString(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The slash stays on the folder; a path without one gives an empty text.
std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The index goes first, because selecting an item in an editable combo box overwrites its text.
// With index -1 no item is selected and the text still shows.
void SelectOrShow(QComboBox* field, int index, const std::string& text) {
    field->setCurrentIndex(index);
    field->setEditText(Q(text));
}

}  // namespace

char SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    // The number readers compare single chars, so a decimal point that is longer or outside ASCII
    // falls back to ".".
    return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

TTCDialog::TTCDialog(BoardSetupPrompts& prompts, std::string registryBase, TargetlessBoardConfig* record,
                     QWidget* owner, char decimalSeparator, std::string settingsFile)
    : QDialog(owner),
      prompts_(prompts),
      registryBase_(std::move(registryBase)),
      record_(record),
      separator_(decimalSeparator),
      store_(std::move(settingsFile)),
      registry_(store_, registryBase_, decimalSeparator),
      ui_(std::make_unique<Ui::TTCDialog>()) {
    ui_->setupUi(this);
    setFixedSize(350, 367);
    ui_->NewBoard->raise();
    ui_->CrystalSpeed->setToolTip("Not a floating number");

    // The IDs are the mode numbers that SpecifyClick and SetSpecifyIndex use: 0 file, 1 new board,
    // 2 selected board.
    specify_ = new QButtonGroup(this);
    specify_->addButton(ui_->UseTtiFile, 0);
    specify_->addButton(ui_->SpecifyParameters, 1);
    specify_->addButton(ui_->SelectBoardType, 2);
    // The signal comes for the button going off as well as for the one going on. Without the test
    // a change of mode would also run the mode being left.
    connect(specify_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) SpecifyClick(id);
    });

    boardIdMenu_ = new QMenu(this);
    boardIdMenu_->setObjectName("BoardIDMenu");
    delete1_ = boardIdMenu_->addAction("Delete");
    delete1_->setObjectName("Delete1");
    connect(boardIdMenu_, &QMenu::aboutToShow, this, &TTCDialog::BoardIDMenuPopup);
    connect(delete1_, &QAction::triggered, this, &TTCDialog::Delete1Click);
    ui_->BoardType->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->BoardType, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (boardMenuOn_) boardIdMenu_->popup(ui_->BoardType->mapToGlobal(at));
    });

    // activated reports the user's choices and not setCurrentIndex, so code that changes the index
    // has to call BoardTypeChange itself.
    connect(ui_->BoardType, &QComboBox::activated, this, [this] { BoardTypeChange(); });
    connect(ui_->CPUId, &QComboBox::activated, this, [this] { CPUIdChange(); });
    connect(ui_->NBOk, &QToolButton::clicked, this, &TTCDialog::NBOkClick);
    connect(ui_->NBCancel, &QToolButton::clicked, this, &TTCDialog::NBCancelClick);
    connect(ui_->SaveButton, &QPushButton::clicked, this, &TTCDialog::SaveButtonClick);
    connect(ui_->OkButton, &QPushButton::clicked, this, &TTCDialog::OkButtonClick);
    connect(ui_->CancelButton, &QPushButton::clicked, this, &TTCDialog::CancelButtonClick);

    // textEdited likewise stays silent when code sets the text, so filling the fields from a board
    // raises no error messages.
    connect(ui_->CrystalSpeed->lineEdit(), &QLineEdit::textEdited, this, [this] { CrystalSpeedChange(); });
    connect(ui_->RAMSize->lineEdit(), &QLineEdit::textEdited, this, [this] { RAMSizeChange(); });
    connect(ui_->FlashSize->lineEdit(), &QLineEdit::textEdited, this, [this] { FlashSizeChange(); });
    // The keyboard focus of an editable combo box stays on the box, which
    // hands the keys to its line edit directly: the box's own events are the
    // ones to watch.
    for (QComboBox* field : {ui_->CrystalSpeed, ui_->RAMSize, ui_->FlashSize}) field->installEventFilter(this);
}

// Defaulted here, where ui_tc_dialog.h makes Ui::TTCDialog a complete type, which destroying ui_
// needs.
TTCDialog::~TTCDialog() = default;

int TTCDialog::Execute() { return prompts_.RunModal(*this); }

int TTCDialog::SpecifyIndex() const { return specify_->checkedId(); }

void TTCDialog::SetSpecifyIndex(int index) {
    // An unknown index or the mode already checked changes nothing, so asking for mode 2 while in
    // it does not reload the fields.
    if (QAbstractButton* button = specify_->button(index); button && !button->isChecked())
        button->setChecked(true);  // runs SpecifyClick, as a click does
}

QString TTCDialog::BoardTypeText() const { return ui_->BoardType->currentText(); }

void TTCDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can receive more than one show event; loading again would replace lists the user
    // has already changed.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// --- Showing and the views --------------------------------------------------

void TTCDialog::FormShow() {
    // Centres on the primary screen: at 1920 by 1080 the 350 by 367 dialog goes to 785, 357.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
    }
    // Loading comes first because the boxes below, and BoardTypeChange after them, are filled from
    // lists_.
    lists_ = registry_.Load();
    ShowBoardItems();
    ui_->CPUId->clear();
    for (const CpuEntry& cpu : lists_.cpus) ui_->CPUId->addItem(Q(cpu.name));
    ShowValueItems(ui_->CrystalSpeed, lists_.crystalSpeeds);
    ShowValueItems(ui_->RAMSize, lists_.ramSizes);
    ShowValueItems(ui_->FlashSize, lists_.flashSizes);
    if (lists_.crystalError) ShowCrystalSpeedError();
    BoardTypeChange();
    // BoardTypeChange returns early when there is no board, so both labels are set here as well.
    ui_->BoardIDData->setText(Q(FormatBoardId(currentBoardId_)));
    ui_->CPUIDData->setText(Q(currentCpuId_));
    SetSpecifyIndex(2);
}

void TTCDialog::SpecifyClick(int index) {
    if (index == 0) {
        // Switching to mode 2 runs this method again, nested, before the file chooser opens. The
        // file button therefore does not stay checked, and a cancelled chooser leaves the dialog
        // in select mode.
        SetSpecifyIndex(2);
        OpenTtiFile();
        ui_->Specify->setFocus();
    } else if (index == 1) {
        EnterNewBoardMode();
    } else if (index == 2) {
        EnterSelectMode();
    }
    // Comes after the nested mode changes, so the button reflects the mode finally reached.
    ui_->SaveButton->setEnabled(CanSaveTti());
}

void TTCDialog::EnterSelectMode() {
    SetBoardMenu(true);
    ui_->BoardType->setEnabled(true);
    EnableParameterFields(false);
    // With no selection yet, the first board is taken; an empty list stays at no selection.
    if (lists_.selected < 0 && !lists_.boards.empty()) {
        lists_.selected = 0;
        ui_->BoardType->setCurrentIndex(0);
    }
    // Reloads the selected board's values, which drops what was typed for a new board, and sets
    // the menu according to whether that board can be deleted.
    BoardTypeChange();
}

// The parameter fields keep their values as a starting point for the new board, while ID and name
// are cleared. A caller that wants to prefill those two must do so after switching to this mode.
void TTCDialog::EnterNewBoardMode() {
    SetBoardMenu(false);
    EnableParameterFields(true);
    ui_->NewBoard->show();
    ui_->NBOk->show();
    ui_->NBCancel->show();
    ui_->OkButton->hide();
    ui_->CancelButton->hide();
    ui_->Name->setToolTip(ui_->BoardType->toolTip());
    ui_->ID->clear();
    ui_->Name->clear();
    ui_->ID->setFocus();
}

void TTCDialog::EnableParameterFields(bool enable) {
    for (QWidget* field : {static_cast<QWidget*>(ui_->CPUId), static_cast<QWidget*>(ui_->RAMSize),
                           static_cast<QWidget*>(ui_->CrystalSpeed), static_cast<QWidget*>(ui_->FlashSize)})
        field->setEnabled(enable);
}

// False when the fields are disabled while the new-board panel is still up. isHidden asks whether
// the panel itself was hidden, so the answer does not depend on the dialog being on screen.
bool TTCDialog::CanSaveTti() const { return ui_->RAMSize->isEnabled() || ui_->NewBoard->isHidden(); }

void TTCDialog::NBCancelClick() {
    ui_->NewBoard->hide();
    ui_->NBOk->hide();
    ui_->NBCancel->hide();
    ui_->OkButton->show();
    ui_->CancelButton->show();
    ui_->SaveButton->setEnabled(CanSaveTti());
    ui_->Specify->setFocus();
    // Last, because it runs EnterSelectMode, which puts the selected board's values back into the
    // fields. NBOkClick relies on this too, to close the panel after adding.
    SetSpecifyIndex(2);
}

void TTCDialog::SetBoardMenu(bool on) { boardMenuOn_ = on; }

// Gives the context menu back after OpenTtiFile has switched it off. An index of -1 or one beyond
// the list leaves it off.
void TTCDialog::FollowSelectedBoard() {
    const int index = ui_->BoardType->currentIndex();
    SetBoardMenu(index >= 0 && index < static_cast<int>(lists_.boards.size()) &&
                 CanDeleteBoard(lists_.boards[static_cast<std::size_t>(index)].record));
}

// --- The selected board -----------------------------------------------------

void TTCDialog::BoardTypeChange() {
    const int index = ui_->BoardType->currentIndex();
    // Without a selection the fields and both current IDs stay as they are.
    if (index < 0) return;
    lists_.selected = index;
    const BoardView view = ViewOfBoard(lists_, index, currentCpuId_, separator_);
    currentCpuId_ = view.cpuIdText;
    // This does not trigger CPUIdChange, so the CPU ID taken from the view stands.
    ui_->CPUId->setCurrentIndex(view.cpuIndex);
    SelectOrShow(ui_->RAMSize, view.ramIndex, view.ramText);
    SelectOrShow(ui_->FlashSize, view.flashIndex, view.flashText);
    currentBoardId_ = view.boardIdText;
    ui_->BoardIDData->setText(Q(view.boardIdLabel));
    ui_->CPUIDData->setText(Q(currentCpuId_));
    SelectOrShow(ui_->CrystalSpeed, view.crystalIndex, view.crystalText);
    ui_->BoardType->setToolTip(ui_->BoardType->currentText());
    SetBoardMenu(view.deletable);
}

void TTCDialog::CPUIdChange() {
    const int index = ui_->CPUId->currentIndex();
    // With no valid CPU the ID is cleared along with its label, so the previous one cannot be
    // saved by mistake.
    if (index < 0 || index >= static_cast<int>(lists_.cpus.size())) {
        currentCpuId_.clear();
        ui_->CPUIDData->clear();
        return;
    }
    currentCpuId_ = lists_.cpus[static_cast<std::size_t>(index)].record.Value(kCpuId);
    ui_->CPUIDData->setText(Q(currentCpuId_));
}

void TTCDialog::ShowBoardItems() {
    ui_->BoardType->clear();
    for (const BoardEntry& board : lists_.boards) ui_->BoardType->addItem(Q(board.name));
    // Adding to an empty combo box selects its first item, so the real selection is put back
    // afterwards; -1 means none.
    ui_->BoardType->setCurrentIndex(lists_.selected);
}

void TTCDialog::ShowValueItems(QComboBox* field, const std::vector<std::string>& items) {
    // clear() would lose what the user typed, and the first item added would take its place. The
    // text is kept aside and restored once the index is back at -1.
    const QString text = field->currentText();
    field->clear();
    for (const std::string& item : items) field->addItem(Q(item));
    field->setCurrentIndex(-1);
    field->setEditText(text);
}

// The pointer leads into lists_ itself, so a value inserted through it belongs to the lists saved
// on closing. Any other box gives null.
std::vector<std::string>* TTCDialog::ItemsOf(QComboBox* field) {
    if (field == ui_->CrystalSpeed) return &lists_.crystalSpeeds;
    if (field == ui_->RAMSize) return &lists_.ramSizes;
    if (field == ui_->FlashSize) return &lists_.flashSizes;
    return nullptr;
}

// --- Field checks -----------------------------------------------------------

void TTCDialog::CrystalSpeedChange() {
    // An empty field raises no message while typing, so the user can clear it and start over;
    // leaving it empty does raise one.
    if (!ui_->CrystalSpeed->currentText().isEmpty()) CrystalSpeedExit();
}
void TTCDialog::RAMSizeChange() {
    if (!ui_->RAMSize->currentText().isEmpty()) RAMSizeExit();
}
void TTCDialog::FlashSizeChange() {
    if (!ui_->FlashSize->currentText().isEmpty()) FlashSizeExit();
}

bool TTCDialog::CrystalSpeedExit() {
    // No repair is tried here: under ".", "29,4912" is refused on leaving the field, whereas Enter
    // goes through AddVal, which repairs it.
    if (ReadFloat(Text(ui_->CrystalSpeed->currentText()), separator_)) return true;
    ShowCrystalSpeedError();
    return false;
}

bool TTCDialog::RAMSizeExit() {
    if (ReadInteger(Text(ui_->RAMSize->currentText()))) return true;
    Say(kRamErrorText, "RAM Size Error");
    return false;
}

bool TTCDialog::FlashSizeExit() {
    if (ReadInteger(Text(ui_->FlashSize->currentText()))) return true;
    Say(kFlashErrorText, "Flash Size Error");
    return false;
}

void TTCDialog::AddVal(QComboBox* field) {
    // Sizes must pass the integer check first, since InsertSortedValue reads frequencies and would
    // accept "12.5".
    if (field == ui_->RAMSize && !RAMSizeExit()) return;
    if (field == ui_->FlashSize && !FlashSizeExit()) return;
    std::vector<std::string>* items = ItemsOf(field);
    if (!items) return;
    const std::string text = Text(field->currentText());
    if (InsertSortedValue(*items, text, separator_) == InsertResult::NotANumber) {
        ShowCrystalSpeedError();
        return;
    }
    // Parsed again to get the spelling the list holds: "29,4912" under "." must be looked up and
    // shown as "29.4912". A value already listed comes this way too and is selected.
    const QString shown = Q(ParseFrequency(text, separator_).text);
    ShowValueItems(field, *items);
    field->setCurrentIndex(field->findText(shown));
    field->setEditText(shown);
}

bool TTCDialog::eventFilter(QObject* watched, QEvent* event) {
    QComboBox* field = nullptr;
    for (QComboBox* candidate : {ui_->CrystalSpeed, ui_->RAMSize, ui_->FlashSize})
        if (watched == candidate) field = candidate;
    if (!field) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            AddVal(field);
            return true;  // Enter adds the value; it never closes the dialog
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the field for another one of the dialog; a message box or
        // another window taking the focus, or the field's own list opening,
        // is not leaving it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
            reason == Qt::ShortcutFocusReason) {
            // The results are not used: the user gets the message, but the focus moves on and the
            // text stays.
            if (field == ui_->CrystalSpeed) CrystalSpeedExit();
            if (field == ui_->RAMSize) RAMSizeExit();
            if (field == ui_->FlashSize) FlashSizeExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- New boards -------------------------------------------------------------

void TTCDialog::NBOkClick() {
    // A refusal or a Cancel leaves the panel open with its entries, so they can be corrected.
    if (!ValidateNewBoard()) return;
    AddNewBoard();
    NBCancelClick();
}

bool TTCDialog::ValidateNewBoard() {
    NewBoardInput input{Text(ui_->ID->text()), Text(ui_->Name->text()),
                        {Text(ui_->CrystalSpeed->currentText()), Text(ui_->RAMSize->currentText()),
                         Text(ui_->FlashSize->currentText())}};
    // One verdict comes back per attempt. A refusal shows its message and moves the focus to the
    // field concerned; the RAM and flash checks are run again here for their messages.
    const NewBoardVerdict verdict = CheckNewBoard(input, lists_, separator_);
    switch (verdict.check) {
        case NewBoardCheck::BadCrystal:
            ShowCrystalSpeedError();
            ui_->CrystalSpeed->setFocus();
            return false;
        case NewBoardCheck::BadRam:
            RAMSizeExit();
            ui_->RAMSize->setFocus();
            return false;
        case NewBoardCheck::BadFlash:
            FlashSizeExit();
            ui_->FlashSize->setFocus();
            return false;
        case NewBoardCheck::BadId:
            Say(kBadIdText, kBadIdCaption);
            ui_->ID->setFocus();
            return false;
        case NewBoardCheck::IdInUse:
            Say(FormatNumbered(kMsgBoardIdTaken, verdict.existingName), kBadIdCaption);
            ui_->ID->setFocus();
            return false;
        // The user may be asked twice: Cancel on this question returns to the ID field, and OK
        // goes on to the question about adding the board.
        case NewBoardCheck::NeedsConfirming:
            if (!Ask(kConfirmIdText, verdict.confirmCaption)) {
                ui_->ID->setFocus();
                return false;
            }
            break;
        case NewBoardCheck::Accepted: break;
    }
    return Ask(verdict.question, kAddBoardCaption);
}

void TTCDialog::AddNewBoard() {
    NewBoardInput input{Text(ui_->ID->text()), Text(ui_->Name->text()),
                        {Text(ui_->CrystalSpeed->currentText()), Text(ui_->RAMSize->currentText()),
                         Text(ui_->FlashSize->currentText())}};
    // Qualified because the member of the same name would otherwise hide the free function that
    // changes the lists.
    boardsetup::AddNewBoard(lists_, input, currentCpuId_, separator_);
    ShowValueItems(ui_->RAMSize, lists_.ramSizes);
    ShowValueItems(ui_->FlashSize, lists_.flashSizes);
    // Refilling the box does not report a choice, so BoardTypeChange follows to load the fields.
    ShowBoardItems();
    BoardTypeChange();
}

// --- Deleting a user board --------------------------------------------------

void TTCDialog::BoardIDMenuPopup() { delete1_->setText("Delete: " + ui_->BoardType->currentText()); }

void TTCDialog::Delete1Click() {
    const int index = ui_->BoardType->currentIndex();
    if (index < 0) return;
    QString caption = delete1_->text();
    // "&" marks a shortcut letter in menu texts and would otherwise show in the question. The
    // board is deleted by index, so the altered text affects nothing else.
    caption.remove('&');
    if (!Ask("Permanently " + Text(caption) + "?", "Delete Item From Boards List")) return;
    DeleteBoard(lists_, index);
    // The selection shown afterwards is taken from lists_.selected, and the fields follow it.
    ShowBoardItems();
    BoardTypeChange();
}

// --- Messages ---------------------------------------------------------------

void TTCDialog::Say(const std::string& text, const std::string& caption) {
    prompts_.Message(this, text, caption, BoardSetupPrompts::Buttons::Ok);
}

bool TTCDialog::Ask(const std::string& text, const std::string& caption) {
    return prompts_.Message(this, text, caption, BoardSetupPrompts::Buttons::OkCancel);
}

void TTCDialog::ShowCrystalSpeedError() { Say(CrystalSpeedErrorText(separator_), "Crystal Speed Error"); }

void TTCDialog::ShowEntryError(const std::string& field) { Say(kEntryErrorText, EntryErrorCaption(field)); }

// --- TTI files --------------------------------------------------------------

void TTCDialog::SaveButtonClick() {
    auto path = prompts_.ChooseSaveFile(this, registry_.ReadSetting("", kSaveFolderTti), kSaveFilter, "tti");
    if (!path) return;
    // While the new-board panel is up, ID and name come from its entries, otherwise from the
    // selected board. The remaining values come from the same fields in both cases.
    const bool newBoard = !ui_->NewBoard->isHidden();
    TtiValues values;
    values.boardId = newBoard ? Text(ui_->ID->text()) : currentBoardId_;
    values.boardName = newBoard ? Text(ui_->Name->text()) : Text(ui_->BoardType->currentText());
    values.cpuId = currentCpuId_;
    values.cpuName = Text(ui_->CPUId->currentText());
    values.crystal = Text(ui_->CrystalSpeed->currentText());
    values.ram = Text(ui_->RAMSize->currentText());
    values.flash = Text(ui_->FlashSize->currentText());
    // The folder is remembered after a successful write, so a failed one leaves the previous
    // folder as the next starting point.
    if (!WriteTtiFile(*path, values)) {
        Say(FormatNumbered(kMsgTtiNotWritten, *path), "TTI File");
        return;
    }
    registry_.WriteSetting("", kSaveFolderTti, FolderOf(*path));
}

bool TTCDialog::LoadIntoViewer(const std::string& path) {
    TtiText text = LoadTtiText(path);
    // On failure the viewer keeps its previous file, or stays null if none was loaded yet.
    if (!text.text) {
        Say(FormatNumbered(kMsgTtiNotShown, path, text.reason), "TTI File");
        return false;
    }
    // Created at the first file and reused until FormClose deletes it. The callback lets the
    // viewer ask for another file while it is running.
    if (!viewer_) viewer_ = new TTTIForm(this, [this] { return OpenAnotherFile(); });
    viewer_->ShowFile(Q(path), Q(*text.text));
    return true;
}

bool TTCDialog::OpenAnotherFile() {
    QWidget* parent = viewer_ ? static_cast<QWidget*>(viewer_) : this;
    auto path = prompts_.ChooseOpenFile(parent, registry_.ReadSetting("", kOpenFolderTti), kOpenFilter);
    // The answer tells the viewer whether a new file was loaded. Here the folder is stored after
    // loading, while OpenTtiFile stores it as soon as a file is chosen.
    if (!path || !LoadIntoViewer(*path)) return false;
    registry_.WriteSetting("", kOpenFolderTti, FolderOf(*path));
    return true;
}

void TTCDialog::OpenTtiFile() {
    // Off while a file is being chosen and viewed. The early returns restore it through
    // FollowSelectedBoard.
    SetBoardMenu(false);
    auto path = prompts_.ChooseOpenFile(this, registry_.ReadSetting("", kOpenFolderTti), kOpenFilter);
    if (!path) {
        FollowSelectedBoard();
        return;
    }
    registry_.WriteSetting("", kOpenFolderTti, FolderOf(*path));
    // The order matters: loading creates viewer_, so the two tests after it may use the pointer.
    if (!LoadIntoViewer(*path) || !prompts_.RunViewer(*viewer_) || viewer_->IsEmpty()) {
        FollowSelectedBoard();
        return;
    }
    // The path is taken from the viewer because the user may have gone on to another file there.
    ApplyTtiFile(Text(viewer_->FilePath()));
}

void TTCDialog::ApplyTtiFile(const std::string& path) {
    const TtiValues values = ReadTtiFile(path);
    const TtiDecision decision = DecideTti(values, lists_, separator_);
    if (decision.kind == TtiDecision::Kind::Refused) {
        // An empty caption stands for the crystal speed, which has a message of its own.
        if (decision.errorCaption.empty())
            ShowCrystalSpeedError();
        else
            Say(kEntryErrorText, decision.errorCaption);
        FollowSelectedBoard();
        return;
    }
    // For a known board BoardTypeChange replaces both IDs with that board's own. For an unknown
    // one they stay, and AddNewBoard later uses the CPU ID.
    currentBoardId_ = values.boardId;
    currentCpuId_ = values.cpuId;
    if (decision.boardIndex >= 0) {
        ui_->BoardType->setCurrentIndex(decision.boardIndex);
        BoardTypeChange();
        if (decision.kind == TtiDecision::Kind::Select) return;
        // The file's values for a known board: a new board with them.
        ui_->CrystalSpeed->setEditText(Q(decision.fields.crystal));
        ui_->RAMSize->setEditText(Q(decision.fields.ram));
        ui_->FlashSize->setEditText(Q(decision.fields.flash));
        currentCpuId_ = decision.cpuIdText;
        ui_->CPUIDData->setText(Q(currentCpuId_));
        ui_->Specify->setFocus();
        // The values set above survive the switch, which clears just ID and name. The ID is
        // therefore written after it, and the name is left for the user to enter.
        SetSpecifyIndex(1);
        ui_->ID->setText(Q(decision.idText));
        return;
    }
    ui_->Specify->setFocus();
    // Must come before the texts below, since entering the mode clears ID and name.
    SetSpecifyIndex(1);
    ui_->ID->setText(Q(decision.idText));
    ui_->Name->setText(Q(decision.name));
    SelectOrShow(ui_->CrystalSpeed, decision.crystalIndex, decision.fields.crystal);
    SelectOrShow(ui_->RAMSize, decision.ramIndex, decision.fields.ram);
    SelectOrShow(ui_->FlashSize, decision.flashIndex, decision.fields.flash);
    ui_->CPUIDData->setText(Q(currentCpuId_));
}

// --- Closing ----------------------------------------------------------------

void TTCDialog::OkButtonClick() { done(QDialog::Accepted); }

void TTCDialog::CancelButtonClick() { done(QDialog::Rejected); }

// The buttons, Escape and the window's close button all arrive here through QDialog. A refused
// close leaves the dialog running, and closed_ keeps a second call from saving the lists again.
void TTCDialog::done(int result) {
    if (closed_ || !FormCloseQuery(result)) return;
    FormClose(result);
    closed_ = true;
    QDialog::done(result);
}

bool TTCDialog::FormCloseQuery(int result) {
    // Closing while a new board is being entered just leaves the panel; a further close is needed
    // to end the dialog.
    if (SpecifyIndex() == 1) {
        NBCancelClick();
        return false;
    }
    if (!ui_->CancelButton->isEnabled()) return false;
    // Cancel skips the checks and leaves the record's numbers alone, as does a dialog without a
    // record.
    if (result != QDialog::Accepted || !record_) return true;
    const BoardFields fields{Text(ui_->CrystalSpeed->currentText()), Text(ui_->RAMSize->currentText()),
                             Text(ui_->FlashSize->currentText())};
    // A field that cannot be converted is named to the user and keeps the dialog open.
    switch (FillRecord(*record_, currentBoardId_, currentCpuId_, fields, separator_)) {
        case RecordField::None: return true;
        case RecordField::BoardId: ShowEntryError("Board ID"); break;
        case RecordField::CpuId: ShowEntryError("CPU ID"); break;
        case RecordField::Crystal: ShowCrystalSpeedError(); break;
        case RecordField::Ram: RAMSizeExit(); break;
        case RecordField::Flash: FlashSizeExit(); break;
    }
    return false;
}

void TTCDialog::FormClose(int result) {
    // Called after Cancel as well; the flag tells the two outcomes apart.
    registry_.SaveToRegistry(lists_, result == QDialog::Accepted, Text(ui_->BoardType->currentText()));
    delete viewer_;
    // Reset so that no later use finds the deleted viewer.
    viewer_ = nullptr;
}

}  // namespace vl::boardsetup
