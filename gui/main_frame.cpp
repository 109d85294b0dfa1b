/*
 * Builds the application's top-level window around an MDI client and turns menu, toolbar and key
 * commands into calls. An action's command id leads through `registry_` to a handler, which acts
 * on the client, the option switches in `links_` or the print commands. Child windows supply
 * commands too, looked up when needed. Whatever may change a command's state, such as a child
 * activated, focus, clipboard, keys or mouse, leads to `Refresh` on the shared `actions_`. The
 * constructor's order matters, because toolbar and menus take their actions from `actions_`, and
 * the destructor cuts the signals before the members go.
 */
#include "main_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QIcon>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstring>

#include "icon_lookup.h"
#include "function_help.h"
#include "cc_status.h"
#include "print_command.h"
#include "print_preview.h"
#include "required_link.h"
#include "resources.h"
#include "stat_bar.h"
#include "text_display.h"
#include "text_print.h"
#include "ui_about_dialog.h"
#include "window_centre.h"
#include "xerr.h"

namespace {

// `limit` counts bytes of the local 8-bit text, before it is decoded: with the default, a 600-byte
// message keeps its first 511 bytes, and a shorter one is taken whole.
QString Formatted(MessageId number, const std::string& argument, size_t limit = 511) {
    const std::string text = FormatNumbered(number, argument);
    return QString::fromLocal8Bit(text.c_str(), static_cast<int>(std::min(limit, text.size())));
}

}  // namespace

cDialog::cDialog(QWidget* parent, const QString& title, const QString& versionText)
    : QDialog(parent), ui_(std::make_unique<Ui::DIALOG_ABOUT>()) {
    ui_->setupUi(this);
    ui_->label1101->setText(title);
    ui_->label1103->setText(Formatted(kMsgVersion, versionText.toStdString()));
    ui_->label1104->setText(Formatted(kMsgCopyright, GetReleaseYear(), 127));
    // The labels have their final text by now, so the dialog is sized to it first and centred with
    // that size afterwards.
    adjustSize();
    CenterWindowOver(parent, this);
}

// Defined here because destroying `ui_` needs the complete form type, which this file includes.
cDialog::~cDialog() = default;

// `links`, `printDialogs`, `modals` and `functionHelp` may each be null: the frame then goes
// without the option commands, uses Qt's print dialogs, runs its own modals, or has no function
// lookup. `client` must not be null. The registry's lambda asks for the current child at each
// call, and gets null for a child that takes no commands.
cMainFrame::cMainFrame(const QString& caption, cMainWindow* client, vl::FrameCommandLinks* links,
                       PrintDialogs* printDialogs, FrameModals* modals, FunctionHelp* functionHelp)
    : client_(client), links_(links),
      registry_([this] { return dynamic_cast<vl::ChildCommands*>(client_->currentSubWindow()); }),
      printer_(std::make_unique<SharedPrinter>()), modals_(modals ? *modals : ownModals_) {
    if (!printDialogs) {
        // Held in a member, so the dialogs live on after the constructor for the print commands
        // made from them.
        qtPrintDialogs_ = std::make_unique<QtPrintDialogs>();
        printDialogs = qtPrintDialogs_.get();
    }
    printCommands_ = std::make_unique<TextPrintCommands>(*printer_, *printDialogs, client_->Core().Boxes(),
                                                         PrintPageWatcher::None());
    setObjectName("cMainFrame");
    setWindowTitle(caption);
    setWindowIcon(vl::ApplicationIcon("ICON_AAA"));
    setCentralWidget(client_);
    // Must come before `BuildToolbar` and `SetupWindow`, which both fetch their actions and menus
    // from it.
    actions_ = new vl::CommandActions(registry_, this);
    BuildToolbar();
    // The status bar at the bottom draws the panes the main window fills.
    statBar_ = new cStatBar(client_->StatusPanes());
    auto* bottom = new QStatusBar(this);
    bottom->setSizeGripEnabled(false);
    bottom->addWidget(statBar_, 1);
    setStatusBar(bottom);
    RegisterCommands();
    if (functionHelp) RegisterFunctionLookup(*functionHelp);
    SetupWindow();
    if (links_) {
        ShowToolbar(links_->options.ToolbarVisible());
    }
    connect(client_, &cMainWindow::RecentFilesChanged, this, &cMainFrame::RebuildRecentFilesMenu);
    connect(client_, &QMdiArea::subWindowActivated, actions_, &vl::CommandActions::Refresh);
    connect(qApp, &QApplication::focusChanged, actions_, &vl::CommandActions::Refresh);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, actions_, &vl::CommandActions::Refresh);
    // Installed on the application, so the filter sees events of other windows as well;
    // `eventFilter` narrows them down to this one.
    qApp->installEventFilter(this);
    connect(client_, &cMainWindow::CommandStateChanged, actions_, &vl::CommandActions::Refresh);
    actions_->Refresh();
}

