/*
 * Shows the library description of a function and, when opened from an editor, can build a call to
 * it and insert it. A lookup first searches the descriptions for the word; without a hit the modal
 * cDlgBrowse lets the user choose a name. Open then makes a non-modal cDlgFuncIns, whose
 * SetupWindow must run before it is shown. That dialog keeps the arguments and the current
 * position in core_ and copies them to its panes; on OK, core_ builds the call text and InsertCall
 * writes it into the editor.
 */
#include "function_help.h"
#include "required_link.h"

#include "command_table.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "cc_lib.h"
#include "cc_libdesc.h"
#include "message_ids.h"
#include "resources.h"
#include "textpos.h"
#include "ui_browse_dialog.h"
#include "ui_function_dialog.h"

namespace {

// Space between the full description and the parameter row below it.
constexpr int kParameterGap = 17;

// The texts are bytes in the local 8-bit encoding. cDlgBrowse::accept converts back the same way,
// so a chosen name can be found again by FindDescription.
QString Local(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

std::string JoinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

// --------------------------------------------------------------- FunctionHelp

int FunctionHelpModals::RunBrowser(cDlgBrowse& browser) { return browser.exec(); }

// The instance is made at the first call and shared from then on.
FunctionHelpModals& FunctionHelpModals::Program() {
    static FunctionHelpModals program;
    return program;
}

FunctionHelp::FunctionHelp(FunctionHelpServices services, FunctionHelpModals& modals)
    : services_(std::move(services)), modals_(modals) {
    // These four callbacks are used later without a null test, so they have to be set from the
    // start.
    vl::RequireLink(services_.descriptions, "FunctionHelp", "descriptions");
    vl::RequireLink(services_.libraryKey, "FunctionHelp", "libraryKey");
    vl::RequireLink(services_.showHelp, "FunctionHelp", "showHelp");
    vl::RequireLink(services_.print, "FunctionHelp", "print");
}

FunctionHelp::~FunctionHelp() { delete FunctionDialog.data(); }

// Gives null both when no index is loaded and when the text has no entry, so callers need a single
// test.
const MModEntry* FunctionHelp::FindDescription(const std::string& text) const {
    const MLibMaster* index = services_.descriptions();
    MModEntry* entry = nullptr;
    if (!index || !LookupFunctionDescription(*index, text.c_str(), entry)) return nullptr;
    return entry;
}

namespace {

// Takes the nearest MDI area from parent upwards, parent included, else the outermost widget. A
// null parent gives null.
QWidget* BrowserOwnerOf(QWidget* parent) {
    QWidget* outermost = parent;
    for (QWidget* widget = parent; widget; widget = widget->parentWidget()) {
        if (auto* area = qobject_cast<QMdiArea*>(widget)) return area;
        outermost = widget;
    }
    return outermost;
}

}  // namespace

// There is no text window here to insert into, so the dialog opens with lookupOnly 1 and no caret,
// whatever the caller passed. A null word or one without a description leads to the browser.
void FunctionHelp::Lookup(const std::string* word, int lookupOnly, int32_t caret) {
    QWidget* owner = QApplication::activeWindow();
    if (const MModEntry* entry = word ? FindDescription(*word) : nullptr) {
        Open(owner, entry, *word, 1, std::nullopt);
        return;
    }
    (void)lookupOnly;
    (void)caret;
    BrowseAndOpen(owner, 1, std::nullopt);
}

// Passes lookupOnly and the caret on, so the dialog can find the call at the caret and replace it
// later.
void FunctionHelp::LookupIn(cTextDisplay& window, const std::string* word, int lookupOnly, int32_t caret) {
    if (const MModEntry* entry = word ? FindDescription(*word) : nullptr) {
        Open(&window, entry, *word, lookupOnly, caret);
        return;
    }
    BrowseAndOpen(&window, lookupOnly, caret);
}

void FunctionHelp::CmFunctionLookup(QWidget& mainWindow) {
    BrowseAndOpen(&mainWindow, 1, std::nullopt);
}

// Runs the browser modally and opens the dialog for the chosen name. Returns null when the user
// cancels or the name has no description.
cDlgFuncIns* FunctionHelp::BrowseAndOpen(QWidget* parent, int lookupOnly, std::optional<int32_t> caret) {
    const MLibMaster* index = services_.descriptions();
    QWidget* owner = BrowserOwnerOf(parent);
    std::string selection;
    {
        cDlgBrowse browser(index, services_.browserSelection, services_.showHelp, owner);
        const int result = modals_.RunBrowser(browser);
        if (result != QDialog::Accepted) return nullptr;
        // cDlgBrowse::accept has written the choice through its reference. The copy keeps the name
        // for this call, and the browser is destroyed at the end of this block, before the next
        // dialog opens.
        selection = services_.browserSelection;
    }
    const MModEntry* entry = FindDescription(selection);
    return entry ? Open(parent, entry, selection, lookupOnly, caret) : nullptr;
}

cDlgFuncIns* FunctionHelp::Open(QWidget* parent, const MModEntry* entry, const std::string& name, int lookupOnly,
                                std::optional<int32_t> caret) {
    // The unique_ptr frees the dialog if SetupWindow throws. After release() the dialog deletes
    // itself in done().
    auto dialog = std::make_unique<cDlgFuncIns>(*this, parent, entry, name, lookupOnly, caret);
    dialog->SetupWindow();
    cDlgFuncIns* shown = dialog.release();
    // The newest dialog takes this place; SystemColorsChanged and the destructor act on it.
    FunctionDialog = shown;
    shown->show();
    modals_.DialogShown(*shown);
    return shown;
}

void FunctionHelp::SystemColorsChanged() {
    if (FunctionDialog) FunctionDialog->ApplyLooks();
}

// ---------------------------------------------------------------- cDlgFuncIns

cDlgFuncIns::cDlgFuncIns(FunctionHelp& help, QWidget* parent, const MModEntry* entry, const std::string& name,
                         int lookupOnly, std::optional<int32_t> caret)
    : QDialog(parent), help_(help), ui_(std::make_unique<Ui::DIALOG_FNCINS>()), entry_(entry),
      lookupOnly_(lookupOnly), caret_(caret) {
    ui_->setupUi(this);
    // A first core without description text, enough to supply the name for the caption.
    // SetupWindow replaces it once the description has been read.
    core_ = std::make_unique<FunctionCallCore>(name, "");
    name_ = core_->Name();
    setWindowTitle(QString::fromLocal8Bit(GetResourceString(kMsgDialogCaption)) + Local(name_));
    // Both casts give null for another kind of parent, such as the main window or another function
    // dialog. Then no call is read from a text and none is inserted.
    parentWindow_ = qobject_cast<cTextDisplay*>(parent);
    editor_ = qobject_cast<cTextEdit*>(parent);
    // InsertCall compares this count with the current one to learn whether the positions taken at
    // opening still hold.
    if (editor_) editCount_ = editor_->Editor().Buffer().EditCount();
    setModal(false);

    connect(ui_->radio103, &QRadioButton::clicked, this, [this] { ToggleView(); });
    connect(ui_->radio104, &QRadioButton::clicked, this, [this] { ToggleView(); });
    connect(ui_->button46, &QPushButton::clicked, this, [this] { BrowseFunctions(); });
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->help123, &QPushButton::clicked, this, [this] { Command(vl::kCmHelp); });
    connect(ui_->scroll107, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderPageStepAdd: DeltaPos(-1); break;
        case QAbstractSlider::SliderSingleStepSub:
        case QAbstractSlider::SliderPageStepSub: DeltaPos(1); break;
        default: break;
        }
        // Qt has moved the slider position by now but not yet the value. Setting it to the core's
        // position keeps the bar in step with the shown parameter, also after a drag, which the
        // switch ignores.
        ui_->scroll107->setSliderPosition(core_->Position());
    });
    // The dialog's keys are those of the same commands in the main window.
    for (int id : {vl::kCmFilePrint, vl::kCmHelp, vl::kCmFunctionLookup, vl::kCmEditUndo, vl::kCmEditRedo})
        AddCommand(id, QKeySequence(QString::fromLatin1(vl::FindCommand(id)->shortcut)));
    // Needs the placeholders that setupUi has made.
    MakePanes();
}

