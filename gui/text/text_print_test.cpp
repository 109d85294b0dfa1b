/*
 * Exercises printing at three levels: page output called directly, the print command with scripted
 * dialogs, and the preview window. Text rows carry their own number, go to a PDF in a private
 * folder, and are read back with pdfinfo, pdftotext or pdftoppm, so the checks concern what
 * reached the paper. Expected page breaks are multiples of L, the lines on a Letter page measured
 * with this desktop's font and resolution. The printer needs its output file before a job starts,
 * and fetching a path deletes an earlier file of that name.
 */
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "screenshot.h"
#include "shared_printer_probe.h"
#include "temp_folder.h"
#include "print_command.h"
#include "print_preview.h"
#include "text_print.h"
#include "gui/text/editor_test_support.h"
#include "gui/text/print_test_support.h"
#include "gui/text/text_window_doubles.h"
#include "textpos.h"
#include "recording_message_boxes.h"

namespace print_test {
namespace {

// LinesPerLetterPage measures with this look, so its result fits another window only while that
// window uses the same font.
TextLook PrintLook() {
    TextLook look;
    look.font.faceName = "System";
    look.font.height = -14;
    return look;
}

std::string LineName(int line) {
    char text[16];
    std::snprintf(text, sizeof text, "row%05d", line);
    return text;
}

// An editor of the given lines, opened as the program opens a file, shown.
struct PrintedViewer {
    explicit PrintedViewer(const std::vector<std::string>& text, const TextLook& textLook = PrintLook()) {
        // The look goes into every section before the editor is made, so the editor starts with
        // this font whichever section it reads.
        for (TextLook& section : fixture.looks.sections) section = textLook;
        viewer.reset(fixture.NewEditor("printed.c", text));
        viewer->resize(480, 260);
        viewer->show();
        QApplication::processEvents();
    }
    // Row i holds the name of line i, counted from 0, so a row found on paper tells which line of
    // the text it came from.
    static std::vector<std::string> Numbered(int count) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) lines.push_back(LineName(i));
        return lines;
    }

    // The fixture stands before the viewer because members are destroyed in reverse order: the
    // editor goes first, while the objects the fixture made it with still exist.
    editor_test::EditorFixture fixture;
    std::unique_ptr<cTextEdit> viewer;
};

// The printouts of this test process are printed and read in a folder of its
// own, so that a second run of the suite beside this one never replaces or
// removes a file this one reads. When the process ends they are copied into
// <build>/printouts for review, each renamed into place whole.
class Printouts {
public:
    ~Printouts() {
        namespace fs = std::filesystem;
        // The printouts folder lies beside the screenshot folder and is made if it does not exist
        // yet.
        const fs::path review = (vl::test::ScreenshotFolder() + QStringLiteral("/../printouts")).toStdString();
        std::error_code error;
        fs::create_directories(review, error);
        // This takes whatever lies in the folder, so the page images that RenderedPage leaves
        // beside the PDFs are copied too.
        for (const fs::directory_entry& file : fs::directory_iterator(folder_.Path(), error)) {
            const fs::path name = file.path().filename();
            // The process id in the temporary name keeps two test processes that finish together
            // from writing into the same incoming file. A failed copy skips the rename, which
            // leaves an earlier printout of that name in place.
            const fs::path incoming = review / (name.string() + ".incoming-" + std::to_string(getpid()));
            if (fs::copy_file(file.path(), incoming, fs::copy_options::overwrite_existing, error))
                fs::rename(incoming, review / name, error);
        }
    }
    QString Path(const QString& name) const {
        // The name is appended without a separator, so the folder's path has to end in one for the
        // file to lie inside it.
        return QString::fromStdString(folder_.Path()) + name + QStringLiteral(".pdf");
    }

private:
    TempFolder folder_;
};

// The folder object is made on the first call and destroyed at process exit, which is when the
// printouts are copied out. Removing the file first lets a test take its absence as proof that
// nothing was printed. A name used twice in one process therefore loses its first printout.
QString PdfPath(const QString& name) {
    static Printouts printouts;
    const QString path = printouts.Path(name);
    QFile::remove(path);
    return path;
}

// A Letter PDF printer as the shared printer makes it.
QPrinter& LetterPdf(SharedPrinter& shared, const QString& path, QPageLayout::Orientation orientation) {
    QPrinter& printer = shared.Get();
    // The format is set outright, so the tests write PDF even on a desktop that has a system
    // printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(orientation);
    return printer;
}

