/*
 * Takes a text window from the print command to its last printed page. PrintOver saves the
 * selection, measures the pages on the printer's current layout, asks through PrintDialogs, and
 * turns the answer into a page range plus, for a selection, a span of lines. PrintTextPages then
 * calls back for each page, which is where the abort dialog is updated and its Cancel button gets
 * heard. Printing and printer set-up use the same shared printer, copy its page layout to the
 * window, and put the saved selection back at the end.
 */
#include "print_command.h"

#include <QApplication>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "msgbox.h"
#include "resources.h"
#include "text_display.h"
#include "text_print.h"

namespace {

QLabel* CentredLine(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The abort dialog stays usable while the window is disabled: it belongs to
// the window's top-level window, unless that is the text window itself.
QWidget* DialogOwner(QWidget& window) {
    // Disabling a widget disables its children too, so an abort dialog parented to the text window
    // would lose its Cancel button. Null leaves the dialog without a parent.
    QWidget* top = window.window();
    return top == &window ? nullptr : top;
}

}  // namespace

// ---- Qt's dialogs

std::optional<PrintChoice> QtPrintDialogs::RunPrint(QPrinter& printer, const PrintOffer& offer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintPageRange |
                                                       QAbstractPrintDialog::PrintCollateCopies |
                                                       QAbstractPrintDialog::PrintToFile;
    if (offer.selectionOffered) options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    dialog.setMinMax(1, offer.maximumPage);
    dialog.setFromTo(offer.range.first, offer.range.last);
    // Sets the choice the dialog opens with: the selection when there is one, otherwise all pages.
    // It is written for each job, so a range left on the printer by an earlier one does not carry
    // over.
    printer.setPrintRange(offer.selectionOffered ? QPrinter::Selection : QPrinter::AllPages);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    PrintChoice choice;
    // Both flags stay false when all pages are chosen. The page numbers are copied in any case,
    // but PrintOver reads them only when pageRange is set.
    choice.selection = dialog.printRange() == QAbstractPrintDialog::Selection;
    choice.pageRange = dialog.printRange() == QAbstractPrintDialog::PageRange;
    choice.range = {dialog.fromPage(), dialog.toPage()};
    return choice;
}

bool QtPrintDialogs::RunPageSetup(QPrinter& printer, QWidget* parent) {
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// ---- the abort dialog

PrintAbortDialog::PrintAbortDialog(const QString& title, const QString& printerName, const QString& output,
                                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Printing"));
    auto* layout = new QVBoxLayout(this);
    nowPrinting_ = CentredLine(QStringLiteral("Now printing"), this);
    nowPrinting_->setObjectName(QStringLiteral("nowPrinting"));
    page_ = CentredLine(QString(), this);
    page_->setObjectName(QStringLiteral("page"));
    // Stays hidden until SetPage has a number to show; until then the plain "Now printing" line
    // stands in its place.
    page_->hide();
    layout->addWidget(nowPrinting_);
    layout->addWidget(page_);
    layout->addWidget(CentredLine(QStringLiteral("'%1' on the").arg(title), this));
    // Passing both texts in one arg call fills the places in a single pass, so a "%2" inside a
    // printer name is not taken for a place to fill.
    layout->addWidget(CentredLine(QStringLiteral("%1 on %2").arg(printerName, output), this));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    // Goes through reject, which Escape also calls in a QDialog, so both ways of cancelling end in
    // the same flag.
    connect(cancel_, &QPushButton::clicked, this, &PrintAbortDialog::reject);
}

void PrintAbortDialog::SetPage(int page, int total) {
    page_->setText(QStringLiteral("Now printing Page %1 of %2").arg(page).arg(total));
    nowPrinting_->hide();
    page_->show();
}

// Does not call QDialog::reject, so the dialog stays on screen while the current page finishes.
// PrintOver reads the flag after that page and hides the dialog itself. The disabled button shows
// that the request was taken.
void PrintAbortDialog::reject() {
    cancelled_ = true;
    cancel_->setEnabled(false);
}

// ---- the commands

PrintPageWatcher& PrintPageWatcher::None() {
    // A function-local static lasts until the program ends, so commands holding a reference to it
    // cannot outlive it in normal use.
    static PrintPageWatcher none;
    return none;
}

TextPrintCommands::TextPrintCommands(SharedPrinter& printer, PrintDialogs& dialogs, vl::MessageBoxes& boxes,
                                     PrintPageWatcher& pages)
    : printer_(printer), dialogs_(dialogs), boxes_(boxes), pages_(pages) {}

bool TextPrintCommands::Enabled(bool hasActiveChild) {
    if (!hasActiveChild) return false;
    // Called for its effect alone; the printer it returns is not needed here.
    printer_.Get();
    return true;
}

// Stores the anchor and the end opposite to it, which keeps the direction. A selection of 10 to 20
// anchored at 20 is saved as anchor 20, end 10. Equal values mean that nothing is selected.
void TextPrintCommands::SaveSelection(cTextDisplay& window) {
    cTextDisplayCore& core = window.Core();
    core.savedAnchor = core.Anchor();
    core.savedEnd = core.Anchor() == core.SelectionStart() ? core.SelectionEnd() : core.SelectionStart();
}

// Does nothing for a negative anchor or an empty selection. Otherwise the anchor is passed first,
// so a selection made backwards comes back backwards.
void TextPrintCommands::RestoreSelection(cTextDisplay& window) {
    cTextDisplayCore& core = window.Core();
    if (core.savedAnchor < 0 || core.savedAnchor == core.savedEnd) return;
    core.SetSelection(core.savedAnchor, core.savedEnd);
    core.InvalidateRange(core.savedAnchor, core.savedEnd);
}

int TextPrintCommands::Print(cTextDisplay& window, const QString& title) {
    return PrintOver(window, title, &window, DialogOwner(window));
}

int TextPrintCommands::Print(cTextDisplay& window, const QString& title, QWidget& owner) {
    return PrintOver(window, title, &owner, &owner);
}

// Every path leaves through the restore at the end, a cancelled dialog included, and the result is
// never negative. `dialogParent` is for the print dialog, `abortOwner` for the dialog shown during
// the job.
int TextPrintCommands::PrintOver(cTextDisplay& window, const QString& title, QWidget* dialogParent,
                                 QWidget* abortOwner) {
    SaveSelection(window);
    QPrinter& printer = printer_.Get();
    window.printerSetup = printer.pageLayout();
    const cTextDisplayCore& core = window.Core();
    const bool hasSelection = core.savedAnchor != core.savedEnd;

    PrintOffer offer;
    offer.selectionOffered = hasSelection;
    // A text that measures no pages is still offered as one, so the dialog never gets a maximum
    // below its minimum of 1.
    offer.maximumPage = std::max(1, window.PrintPages(PageFrameFor(printer, window)));
    offer.range = print_layout::ClampPageRange({0, 999}, 1, offer.maximumPage);
    const std::optional<PrintChoice> choice = dialogs_.RunPrint(printer, offer, dialogParent);
    int printed = 0;
    if (choice) {
        // The dialog may have turned the page: measure again on its layout.
        window.printerSetup = printer.pageLayout();
        const int maximum = std::max(1, window.PrintPages(PageFrameFor(printer, window)));
        print_layout::PageRange pages{1, maximum};
        // Declared outside the branch because `selection` points at it until PrintTextPages has
        // returned. A null pointer means that whole pages are printed.
        print_layout::LineSpan lines;
        const print_layout::LineSpan* selection = nullptr;
        if (choice->selection && hasSelection) {
            lines = print_layout::SelectionLines(core.savedAnchor, core.savedEnd);
            selection = &lines;
            pages = print_layout::SelectionPages(core.savedAnchor, core.savedEnd, window.Core().linesPerPage);
        } else if (choice->pageRange) {
            // The chosen range is limited by the new page count, not the offered one: if turning
            // the paper cut 12 pages to 8, a choice of 5 to 12 has to end at 8.
            pages = print_layout::ClampPageRange(choice->range, 1, maximum);
        }
        PrintAbortDialog abort(title, printer.printerName().isEmpty() ? QStringLiteral("PDF") : printer.printerName(),
                               printer.outputFileName().isEmpty() ? QStringLiteral("the printer")
                                                                  : printer.outputFileName(),
                               abortOwner);
        // The callback below processes events during the job, so without this the user could go on
        // working in the text while it is being printed.
        window.setEnabled(false);
        abort.show();
        printed = PrintTextPages(printer, window, pages, selection, [&](int page) {
            // The total shown is the last page of the range, not the number of pages in the job:
            // printing 3 to 5 starts with "Page 3 of 5".
            abort.SetPage(page, pages.last);
            pages_.PagePrinted(abort);
            // The dialog is shown without an event loop of its own, so repaints and clicks on
            // Cancel arrive only here. It must come before the flag is read.
            QApplication::processEvents();
            return !abort.Cancelled();
        });
        abort.hide();
        window.setEnabled(true);
        // A negative count stands for a printer failure. It is reported and turned into 0 for the
        // caller.
        if (printed < 0) {
            boxes_.Show({nullptr, NumberedText(kMsgPrinterError), "Printing", vl::BoxKind::Error, vl::BoxButtons::Ok});
            printed = 0;
        }
    }
    RestoreSelection(window);
    return printed;
}

void TextPrintCommands::PrinterSetup(cTextDisplay& window, QWidget* dialogParent) {
    SaveSelection(window);
    QPrinter& printer = printer_.Get();
    // The answer is not needed: the layout is copied from the printer afterwards whether or not
    // the dialog was accepted.
    dialogs_.RunPageSetup(printer, dialogParent);
    window.printerSetup = printer.pageLayout();
    RestoreSelection(window);
}