cDlgFuncIns::~cDlgFuncIns() {
    // The argument editor goes before the buffers it was made over.
    delete argumentEditor_;
}

void cDlgFuncIns::AddCommand(int id, const QKeySequence& keys) {
    auto* action = new QAction(this);
    action->setShortcut(keys);
    // The keys also work while one of the panes inside the dialog has the focus.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, [this, id] {
        // Asked at the moment of the key press, because undo and redo depend on where the focus is
        // then.
        if (CommandEnabled(id)) Command(id);
    });
    addAction(action);
}


// Puts the text panes in the places the form reserves for them: each takes the geometry of its
// placeholder, which is then deleted. For that reason it can run only once per dialog.
void cDlgFuncIns::MakePanes() {
    FunctionHelpServices& s = help_.Services();
    auto over = [](QWidget* placeholder, QWidget* pane, const char* name) {
        pane->setObjectName(QString::fromLatin1(name));
        pane->setGeometry(placeholder->geometry());
        delete placeholder;
    };
    fullDescription_ = new cHelpDisp(200, 128, true, s.shared, s.look, s.beeper, help_, s.boxes, this);
    over(ui_->placeholder113, fullDescription_, "pane113");
    parameterDescription_ = new cHelpDisp(100, 128, true, s.shared, s.look, s.beeper, help_, s.boxes, this);
    over(ui_->placeholder105, parameterDescription_, "pane105");
    // Made before the argument editor, which is built over it, and held as a member so that it
    // lasts as long as the editor does.
    editorServices_ = std::make_unique<HelpViewServices>(s.shared, s.look, s.beeper, help_, s.boxes, s.showHelp);
    argumentEditor_ = new cHelpView(*editorServices_, this);
    over(ui_->placeholder110, argumentEditor_, "pane110");
    parameterName_ = new cHelpDisp(1, 32, false, s.shared, s.look, s.beeper, help_, s.boxes, this);
    over(ui_->placeholder108, parameterName_, "pane108");
    parameterType_ = new cHelpDisp(1, 32, false, s.shared, s.look, s.beeper, help_, s.boxes, this);
    over(ui_->placeholder109, parameterType_, "pane109");
    parameterNumber_ = new cHelpDisp(1, 4, false, s.shared, s.look, s.beeper, help_, s.boxes, this);
    over(ui_->placeholder106, parameterNumber_, "pane106");
    // The form still holds the addresses of the deleted widgets; null keeps them from being used
    // again.
    ui_->placeholder113 = ui_->placeholder105 = ui_->placeholder110 = nullptr;
    ui_->placeholder108 = ui_->placeholder109 = ui_->placeholder106 = nullptr;
    // Tab order: the argument editor right after the view choice.
    setTabOrder(ui_->radio104, argumentEditor_);
}

