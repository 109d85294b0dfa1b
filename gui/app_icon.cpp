/*
 * Paints the program's icons with QPainter and packs several sizes of each into a QIcon. A toolbar
 * request looks up its command number in a constant table and paints the text and tint found
 * there; the application icon takes no table, only a name check. A miss returns a null icon before
 * anything is painted. QPixmap needs a QGuiApplication, so neither entry point may be called
 * before one exists.
 */
#include "app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <map>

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
    // The margin is a quarter of the size: at 32 it is 8, so the strokes run from (8, 8) to (16,
    // 24) to (24, 8).
    const double m = size / 4.0;
    painter.drawLine(QPointF(m, m), QPointF(size / 2.0, size - m));
    painter.drawLine(QPointF(size / 2.0, size - m), QPointF(size - m, m));
    return pixmap;
}

// A toolbar glyph: a short text on a tinted square.
QPixmap DrawButton(const QString& glyph, const QColor& tint, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(tint);
    painter.setPen(tint.darker(150));
    // The half-pixel inset keeps the one-pixel outline inside the pixmap; at size 16 the rectangle
    // spans 0.5 to 15.5.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
    QFont font = painter.font();
    // Integer division: at size 16 one character gets 9 pixels, a longer text 7.
    font.setPixelSize(glyph.size() > 1 ? size * 9 / 20 : size * 3 / 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pixmap;
}

struct Glyph {
    const char* text;
    // Given without alpha: QColor built from a QRgb ignores it and is opaque.
    QRgb tint;
};

const std::map<int, Glyph>& Glyphs() {
    static const std::map<int, Glyph> glyphs = {
        {24331, {"N", 0x3c6e9f}}, {24332, {"O", 0x3c6e9f}}, {24333, {"S", 0x3c6e9f}},
        {24337, {"P", 0x6a5a8c}}, {24340, {"Pv", 0x6a5a8c}}, {31, {"X", 0x8c6a3c}},
        {32, {"C", 0x8c6a3c}},    {33, {"V", 0x8c6a3c}},    {40, {"F", 0x4f7f4f}},
        {41, {"R", 0x4f7f4f}},    {42, {"F3", 0x4f7f4f}},   {30, {"E", 0x9f3c3c}},
        {1250, {"C5", 0x006e3c}}, {106, {"A", 0x5a5a5a}},   {107, {"Rg", 0x5a5a5a}},
        {108, {"St", 0x5a5a5a}},  {120, {"?", 0x2f5f8f}},
    };
    return glyphs;
}

}  // namespace

QIcon ToolbarIcon(int commandId) {
    auto glyph = Glyphs().find(commandId);
    if (glyph == Glyphs().end()) return {};
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(DrawButton(QString::fromLatin1(glyph->second.text), QColor(glyph->second.tint), size));
    return icon;
}

QIcon ApplicationIcon(const QString& name) {
    if (name != QLatin1String("ICON_AAA")) return {};
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(DrawMainIcon(size));
    return icon;
}

}  // namespace vl
