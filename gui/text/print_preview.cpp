/*
 * Shows pages of a text window by letting the window paint them onto preview printers. The pager
 * holds which page is first and whether two are shown; toolbar actions go through Command, which
 * changes the pager and then calls UpdateState to bring buttons, page text and views in line with
 * it. Refreshing a view makes it ask for painting, and RenderPage looks up that view's page at
 * that moment. RunModal blocks in a local event loop, which Done or closing the window ends
 * through EndLoop.
 */
#include "print_preview.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "required_link.h"
#include "text_display.h"
#include "text_print.h"

namespace {

// PDF output lets the pages be laid out without a real device behind them. Full-page mode puts the
// origin at the corner of the paper and not of the printable area.
void CopySetup(QPrinter& target, const QPrinter& source) {
    target.setOutputFormat(QPrinter::PdfFormat);
    target.setPageLayout(source.pageLayout());
    target.setFullPage(true);
}

}  // namespace

PrintPreviewWindow::PrintPreviewWindow(cTextDisplay& window, const QPrinter& printer, std::function<void(QWidget& owner)> print,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      window_(window),
      print_(std::move(print)),
      printer1_(QPrinter::HighResolution),
      printer2_(QPrinter::HighResolution),
      pager_(1, false) {
    // Tests the member, since the parameter was moved from in the initialiser list.
    vl::RequireLink(print_, "PrintPreviewWindow", "print");
    setWindowTitle(QStringLiteral("Print Preview"));
    CopySetup(printer1_, printer);
    CopySetup(printer2_, printer);
    const QSize extent = printer1_.pageLayout().fullRectPixels(printer1_.resolution()).size();
    // At least 1 in each direction, so the page proportions worked out from these never involve a
    // zero.
    extentWidth_ = std::max(1, extent.width());
    extentHeight_ = std::max(1, extent.height());
    // Replaces the one-page pager from the initialiser list, as pages can be counted only after
    // the printers have their layout. The second argument is true for paper wider than high: A4
    // upright, 210 by 297 mm, gives false.
    pager_ = print_layout::PreviewPager(window_.PrintPages(PageFrameFor(printer1_, window_)),
                                        extentHeight_ < extentWidth_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    auto add = [&](int id, const QString& text, const char* name) {
        // The handler copies `id`, because it runs long after this lambda's parameters are gone.
        // The outer lambda captures by reference and is used only inside the constructor.
        QAction* action = bar->addAction(text, this, [this, id] { Command(id); });
        action->setObjectName(QString::fromLatin1(name));
        actions_[id] = action;
        return action;
    };
    add(vl::kCmPreviewPrevious, QStringLiteral("Previous"), "previous");
    add(vl::kCmPreviewNext, QStringLiteral("Next"), "next");
    bar->addSeparator();
    auto* group = new QActionGroup(this);
    for (QAction* action : {add(vl::kCmPreviewOnePage, QStringLiteral("One page"), "onePage"),
                            add(vl::kCmPreviewTwoPages, QStringLiteral("Two pages"), "twoPages")}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    // Setting the check mark does not emit triggered, so Command is not run from here.
    actions_[vl::kCmPreviewOnePage]->setChecked(true);
    // The preview's own keys: it is modal, so the main window's are not heard.
    actions_[vl::kCmPreviewPrevious]->setShortcut(QKeySequence(Qt::Key_PageUp));
    actions_[vl::kCmPreviewNext]->setShortcut(QKeySequence(Qt::Key_PageDown));
    bar->addSeparator();
    pageText_ = new QLabel(this);
    pageText_->setObjectName(QStringLiteral("pageText"));
    pageText_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pageText_->setMinimumWidth(pageText_->fontMetrics().averageCharWidth() * 10);
    bar->addWidget(pageText_);
    bar->addSeparator();
    add(vl::kCmPreviewPrint, QStringLiteral("Print"), "print")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    bar->addSeparator();
    add(vl::kCmPreviewDone, QStringLiteral("Done"), "done")->setShortcut(QKeySequence(Qt::Key_Escape));
    layout->addWidget(bar);

    // Only the client area is in the layout. The page views are its children and are placed by
    // hand in LayOutViews, on the dark background that shows around them.
    client_ = new QWidget(this);
    client_->setAutoFillBackground(true);
    client_->setBackgroundRole(QPalette::Dark);
    layout->addWidget(client_, 1);
    // Has to exist before UpdateState below, which lays out and refreshes this view without a null
    // test.
    view1_ = MakeView(0);
    // Covers the parent and one pixel row above it, with the bottom edges level: a parent of 800
    // by 600 at (100, 100) gives 800 by 601 at (100, 99).
    if (parent) setGeometry(QRect(parent->mapToGlobal(QPoint(0, -1)), QSize(parent->width(), parent->height() + 1)));
    else resize(800, 600);
    UpdateState();
}

PrintPreviewWindow::~PrintPreviewWindow() = default;

QPrintPreviewWidget* PrintPreviewWindow::MakeView(int index) {
    // Each view gets a printer of its own, so two pages can be previewed side by side.
    auto* view = new QPrintPreviewWidget(index == 0 ? &printer1_ : &printer2_, client_);
    view->setObjectName(index == 0 ? QStringLiteral("firstPage") : QStringLiteral("secondPage"));
    view->setViewMode(QPrintPreviewWidget::SinglePageView);
    view->setZoomMode(QPrintPreviewWidget::FitInView);
    // The handler keeps the view's index and not a page number, so the same view shows another
    // page after paging without being connected again.
    connect(view, &QPrintPreviewWidget::paintRequested, this, [this, index](QPrinter* target) {
        RenderPage(target, index);
    });
    // A child added to a window that is already visible stays hidden until it is shown, which is
    // the case for a second view made later.
    view->show();
    return view;
}

// The second view answers -1 while only one page is shown.
int PrintPreviewWindow::ViewPage(int index) const {
    if (index == 0) return pager_.FromPage();
    return pager_.TwoPages() ? pager_.SecondViewPage() : -1;
}

void PrintPreviewWindow::RenderPage(QPrinter* target, int index) {
    // The painter is opened even when there is no page to draw, so the view still gets a sheet,
    // left blank. Both 0 and -1 count as no page.
    QPainter painter(target);
    const int page = ViewPage(index);
    if (page > 0) window_.PrintPage(painter, page, PageFrameFor(*target, window_));
}

void PrintPreviewWindow::LayOutViews() {
    const print_layout::Rect first =
        print_layout::PreviewPageRect(client_->width(), client_->height(), extentWidth_, extentHeight_);
    view1_->setGeometry(first.x, first.y, first.width, first.height);
    // The second page is placed relative to the first, and only while its view exists.
    if (view2_) {
        const print_layout::Rect second = print_layout::SecondPreviewPageRect(first);
        view2_->setGeometry(second.x, second.y, second.width, second.height);
    }
}

void PrintPreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutViews();
}

// Call this after each change of the pager. The second view is created or deleted to match before
// the layout runs, and the refresh comes last so that it paints the new pages into the final
// geometry.
void PrintPreviewWindow::UpdateState() {
    actions_[vl::kCmPreviewPrevious]->setEnabled(pager_.CanPrevious());
    actions_[vl::kCmPreviewNext]->setEnabled(pager_.CanNext());
    actions_[vl::kCmPreviewTwoPages]->setEnabled(pager_.CanTwoPages());
    pageText_->setText(QString::fromStdString(pager_.PageText()));
    if (pager_.TwoPages() && !view2_) view2_ = MakeView(1);
    if (!pager_.TwoPages() && view2_) {
        delete view2_;
        // The null marks the one-page state for the tests here and in LayOutViews.
        view2_ = nullptr;
    }
    LayOutViews();
    view1_->updatePreview();
    if (view2_) view2_->updatePreview();
}

// Only the four paging commands reach the update at the end. Print and the closing commands leave
// the pager alone and return early, and an unknown id does nothing.
void PrintPreviewWindow::Command(int id) {
    switch (id) {
    case vl::kCmPreviewPrevious: pager_.Previous(); break;
    case vl::kCmPreviewNext: pager_.Next(); break;
    case vl::kCmPreviewOnePage: pager_.OnePage(); break;
    case vl::kCmPreviewTwoPages: pager_.ShowTwoPages(); break;
    case vl::kCmPreviewPrint:
        Print();
        return;
    case vl::kCmPreviewDone:
    case vl::kCmPreviewClose:
        EndLoop();
        hide();
        return;
    default: return;
    }
    // Set from the pager and not left to the click, because Command can also be called directly,
    // and then no button has been toggled.
    actions_[vl::kCmPreviewOnePage]->setChecked(!pager_.TwoPages());
    actions_[vl::kCmPreviewTwoPages]->setChecked(pager_.TwoPages());
    UpdateState();
}

// The print dialogs belong to the preview, and the preview comes to the
// front again afterwards: it is modal, and a main window in front of it
// would take no input.
void PrintPreviewWindow::Print() {
    print_(*this);
    // The print job processes events, so the preview may have been closed meanwhile; there is then
    // nothing to bring forward.
    if (!isVisible()) return;
    raise();
    activateWindow();
}

void PrintPreviewWindow::EndLoop() {
    // The pointer is null outside RunModal, so closing a preview that was merely shown has no loop
    // to end.
    if (loop_) loop_->quit();
}

// Closed from outside (title bar, window menu, Alt+F4): as Done.
void PrintPreviewWindow::closeEvent(QCloseEvent* event) {
    EndLoop();
    QWidget::closeEvent(event);
}

void PrintPreviewWindow::RunModal() {
    // Set before show, since changing the modality of a visible window has no effect until it is
    // hidden and shown again.
    setWindowModality(Qt::WindowModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    // The loop is a local object, so the pointer must be cleared before it goes out of scope; a
    // later close would otherwise call quit on a dead object.
    loop_ = nullptr;
}