// Answers -1 when pdfinfo cannot be started, takes longer than ten seconds or prints no page
// count, for example because the file does not exist. A comparison with a positive page count then
// fails instead of reading a wrong number.
int PdfPages(const QString& path) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    if (!info.waitForFinished(10000)) return -1;
    const QString out = QString::fromLocal8Bit(info.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The non-empty text lines of one page.
QStringList PdfPageLines(const QString& path, int page) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), path, QStringLiteral("-")});
    if (!text.waitForFinished(10000)) return {};
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(text.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // pdftotext closes a page with a form feed; without this cleaning that remainder would
        // count as one more line.
        const QString trimmed = line.trimmed().remove(QLatin1Char('\f'));
        if (!trimmed.isEmpty()) lines << trimmed;
    }
    return lines;
}

QString Name(int line) { return QString::fromStdString(LineName(line)); }

// Gives L by measuring a one-line editor against a Letter page. Nothing is printed here. The
// result depends on the orientation, the screen resolution and the PrintLook font, so tests derive
// their line counts from it.
int LinesPerLetterPage(QPageLayout::Orientation orientation) {
    PrintedViewer probe({"x"});
    SharedPrinter shared;
    QPrinter& printer = LetterPdf(shared, PdfPath(QStringLiteral("probe")), orientation);
    return probe.viewer->MeasurePage(PageFrameFor(printer, *probe.viewer));
}

TEST(TextPrint, NewPrinterHasTheHouseMarginsAndPrintsTheWholePaper) {
    SharedPrinter shared;
    // Constructing the shared object makes no printer yet; the first Get does.
    EXPECT_FALSE(SharedPrinterProbe::Exists(shared));
    QPrinter& printer = shared.Get();
    EXPECT_TRUE(SharedPrinterProbe::Exists(shared));
    // A second Get hands out the same printer, so settings made through one reference hold for
    // later callers.
    EXPECT_EQ(&shared.Get(), &printer);
    EXPECT_TRUE(printer.fullPage());
    EXPECT_EQ(MarginsOf(printer.pageLayout()), (print_layout::Margins{183, 171, 165, 183}));
}

// At 96 dpi a Letter page is 1056 units high and 816 wide. The top and bottom margins, 171 and 183
// thousandths, make 354, and 96 * 354 / 1000 is 33 in whole numbers. That leaves 1056 - 1 - 33 =
// 1022 units, which with a line height of 16 is 63 lines; landscape leaves 816 - 1 - 33 = 782
// units, or 48 lines.
TEST(TextPrint, LinesPerPageFollowThePageAndTheWindowFont) {
    PrintedViewer probe({"x"});
    SharedPrinter shared;
    QPrinter& printer = LetterPdf(shared, PdfPath(QStringLiteral("measure")), QPageLayout::Portrait);
    const PrintPageFrame portrait = PageFrameFor(printer, *probe.viewer);
    const int dpi = probe.viewer->logicalDpiY();
    EXPECT_EQ(portrait.height, 11 * dpi);
    // Letter is 8.5 inches wide, written as 85 tenths to stay in whole numbers.
    EXPECT_EQ(portrait.width, 85 * probe.viewer->logicalDpiX() / 10);
    const int lineHeight = probe.viewer->PrintLineHeight();
    const int expected = (11 * dpi - 1 - dpi * 354 / 1000) / lineHeight;
    EXPECT_EQ(probe.viewer->MeasurePage(portrait), expected);
    // MeasurePage also stores the count in the core, where the landscape test of the print command
    // reads it.
    EXPECT_EQ(probe.viewer->Core().linesPerPage, expected);
    printer.setPageOrientation(QPageLayout::Landscape);
    // The frame is taken again after the turn, because a PrintPageFrame holds the sizes from the
    // moment it was made.
    const int landscape = probe.viewer->MeasurePage(PageFrameFor(printer, *probe.viewer));
    EXPECT_EQ(landscape, (85 * dpi / 10 - 1 - dpi * 354 / 1000) / lineHeight);
    EXPECT_LT(landscape, expected);
}