cMainFrame::~cMainFrame() {
    qApp->removeEventFilter(this);
    // The application and the clipboard outlive the frame. `actions_` is a child object, deleted
    // only by the base destructor when `registry_` is already gone, so a late signal would refresh
    // from a destroyed registry.
    disconnect(qApp, nullptr, actions_, nullptr);
    disconnect(QGuiApplication::clipboard(), nullptr, actions_, nullptr);
    // The client outlives this body (Qt deletes children later): it must no
    // longer reach the frame's commands.
    client_->disconnect(actions_);
    client_->disconnect(this);
}

void cMainFrame::BuildToolbar() {
    toolbar_ = new QToolBar("Toolbar", this);
    toolbar_->setObjectName("ToolBar");
    QFont font = toolbar_->font();
    font.setPointSize(kToolbarFontPoints);
    toolbar_->setFont(font);
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(20, 20));
    toolbar_->setStyleSheet(QString("QToolBar::separator { width: %1px; }").arg(kToolbarSeparatorWidth));
    for (int id : vl::ToolbarLayout()) {
        // An id of 0 in the layout stands for a separator, not a command.
        if (id == 0) {
            toolbar_->addSeparator();
            continue;
        }
        QAction* action = actions_->Action(id);
        toolbar_->addAction(action);
        if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(action))) button->setAutoRepeat(false);
    }
    addToolBar(Qt::TopToolBarArea, toolbar_);
    // Stays hidden until `ShowToolbar`; the constructor calls that only when there are links to
    // read the option from.
    toolbar_->setVisible(false);
}

void cMainFrame::SetupWindow() {
    actions_->BuildMenus(*menuBar(), QString::fromLocal8Bit(GetResourceString(kMsgWindowMenu)));
    // Only forgets the pointers; `ListChildWindows` is what deletes the items it finds in this
    // list.
    childWindowItems_.clear();
    // The list is made anew each time the menu opens, so opening, closing or renaming a child
    // needs no update here.
    connect(actions_->WindowMenu(), &QMenu::aboutToShow, this, &cMainFrame::ListChildWindows);
    fileMenu_ = actions_->MainMenu(0);
    RebuildRecentFilesMenu();
}

// Takes the old block of recent files off the end of the File menu and appends the current one.
// The file items are shared actions from `actions_`, so they are removed but not deleted; the
// separator belongs to this block alone and is deleted.
void cMainFrame::RebuildRecentFilesMenu() {
    const RecentFileList* list = client_->RecentFiles();
    if (!fileMenu_) return;
    // `actions()` returns a copy of the list, so removing items inside the loop is harmless to the
    // iteration.
    for (QAction* action : fileMenu_->actions()) {
        const int id = action->data().toInt();
        if (!action->isSeparator() && id >= vl::kCmOpenRecentFirst && id <= vl::kCmOpenRecentLast)
            fileMenu_->removeAction(action);
    }
    const QList<QAction*> remaining = fileMenu_->actions();
    if (!remaining.isEmpty() && remaining.back()->isSeparator()) {
        fileMenu_->removeAction(remaining.back());
        delete remaining.back();
    }
    if (!list || list->GetRecentFileCount() == 0) return;
    fileMenu_->addSeparator();
    for (int i = 0; i < list->GetRecentFileCount(); ++i) {
        QAction* action = actions_->Action(vl::kCmOpenRecentFirst + i);
        // A '&' of the path is shown, not taken for a mnemonic.
        const QString path = QString::fromLocal8Bit(list->GetRecentFilePath(i).c_str()).replace("&", "&&");
        // The mnemonic is the last digit of the position: the first file gets 1, the tenth (i = 9)
        // gets 10 % 10 = 0. The path is filled in last, so a "%1" within it is not replaced.
        action->setText(QString("&%1 %2").arg((i + 1) % 10).arg(path));
        fileMenu_->addAction(action);
    }
}

