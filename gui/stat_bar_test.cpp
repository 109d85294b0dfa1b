/*
 * Drives a real bar through vl::StatusPanes and reads the result from the pane widgets by way of
 * StatBarProbe, or from the pixels of a grabbed pane. The cases cover the ready gate, the layout
 * before and after resizing, the frame colours, the link's text functions and a screenshot. Texts
 * reach the panes only after SetReady(true), so a case that expects text calls it first.
 */
#include "stat_bar.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "cc_cpuword.h"
#include "resources.h"
#include "screenshot.h"
#include "stat_bar_probe.h"

namespace {

using namespace vl;

std::array<int, kPaneMessage> FixedWidths(const cStatBar& bar) {
    std::array<int, kPaneMessage> widths{};
    for (int pane = 0; pane < kPaneMessage; ++pane) widths[static_cast<std::size_t>(pane)] = StatBarProbe::Pane(bar, pane)->width();
    return widths;
}

TEST(StatusBar, NothingShowsBeforeTheBarIsReady) {
    vl::StatusPanes panes;
    cStatBar bar(panes);
    panes.ShowProjectName("blink");
    panes.ShowMessage("Opening Connection");
    for (int pane = 0; pane < kPaneCount; ++pane) EXPECT_EQ(StatBarProbe::Text(bar, pane), "") << pane;
    panes.SetReady(true);
    // Sent again once the gate is open, so the check does not depend on whether earlier texts are
    // kept.
    panes.ShowMessage("Opening Connection");
    EXPECT_EQ(StatBarProbe::Text(bar, kPaneMessage), "Opening Connection");
}

TEST(StatusBar, PanesLineUpFromTheLeftAndTheMessagePaneTakesTheRest) {
    vl::StatusPanes panes;
    cStatBar bar(panes);
    bar.resize(900, bar.sizeHint().height());
    // Qt holds back the resize event of a hidden widget until it is shown, so this call is what
    // runs LayOutPanes.
    bar.show();
    const QRect client = bar.contentsRect();
    int x = client.left();
    const QFontMetrics metrics(QApplication::font());
    for (int pane = 0; pane < kPaneCount; ++pane) {
        EXPECT_EQ(StatBarProbe::Pane(bar, pane)->x(), x) << pane;
        x += StatBarProbe::Pane(bar, pane)->width();
    }
    // x has summed the widths of the panes, so equality means no gap and no overlap up to the
    // inner right edge.
    EXPECT_EQ(x, client.right() + 1);
    // The widest project sample must measure like these 18 digits; 16 is the margin the
    // constructor adds.
    EXPECT_EQ(StatBarProbe::Pane(bar, kPaneProject)->width(), metrics.horizontalAdvance("123456789012345678") + 16);
    EXPECT_EQ(bar.sizeHint().height(), metrics.height() + 10 + 2 * bar.frameWidth());
}

TEST(StatusBar, ResizingKeepsTheSevenWidthsAndStretchesTheMessagePane) {
    vl::StatusPanes panes;
    cStatBar bar(panes);
    bar.resize(900, 30);
    bar.show();
    const auto widths = FixedWidths(bar);
    // One size grows the bar and the other shrinks it, so both directions are compared with the
    // same widths.
    for (QSize size : {QSize(1200, 40), QSize(500, 24)}) {
        bar.resize(size);
        EXPECT_EQ(FixedWidths(bar), widths);
        for (int pane = 0; pane < kPaneCount; ++pane) EXPECT_EQ(StatBarProbe::Pane(bar, pane)->height(), bar.contentsRect().height());
        const cStatItem* message = StatBarProbe::Pane(bar, kPaneMessage);
        // When the fixed panes fill a narrow bar, the message pane keeps its old width and its
        // right edge proves nothing.
        if (message->x() < bar.contentsRect().right()) {
            EXPECT_EQ(message->geometry().right(), bar.contentsRect().right());
        }
    }
}

TEST(StatusBar, APaneIsSunkenInThePalettesColours) {
    vl::StatusPanes panes;
    cStatBar bar(panes);
    QPalette colours = bar.palette();
    // Three distinct colours, so a swapped edge or a wrong palette role shows in the pixels.
    colours.setColor(QPalette::Dark, QColor(10, 20, 30));
    colours.setColor(QPalette::Light, QColor(250, 240, 230));
    colours.setColor(QPalette::Button, QColor(200, 200, 200));
    bar.setPalette(colours);
    bar.resize(900, 30);
    bar.show();
    cStatItem* pane = StatBarProbe::Pane(bar, kPaneRunState);
    // Image pixels match widget coordinates only at a device pixel ratio of 1.
    const QImage image = pane->grab().toImage();
    const int w = pane->width(), h = pane->height();
    EXPECT_EQ(QColor(image.pixel(2, h / 2)), QColor(10, 20, 30));       // left edge
    EXPECT_EQ(QColor(image.pixel(w / 2, 2)), QColor(10, 20, 30));       // top edge
    // The frame lies two pixels inside the pane, so its right edge is column w - 3, the last
    // column before w - 2.
    EXPECT_EQ(QColor(image.pixel(w - 3, h / 2)), QColor(250, 240, 230));  // right edge
    EXPECT_EQ(QColor(image.pixel(w / 2, h - 3)), QColor(250, 240, 230));  // bottom edge
    EXPECT_EQ(QColor(image.pixel(w - 4, 3)), QColor(200, 200, 200));     // the face inside
}

TEST(StatusBar, ItIsThePaneTheLinkWritesItsStatusTo) {
    vl::StatusPanes panes;
    cStatBar bar(panes);
    panes.SetReady(true);
    SetStatusText(&panes, "Reseting target");
    EXPECT_EQ(StatBarProbe::Text(bar, kPaneMessage), "Reseting target");
    CommSettings settings{};
    settings.Port = 2;
    settings.CurrentBaudRate = 115200;
    ShowConnectionText(&panes, settings);
    // Port 2 and the rate 115200 must come out as one text in the message pane.
    EXPECT_EQ(StatBarProbe::Text(bar, kPaneMessage), "COM2: 115200");
}

TEST(StatusBar, Screenshot) {
    vl::StatusPanes panes;
    cStatBar bar(panes);
    panes.SetReady(true);
    bar.resize(1000, bar.sizeHint().height());
    bar.show();
    panes.ShowProjectName("blink");
    // Packs 12 into the upper and 5 into the lower 16 bits, which gives 786437.
    panes.ShowCaretPosition((12 << 16) | 5);
    panes.ShowModified(true);
    panes.ShowInsertMode(true);
    panes.ShowRunState(2);
    panes.ShowInterruptPriority(1, kCpuTarvex);
    panes.ShowMessage("COM1: 115200");
    // Lets pending show, layout and paint events run before the picture is taken.
    QApplication::processEvents();
    EXPECT_SCREENSHOT(bar, "status_bar");
}

}  // namespace