TEST(TextPrint, AllPagesOfATextGoToThePdf) {
    const int L = LinesPerLetterPage(QPageLayout::Portrait);
    // The first case puts ten lines on its third page, so a page has to hold at least that many.
    ASSERT_GT(L, 10);
    struct Case {
        int lines;
        int pages;
    };
    // The second case fills two pages exactly and must not bring out an empty third one.
    for (const Case& c : {Case{2 * L + 10, 3}, Case{2 * L, 2}}) {
        PrintedViewer text(PrintedViewer::Numbered(c.lines));
        SharedPrinter shared;
        const QString path = PdfPath(QStringLiteral("all_%1").arg(c.lines));
        QPrinter& printer = LetterPdf(shared, path, QPageLayout::Portrait);
        const int pages = text.viewer->PrintPages(PageFrameFor(printer, *text.viewer));
        EXPECT_EQ(pages, c.pages);
        // The null selection means the whole text, and the empty function means that nobody is
        // asked before a page.
        EXPECT_EQ(PrintTextPages(printer, *text.viewer, {1, pages}, nullptr, {}), c.pages);
        ASSERT_EQ(PdfPages(path), c.pages) << c.lines << " lines";
        for (int page = 1; page <= c.pages; ++page) {
            const QStringList lines = PdfPageLines(path, page);
            ASSERT_FALSE(lines.isEmpty()) << "page " << page;
            const int first = (page - 1) * L;
            const int last = std::min(page * L, c.lines) - 1;
            EXPECT_EQ(lines.front(), Name(first)) << "page " << page;
            EXPECT_EQ(lines.back(), Name(last)) << "page " << page;
            EXPECT_EQ(lines.size(), last - first + 1) << "page " << page;
        }
    }
}

// With the font a new user's settings give (a "Courier New" this desktop may
// not have, no height) and a larger one, the printout keeps every word apart
// and inside the margins: the words pdftotext reads are the words of the
// text, and the first word starts at the left margin, below the top one.
TEST(TextPrint, PrintedWordsStayApartAndInsideTheMargins) {
    const std::vector<std::string> text = {"int counter = 0x30;", "main() { counter = counter + 1; }"};
    for (const TextFontSetting& font : {TextFontSetting{"Courier New", 0, 400}, TextFontSetting{"DejaVu Sans Mono", -20, 700}}) {
        SCOPED_TRACE(font.faceName);
        TextLook look = PrintLook();
        look.font = font;
        PrintedViewer viewer(text, look);
        SharedPrinter shared;
        // The font height in the file name keeps the two printouts apart.
        const QString path = PdfPath(QStringLiteral("words_%1").arg(font.height));
        QPrinter& printer = LetterPdf(shared, path, QPageLayout::Portrait);
        ASSERT_EQ(PrintTextPages(printer, *viewer.viewer, {1, 1}, nullptr, {}), 1);
        EXPECT_EQ(PdfPageLines(path, 1), (QStringList{"int counter = 0x30;", "main() { counter = counter + 1; }"}));
        QProcess boxes;
        // With -bbox pdftotext writes each word with its box in points, measured from the top left
        // corner of the page. The pattern below picks the box of the word "int", the first one
        // printed.
        boxes.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        ASSERT_TRUE(boxes.waitForFinished(10000));
        const QRegularExpressionMatch first =
            QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>int<"))
                .match(QString::fromUtf8(boxes.readAllStandardOutput()));
        ASSERT_TRUE(first.hasMatch());
        // Points: the left margin is 0.183 in, the top one 0.171 in.
        EXPECT_GE(first.captured(1).toDouble(), 0.183 * 72 - 1);
        // 0.183 inch is 13.2 points, so the word must start between 12.2 and 17.2. The tolerance
        // is wider to the right because a glyph's ink or box may begin a little inside its cell.
        EXPECT_LT(first.captured(1).toDouble(), 0.183 * 72 + 4);
        EXPECT_GE(first.captured(2).toDouble(), 0.171 * 72 - 1);
    }
}

// The first page of a PDF as pdftoppm renders it, in grey, at `dpi`.
QImage RenderedPage(const QString& path, int dpi) {
    // With -singlefile pdftoppm adds no page number, so the image is found under the prefix plus
    // .pgm. A missing tool, a timeout or an unreadable file gives a null image, which callers must
    // check before reading pixels.
    const QString prefix = path + QStringLiteral(".page");
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                              QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                              QStringLiteral("1"), QStringLiteral("-singlefile"), path, prefix});
    if (!render.waitForFinished(20000)) return {};
    return QImage(prefix + QStringLiteral(".pgm"));
}

