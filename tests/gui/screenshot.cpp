#include "screenshot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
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

std::string SaveScreenshot(QWidget& widget, const QString& name) {
    const QString path = ScreenshotFolder() + "/" + name + ".png";
    QFile::remove(path);
    const QImage image = widget.grab().toImage();
    if (image.isNull() || !image.save(path, "PNG") || !QFile::exists(path))
        return "screenshot not written: " + path.toStdString();
    if (IsOneColour(QImage(path))) return "screenshot is one flat colour: " + path.toStdString();
    return {};
}

}  // namespace vl::test
