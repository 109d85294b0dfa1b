// The print and printer set-up commands of the text windows, the dialogs
// they ask through, and the dialog shown while pages go to the printer.
#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "message_ids.h"
#include "print_layout.h"

class QLabel;
class QPrinter;
class QPushButton;
class QWidget;
class cTextDisplay;
class SharedPrinter;
namespace vl {
class MessageBoxes;
}

// What the print dialog is offered: the selection (when there is one) and
// the page range, already within 1 .. maximum page.
struct PrintOffer {
    bool selectionOffered = false;
    int maximumPage = 1;
    print_layout::PageRange range;
};

// What the user chose there. Copies, collation and orientation stay on the printer.
struct PrintChoice {
    bool selection = false;
    bool pageRange = false;
    print_layout::PageRange range;
};

// The dialogs of the print commands: Qt's in the program, scripts in tests.
class PrintDialogs {
public:
    virtual ~PrintDialogs() = default;
    // Empty on Cancel.
    virtual std::optional<PrintChoice> RunPrint(QPrinter& printer, const PrintOffer& offer, QWidget* parent) = 0;
    // False on Cancel.
    virtual bool RunPageSetup(QPrinter& printer, QWidget* parent) = 0;
};

class QtPrintDialogs final : public PrintDialogs {
public:
    std::optional<PrintChoice> RunPrint(QPrinter& printer, const PrintOffer& offer, QWidget* parent) override;
    bool RunPageSetup(QPrinter& printer, QWidget* parent) override;
};

// "Printing": which page of how many goes where; Cancel ends the job after
// the current page. It has no close button.
class PrintAbortDialog final : public QDialog {
    Q_OBJECT
public:
    PrintAbortDialog(const QString& title, const QString& printerName, const QString& output, QWidget* parent);
    void SetPage(int page, int total);
    bool Cancelled() const { return cancelled_; }

protected:
    void reject() override;

private:
    QLabel* nowPrinting_ = nullptr;
    QLabel* page_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool cancelled_ = false;
};

// Sees each page a job prints, after the abort dialog shows it. The
// program's does nothing; a test derives and looks at or cancels the job.
class PrintPageWatcher {
public:
    virtual ~PrintPageWatcher() = default;
    virtual void PagePrinted(PrintAbortDialog&) {}
    // The program's, which does nothing.
    static PrintPageWatcher& None();
};

// The print commands on a text window.
class TextPrintCommands {
public:
    TextPrintCommands(SharedPrinter& printer, PrintDialogs& dialogs, vl::MessageBoxes& boxes,
                      PrintPageWatcher& pages);

    // The enabler of print, printer set-up and preview: off without an
    // active child window; else the shared printer is made and they are on.
    bool Enabled(bool hasActiveChild);
    // Prints the window (its file name for the abort dialog); answers the
    // pages printed. The dialogs belong to the window's top-level window, or
    // to `owner` (a print preview).
    int Print(cTextDisplay& window, const QString& title);
    int Print(cTextDisplay& window, const QString& title, QWidget& owner);
    void PrinterSetup(cTextDisplay& window, QWidget* dialogParent);

private:
    void SaveSelection(cTextDisplay& window);
    void RestoreSelection(cTextDisplay& window);
    int PrintOver(cTextDisplay& window, const QString& title, QWidget* dialogParent, QWidget* abortOwner);

    SharedPrinter& printer_;
    PrintDialogs& dialogs_;
    vl::MessageBoxes& boxes_;
    PrintPageWatcher& pages_;
};