// Reads the description, finds the call at the caret if there is one, fills the arguments and
// starts in the description view. The new core must exist before FillArguments, and the arguments
// must be filled before ShowPosition reads them.
void cDlgFuncIns::SetupWindow() {
    FunctionHelpServices& s = help_.Services();
    block_ = ReadDescriptionBlock(entry_, s.libraryKey());
    fullDescription_->SetText(JoinedLines(block_.lines));
    core_ = std::make_unique<FunctionCallCore>(name_, block_.text);

    std::optional<CallSite> site;
    std::unique_ptr<DisplayCallLines> lines;
    // -1 stands for no caret.
    const int32_t caret = caret_.value_or(-1);
    // A call is looked for only when the dialog may insert and has both a text window and a caret
    // in it.
    if (lookupOnly_ == 0 && parentWindow_ && caret_) {
        cTextDisplayCore& window = parentWindow_->Core();
        const std::optional<std::string> word = window.GetWordAt(caret);
        int32_t start = caret, end = caret;
        // The word must itself have a description; otherwise site stays empty and FillArguments
        // gets the caret alone.
        if (word && help_.FindDescription(*word) && window.FindWordAt(caret, start, end)) {
            // site refers to this object, so it is declared outside the block and lives until
            // FillArguments has returned.
            lines = std::make_unique<DisplayCallLines>(window);
            site.emplace(CallSite{*lines, start, end});
        }
    }
    core_->FillArguments(caret, site, s.boxes);

    // The range never ends below 1, so it stays valid for a function without parameters.
    ui_->scroll107->setRange(1, std::max(1, core_->ScrollMaximum()));
    ui_->scroll107->setSingleStep(1);
    ui_->scroll107->setPageStep(1);
    // setChecked does not emit clicked, so ToggleView does not run, and the parameter panes are
    // hidden here by hand.
    ui_->radio103->setChecked(true);
    for (QWidget* pane : std::initializer_list<QWidget*>{parameterDescription_, parameterName_, argumentEditor_,
                                                        parameterType_, parameterNumber_, ui_->scroll107})
        pane->hide();
    fullDescription_->show();
    ShowPosition();
    Relayout();
}

bool cDlgFuncIns::ParameterView() const { return ui_->radio104->isChecked(); }

// Copies the core's current parameter into the panes. This overwrites the argument editor, so text
// typed there must have been handed to the core before.
void cDlgFuncIns::ShowPosition() {
    parameterNumber_->SetText(core_->NumberText());
    const Parameter parameter = core_->CurrentParameter();
    parameterDescription_->SetText(parameter.Description());
    parameterName_->SetText(parameter.Name());
    parameterType_->SetText(parameter.Type());
    argumentEditor_->SetText(core_->CurrentArgument());
    ui_->scroll107->setSliderPosition(core_->Position());
}

