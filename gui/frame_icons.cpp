/*
 * Paints the frame icons in code: FrameIcon finds a name in a fixed table and has DrawIcon paint
 * the entry's white glyph on a rounded square of its colour.
 */
#include "frame_icons.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace vl {
namespace {

struct IconLook {
    const char* name;
    QColor colour;
    const char* glyph;
};

// One colour and one glyph per kind of window, so that minimized frames
// tell themselves apart.
const IconLook kLooks[] = {
    {"ICON_MESSAGE", QColor(190, 40, 40), "!"},  {"ICON_WATCH", QColor(30, 110, 170), "W"},
    {"ICON_STDIO", QColor(60, 60, 60), ">_"},    {"ICON_ASSEMBLY", QColor(120, 70, 160), "A"},
    {"ICON_REGISTER", QColor(20, 130, 110), "R"}, {"ICON_STACK", QColor(170, 110, 20), "S"},
    {"ICON_EDIT", QColor(40, 120, 50), "E"},
};

QPixmap DrawIcon(const IconLook& look, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.colour);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    QFont font;
    font.setBold(true);
    // Two thirds of the icon's side in whole pixels: 10 for an icon of 16, 21 for one of 32.
    font.setPixelSize(size * 2 / 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromLatin1(look.glyph));
    return pixmap;
}

}  // namespace

QIcon FrameIcon(const QString& name) {
    for (const IconLook& look : kLooks) {
        if (name == QLatin1String(look.name)) {
            QIcon icon;
            // Both sizes are painted afresh rather than scaled from one, so that the glyph stays
            // sharp at each, and QIcon picks the one that suits the place it is shown in.
            for (int size : {16, 32}) icon.addPixmap(DrawIcon(look, size));
            return icon;
        }
    }
    return {};
}

}  // namespace vl
