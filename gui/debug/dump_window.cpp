/*
 * Shows the board's memory in a window that scrolls through addresses, and lets a dialog choose
 * what is dumped and where to. In the window, keys and bar actions meet in Scroll, whose result
 * sets the bar. In the dialog, done() calls CanClose, which saves the whole flash, writes a range
 * to a file or has the debugger fill the window. The dialog's choices go into the DumpDialogMemory
 * and the views' DumpState, both of which live outside it. An xErr raised on the way is kept until
 * exec has returned, and RethrowFailure then passes it on.
 */
#include "dump_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>
#include <fstream>

#include "required_link.h"
#include "resources.h"
#include "text_display.h"
#include "ui_dump_dialog.h"
#include "xerr.h"

namespace {

// Gives null when the link is empty too; message boxes then have no owner, and the dialog is not
// centred.
QWidget* MainWindowOf(const DebugWindowServices& services) {
    return services.mainWindow ? services.mainWindow() : nullptr;
}

std::string Latin1(const QString& text, int limit) { return text.left(limit).toLatin1().toStdString(); }

// The progress box and the busy cursor for as long as the flash is read;
// both go, whatever way the reading ends.
class FlashSaveScope {
public:
    explicit FlashSaveScope(vl::ProgressBox& progress) : progress_(progress) {
        // A box shown already (the environment is busy) stays as it is.
        if (!progress_.IsShown()) {
            progress_.Show(false, "", "");
            // Remembers that this scope opened the box, so that the destructor does not hide one
            // that was there before.
            shown_ = true;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~FlashSaveScope() {
        // Takes back the one cursor the constructor pushed. Qt keeps override cursors on a stack,
        // so the two calls must stay paired.
        QApplication::restoreOverrideCursor();
        if (shown_) progress_.Hide();
    }
    // A copy would restore the cursor and hide the box a second time.
    FlashSaveScope(const FlashSaveScope&) = delete;
    FlashSaveScope& operator=(const FlashSaveScope&) = delete;

private:
    vl::ProgressBox& progress_;
    bool shown_ = false;
};

// Lets a unique_ptr own a C file, which is closed on each way out of SaveWholeFlash. A unique_ptr
// does not call its deleter for null, so no test is needed.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// ---------------------------------------------------------------- dump window

cTextDump::cTextDump(const DebugWindowParts& parts, const DebugWindowServices& services, QWidget* parent)
    : cDebugTextWindow(kRows, kColumns, parts, kHelpDumpWindow, parent), services_(services),
      scroller_(services.views, *this, [this](xErr& error) { error.ShowError(services_.boxes, MainWindowOf(services_)); }) {
    setObjectName("cTextDump");
    // The bar moves through memory, not through the ring's rows.
    QScrollBar* bar = verticalScrollBar();
    // Connections from this signal to the window made by the base class have to go first, or one
    // bar action would also scroll the ring.
    disconnect(bar, &QAbstractSlider::actionTriggered, this, nullptr);
    connect(bar, &QAbstractSlider::actionTriggered, this, &cTextDump::OnBarAction);
    bar->setPageStep(kRows);
    // Start may give no position, and the bar then keeps the range it has.
    if (const std::optional<DumpRowPosition> position = scroller_.Start()) ShowPosition(*position);
}

void cTextDump::ShowPosition(const DumpRowPosition& position) {
    QScrollBar* bar = verticalScrollBar();
    // Signals are blocked because setRange and setValue would otherwise announce a new value, and
    // listeners would take it for a scroll.
    QSignalBlocker block(bar);
    bar->setRange(0, static_cast<int>(position.maxRow));
    bar->setValue(static_cast<int>(position.row));
}

void cTextDump::Scroll(int code, int thumb) {
    // A negative thumb is raised to 0 before the cast; as an unsigned number, -1 would become
    // 4294967295. No position as the answer leaves both the bar and the view as they are.
    const std::optional<DumpRowPosition> position = scroller_.Scroll(code, static_cast<uint32_t>(std::max(thumb, 0)));
    if (!position) return;
    ShowPosition(*position);
    viewport()->update();
}

void cTextDump::OnBarAction(int action) {
    QScrollBar* bar = verticalScrollBar();
    // When Qt sends this signal, the slider position has already moved but the value has not, so
    // the position is what tells where the user wants to go.
    Scroll(ScrollCodeOf(action), bar->sliderPosition());
    // The address set the bar; the action must not move it again.
    bar->setSliderPosition(bar->value());
}

// Also runs when the debugger clears the window through DebugTextWindow, so the bar follows the
// address the dump state holds at that moment.
void cTextDump::Clear() {
    cDebugTextWindow::Clear();
    ShowPosition(DumpPosition(services_.views.Dump()));
}

// Inside the window the key only moves the caret. On row 0 it scrolls memory by a line instead,
// then sends kScrollEnd, as the other key methods do. Keys that come during a refill are dropped.
void cTextDump::LineUp() {
    if (Refilling()) return;
    int line = 0, column = 0;
    GetCaret(line, column);
    if (line > 0) {
        Core().KeyDown(TextKey::Up, false, false);
        return;
    }
    Scroll(kScrollLineUp);
    Scroll(kScrollEnd);
}

void cTextDump::LineDown() {
    if (Refilling()) return;
    int line = 0, column = 0;
    GetCaret(line, column);
    // The last row is kRows - 1, and only from there does the key move on through memory.
    if (line < kRows - 1) {
        Core().KeyDown(TextKey::Down, false, false);
        return;
    }
    Scroll(kScrollLineDown);
    Scroll(kScrollEnd);
}

void cTextDump::PageUp() {
    if (Refilling()) return;
    Scroll(kScrollPageUp);
    Scroll(kScrollEnd);
}

void cTextDump::PageDown() {
    if (Refilling()) return;
    Scroll(kScrollPageDown);
    Scroll(kScrollEnd);
}

void cTextDump::keyPressEvent(QKeyEvent* event) {
    // Keys with Shift or Ctrl keep their meaning from the base class. Other modifiers are not
    // tested, so arrow keys on the number pad, which carry Qt's keypad modifier, scroll too.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        cDebugTextWindow::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up: LineUp(); return;
    case Qt::Key_Down: LineDown(); return;
    case Qt::Key_PageUp: PageUp(); return;
    case Qt::Key_PageDown: PageDown(); return;
    default: cDebugTextWindow::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------- dump dialog

cDlgDump::cDlgDump(const DebugWindowServices& services, DumpDialogMemory& memory, DumpDialogLinks links,
                   QWidget* parent)
    : QDialog(parent), services_(services), memory_(memory), links_(std::move(links)),
      ui_(std::make_unique<Ui::DumpDialog>()) {
    ui_->setupUi(this);
    // Checked before the call in the next line; the size is then asked for once and kept for the
    // dialog's lifetime.
    vl::RequireLink(links_.flashSizeBytes, "cDlgDump", "flashSizeBytes");
    flashSize_ = links_.flashSizeBytes();
    memory_.addresses.last.clear();
    ui_->address102->lineEdit()->setMaxLength(12);
    for (const std::string& entry : memory_.addresses.entries)
        ui_->address102->addItem(QString::fromLatin1(entry.c_str()));
    ui_->address102->setCurrentIndex(memory_.addresses.entries.empty() ? -1 : 0);
    for (const std::string& entry : memory_.files.entries) ui_->name104->addItem(QString::fromLatin1(entry.c_str()));
    // The file field opens on the name used last, while the address field above opens on its
    // newest entry.
    const auto last = std::find(memory_.files.entries.begin(), memory_.files.entries.end(), memory_.files.last);
    ui_->name104->setCurrentIndex(last != memory_.files.entries.end()
                                      ? static_cast<int>(last - memory_.files.entries.begin())
                                      : (memory_.files.entries.empty() ? -1 : 0));
    ui_->name104->lineEdit()->setMaxLength(260);
    ui_->file103->setChecked(false);
    ui_->flash111->setChecked(false);
    ui_->logical108->setChecked(memory_.logical);
    ui_->physical109->setChecked(memory_.physical);
    // FileClicked puts this name back when the file box is ticked.
    fileSelection_ = ui_->name104->currentText();

    // The handlers use clicked, which only a user's action sends. UpdateEnabling uses toggled,
    // which setChecked sends as well, so the controls also follow changes made by the code.
    connect(ui_->file103, &QCheckBox::clicked, this, &cDlgDump::FileClicked);
    connect(ui_->flash111, &QRadioButton::clicked, this, &cDlgDump::FlashClicked);
    connect(ui_->logical108, &QRadioButton::clicked, this, &cDlgDump::ModeClicked);
    connect(ui_->physical109, &QRadioButton::clicked, this, &cDlgDump::ModeClicked);
    connect(ui_->browse112, &QPushButton::clicked, this, &cDlgDump::Browse);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui_->file103),
                                    static_cast<QAbstractButton*>(ui_->logical108),
                                    static_cast<QAbstractButton*>(ui_->physical109),
                                    static_cast<QAbstractButton*>(ui_->flash111)})
        connect(button, &QAbstractButton::toggled, this, &cDlgDump::UpdateEnabling);
    connect(ui_->ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateEnabling();
    if (QWidget* main = MainWindowOf(services_)) {
        adjustSize();
        move(main->window()->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

cDlgDump::~cDlgDump() = default;

// Derives every state from the two buttons, so it can be called at any time. With both on, the
// name and Browse can be used, while the count, the address and the file box itself are locked.
void cDlgDump::UpdateEnabling() {
    const bool toFile = ui_->file103->isChecked();
    const bool flash = ui_->flash111->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(ui_->count105), static_cast<QWidget*>(ui_->label114)})
        control->setEnabled(toFile && !flash);
    for (QWidget* control : {static_cast<QWidget*>(ui_->name104), static_cast<QWidget*>(ui_->browse112),
                             static_cast<QWidget*>(ui_->label115)})
        control->setEnabled(toFile);
    for (QWidget* control : {static_cast<QWidget*>(ui_->address102), static_cast<QWidget*>(ui_->file103),
                             static_cast<QWidget*>(ui_->label113)})
        control->setEnabled(!flash);
}

// Unticking keeps the current name and ticking puts it back. An empty count becomes 128, while a
// count already typed stays.
void cDlgDump::FileClicked() {
    if (ui_->file103->isChecked()) {
        ui_->name104->setEditText(fileSelection_);
        if (ui_->count105->text().isEmpty()) ui_->count105->setText("128");
    } else {
        fileSelection_ = ui_->name104->currentText();
    }
    UpdateEnabling();
}

// Saving the flash always goes to a file, so the file box is ticked here. setChecked does not send
// clicked, so FileClicked does not run and the name field stays as it is.
void cDlgDump::FlashClicked() {
    ui_->file103->setChecked(true);
    wholeFlash_ = true;
    ui_->count105->setText(QString::number(static_cast<long>(flashSize_)));
    ui_->address102->lineEdit()->deselect();
    UpdateEnabling();
}

void cDlgDump::ModeClicked() {
    // Only a switch away from the flash undoes what FlashClicked set. Changing between logical and
    // physical leaves the file box and the count alone.
    if (!wholeFlash_) return;
    ui_->file103->setChecked(false);
    wholeFlash_ = false;
    ui_->count105->clear();
    UpdateEnabling();
}

// Qt gives an empty string when the user cancels, and Browse tests for that.
std::string BrowseDumpFileWithQt(QWidget* owner, const std::string& directory) {
    return QFileDialog::getSaveFileName(owner, "Save As", QString::fromStdString(directory),
                                        "Binary Files (*.bin);;All Files (*.*)")
        .toStdString();
}

void cDlgDump::Browse() {
    ui_->name104->setEditText("");
    const std::string chosen = links_.browse(this, memory_.directory);
    if (chosen.empty()) return;
    // The next Browse starts in the folder of the chosen file; a cancelled one does not change the
    // folder.
    memory_.directory = QFileInfo(QString::fromStdString(chosen)).absolutePath().toStdString();
    ui_->name104->setEditText(QString::fromStdString(chosen));
}

void cDlgDump::Show(const std::string& text, const char* caption, vl::BoxKind kind) {
    services_.boxes.Show({this, text, caption, kind, vl::BoxButtons::Ok});
}

void cDlgDump::SaveWholeFlash(const std::string& name) {
    int error = 0;
    std::unique_ptr<std::FILE, FileCloser> file(OpenFlashImage(
        name,
        [this, &name] {
            char question[400];
            // CanClose cuts the name to 260 characters, so with the 19 added here and the final
            // zero the question takes at most 280 of the 400 bytes.
            std::snprintf(question, sizeof question, "%s Exists. Overwrite?", name.c_str());
            return services_.boxes.Show({this, question, "", vl::BoxKind::Question, vl::BoxButtons::OkCancel}) ==
                   vl::kAnswerOk;
        },
        error));
    // Only a non-zero error gets a message; a null file with error 0 ends quietly.
    if (!file) {
        if (error != 0) {
            Show(FormatNumbered(kMsgDumpFileNotOpened, name), "Error", vl::BoxKind::Error);
        }
        return;
    }
    // The scope ends before a failure reaches the command's guard: the box
    // and the cursor go and the file is closed (what was written stays).
    FlashSaveScope scope(links_.progress);
    FlashImageSteps steps;
    // An xErr from the board passes through WriteFlashImage's caller up to done(), while write
    // errors are reported through the writeError step below.
    steps.read = [this](uint32_t address, uint32_t count, uint8_t* bytes) {
        services_.requests.ReadTargetPhysicalMemory(address, count, bytes);
    };
    steps.status = [this](const std::string& text) { links_.progress.SetText(text); };
    steps.writeError = [this](int code) {
        char text[64];
        std::snprintf(text, sizeof text, "Flash Write Error: %d", code);
        Show(text, "Error", vl::BoxKind::Error);
    };
    WriteFlashImage(file.get(), flashSize_, name, steps);
}

bool cDlgDump::DumpToFile(const std::string& name, uint32_t start, long count) {
    std::ofstream out(name);
    if (!out) {
        Show(FormatNumbered(kMsgDumpFileNotOpened, name), "Error", vl::BoxKind::Error);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on a normal return and also when WriteDumpFile throws.
    struct CursorBack {
        ~CursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;
    WriteDumpFile(services_.views, services_.views.AddressWindow(), start, count, out);
    return true;
}

// False keeps the dialog open for a correction. The file name is remembered before anything is
// checked, but an address joins the history only once it has parsed.
bool cDlgDump::CanClose() {
    const std::string name = Latin1(ui_->name104->currentText(), 260);
    memory_.files.last = name;
    memory_.files.Add(name);
    DumpState& dump = services_.views.Dump();
    memory_.physical = ui_->physical109->isChecked();
    // Set before the address is parsed, because ParseDumpAddress reads the text according to this
    // mode.
    dump.DumpPhysicalMode = memory_.physical;
    if (ui_->flash111->isChecked()) {
        // Without a size there is nothing to read: an empty file would pass
        // for a saved flash.
        if (flashSize_ == 0) {
            Show(GetResourceString(kMsgFlashSizeUnknown), "Error", vl::BoxKind::Error);
            return false;
        }
        SaveWholeFlash(name);
        return true;
    }

    const std::string text = Latin1(ui_->address102->currentText(), 9);
    memory_.addresses.last = text;
    const ParsedDumpAddress parsed = ParseDumpAddress(text, dump.DumpPhysicalMode, services_.views.AddressWindow());
    if (parsed.refusal != 0) {
        Show(GetResourceString(parsed.refusal), "Address Error", vl::BoxKind::Error);
        return false;
    }
    memory_.addresses.Add(text);
    // A physical dump leaves the logical address and its page mark as they were.
    if (!dump.DumpPhysicalMode) {
        dump.DumpLogicalAddress = parsed.address.logical;
        dump.DumpPageQualified = parsed.address.pageQualified;
    }
    long count = 0;
    if (ui_->file103->isChecked()) count = DumpByteCount(Latin1(ui_->count105->text(), 32));
    memory_.logical = ui_->logical108->isChecked();
    // A count of 0, whether the file box is off or the count field gives 0, sends the dump to the
    // window instead of a file.
    if (count > 0) return DumpToFile(name, parsed.address.start, count);
    services_.run.DumpAt(parsed.address.start, 0, nullptr);
    return true;
}

void cDlgDump::RethrowFailure() {
    // The exchange empties failure_ before the throw, so a second call does nothing.
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

void cDlgDump::done(int result) {
    if (result == QDialog::Accepted) {
        try {
            // A refused input returns without QDialog::done, which keeps the dialog open. Only an
            // xErr is caught and held for later.
            if (!CanClose()) return;
        } catch (xErr&) {
            // The dialog ends; the failure goes on once exec has returned
            // (never through Qt's event loop) to the command's guard.
            failure_ = std::current_exception();
            QDialog::done(QDialog::Rejected);
            return;
        }
    }
    QDialog::done(result);
}