void cDlgFuncIns::DeltaPos(int d) {
    // The typed text goes to the core along with the step. When the core reports no move, the
    // panes are left as they are.
    if (core_->DeltaPos(d, argumentEditor_->GetEditorText())) ShowPosition();
}

void cDlgFuncIns::ToggleView() {
    const bool parameters = ParameterView();
    // OK may insert the call only from the parameter view of a dialog opened with lookupOnly 0.
    // Going back to the description view turns insertion off again.
    noInsertion_ = parameters ? lookupOnly_ != 0 : true;
    for (QWidget* pane : std::initializer_list<QWidget*>{parameterName_, argumentEditor_, parameterType_,
                                                        parameterNumber_, ui_->scroll107})
        pane->setVisible(parameters);
    // Also shows or hides parameterDescription_, which the list above leaves out.
    Relayout();
    if (parameters) argumentEditor_->setFocus();
}

// Fits the panes to the dialog's size. Left and top positions are read back from the panes and set
// unchanged, so repeated calls do not shift anything.
void cDlgFuncIns::Relayout() {
    // Before MakePanes has run there is no pane to place.
    if (!fullDescription_) return;
    const QRect client = rect();
    const int margin = fullDescription_->x();
    const int width = std::max(1, client.width() - 2 * margin);
    const int top = fullDescription_->y();
    const int bottom = client.bottom() - margin;
    const bool parameters = ParameterView();
    // In the parameter view the description ends above the name pane: with that pane at y = 150
    // and top at 10, the height is 150 - 17 - 10 = 123.
    const int fullBottom = parameters ? parameterName_->y() - kParameterGap : bottom;
    fullDescription_->setGeometry(margin, top, width, std::max(1, fullBottom - top));
    argumentEditor_->setGeometry(margin, argumentEditor_->y(), width, argumentEditor_->height());
    parameterName_->setGeometry(parameterName_->x(), parameterName_->y(),
                                std::max(1, client.width() - margin - parameterName_->x()), parameterName_->height());
    const int descriptionTop = parameterDescription_->y();
    // The lower description takes the rest of the height, at least one pixel in a very small
    // dialog.
    parameterDescription_->setGeometry(margin, descriptionTop, width, std::max(1, bottom - descriptionTop));
    parameterDescription_->setVisible(parameters);
}

void cDlgFuncIns::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Relayout();
}

void cDlgFuncIns::BrowseFunctions() {
    // Called from button and shortcut handlers. Qt does not support exceptions passing through its
    // signal delivery, so the error is shown here.
    try {
        // The new dialog becomes a child of this one and is destroyed with it. With lookupOnly 1
        // and no editor as parent it inserts nothing.
        help_.BrowseAndOpen(this, 1, std::nullopt);
    } catch (xErr& error) {
        error.ShowError(help_.Services().boxes, static_cast<QWidget*>(this));
    }
}

bool cDlgFuncIns::CommandEnabled(int id) const {
    switch (id) {
    case vl::kCmEditUndo:
    case vl::kCmEditRedo: {
        const QWidget* focus = QApplication::focusWidget();
        // isAncestorOf stops at window borders, so focus in a dialog opened from this one does not
        // count.
        return focus && (focus == this || isAncestorOf(focus));
    }
    case vl::kCmFilePrint:
    case vl::kCmHelp:
    case vl::kCmFunctionLookup: return true;
    default: return false;
    }
}

// Returns whether the id is one this dialog handles. The help button comes here directly, without
// CommandEnabled.
bool cDlgFuncIns::Command(int id) {
    FunctionHelpServices& s = help_.Services();
    switch (id) {
    case vl::kCmFilePrint:
        s.print(*fullDescription_, windowTitle());
        return true;
    case vl::kCmHelp:
        s.showHelp(kFunctionHelpContext);
        return true;
    case vl::kCmFunctionLookup: BrowseFunctions(); return true;
    case vl::kCmEditUndo: argumentEditor_->Undo(); return true;
    case vl::kCmEditRedo: argumentEditor_->Redo(); return true;
    default: return false;
    }
}

void cDlgFuncIns::ApplyLooks() {
    for (cTextDisplay* pane : std::initializer_list<cTextDisplay*>{fullDescription_, parameterDescription_,
                                                                  argumentEditor_, parameterName_, parameterType_,
                                                                  parameterNumber_})
        pane->ApplySettings();
}