void cMainFrame::ListChildWindows() {
    QMenu* menu = actions_->WindowMenu();
    if (!menu) return;
    for (QAction* item : childWindowItems_) {
        menu->removeAction(item);
        delete item;
    }
    childWindowItems_.clear();
    const QList<QMdiSubWindow*> children = client_->subWindowList(QMdiArea::CreationOrder);
    if (children.isEmpty()) return;
    // The separator goes into the same list, so the next rebuild removes it together with the
    // items.
    childWindowItems_.push_back(menu->addSeparator());
    for (int i = 0; i < children.size(); ++i) {
        // A guarded pointer, since the child may be destroyed before its item is triggered; the
        // handler then does nothing.
        QPointer<QMdiSubWindow> child = children[i];
        const std::string caption = child->windowTitle().toLocal8Bit().toStdString();
        QAction* item = menu->addAction(QString::fromLocal8Bit(vl::WindowListText(i, caption).c_str()));
        item->setObjectName(QStringLiteral("WindowListItem"));
        item->setCheckable(true);
        item->setChecked(child == client_->activeSubWindow());
        connect(item, &QAction::triggered, this, [this, child] {
            if (!child) return;
            if (child->isMinimized()) child->showNormal();
            client_->setActiveSubWindow(child);
        });
        childWindowItems_.push_back(item);
    }
}

// Only observes: the event always goes on to the base class. `ShortcutOverride` arrives before Qt
// matches a shortcut, so a key finds its action's state up to date; the releases catch what a key
// or click has just changed. Popups and dialogs are windows of their own and are passed over.
bool cMainFrame::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this) actions_->Refresh();
        break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void cMainFrame::RegisterCommands() {
    registry_.SetHandler(vl::kCmExit, [this] { client_->CmExit(); });
    registry_.SetHandler(vl::kCmHelpAbout, [this] { CmHelpAbout(); });
    RegisterPrintCommands();
    if (!links_) return;
    // The lambdas below keep referring to this object after the function returns, so the links
    // must outlive the registry's use of them.
    vl::ApplicationOptions& options = links_->options;
    struct Toggle {
        int id;
        std::function<void()> run;
        std::function<bool()> checked;
    };
    const Toggle toggles[] = {
        {vl::kCmToggleToolbar, [&options] { options.ToggleToolbar(); }, [&options] { return options.ToolbarVisible(); }},
        {vl::kCmToggleShow32BitRegs, [&options] { options.ToggleShow32BitRegs(); },
         [&options] { return options.Show32BitRegs(); }},
        {vl::kCmToggleVerboseDisassembly, [&options] { options.ToggleVerboseDisassembly(); },
         [&options] { return options.VerboseDisassembly(); }},
        {vl::kCmToggleAssumeTarvexCpu, [&options] { options.ToggleAssumeTarvexCpu(); },
         [&options] { return options.AssumeTarvexCpu(); }},
        {vl::kCmToggleIncludeRst, [&options] { options.ToggleIncludeRst(); }, [&options] { return options.IncludeRst(); }},
        {vl::kCmToggleIncludeBios, [&options] { options.ToggleIncludeBios(); },
         [&options] { return options.IncludeBios(); }},
    };
    for (const Toggle& toggle : toggles) {
        registry_.SetHandler(toggle.id, toggle.run);
        registry_.SetChecker(toggle.id, toggle.checked);
    }
    registry_.SetEnabler(vl::kCmToggleIncludeRst, [&options] { return options.IncludeRstEnabled(); });
    // Asks for an open edit frame at each check, so the answer follows the documents.
    registry_.SetEnabler(vl::kCmCompileTargetless, [this] {
        return links_->options.TargetlessCompileEnabled(links_->documents.AnyEditFrame());
    });
}

