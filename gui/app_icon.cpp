#include "app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace vl {
namespace {

// A board-green square with a white "V".
QPixmap DrawMainIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 110, 60));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 8.0, size / 8.0);
    QPen pen(Qt::white, size / 8.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double m = size / 4.0;
    painter.drawLine(QPointF(m, m), QPointF(size / 2.0, size - m));
    painter.drawLine(QPointF(size / 2.0, size - m), QPointF(size - m, m));
    return pixmap;
}

}  // namespace

QIcon ApplicationIcon(const QString& name) {
    if (name != QLatin1String("ICON_AAA")) return {};
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(DrawMainIcon(size));
    return icon;
}

}  // namespace vl
