/*
 * Checks that ToQColor reads a 32-bit value with red in its low byte, green in the middle byte and
 * blue in the third, and that FromQColor gives each case's value back unchanged.
 */
#include <QtTest>

#include "views/qtcolor.h"

using namespace silotherm;

class QtColorTest : public QObject {
    Q_OBJECT
private slots:
    void RedIsTheLowByte() {
        const struct {
            uint32_t bgr;
            QColor colour;
        } cases[] = {
            {255, QColor(255, 0, 0)},           // ColorMaxT
            {128, QColor(128, 0, 0)},           // ColorKz, dark red
            {0x008000, QColor(0, 128, 0)},      // green
            {0xFF0000, QColor(0, 0, 255)},      // blue
            {0x808080, QColor(128, 128, 128)},  // gray
        };
        for (const auto& c : cases) {
            QCOMPARE(ToQColor(c.bgr), c.colour);
            QCOMPARE(FromQColor(c.colour), c.bgr);
        }
    }
};

QTEST_MAIN(QtColorTest)
#include "qtcolor_test.moc"