// The columns of ink of the first printed line: the left and right edge of
// every glyph, in the band of rows from the first ink downwards.
std::vector<std::pair<int, int>> FirstLineGlyphSpans(const QImage& page) {
    // Only clearly dark pixels count as ink. If the pale smoothed edges counted too, two
    // neighbouring letters could run together into one span.
    const auto ink = [&page](int x, int y) { return qGray(page.pixel(x, y)) < 160; };
    const auto rowHasInk = [&](int y) {
        for (int x = 0; x < page.width(); ++x)
            if (ink(x, y)) return true;
        return false;
    };
    // The band starts at the first row with ink and ends at the next row that is blank over the
    // whole width. The gap below the dot of an 'i' does not end it, since taller letters of the
    // same line have ink there. On a blank page top and bottom both reach the height and no span
    // results.
    int top = 0;
    while (top < page.height() && !rowHasInk(top)) ++top;
    int bottom = top;
    while (bottom < page.height() && rowHasInk(bottom)) ++bottom;
    std::vector<std::pair<int, int>> spans;
    bool inside = false;
    // Ink in columns 3 to 5 and 9 to 10 gives the spans {3, 5} and {9, 10}. A blank column closes
    // a span, so letters that touch or overlap sideways come out as one.
    for (int x = 0; x < page.width(); ++x) {
        bool any = false;
        for (int y = top; y < bottom && !any; ++y) any = ink(x, y);
        if (any && !inside) spans.push_back({x, x});
        if (any) spans.back().second = x;
        inside = any;
    }
    return spans;
}

// Printed in a fixed-pitch font, letters keep their cells on paper as on the
// screen: rendered at 300 dpi, wide letters next to each other do not touch,
// and each one lies in its own cell from the left margin.
TEST(TextPrint, PrintedLettersKeepTheirCells) {
    // The runs of m and M are the hard case: they are the widest letters, and a font that is too
    // wide for its cell makes them touch first.
    const std::string line = "#define LED mmmm MMMM blink";
    for (const TextFontSetting& font : {TextFontSetting{"System", -14, 400}, TextFontSetting{"Courier New", 0, 400},
                                        TextFontSetting{"DejaVu Sans Mono", -20, 700}}) {
        SCOPED_TRACE(font.faceName + " " + std::to_string(font.height));
        TextLook look = PrintLook();
        look.font = font;
        PrintedViewer viewer({line}, look);
        SharedPrinter shared;
        // Two of the fonts share the weight 400 and differ in height, so both values go into the
        // file name.
        const QString path = PdfPath(QStringLiteral("cells_%1_%2").arg(font.height).arg(font.weight));
        QPrinter& printer = LetterPdf(shared, path, QPageLayout::Portrait);
        ASSERT_EQ(PrintTextPages(printer, *viewer.viewer, {1, 1}, nullptr, {}), 1);
        constexpr int kDpi = 300;
        const QImage page = RenderedPage(path, kDpi);
        ASSERT_FALSE(page.isNull());
        const std::vector<std::pair<int, int>> spans = FirstLineGlyphSpans(page);
        // Every letter here is one span of ink ('i' with its dot).
        std::vector<std::size_t> columns;
        // Spaces leave no ink, so the k-th span belongs to the k-th character that is not a space.
        // In this line the span with index 7 is the L of LED, which stands in column 8.
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i] != ' ') columns.push_back(i);
        // The loop below indexes both lists with the same k, so a difference in length has to stop
        // the test here.
        ASSERT_EQ(spans.size(), columns.size()) << "letters that touch make one span";
        // The cell is scaled from screen units to the rendered image: 8 units at 96 dpi become 25
        // pixels at 300 dpi. The left margin is 54.9 pixels, so the letter in column 1 has its
        // cell from 79.9 to 104.9, and with the slack of 4.2 its ink may reach from 75.7 to 109.1.
        const double cell = viewer.viewer->Core().CellWidth() * double(kDpi) / viewer.viewer->logicalDpiX();
        const double left = 0.183 * kDpi;
        // A glyph's ink may reach a little past its advance (the design of
        // a W or an M); not into the middle of the next cell.
        const double slack = cell / 6;
        for (std::size_t k = 0; k < spans.size(); ++k) {
            const double cellLeft = left + cell * double(columns[k]);
            EXPECT_GE(spans[k].first, cellLeft - slack) << line[columns[k]] << " at " << columns[k];
            EXPECT_LE(spans[k].second, cellLeft + cell + slack) << line[columns[k]] << " at " << columns[k];
        }
    }
}

