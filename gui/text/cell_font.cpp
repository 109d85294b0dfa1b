/*
 * Chooses and measures fonts for a text grid by measuring the characters 0x20 to 0x7E one at a
 * time. KeepsCells decides for FirstCellFont which family to take, and for CellWidthOf whether one
 * advance can stand for them all. The results hold for the given device only.
 */
#include "cell_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

constexpr char kFirstPrintable = 0x20;
constexpr char kLastPrintable = 0x7E;

// Advances may differ by rounding noise when the font is scaled.
constexpr qreal kAdvanceTolerance = 0.01;

}  // namespace

bool KeepsCells(const QFont& font, const QPaintDevice* device) {
    const QFontMetricsF metrics(font, device);
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
    if (cell <= 0) return false;
    for (char c = kFirstPrintable; c <= kLastPrintable; ++c)
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(c)) - cell) > kAdvanceTolerance) return false;
    return true;
}

QStringList CellFontCandidates(const std::string& faceName) {
    QStringList families;
    if (!faceName.empty() && faceName != "System") families << QString::fromLatin1(faceName.c_str());
    families << QFontDatabase::systemFont(QFontDatabase::FixedFont).family() << QStringLiteral("monospace");
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family)) families << family;
    // The desktop's font can appear again among the installed families; the first occurrence
    // stays, so the order of preference is kept.
    families.removeDuplicates();
    return families;
}

QFont FirstCellFont(const QFont& base, const QStringList& families, const QPaintDevice* device) {
    for (const QString& family : families) {
        QFont candidate(base);
        // Qt substitutes a font for a family that is not installed, so the measurement judges what
        // would really be drawn.
        candidate.setFamilies({family});
        if (KeepsCells(candidate, device)) return candidate;
    }
    return base;
}

int CellWidthOf(const QFont& font, const QPaintDevice* device) {
    const QFontMetrics metrics(font, device);
    // The division rounds down: a total of 35 for four characters gives a cell of 8.
    if (KeepsCells(font, device)) return std::max(1, metrics.horizontalAdvance(QStringLiteral("AAAA")) / 4);
    int widest = 1;
    for (char c = kFirstPrintable; c <= kLastPrintable; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(c)));
    return widest;
}

qreal WidestDesignAdvance(const QFont& font, const QPaintDevice* device) {
    // Measured large, where no pixel grid rounds the advances.
    constexpr int kLargePixels = 1000;
    QFont large(font);
    large.setPixelSize(kLargePixels);
    // Spacing set on the caller's font would otherwise be counted into the advances.
    large.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    large.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(large, device);
    qreal widest = 0;
    for (char c = kFirstPrintable; c <= kLastPrintable; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(c)));
    // pixelSize() is -1 for a font set in points; the result is then in points. An advance of 600
    // at 1000 pixels gives 6 for size 10.
    const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    return widest * size / kLargePixels;
}

bool CellSafeRun(const std::string& text) {
    // Empty text passes. Bytes from 0x80 up fail whether char is signed (negative) or unsigned
    // (above 0x7E).
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= kFirstPrintable && c <= kLastPrintable; });
}
