/*
 * Supplies the program's name and version strings and paints its icons with QPainter. The program
 * icon is a silo with four coloured bands, optionally with a state disc. Level icons are a disc
 * alone, and the port icon is a plug with a tick variant for checked menu items. Each icon is
 * built once on first use into a function-local static. The file also computes the upper-case MD5
 * hex digest of a file.
 */
#include "app/programinfo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

#ifndef SILOTHERM_VERSION
// Used when the build does not define the version.
#define SILOTHERM_VERSION "0.0.0"
#endif

namespace silotherm {

QString ProductName() { return QStringLiteral("Silotherm"); }
QString ProgramVersion() { return QStringLiteral(SILOTHERM_VERSION); }
QString InternalName() { return QStringLiteral("silotherm"); }
QString ProgramTrademark() { return QStringLiteral("Silotherm — контроль температуры зерна в силосах"); }
QString ProgramCopyright() { return QStringLiteral("Разработчики Silotherm"); }

namespace {

// The array has three entries and the index is not checked. Callers pass only 0 to 2.
QColor StateColour(int state) {
    static const QColor colours[] = {QColor(0, 170, 0), QColor(240, 200, 0), QColor(220, 0, 0)};
    return colours[state];
}

// A silo with its sensor bands: three bands of the board's colours.
QPixmap PaintIcon(int size, int state) {
    // Shapes are drawn on a 64-unit grid scaled by s. At size 16, s is 0.25, and the silo spans x
    // 3.5 to 12.5.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 64.0;
    QPainterPath silo;
    silo.moveTo(14 * s, 20 * s);
    silo.quadTo(32 * s, 2 * s, 50 * s, 20 * s);
    silo.lineTo(50 * s, 60 * s);
    silo.lineTo(14 * s, 60 * s);
    silo.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), 2 * s));
    p.setBrush(QColor(225, 225, 215));
    p.drawPath(silo);
    // The four bands sit at y 24, 33, 42 and 51 of the grid, each 7 units high.
    const QColor bands[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 255, 0), QColor(0, 128, 0)};
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(24 * s, (24 + i * 9) * s, 16 * s, 7 * s), bands[i]);
    // A state outside 0 to 2, such as -1 from ProgramIcon, gives the silo without a disc.
    if (state >= 0 && state <= 2) {
        p.setPen(QPen(Qt::white, 2 * s));
        p.setBrush(StateColour(state));
        p.drawEllipse(QRectF(36 * s, 36 * s, 26 * s, 26 * s));
    }
    return pixmap;
}

QIcon MakeIcon(int state) {
    QIcon icon;
    // Several sizes are added so QIcon can pick an exact pixmap instead of scaling one.
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(PaintIcon(size, state));
    return icon;
}

}  // namespace

// Painting into a QPixmap needs a QGuiApplication, so the first call must come after the
// application object is created.
QIcon ProgramIcon() {
    static const QIcon icon = MakeIcon(-1);
    return icon;
}

QIcon IndicatorIcon(int state) {
    if (state < 0 || state > 2) return ProgramIcon();
    // All three state icons are built together on the first call with a valid state.
    static const QIcon icons[] = {MakeIcon(0), MakeIcon(1), MakeIcon(2)};
    return icons[state];
}

QIcon LevelIcon(int level) {
    // An out-of-range level returns a null icon rather than the program icon.
    if (level < 0 || level > 2) return {};
    static const std::array<QIcon, 3> icons = [] {
        std::array<QIcon, 3> made;
        for (int l = 0; l < 3; ++l) {
            for (int size : {16, 24, 32}) {
                QPixmap pixmap(size, size);
                pixmap.fill(Qt::transparent);
                {
                    QPainter p(&pixmap);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(QPen(QColor(60, 60, 60), 1));
                    p.setBrush(StateColour(l));
                    // The inset of 1.5 keeps the 1-pixel outline inside the pixmap.
                    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
                }
                made[static_cast<size_t>(l)].addPixmap(pixmap);
            }
        }
        return made;
    }();
    return icons[static_cast<size_t>(level)];
}

QIcon PortIcon() {
    static const QIcon icon = [] {
        const auto paint = [](bool checked) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(40, 40, 40), 1));
            p.setBrush(QColor(70, 110, 180));
            QPainterPath plug;
            plug.moveTo(1, 4);
            plug.lineTo(15, 4);
            plug.lineTo(13, 12);
            plug.lineTo(3, 12);
            plug.closeSubpath();
            p.drawPath(plug);
            p.setBrush(Qt::white);
            for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(4.5 + i * 2.3, 7), 0.8, 0.8);
            for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(5.5 + i * 2.3, 9.5), 0.8, 0.8);
            if (checked) {
                // Styles draw a checked item's icon where its check mark
                // would be: the mark is in the icon.
                QPainterPath tick;
                tick.moveTo(3, 8);
                tick.lineTo(7, 13);
                tick.lineTo(15, 1);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPath(tick);
                p.setPen(QPen(QColor(0, 140, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPath(tick);
            }
            return pixmap;
        };
        // The plain image serves the Off state. The ticked one is registered for On in both Normal
        // and Active modes, so a hovered checked item still shows its tick.
        QIcon result(paint(false));
        result.addPixmap(paint(true), QIcon::Normal, QIcon::On);
        result.addPixmap(paint(true), QIcon::Active, QIcon::On);
        return result;
    }();
    return icon;
}

QString FileMd5Hex(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads the open file to its end and returns false on a read error, which gives an
    // empty result.
    if (!hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex()).toUpper();
}

}  // namespace silotherm