void cMainFrame::RegisterPrintCommands() {
    registry_.SetHandler(vl::kCmFilePrint, [this] { CmFilePrint(); });
    registry_.SetHandler(vl::kCmFilePrintSetup, [this] { CmFilePrintSetup(); });
    registry_.SetHandler(vl::kCmFilePrintPreview, [this] { CmFilePrintPreview(); });
    for (int id : {vl::kCmFilePrint, vl::kCmFilePrintSetup, vl::kCmFilePrintPreview})
        registry_.SetEnabler(id, [this] { return printCommands_->Enabled(ActiveTextWindow() != nullptr); });
}

// Null when no child is active or the active one holds something other than a text window; the
// print commands then do nothing.
cTextDisplay* cMainFrame::ActiveTextWindow() const {
    QMdiSubWindow* child = client_->activeSubWindow();
    return child ? qobject_cast<cTextDisplay*>(child->widget()) : nullptr;
}

namespace {

QString ActiveChildTitle(cMainWindow& client) {
    QMdiSubWindow* child = client.activeSubWindow();
    return child ? child->windowTitle() : QString();
}

}  // namespace

void cMainFrame::CmFilePrint() {
    if (cTextDisplay* window = ActiveTextWindow()) printCommands_->Print(*window, ActiveChildTitle(*client_));
}

void cMainFrame::CmFilePrintSetup() {
    if (cTextDisplay* window = ActiveTextWindow()) printCommands_->PrinterSetup(*window, this);
}

void cMainFrame::CmFilePrintPreview() {
    cTextDisplay* window = ActiveTextWindow();
    if (!window) return;
    // Taken before the preview runs, so a later print keeps this title even if another child
    // becomes active.
    const QString title = ActiveChildTitle(*client_);
    // The window may close while the preview runs; its print button then does nothing.
    QPointer<cTextDisplay> previewed(window);
    PrintPreviewWindow preview(*window, printer_->Get(), [this, previewed, title](QWidget& owner) {
        if (previewed) printCommands_->Print(*previewed, title, owner);
    }, client_);
    preview.setObjectName("PrintPreview");
    modals_.RunPreview(preview);
}

void cMainFrame::RegisterFunctionLookup(FunctionHelp& help) {
    // `help` is captured by reference and must live as long as the handler can be called.
    registry_.SetHandler(vl::kCmFunctionLookup, [this, &help] { client_->Run([this, &help] { help.CmFunctionLookup(*client_); }); });
    connect(client_, &cMainWindow::SystemColorsChanged, this, [&help] { help.SystemColorsChanged(); });
}

void cMainFrame::ShowToolbar(bool on) {
    if (!toolbar_) return;
    // Qt moves a toolbar the window already has, so repeated calls add no second one.
    addToolBar(Qt::TopToolBarArea, toolbar_);
    toolbar_->setVisible(on);
    actions_->Refresh();
}

// `exec` returns only once the dialog is closed, which lets the caller keep it on the stack.
void FrameModals::RunAbout(cDialog& dialog) { dialog.exec(); }
void FrameModals::RunPreview(PrintPreviewWindow& preview) { preview.RunModal(); }

void cMainFrame::CmHelpAbout() {
    const QString title = links_ ? QString::fromStdString(links_->title) : QString::fromLocal8Bit(GetResourceString(kMsgProductName));
    const QString version = links_ ? QString::fromStdString(links_->versionText) : QString();
    cDialog dialog(this, title, version);
    dialog.setObjectName("DIALOG_ABOUT");
    modals_.RunAbout(dialog);
}

void cMainFrame::closeEvent(QCloseEvent* event) {
    // Stays false if `CanClose` throws an `xErr`: the error is shown and the window remains open.
    // `Closed` is emitted only after the close has been accepted.
    bool close = false;
    try {
        close = client_->CanClose();
    } catch (xErr& error) {
        error.ShowError(client_->Core().Boxes(), this);
    }
    if (!close) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT Closed();
}
