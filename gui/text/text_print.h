// Printing of text windows: the printer the whole program shares and the
// frame of a printed page in a window's screen units. The page renderer
// itself is cTextDisplay::PrintPage.
#pragma once
#include <QPageLayout>
#include <functional>
#include <memory>

#include "print_layout.h"

class QPrinter;
class QWidget;

// The one printer of the program, made on first need and deleted with this
// object. A new printer prints the whole paper (the renderer keeps the
// margins itself) and starts with margins of 183, 171, 165 and 183
// thousandths of an inch; with no system printer it writes PDF.
class SharedPrinter {
public:
    SharedPrinter();
    ~SharedPrinter();
    SharedPrinter(const SharedPrinter&) = delete;
    SharedPrinter& operator=(const SharedPrinter&) = delete;

    QPrinter& Get();

private:
    friend class SharedPrinterProbe;
    std::unique_ptr<QPrinter> printer_;
};

// The margins of a page layout in thousandths of an inch.
print_layout::Margins MarginsOf(const QPageLayout& layout);

// A page laid out in a window's screen units: the paper's size scaled from
// the printer's resolution to the window's logical resolution.
struct PrintPageFrame {
    int width = 0;
    int height = 0;
    int dpiX = 96;
    int dpiY = 96;
    // Device pixels per screen unit, for the painter's scale.
    double scaleX = 1.0;
    double scaleY = 1.0;
    print_layout::Margins margins;
};

PrintPageFrame PageFrameFor(const QPrinter& printer, const QWidget& window);

class cTextDisplay;

// Runs one print job: pages first..last of the window (or of the lines of
// `selection`) onto the printer. `beforePage` runs before each page with its
// number and answers false to end the job there. Answers the pages printed,
// or -1 when the printer cannot be opened.
int PrintTextPages(QPrinter& printer, cTextDisplay& window, print_layout::PageRange pages,
                   const print_layout::LineSpan* selection, const std::function<bool(int page)>& beforePage);