TEST(TextPrint, ASelectionPrintsOnlyItsLinesFromTheTopOfEachPage) {
    const int L = LinesPerLetterPage(QPageLayout::Portrait);
    PrintedViewer text(PrintedViewer::Numbered(3 * L));
    SharedPrinter shared;
    const QString path = PdfPath(QStringLiteral("selection"));
    QPrinter& printer = LetterPdf(shared, path, QPageLayout::Portrait);
    text.viewer->MeasurePage(PageFrameFor(printer, *text.viewer));
    // Made from the bottom up, ending at the start of line 2L + 10.
    const int32_t anchor = PackPosition(2 * L + 10, 0);
    // The end lies above the anchor, so both helpers have to put the two positions in order
    // themselves.
    const int32_t end = PackPosition(L + 10, 0);
    const print_layout::PageRange pages = print_layout::SelectionPages(anchor, end, L);
    const print_layout::LineSpan lines = print_layout::SelectionLines(anchor, end);
    EXPECT_EQ(PrintTextPages(printer, *text.viewer, pages, &lines, {}), 2);
    ASSERT_EQ(PdfPages(path), 2);
    const QStringList first = PdfPageLines(path, 1);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.front(), Name(L + 10));
    EXPECT_EQ(first.back(), Name(2 * L - 1));
    const QStringList second = PdfPageLines(path, 2);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second.front(), Name(2 * L));
    EXPECT_EQ(second.back(), Name(2 * L + 9));
    // A selection that ends in column 0 of a line takes nothing from that line, so the line must
    // not be printed.
    EXPECT_FALSE(second.contains(Name(2 * L + 10)));
}

TEST(TextPrint, ALongLineEndsAtTheRightMarginAndTabsExpand) {
    std::string wide;
    // 300 letters are far more than a page is wide: with cells of 8 units, 816 units hold at most
    // 102. The repeating alphabet shows in a failure where the line was cut.
    for (int i = 0; i < 300; ++i) wide.push_back(static_cast<char>('a' + i % 26));
    PrintedViewer text({"abc\td", wide});
    SharedPrinter shared;
    const QString path = PdfPath(QStringLiteral("wide"));
    QPrinter& printer = LetterPdf(shared, path, QPageLayout::Portrait);
    const PrintPageFrame frame = PageFrameFor(printer, *text.viewer);
    const int fitting =
        print_layout::CharsBeforeMargin(frame.width, frame.dpiX, frame.margins, text.viewer->Core().CellWidth());
    // These two bounds keep the test meaningful: the line must really be cut, and something worth
    // comparing must be left of it.
    ASSERT_GT(fitting, 20);
    ASSERT_LT(fitting, 300);
    EXPECT_EQ(PrintTextPages(printer, *text.viewer, {1, 1}, nullptr, {}), 1);
    const QStringList lines = PdfPageLines(path, 1);
    // Two lines on paper for two lines of text: the rest of the long line is dropped, not wrapped.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral("^abc\\s+d$")))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QString::fromStdString(wide.substr(0, static_cast<size_t>(fitting))));
}

TEST(TextPrint, BeforePageCanEndTheJob) {
    PrintedViewer text(PrintedViewer::Numbered(400));
    SharedPrinter shared;
    const QString path = PdfPath(QStringLiteral("stopped"));
    QPrinter& printer = LetterPdf(shared, path, QPageLayout::Portrait);
    std::vector<int> asked;
    // The callback refuses page 3. It has then been asked about three pages while two are printed,
    // and page 4 is not asked about any more.
    const int printed = PrintTextPages(printer, *text.viewer, {1, 5}, nullptr, [&](int page) {
        asked.push_back(page);
        return page < 3;
    });
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(PdfPages(path), 2);
}

}  // namespace
}  // namespace print_test