void cDlgFuncIns::accept() {
    const std::string text = argumentEditor_->GetEditorText();
    if (!text.empty()) core_->StoreArgument(text);
    // Must follow StoreArgument: until then the core has not seen what was typed for the parameter
    // on show.
    const std::string call = core_->BuildCallText();
    if (!noInsertion_ && editor_) InsertCall(call);
    // Comes last because it leads to done(), which schedules the deletion of the dialog.
    QDialog::accept();
}

void cDlgFuncIns::InsertCall(const std::string& call) {
    cTextEditCore& editor = editor_->Editor();
    // A locked editor is left unchanged with a beep; accept still goes on to close the dialog.
    if (editor.Locked()) {
        help_.Services().beeper.Beep();
        return;
    }
    int32_t start = core_->CallStart();
    int32_t end = core_->CallEnd();
    if (editor.Buffer().EditCount() != editCount_) {
        // The text changed since the dialog opened: the range taken then may
        // hold other text now. Read the call again where the caret is, when
        // the name is still there; else insert at the caret.
        const int32_t caret = editor.GetCaret();
        // An empty range at the caret, so unless the name is found below the call is inserted and
        // nothing is replaced.
        start = end = caret;
        const std::optional<std::string> word = editor.GetWordAt(caret);
        int32_t wordStart = caret, wordEnd = caret;
        // Another word at the caret is not touched, even if it too names a function.
        if (word && *word == name_ && editor.FindWordAt(caret, wordStart, wordEnd)) {
            start = wordStart;
            end = wordEnd;
            DisplayCallLines lines(editor);
            const CallArguments existing =
                XtractFuncCallArgs(lines, wordEnd, core_->Description().ParameterCount(), true);
            // Without a closed call the range stays on the name alone, so the text after it is
            // kept.
            if (existing.closed) end = existing.callEnd;
        }
    }
    editor.ClearSelection();
    // The replacement stands between two undo points, the second one at the caret behind the new
    // text.
    editor.MarkUndoPoint(editor.GetCaret());
    const int32_t after = editor.ReplaceRange(start, end, call);
    editor.SetCaret(after);
    editor.MarkUndoPoint(after);
}

// OK, Cancel and closing by key all end here. deleteLater waits for the event loop, since a
// handler of this dialog may still be running.
void cDlgFuncIns::done(int result) {
    QDialog::done(result);
    deleteLater();
}

// ----------------------------------------------------------------- cDlgBrowse

cDlgBrowse::cDlgBrowse(const MLibMaster* descriptions, std::string& selection,
                       std::function<void(uint32_t)> showHelp, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DIALOG_BROWSE>()), list_(descriptions), selection_(selection),
      showHelp_(std::move(showHelp)) {
    // Tests the member, because the parameter has been moved from by now.
    vl::RequireLink(showHelp_, "cDlgBrowse", "showHelp");
    ui_->setupUi(this);
    for (int category = 0; category < FunctionBrowserList::CategoryCount(); ++category)
        ui_->list101->addItem(Local(FunctionBrowserList::CategoryName(category)));
    // Selected before the signal is connected, so UpdateList is called by hand below to fill the
    // function list.
    ui_->list101->item(0)->setSelected(true);
    UpdateList();
    ui_->combo102->setCurrentIndex(0);
    connect(ui_->list101, &QListWidget::itemSelectionChanged, this, [this] { UpdateList(); });
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->help123, &QPushButton::clicked, this, [this] {
        showHelp_(kFunctionHelpContext);
    });
    // A double-click on the function list chooses its entry.
    ui_->combo102->installEventFilter(this);
}

cDlgBrowse::~cDlgBrowse() = default;


// Rows equal category numbers because the constructor adds the categories in order. Several can be
// selected at once.
void cDlgBrowse::UpdateList() {
    std::vector<int> selected;
    for (int row = 0; row < ui_->list101->count(); ++row)
        if (ui_->list101->item(row)->isSelected()) selected.push_back(row);
    // On false the box keeps its entries and with them the user's current choice.
    if (!list_.UpdateList(selected)) return;
    ui_->combo102->clear();
    for (const std::string& entry : list_.Entries()) ui_->combo102->addItem(Local(entry));
}

void cDlgBrowse::accept() {
    // Writes into the caller's string. Cancel never gets here, so the earlier choice survives it.
    selection_ = ui_->combo102->currentText().toLocal8Bit().toStdString();
    QDialog::accept();
}

bool cDlgBrowse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->combo102 && event->type() == QEvent::MouseButtonDblClick) {
        // Queued, so the dialog closes after the mouse event has been dealt with and not inside
        // the filter. With this as context, Qt drops the call if the dialog is destroyed first.
        QMetaObject::invokeMethod(this, [this] { accept(); }, Qt::QueuedConnection);
        // True ends the event here, so the box does not act on the double-click itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
