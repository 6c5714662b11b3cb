/*
 * Makes the board's cell font, shrinks a copy per column until a four-character probe fits, and
 * chooses the text a cell draws from the name and whether its column needed the smaller font.
 */
#include "views/cellname.h"

#include <QFontMetrics>

namespace silotherm {

namespace {
constexpr int kCellFontPixels = 16;
constexpr int kTextMargin = 10;
}  // namespace

QFont BoardCellFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kCellFontPixels);
    font.setBold(true);
    return font;
}

QFont ReducedCellFont(const QFont& cellFont, int colWidth) {
    const QString probe = QStringLiteral("WWWW");
    const int room = colWidth - kTextMargin;
    QFont font = cellFont;
    // A font sized in points reports a pixel size of -1, so its metrics height serves as the
    // starting size.
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    // The loop stops at 1 pixel even if the probe still does not fit, as in a column narrower than
    // the margin.
    while (pixels > 1 && QFontMetrics(font).horizontalAdvance(probe) > room) {
        --pixels;
        font.setPixelSize(pixels);
    }
    return font;
}

CellText CellTextFor(const QString& name, bool needsReduction) {
    if (name.size() <= 3 || !needsReduction) return {name, false};
    if (name.size() > 4) return {name.left(3) + QStringLiteral(".."), true};
    return {name, true};
}

}  // namespace silotherm