namespace print_test {
namespace {

// Answers the print dialog from a script and keeps what it was offered.
class ScriptedPrintDialogs final : public PrintDialogs {
public:
    std::optional<PrintChoice> RunPrint(QPrinter& printer, const PrintOffer& given, QWidget*) override {
        // The offer is kept so that a test can check which range and choices the command put
        // before the user.
        offered = given;
        ++printDialogs;
        // The printer is turned while the dialog runs, as a real dialog would do it, so the
        // command has to measure its pages after the dialog closes.
        if (landscape) printer.setPageOrientation(QPageLayout::Landscape);
        return answer;
    }
    bool RunPageSetup(QPrinter& printer, QWidget*) override {
        ++setupDialogs;
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    }
    // An empty optional stands for Cancel; the default is a plain OK that prints the whole text.
    std::optional<PrintChoice> answer = PrintChoice{};
    std::optional<PrintOffer> offered;
    bool landscape = false;
    int printDialogs = 0;
    int setupDialogs = 0;
};

// Hands each printed page's abort dialog to the test.
struct PageWatcher final : PrintPageWatcher {
    std::function<void(PrintAbortDialog&)> onPage;
    void PagePrinted(PrintAbortDialog& abort) override {
        // A test that sets no function lets the job run through undisturbed.
        if (onPage) onPage(abort);
    }
};

// The commands object is built from the members above it, so it is declared last and destroyed
// first. Call Target before Print: it points the shared printer at the test's PDF and sets Letter
// portrait.
struct PrintCommandRig {
    explicit PrintCommandRig(int lines)
        : text(PrintedViewer::Numbered(lines)), commands(shared, dialogs, boxes, pages) {}
    QString Target(const QString& name) {
        const QString path = PdfPath(name);
        LetterPdf(shared, path, QPageLayout::Portrait);
        return path;
    }
    int Print() { return commands.Print(*text.viewer, QStringLiteral("numbers.c")); }

