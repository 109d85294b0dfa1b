/*
 * Builds a small browser window for local help pages and keeps its title and buttons in step with
 * the page shown. A caller hands over a page and the contents page; from then on links, Back,
 * Forward and Contents all change the browser's source, and its signals update the rest. Closing
 * the window deletes it, so whoever holds a pointer must notice that and make a new one.
 */
#include "help_viewer.h"

#include <QAction>
#include <QFile>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "message_ids.h"
#include "resources.h"

namespace vl {

namespace {

QString Text(MessageId number) { return QString::fromLocal8Bit(GetResourceString(number)); }

// Tries a real open, so a file that exists but denies reading also counts as unreadable. The file
// closes on return.
bool Readable(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

}  // namespace

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("helpViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    browser_->setObjectName(QStringLiteral("helpPage"));
    // Pages link to each other; web addresses go to the desktop.
    browser_->setOpenExternalLinks(true);
    // Links, history steps and ShowPage all end in this signal, so no path has to set the title
    // itself.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { ShowTitle(); });

    auto* bar = new QToolBar(this);
    QAction* back = bar->addAction(Text(kMsgBack), browser_, &QTextBrowser::backward);
    back->setShortcut(QKeySequence::Back);
    QAction* forward = bar->addAction(Text(kMsgForward), browser_, &QTextBrowser::forward);
    forward->setShortcut(QKeySequence::Forward);
    bar->addAction(Text(kMsgContents), this, [this] {
        // Empty until the first successful ShowPage; the button does nothing before that.
        if (!contents_.isEmpty()) browser_->setSource(QUrl::fromLocalFile(contents_));
    });
    // Escape closes the viewer, as it closes the environment's other tool windows.
    auto* closeKey = new QAction(this);
    closeKey->setShortcut(QKeySequence(Qt::Key_Escape));
    // With window context the key works whichever child has the focus.
    closeKey->setShortcutContext(Qt::WindowShortcut);
    connect(closeKey, &QAction::triggered, this, &QWidget::close);
    // A shortcut is live only once its action belongs to a widget.
    addAction(closeKey);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // There is no history yet; the signals connected above switch the buttons later.
    back->setEnabled(false);
    forward->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(browser_);
    resize(640, 520);
    ShowTitle();
}

bool HelpViewer::ShowPage(const std::string& path, const std::string& contents) {
    const QString page = QString::fromStdString(path);
    // Checked before anything changes, so a failed call leaves the current page, title and
    // contents path as they were.
    if (!Readable(page)) return false;
    contents_ = QString::fromStdString(contents);
    browser_->setSource(QUrl::fromLocalFile(page));
    show();
    // show() alone does not bring back a minimised window.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // The keys go to the page: arrows and Page Down scroll it, Escape closes.
    browser_->setFocus();
    return true;
}


// A page titled "Keywords" gives "Velmora Help - Keywords" when the viewer's own title is "Velmora
// Help". A page with no title, or with that same title, gives the plain name, so it is not shown
// twice.
void HelpViewer::ShowTitle() {
    const QString name = Text(kMsgViewerTitle);
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() || title == name ? name : name + QStringLiteral(" - ") + title);
}

}  // namespace vl
