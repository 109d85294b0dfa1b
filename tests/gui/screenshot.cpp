#include "screenshot.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace vl::test {
namespace {

bool IsOneColour(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

}  // namespace

QString ScreenshotFolder() {
    QString folder = QStringLiteral(VLW_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

// The picture is written under a temporary name and renamed into place, so
// that another run of the same test beside this one (a second copy of the
// suite on one build folder) never sees a half-written or missing file, and
// the picture judged is the one this run wrote.
std::string SaveScreenshot(QWidget& widget, const QString& name) {
    const QString path = ScreenshotFolder() + "/" + name + ".png";
    const QImage image = widget.grab().toImage();
    QByteArray png;
    QBuffer buffer(&png);
    QSaveFile file(path);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") ||
        !file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return "screenshot not written: " + path.toStdString();
    if (IsOneColour(QImage::fromData(png, "PNG"))) return "screenshot is one flat colour: " + path.toStdString();
    return {};
}

}  // namespace vl::test