    PrintedViewer text;
    SharedPrinter shared;
    ScriptedPrintDialogs dialogs;
    vl::RecordingMessageBoxes boxes;
    PageWatcher pages;
    TextPrintCommands commands;
};

TEST(PrintCommand, EnablerNeedsAnActiveChildAndMakesThePrinter) {
    PrintCommandRig rig(5);
    // Asking without an active child leaves the printer unmade; asking with one brings it into
    // being.
    EXPECT_FALSE(rig.commands.Enabled(false));
    EXPECT_FALSE(SharedPrinterProbe::Exists(rig.shared));
    EXPECT_TRUE(rig.commands.Enabled(true));
    EXPECT_TRUE(SharedPrinterProbe::Exists(rig.shared));
}

TEST(PrintCommand, PrintsTheChosenPagesOfTheOfferedRange) {
    const int L = LinesPerLetterPage(QPageLayout::Portrait);
    PrintCommandRig rig(4 * L + 3);
    const QString path = rig.Target(QStringLiteral("command_range"));
    rig.dialogs.answer = PrintChoice{false, true, {2, 3}};
    EXPECT_EQ(rig.Print(), 2);
    ASSERT_TRUE(rig.dialogs.offered);
    EXPECT_FALSE(rig.dialogs.offered->selectionOffered);
    EXPECT_EQ(rig.dialogs.offered->maximumPage, 5);
    EXPECT_EQ(rig.dialogs.offered->range, (print_layout::PageRange{1, 5}));
    ASSERT_EQ(PdfPages(path), 2);
    EXPECT_EQ(PdfPageLines(path, 1).front(), Name(L));
    EXPECT_EQ(PdfPageLines(path, 2).back(), Name(3 * L - 1));
    // The window is disabled while a job runs and has to be usable again afterwards.
    EXPECT_TRUE(rig.text.viewer->isEnabled());
}

TEST(PrintCommand, SelectionIsOfferedPrintedAndKept) {
    const int L = LinesPerLetterPage(QPageLayout::Portrait);
    PrintCommandRig rig(3 * L);
    const QString path = rig.Target(QStringLiteral("command_selection"));
    cTextDisplayCore& core = rig.text.viewer->Core();
    const int32_t anchor = PackPosition(L + 10, 0);
    const int32_t end = PackPosition(2 * L + 10, 0);
    // The selection starts ten lines into the second page and ends ten lines into the third, so it
    // takes two sheets.
    ASSERT_TRUE(core.SetSelection(anchor, end));
    rig.dialogs.answer = PrintChoice{true, false, {}};
    EXPECT_EQ(rig.Print(), 2);
    EXPECT_TRUE(rig.dialogs.offered->selectionOffered);
    ASSERT_EQ(PdfPages(path), 2);
    EXPECT_EQ(PdfPageLines(path, 1).front(), Name(L + 10));
    EXPECT_FALSE(PdfPageLines(path, 2).contains(Name(2 * L + 10)));
    // Printing must leave the selection as the user made it, with anchor and end in place.
    EXPECT_EQ(core.SelectionStart(), anchor);
    EXPECT_EQ(core.SelectionEnd(), end);
}

TEST(PrintCommand, CancelInThePrintDialogWritesNothing) {
    PrintCommandRig rig(100);
    const QString path = rig.Target(QStringLiteral("command_cancel"));
    cTextDisplayCore& core = rig.text.viewer->Core();
    ASSERT_TRUE(core.SetSelection(PackPosition(3, 1), PackPosition(7, 2)));
    rig.dialogs.answer = std::nullopt;
    EXPECT_EQ(rig.Print(), 0);
    // Target removed an older file, so a file here could come only from this command.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(core.SelectionStart(), PackPosition(3, 1));
    EXPECT_EQ(core.SelectionEnd(), PackPosition(7, 2));
    EXPECT_TRUE(rig.text.viewer->isEnabled());
}

TEST(PrintCommand, LandscapeChosenInTheDialogGivesFewerLinesAPage) {
    const int portrait = LinesPerLetterPage(QPageLayout::Portrait);
    // In portrait this text fills exactly three pages. With 63 lines upright and 48 across, the
    // 189 lines need four pages in landscape.
    PrintCommandRig rig(3 * portrait);
    const QString path = rig.Target(QStringLiteral("command_landscape"));
    rig.dialogs.landscape = true;
    const int printed = rig.Print();
    EXPECT_LT(rig.text.viewer->Core().linesPerPage, portrait);
    // The layout chosen in the dialog is also kept with the window.
    EXPECT_EQ(rig.text.viewer->printerSetup.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(PdfPages(path), printed);
    EXPECT_GT(printed, 3);
}

TEST(PrintCommand, CancelInTheAbortDialogEndsTheJobAfterThePage) {
    const int L = LinesPerLetterPage(QPageLayout::Portrait);
    PrintCommandRig rig(10 * L);
    const QString path = rig.Target(QStringLiteral("command_abort"));
    std::vector<QString> shown;
    bool screenshot = false;
    // Runs inside the job, after a page has been printed, and presses Cancel on its second call.
    rig.pages.onPage = [&](PrintAbortDialog& abort) {
        shown.push_back(AbortPageText(abort));
        if (shown.size() == 2) {
            if (!screenshot) {
                // The dialog is brought to its natural size first, so the picture does not depend
                // on an earlier layout.
                abort.adjustSize();
                EXPECT_SCREENSHOT(abort, QStringLiteral("print_abort_dialog"));
                screenshot = true;
            }
            EXPECT_FALSE(rig.text.viewer->isEnabled());
            QTest::mouseClick(AbortCancelButton(abort), Qt::LeftButton);
            // Cancel turns itself off when pressed, so one job cannot be cancelled twice.
            EXPECT_FALSE(AbortCancelButton(abort)->isEnabled());
        }
    };
    // Nothing beyond the page during which Cancel was pressed may come out, although the text has
    // ten.
    EXPECT_LE(rig.Print(), 2);
    EXPECT_LE(PdfPages(path), 2);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], QStringLiteral("Now printing Page 1 of 10"));
    EXPECT_EQ(shown[1], QStringLiteral("Now printing Page 2 of 10"));
    EXPECT_TRUE(rig.text.viewer->isEnabled());
}

TEST(PrintCommand, APrinterThatCannotOpenGivesTheBox) {
    PrintCommandRig rig(10);
    rig.Target(QStringLiteral("command_unopened"));
    // The folder does not exist, so the file cannot be created. PrintTextPages reports an unopened
    // printer as -1; the command turns that into a message box and the answer 0.
    rig.shared.Get().setOutputFileName(QStringLiteral("/nonexistent-folder/x/out.pdf"));
    EXPECT_EQ(rig.Print(), 0);
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "The printer could not be opened.");
    EXPECT_TRUE(rig.text.viewer->isEnabled());
}

TEST(PrintCommand, PrinterSetupCopiesTheLayoutToTheWindow) {
    PrintCommandRig rig(10);
    rig.Target(QStringLiteral("command_setup"));
    rig.commands.PrinterSetup(*rig.text.viewer, nullptr);
    EXPECT_EQ(rig.dialogs.setupDialogs, 1);
    // Target had set portrait, so landscape here can come only from the setup dialog.
    EXPECT_EQ(rig.text.viewer->printerSetup.orientation(), QPageLayout::Landscape);
}

}  // namespace
}  // namespace print_test

