/*
 * Prints the text window page by page in the window's own units, so that lines and columns keep
 * the layout of the screen. PageFrameFor turns the printer's paper into those units and gives the
 * scale back to device pixels. PrintTextPages sets up the painter and walks the pages, and
 * PrintPage draws one of them character by character.
 */
#include "text_print.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>

#include "cell_font.h"
#include "text_display.h"

namespace {

constexpr QMarginsF kDefaultMarginsInches{0.183, 0.171, 0.165, 0.183};

// Rounds, so that a product just under 183 gives 183 and not 182.
int Thousandths(qreal inches) { return static_cast<int>(std::lround(inches * 1000)); }

}  // namespace

SharedPrinter::SharedPrinter() = default;
SharedPrinter::~SharedPrinter() = default;

// The printer is made on first use and then kept, so later changes to its settings last. Without
// any installed printer the output is PDF.
QPrinter& SharedPrinter::Get() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (QPrinterInfo::availablePrinterNames().isEmpty()) printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setPageMargins(kDefaultMarginsInches, QPageLayout::Inch);
        // In full-page mode the origin is the corner of the paper, so the drawing code applies the
        // margins itself.
        printer_->setFullPage(true);
    }
    return *printer_;
}

print_layout::Margins MarginsOf(const QPageLayout& layout) {
    const QMarginsF inches = layout.margins(QPageLayout::Inch);
    return {Thousandths(inches.left()), Thousandths(inches.top()), Thousandths(inches.right()),
            Thousandths(inches.bottom())};
}

PrintPageFrame PageFrameFor(const QPrinter& printer, const QWidget& window) {
    PrintPageFrame frame;
    // The resolutions are divisors below, so they are kept at 1 or more.
    frame.dpiX = std::max(1, window.logicalDpiX());
    frame.dpiY = std::max(1, window.logicalDpiY());
    const int resolution = std::max(1, printer.resolution());
    const QSize paper = printer.pageLayout().fullRectPixels(resolution).size();
    frame.width = print_layout::DeviceToScreen(paper.width(), frame.dpiX, resolution);
    frame.height = print_layout::DeviceToScreen(paper.height(), frame.dpiY, resolution);
    // At 96 dpi on screen and 1200 on the printer the scale is 12.5: paper 10200 pixels wide
    // corresponds to 816 units.
    frame.scaleX = static_cast<double>(resolution) / frame.dpiX;
    frame.scaleY = static_cast<double>(resolution) / frame.dpiY;
    frame.margins = MarginsOf(printer.pageLayout());
    return frame;
}

// ---- the page renderer of the text window

QFont cTextDisplay::PrintFont() const {
    QFont font(font_);
    // The screen's spacing fits its hinted advances; paper has none.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    // A size in points would be resolved against the printer's resolution and then enlarged again
    // by the painter's scale. Pixels stay in window units: 10 points at 96 dpi become 13.
    if (font.pixelSize() <= 0 && font.pointSizeF() > 0)
        font.setPixelSize(static_cast<int>(std::lround(font.pointSizeF() * logicalDpiY() / 72.0)));
    return font;
}

int cTextDisplay::PrintLineHeight() const {
    const QFontMetrics metrics(PrintFont(), this);
    const int height = metrics.height() + metrics.leading();
    return height > 0 ? height : print_layout::kFallbackLineHeight;
}

int cTextDisplay::MeasurePage(const PrintPageFrame& frame) {
    const int lines = print_layout::LinesPerPage(frame.height, frame.dpiY, frame.margins, PrintLineHeight());
    // Measuring also stores the result in the core, so the count there follows the last frame
    // measured.
    Core().linesPerPage = lines;
    return lines;
}

int cTextDisplay::PrintPages(const PrintPageFrame& frame) {
    return print_layout::PageCount(Core().LineCount(), MeasurePage(frame));
}

// Returns the number of lines drawn, which is 0 when no line fits between the margins.
int cTextDisplay::PrintPage(QPainter& painter, int page, const PrintPageFrame& frame,
                            const print_layout::LineSpan* selection) {
    const int linesPerPage = MeasurePage(frame);
    if (linesPerPage <= 0) return 0;
    const int lineHeight = PrintLineHeight();
    const int left = print_layout::TextLeft(frame.dpiX, frame.margins);
    const int fitting = print_layout::CharsBeforeMargin(frame.width, frame.dpiX, frame.margins, Core().CellWidth());
    const QFont font = PrintFont();
    const int ascent = QFontMetrics(font, this).ascent();
    // Paper gives a character the advance of the font's design, which may be
    // wider than the window's cell: every character is drawn at its cell,
    // narrowed to fit it, so that letters keep their cells as on the screen.
    const int cell = Core().CellWidth();
    const qreal advance = WidestDesignAdvance(font, painter.device());
    const qreal narrowing = advance > cell ? cell / advance : 1.0;

    painter.save();
    painter.scale(frame.scaleX, frame.scaleY);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setClipRect(QRect(0, 0, print_layout::TextRightEdge(frame.width, frame.dpiX, frame.margins), frame.height));
    int drawn = 0;
    cTextDisplayCore& core = Core();
    for (int line : print_layout::PageLines(page, linesPerPage, core.LineCount(), selection)) {
        const char* text = core.LockLine(line);
        // A line that cannot be locked ends the page; the lines before it still count.
        if (!text) break;
        std::string printed = print_layout::ExpandTabsForPrint(text, core.TabWidth());
        core.UnlockLine(line);
        if (static_cast<int>(printed.size()) > fitting) printed.resize(static_cast<size_t>(fitting));
        const int top = print_layout::LineTop(frame.dpiY, frame.margins, drawn, lineHeight);
        // Each line saves and restores the painter, or the narrowing would multiply from line to
        // line: 0.8, then 0.64.
        painter.save();
        painter.scale(narrowing, 1.0);
        for (std::size_t i = 0; i < printed.size(); ++i) {
            if (printed[i] == ' ') continue;
            // Dividing cancels the narrowing for the position, so only the glyph shrinks. With
            // left 40, cell 8 and advance 10, character 5 belongs at 80; x is 100, and 100 times
            // 0.8 is 80.
            const qreal x = (left + cell * static_cast<qreal>(i)) / narrowing;
            painter.drawText(QPointF(x, top + ascent), QString(QChar::fromLatin1(printed[i])));
        }
        painter.restore();
        ++drawn;
    }
    painter.restore();
    return drawn;
}

// Returns the number of pages printed, or -1 if the painter cannot start on the printer. A false
// from beforePage ends the run, and the pages before it stay counted.
int PrintTextPages(QPrinter& printer, cTextDisplay& window, print_layout::PageRange pages,
                   const print_layout::LineSpan* selection, const std::function<bool(int page)>& beforePage) {
    QPainter painter;
    if (!painter.begin(&printer)) return -1;
    const PrintPageFrame frame = PageFrameFor(printer, window);
    int printed = 0;
    for (int page = pages.first; page <= pages.last; ++page) {
        if (beforePage && !beforePage(page)) break;
        // Starting the painter already provides the first page, so a new one is asked for only
        // after a page was printed.
        if (printed > 0 && !printer.newPage()) break;
        window.PrintPage(painter, page, frame, selection);
        ++printed;
    }
    painter.end();
    return printed;
}
