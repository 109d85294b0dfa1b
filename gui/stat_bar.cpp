/*
 * Shows the status texts in a row of sunken panes. The constructor measures the sample texts and
 * fixes the pane widths from them; later layouts reuse those widths, and only the message pane
 * changes its width with the bar. A text arrives through the Changed signal of vl::StatusPanes,
 * goes to the pane with that index and is painted at once.
 */
#include "stat_bar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace {

// A rectangle given by its edges, the right and bottom ones outside it.
QRect Edges(int left, int top, int right, int bottom) { return {left, top, right - left, bottom - top}; }

}  // namespace

cStatItem::cStatItem(int bufferSize, QWidget* parent) : QWidget(parent), bufferSize_(bufferSize) {}

void cStatItem::SetText(const std::string& text) {
    // A buffer size of 4 keeps 3 characters. The max stops a size of 0 from turning into a huge
    // unsigned count; the text is then empty.
    text_ = text.substr(0, static_cast<std::size_t>(std::max(bufferSize_ - 1, 0)));
    repaint();
}

void cStatItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int left = 0, top = 0, right = width(), bottom = height();
    const QPalette& colours = palette();
    // A sunken frame two pixels inside the pane.
    const QColor shadow = colours.color(QPalette::Dark);
    const QColor highlight = colours.color(QPalette::Light);
    painter.fillRect(Edges(left + 2, top + 2, left + 3, bottom - 2), shadow);
    painter.fillRect(Edges(left + 2, top + 2, right - 2, top + 3), shadow);
    // Drawn after the shadow, so the highlight wins the two corners where the edges meet.
    painter.fillRect(Edges(right - 3, top + 2, right - 2, bottom - 2), highlight);
    painter.fillRect(Edges(left + 2, bottom - 3, right - 2, bottom - 2), highlight);
    // The text, opaque on the button face, clipped inside the frame.
    const QRect inside = Edges(left + 3, top + 3, right - 3, bottom - 3);
    painter.fillRect(inside, colours.color(QPalette::Button));
    // The text rectangle below runs on to the pane's own edge, so without the clip a long text
    // would paint over the frame.
    painter.setClipRect(inside);
    painter.setPen(colours.color(QPalette::ButtonText));
    painter.drawText(QRect(8, 4, std::max(right - 8, 0), std::max(bottom - 4, 0)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromLocal8Bit(text_.c_str()));
}

cStatBar::cStatBar(vl::StatusPanes& texts, QWidget* parent) : QFrame(parent), texts_(texts) {
    setObjectName("cStatBar");
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    const QFontMetrics metrics(QApplication::font());
    height_ = metrics.height() + 10;
    for (int pane = 0; pane < vl::kPaneCount; ++pane) {
        panes_[static_cast<std::size_t>(pane)] = new cStatItem(vl::kPaneBufferSizes[static_cast<std::size_t>(pane)], this);
        int widest = 0;
        for (const std::string& sample : texts_.SampleTexts(pane)) {
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromLocal8Bit(sample.c_str())));
        }
        // paintEvent starts the text at x = 8, so 16 leaves the widest sample 8 pixels on either
        // side.
        widths_[static_cast<std::size_t>(pane)] = widest + 16;
    }
    int x = contentsRect().left();
    for (int pane = 0; pane < vl::kPaneMessage; ++pane) {
        panes_[static_cast<std::size_t>(pane)]->setGeometry(x, contentsRect().top(), widths_[static_cast<std::size_t>(pane)], height_);
        x += widths_[static_cast<std::size_t>(pane)];
    }
    // QRect::right() is the last column inside, hence the + 1. The max gives width 0 when the
    // fixed panes already fill the bar.
    panes_[vl::kPaneMessage]->setGeometry(x, contentsRect().top(), std::max(contentsRect().right() + 1 - x, 0), height_);
    connect(&texts_, &vl::StatusPanes::Changed, this, &cStatBar::PaneChanged);
}

QSize cStatBar::sizeHint() const {
    int width = 0;
    for (int pane = 0; pane < vl::kPaneMessage; ++pane) width += widths_[static_cast<std::size_t>(pane)];
    return {width + 200 + 2 * frameWidth(), height_ + 2 * frameWidth()};
}

// An index outside the array makes at() throw instead of reaching a wrong pane.
void cStatBar::PaneChanged(int pane, const std::string& text) { panes_.at(static_cast<std::size_t>(pane))->SetText(text); }

void cStatBar::LayOutPanes() {
    const QRect client = contentsRect();
    int x = client.left();
    for (int pane = 0; pane < vl::kPaneMessage; ++pane) {
        panes_[static_cast<std::size_t>(pane)]->setGeometry(x, client.top(), widths_[static_cast<std::size_t>(pane)], client.height());
        x += widths_[static_cast<std::size_t>(pane)];
    }
    cStatItem* message = panes_[vl::kPaneMessage];
    // message->x() still holds the place the constructor gave it. With 500 columns and the message
    // pane at 600, rest is -100 and the pane keeps its former width.
    const int rest = client.right() + 1 - message->x();
    message->setGeometry(message->x(), client.top(), rest > 0 ? rest : message->width(), client.height());
}

void cStatBar::resizeEvent(QResizeEvent* event) {
    LayOutPanes();
    QFrame::resizeEvent(event);
}