namespace print_test {
namespace {

// The preview is made from the viewer, the printer and the main window, so it is declared after
// them and destroyed before them.
struct PreviewRig {
    explicit PreviewRig(int lines, QPageLayout::Orientation orientation = QPageLayout::Portrait)
        : text(PrintedViewer::Numbered(lines)) {
        main.resize(900, 640);
        main.show();
        LetterPdf(shared, PdfPath(QStringLiteral("preview")), orientation);
        // The print callback merely counts, so a click on Print can be checked without running a
        // job.
        preview = std::make_unique<PrintPreviewWindow>(*text.viewer, shared.Get(), [this](QWidget&) { ++prints; }, &main);
        preview->show();
        QApplication::processEvents();
    }
    bool Enabled(const char* name) const { return PreviewAction(*preview, name)->isEnabled(); }

    PrintedViewer text;
    QWidget main;
    SharedPrinter shared;
    std::unique_ptr<PrintPreviewWindow> preview;
    int prints = 0;
};

TEST(PrintPreview, OnePageTextShowsAnEmptySecondPage) {
    PreviewRig rig(20);
    EXPECT_EQ(rig.preview->windowTitle(), QStringLiteral("Print Preview"));
    EXPECT_EQ(PreviewPageText(*rig.preview), QStringLiteral("Page 1"));
    EXPECT_FALSE(rig.Enabled("previous"));
    EXPECT_FALSE(rig.Enabled("next"));
    EXPECT_SCREENSHOT(*rig.preview, QStringLiteral("print_preview_one_page"));
    rig.preview->Command(vl::kCmPreviewTwoPages);
    ASSERT_NE(PreviewView(*rig.preview, 1), nullptr);
    EXPECT_EQ(rig.preview->ViewPage(0), 1);
    // Twenty lines fit on one page, so the second view is shown with page number 0, which stands
    // for no page, and the label names one page.
    EXPECT_EQ(rig.preview->ViewPage(1), 0);
    EXPECT_EQ(PreviewPageText(*rig.preview), QStringLiteral("Page 1"));
    const QRect first = PreviewView(*rig.preview, 0)->geometry();
    const QRect second = PreviewView(*rig.preview, 1)->geometry();
    // QRect::right is the last column inside the rectangle, hence the 1 before the gap of 30. A
    // first page at 10 with a width of 200 has its right at 209, and the second starts at 240.
    EXPECT_EQ(second.left(), first.right() + 1 + 30);
    EXPECT_EQ(second.top(), first.top());
    EXPECT_EQ(second.size(), first.size());
}

TEST(PrintPreview, WalksAFivePageTextAndEndsOnDone) {
    const int L = LinesPerLetterPage(QPageLayout::Portrait);
    PreviewRig rig(4 * L + 5);
    EXPECT_FALSE(rig.Enabled("previous"));
    rig.preview->Command(vl::kCmPreviewTwoPages);
    EXPECT_EQ(PreviewPageText(*rig.preview), QStringLiteral("Page 1 - 2"));
    // Next moves on by one page, even with two in view: from 1 - 2 to 2 - 3, and two more steps
    // reach 4 - 5. There the last page is in view and Next goes off.
    rig.preview->Command(vl::kCmPreviewNext);
    EXPECT_EQ(PreviewPageText(*rig.preview), QStringLiteral("Page 2 - 3"));
    EXPECT_TRUE(rig.Enabled("previous"));
    rig.preview->Command(vl::kCmPreviewNext);
    rig.preview->Command(vl::kCmPreviewNext);
    EXPECT_EQ(PreviewPageText(*rig.preview), QStringLiteral("Page 4 - 5"));
    EXPECT_FALSE(rig.Enabled("next"));
    QApplication::processEvents();
    EXPECT_SCREENSHOT(*rig.preview, QStringLiteral("print_preview_two_pages"));
    ClickPreviewButton(*rig.preview, "onePage");
    EXPECT_EQ(PreviewView(*rig.preview, 1), nullptr);
    // Going back to one page keeps the left page of the pair.
    EXPECT_EQ(PreviewPageText(*rig.preview), QStringLiteral("Page 4"));
    ClickPreviewButton(*rig.preview, "print");
    EXPECT_EQ(rig.prints, 1);
    rig.preview->hide();
    // RunModal does not return until the window is finished, so the click is queued beforehand and
    // runs once the modal loop turns.
    QTimer::singleShot(0, rig.preview.get(), [&] { ClickPreviewButton(*rig.preview, "done"); });
    rig.preview->RunModal();
    EXPECT_FALSE(rig.preview->isVisible());
}

TEST(PrintPreview, LandscapeDisablesTwoPages) {
    PreviewRig rig(20, QPageLayout::Landscape);
    EXPECT_FALSE(rig.Enabled("twoPages"));
}

}  // namespace
}  // namespace print_test
