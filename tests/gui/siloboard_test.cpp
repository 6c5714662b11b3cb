// The silo board as the operator sees and handles it: bands and names
// painted from the model, the selected mark, the building's context menu,
// moving a box with Shift-drag, re-stacking after a resize, scrolling.
#include <QAction>
#include <QLineEdit>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolTip>
#include <QtTest>
#include <atomic>
#include <stop_token>
#include <thread>
#include <vector>

#include "boardfixture.h"
#include "guitest.h"
#include "views/binpanel.h"
#include "views/cellname.h"
#include "views/silobinparam.h"

using namespace silotherm;
using guitest::BoardFixture;

namespace {

QImage Render(QWidget* widget) { return widget->grab().toImage(); }

QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// The hatch of a band without a value: light lines over its colour.
QColor NoValueHatchOver(const QColor& band) {
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(band);
    QPainter(&one).fillRect(0, 0, 1, 1, QColor(255, 255, 255, 150));
    return Pixel(one, 0, 0);
}

// How many pixels of a band's rectangle have each colour.
QHash<QRgb, int> Colours(const QImage& image, const QRect& r) {
    QHash<QRgb, int> n;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++n[image.pixel(x, y)];
    return n;
}

QAction* Action(TfrSiLoBin* frame, const char* name) {
    return frame->findChild<QAction*>(QString::fromLatin1(name));
}

}  // namespace

class SiloBoardTest : public QObject {
    Q_OBJECT
private slots:
    // Six sensors at indicator height 8 make a 50-pixel row: bands 8 pixels
    // apart, 7 filled, one background line between them, the highest sensor
    // on top, each in its state colour.
    void BandsStackTheSensorsFromTheTop() {
        BoardFixture f(1, 2, 6);
        f.series.ColorX = 0xFF00FF;  // break: magenta, apart from "not in use"
        f.MakeBins({{1, 2, 10, 0}});
        TSilos* silo = f.Silo(0, 0);
        f.board.BinAt(0)->PlaceSilo(0, 0, silo);
        silo->SensorAt(0)->InUse = false;                                   // grey
        silo->SensorAt(1)->Off = 0;                                         // silver: not set up
        /* sensor 2 has no reading */                                       // green
        f.SetValue(silo->SensorAt(3), 80);   // break
        f.SetValue(silo->SensorAt(4), -40);  // short circuit
        f.SetValue(silo->SensorAt(5), 20);   // normal: lime
        f.Show();
        TfrSiLoBin* frame = f.Frame(0);
        frame->clearFocus();  // no focus rectangle over the bands
        QCOMPARE(f.board.BinAt(0)->RowHeight(), 50);

        const QImage image = Render(frame);
        guitest::SaveScreenshot(frame, "board-bands");
        const QRect cell = frame->CellRect(0, 0);
        const int x = cell.right() - 2;  // clear of the centred name
        const QColor top_to_bottom[6] = {QColor(0, 255, 0),   QColor(128, 0, 0),     QColor(255, 0, 255),
                                         QColor(0, 128, 0),   QColor(192, 192, 192), QColor(128, 128, 128)};
        const QColor background = frame->palette().color(QPalette::Base);
        const QColor hatch = NoValueHatchOver(top_to_bottom[3]);
        for (int k = 0; k < 6; ++k) {
            for (int y = cell.top() + k * 8 + 1; y <= cell.top() + k * 8 + 7; ++y) {
                if (k == 3 && Pixel(image, x, y) == hatch) continue;  // no value: hatched
                QCOMPARE(Pixel(image, x, y), top_to_bottom[k]);
            }
            if (k > 0) QCOMPARE(Pixel(image, x, cell.top() + k * 8), background);
        }
        // 50 - 6 * 8 rows below the last band stay background.
        QCOMPARE(Pixel(image, x, cell.top() + 48), background);
        QCOMPARE(Pixel(image, x, cell.top() + 49), background);
        // The grid line left of the bands is not a band.
        QVERIFY(Pixel(image, cell.left(), cell.top() + 4) != top_to_bottom[0]);
        // The empty cell is button face.
        const QRect empty = frame->CellRect(0, 1);
        QCOMPARE(Pixel(image, empty.center().x(), empty.center().y()),
                 frame->palette().color(QPalette::Button));
    }

    // A poll that did not include a silo leaves its sensors without a value:
    // their bands keep their green but carry a light hatch, so that a glance
    // tells them from readings (lime, or green with no hatch).
    void NoValueBandsAreHatched() {
        BoardFixture f(1, 3, 2);
        f.MakeBins({{1, 3, 10, 0}});
        for (int s = 0; s < 3; ++s) f.board.BinAt(0)->PlaceSilo(0, s, f.Silo(0, s));
        f.SetValues(f.Silo(0, 0), 14.5);  // in the shown poll
        f.SetValue(f.Silo(0, 1)->SensorAt(1), 15);  // top band read, the lower one not
        f.Show();
        TfrSiLoBin* frame = f.Frame(0);
        frame->clearFocus();
        const QImage image = Render(frame);
        guitest::SaveScreenshot(frame, "board-no-value");
        const int b = f.board.BinAt(0)->RowHeight() / 2;
        const auto band = [&](int col, int k) {
            const QRect cell = frame->CellRect(0, col);
            return QRect(cell.left() + 1, cell.top() + k * b + 1, cell.width() - 1, b - 1);
        };
        const QColor lime(0, 255, 0), green(0, 128, 0);
        const QColor hatch = NoValueHatchOver(green);
        const struct {
            int col, k;
            bool hatched;
        } cases[] = {{0, 0, false}, {0, 1, false}, {1, 0, false}, {1, 1, true}, {2, 0, true}, {2, 1, true}};
        for (const auto& c : cases) {
            // Clear of the name in the middle of the cell.
            QRect r = band(c.col, c.k);
            r.setRight(r.left() + 8);
            const QHash<QRgb, int> n = Colours(image, r);
            if (c.hatched) {
                QCOMPARE(n.size(), 2);
                QVERIFY(n.value(green.rgb()) > n.value(hatch.rgb()));
                QVERIFY(n.value(hatch.rgb()) >= r.height());  // a line across every row
            } else {
                QCOMPARE(n.size(), 1);
                QCOMPARE(QColor(n.keys().front()), lime);
            }
        }
    }

    // A board of three buildings as an operator sees it after a poll; a new
    // value shows after Refresh.
    void RefreshShowsNewValues() {
        BoardFixture f(3, 12, 6);
        f.series.CheckT1 = 25;
        f.series.ColorCheckT1 = 0x00FFFF;  // yellow
        f.MakeBins({{2, 6, 10, 10}, {2, 6, 330, 10}, {1, 8, 10, 150}});
        for (int b = 0; b < 3; ++b) {
            TSiloBin& bin = *f.board.BinAt(b);
            bin.Caption = "Силкорпус №" + std::to_string(b + 1);
            int i = 0;
            for (int r = 0; r < bin.RowCount(); ++r)
                for (int c = 0; c < bin.ColCount(); ++c, ++i) {
                    if (b == 2 && c >= 6) continue;  // two empty places
                    TSilos* silo = f.Silo(b, i);
                    bin.PlaceSilo(r, c, silo);
                    f.SetValues(silo, 11.0 + (i % 5));
                }
        }
        f.Silo(0, 3)->SilosName = "С-12";
        f.Silo(1, 7)->SilosName = "Сил-7";
        f.Silo(0, 8)->Selected = true;
        f.Silo(0, 9)->Selected = true;
        TSilos* pocket = f.Silo(0, 4);  // a warming pocket in the middle sensors
        f.SetValue(pocket->SensorAt(2), 27.5);
        f.SetValue(pocket->SensorAt(3), 31.0);
        f.SetValue(f.Silo(1, 2)->SensorAt(1), -40);
        f.SetValue(f.Silo(1, 9)->SensorAt(4), 85);
        f.Silo(2, 1)->SensorAt(0)->InUse = false;
        f.SetValue(f.Silo(2, 1)->SensorAt(0), 0);
        f.Show();
        f.Frame(0)->setFocus();
        f.Frame(0)->SetCurrentCell(0, 4);
        guitest::SaveScreenshot(&f.view, "silo-board");

        TfrSiLoBin* frame = f.Frame(1);
        const QRect cell = frame->CellRect(0, 0);
        const QPoint band(cell.right() - 2, cell.top() + 4);  // the top band: the highest sensor
        QCOMPARE(Pixel(Render(frame), band.x(), band.y()), QColor(0, 255, 0));
        f.SetValue(f.Silo(1, 0)->SensorAt(5), 33.0);
        f.view.Refresh();
        QCOMPARE(Pixel(Render(frame), band.x(), band.y()), QColor(255, 0, 0));  // above Тмах
    }

    // The board repaints while a poll writes the sensors it paints (run it
    // in the ThreadSanitizer tree of the README as well).
    void RepaintsWhileAPollWrites() {
        BoardFixture f(2, 9, 6);
        f.MakeBins({{2, 9, 10, 0}});
        for (int i = 0; i < 18; ++i) f.board.BinAt(0)->PlaceSilo(i / 9, i % 9, f.Silo(i / 9, i % 9));
        f.Show();
        QImage image(f.Frame(0)->size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<TTIT*> sensors;
        for (TSilos* silo : f.board.BoardSilos())
            for (const auto& sensor : silo->Sensors()) sensors.push_back(sensor.get());
        std::atomic<int> passes{0};
        {
            TPollActivity poll(f.plant);
            std::jthread writer([&](std::stop_token stop) {
                // The polling thread's share: readings, the current value, the flags, points.
                for (int pass = 0; !stop.stop_requested(); ++pass) {
                    const TDateTime t = EncodeDateTime(2024, 1, 1, 0, 0, 0, 0) + pass / 1440.0;
                    for (TTIT* sensor : sensors) {
                        sensor->ClearReadings();
                        sensor->AddArchiveReading(5.0 + pass % 40, t, pass % 3 != 0, f.series);
                        sensor->StorePoint(t, f.series);
                    }
                    passes.store(pass + 1);
                }
            });
            for (int i = 0; i < 50 || passes.load() < 3; ++i) f.Frame(0)->render(&image);
        }
        QVERIFY(passes.load() >= 3);
    }

    // Names longer than three characters try "WWWW" in the column: in a
    // 50-pixel column it does not fit, so four characters are drawn whole in
    // a smaller font and five are cut to three and "..". The tooltip always
    // has the whole name.
    void NamesShrinkToTheColumn() {
        const QFont cellFont = BoardCellFont();
        QCOMPARE(cellFont.pixelSize(), 16);
        QVERIFY(cellFont.bold());
        const struct {
            const char* name;
            int colWidth;
            const char* shown;
            bool reduced;
        } cases[] = {
            {"123", 50, "123", false},
            {"1234", 50, "1234", true},
            {"12345", 50, "123..", true},
            {"Сил-12", 50, "Сил..", true},
            {"12345", 300, "12345", false},  // "WWWW" fits: nothing changes
        };
        for (const auto& c : cases) {
            const QFont reduced = ReducedCellFont(cellFont, c.colWidth);
            const bool needsReduction = reduced.pixelSize() != cellFont.pixelSize();
            QCOMPARE(needsReduction, c.colWidth == 50);
            QVERIFY(QFontMetrics(reduced).horizontalAdvance("WWWW") <= c.colWidth - 10 || !needsReduction);
            const CellText text = CellTextFor(QString::fromUtf8(c.name), needsReduction);
            QCOMPARE(text.text, QString::fromUtf8(c.shown));
            QCOMPARE(text.reduced, c.reduced);
        }

        BoardFixture f(1, 4, 6);
        f.MakeBins({{1, 4, 10, 0}});
        const char* names[] = {"7", "Б12", "Б-12", "Север"};
        for (int i = 0; i < 4; ++i) {
            f.Silo(0, i)->SilosName = names[i];
            f.SetValues(f.Silo(0, i), 12.0 + i);
            f.board.BinAt(0)->PlaceSilo(0, i, f.Silo(0, i));
        }
        f.Show();
        TfrSiLoBin* frame = f.Frame(0);
        guitest::SaveScreenshot(frame, "board-names");

        const QRect cell = frame->CellRect(0, 3);
        QHelpEvent help(QEvent::ToolTip, cell.center(), frame->mapToGlobal(cell.center()));
        QApplication::sendEvent(frame, &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Север"));
    }

    // Double-click on a silo toggles its mark, a yellow bar along the cell's
    // left edge; on an empty cell it does nothing.
    void DoubleClickTogglesTheSelectedMark() {
        BoardFixture f(1, 2, 6);
        f.MakeBins({{1, 2, 10, 0}});
        f.board.BinAt(0)->PlaceSilo(0, 0, f.Silo(0, 0));
        f.SetValues(f.Silo(0, 0), 15.0);
        f.Show();
        TfrSiLoBin* frame = f.Frame(0);
        const QRect cell = frame->CellRect(0, 0);
        const int y = cell.top() + 3 * 8 + 4;  // inside a band
        const QColor lime(0, 255, 0);
        QCOMPARE(Pixel(Render(frame), cell.left() + 4, y), lime);

        QTest::mouseDClick(frame, Qt::LeftButton, {}, cell.center());
        QVERIFY(f.Silo(0, 0)->Selected);
        const QImage marked = Render(frame);
        guitest::SaveScreenshot(frame, "board-selected-mark");
        QCOMPARE(Pixel(marked, cell.left() + 4, y), QColor(Qt::yellow));
        QCOMPARE(Pixel(marked, cell.left() + 7, y), QColor(Qt::black));  // its outline
        QCOMPARE(Pixel(marked, cell.left() + 10, cell.top() + 3 * 8 + 1), lime);  // a narrow bar only

        QTest::mouseDClick(frame, Qt::LeftButton, {}, cell.center());
        QVERIFY(!f.Silo(0, 0)->Selected);
        QCOMPARE(Pixel(Render(frame), cell.left() + 4, y), lime);

        QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->CellRect(0, 1).center());
        QVERIFY(f.board.SelectedSilos().empty());
    }

    // The building's actions follow the user's rights and the focused cell,
    // and are checked again when they run.
    void ContextMenuFollowsRightsAndTheCell() {
        BoardFixture f(1, 3, 6);
        f.MakeBins({{1, 3, 10, 0}});
        f.board.BinAt(0)->PlaceSilo(0, 0, f.Silo(0, 0));
        f.Show();
        TfrSiLoBin* frame = f.Frame(0);

        const char* actions[] = {"acParam",  "acSilosParam", "acConnect",  "acDisconnect",
                                 "acSelRow", "acUnSelRow",   "acSelCol",   "acUnSelCol"};
        const struct {
            bool admin;
            int col;  // 0 holds a silo, 1 is empty
            bool enabled[8];
        } cases[] = {
            {true, 0, {true, true, true, true, true, true, true, true}},
            {true, 1, {true, false, true, false, true, true, true, true}},
            {false, 0, {false, true, false, false, true, true, true, true}},
            {false, 1, {false, false, false, false, true, true, true, true}},
        };
        for (const auto& c : cases) {
            f.isAdmin = c.admin;
            frame->SetCurrentCell(0, c.col);
            frame->UpdateActions();
            for (int i = 0; i < 8; ++i) {
                const QString what = QStringLiteral("%1 admin=%2 col=%3").arg(actions[i]).arg(c.admin).arg(c.col);
                QVERIFY2(Action(frame, actions[i])->isEnabled() == c.enabled[i], qPrintable(what));
            }
        }

        // Rights withdrawn after the menu was shown: the action does nothing.
        f.isAdmin = true;
        frame->SetCurrentCell(0, 0);
        frame->UpdateActions();
        f.isAdmin = false;
        Action(frame, "acDisconnect")->trigger();
        QCOMPARE(f.board.BinAt(0)->SiloAt(0, 0), f.Silo(0, 0));

        f.isAdmin = true;
        frame->UpdateActions();
        QMenu* menu = frame->ContextMenu();
        const QStringList captions = [&] {
            QStringList out;
            for (QAction* a : menu->actions()) out << a->text();
            return out;
        }();
        QCOMPARE(captions, (QStringList{"Парамеры силкорпуса", "Параметры силоса", "Добавить силос",
                                        "Удалить силос", "Выбор"}));
        menu->popup(frame->mapToGlobal(frame->CellRect(0, 0).center()));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        guitest::SaveScreenshot(menu, "board-context-menu");
        menu->hide();
    }

    // "Удалить силос" empties the cell, drops the silo's own name and tells
    // the window that the focused cell now holds nothing.
    void RemovingASiloEmptiesTheCellAndDropsItsName() {
        BoardFixture f(1, 2, 6);
        f.MakeBins({{1, 2, 10, 0}});
        f.Silo(0, 1)->SilosName = "Север";
        f.board.BinAt(0)->PlaceSilo(0, 0, f.Silo(0, 1));
        f.Show();
        TfrSiLoBin* frame = f.Frame(0);
        frame->SetCurrentCell(0, 0);
        QSignalSpy focus(&f.view, &TSiloBoardView::focusedSiloChanged);
        QSignalSpy layout(&f.view, &TSiloBoardView::layoutChanged);

        Action(frame, "acDisconnect")->trigger();
        QVERIFY(f.board.BinAt(0)->Cell(0, 0).Empty());
        QCOMPARE(f.Silo(0, 1)->DisplayName(), std::string("1-2"));
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.last().at(1).value<TSilos*>(), nullptr);
        QCOMPARE(layout.count(), 1);
        QCOMPARE(f.board.UnplacedSilos(0).size(), size_t(2));
    }

    void RowAndColumnSelection() {
        BoardFixture f(1, 4, 6);
        f.MakeBins({{2, 2, 10, 0}});
        TSiloBin& bin = *f.board.BinAt(0);
        for (int i = 0; i < 4; ++i) bin.PlaceSilo(i / 2, i % 2, f.Silo(0, i));
        f.Show();
        TfrSiLoBin* frame = f.Frame(0);
        auto selected = [&] {
            QString marks;
            for (int i = 0; i < 4; ++i) marks += f.Silo(0, i)->Selected ? 'x' : '.';
            return marks;  // (0,0) (0,1) (1,0) (1,1)
        };
        frame->SetCurrentCell(0, 1);
        Action(frame, "acSelRow")->trigger();
        QCOMPARE(selected(), QStringLiteral("xx.."));
        Action(frame, "acSelCol")->trigger();
        QCOMPARE(selected(), QStringLiteral("xx.x"));
        Action(frame, "acUnSelRow")->trigger();
        QCOMPARE(selected(), QStringLiteral("...x"));
        Action(frame, "acUnSelCol")->trigger();
        QCOMPARE(selected(), QStringLiteral("...."));
    }

    // Shift-drag on the caption moves an outline; the box follows on release.
    // Without Shift, or from inside the grid, nothing moves; a drop on another
    // box is not re-stacked.
    void ShiftDragMovesTheBox() {
        BoardFixture f(1, 4, 6);
        f.MakeBins({{1, 4, 10, 0}, {1, 4, 10, 300}});
        f.Show();
        TfrSiLoBin* frame = f.Frame(0);
        TSiloBin& bin = *f.board.BinAt(0);
        QSignalSpy layout(&f.view, &TSiloBoardView::layoutChanged);
        const QPoint onCaption(20, 5);

        QTest::mousePress(frame, Qt::LeftButton, Qt::ShiftModifier, onCaption);
        QTest::mouseMove(frame, onCaption + QPoint(50, 200));
        auto* outline = f.view.Panel()->findChild<QRubberBand*>();
        QVERIFY(outline && outline->isVisible());
        QCOMPARE(outline->geometry(), QRect(QPoint(60, 200), frame->size()));
        QCOMPARE(frame->pos(), QPoint(10, 0));
        guitest::SaveScreenshot(&f.view, "board-drag-outline");
        QTest::mouseMove(frame, onCaption + QPoint(40, 300));
        QTest::mouseRelease(frame, Qt::LeftButton, Qt::ShiftModifier, onCaption + QPoint(40, 300));
        QVERIFY(!outline->isVisible());
        QCOMPARE(QPoint(bin.Left, bin.Top), QPoint(50, 300));
        QCOMPARE(frame->pos(), QPoint(50, 300));
        QCOMPARE(layout.count(), 1);
        // Dropped onto the second building: nobody is pushed.
        QTest::qWait(20);
        QCOMPARE(f.board.BinAt(1)->Top, 300);

        for (const auto& [modifiers, from] :
             {std::pair{Qt::KeyboardModifiers{}, onCaption},
              std::pair{Qt::KeyboardModifiers{Qt::ShiftModifier}, frame->CellRect(0, 1).center()}}) {
            QTest::mousePress(frame, Qt::LeftButton, modifiers, from);
            QTest::mouseMove(frame, from + QPoint(30, 30));
            QTest::mouseRelease(frame, Qt::LeftButton, modifiers, from + QPoint(30, 30));
            QCOMPARE(QPoint(bin.Left, bin.Top), QPoint(50, 300));
        }
    }

    // Building the board pushes a box that touches an earlier one down; a
    // resize through the building dialog asks again, queued, and the box
    // below is pushed down in steps of the first building's row height.
    void ResizeRestacksTheBoard() {
        BoardFixture f(1, 8, 6);
        // The second box touches the first one's right edge; the third stands
        // 10 pixels below the first.
        f.MakeBins({{1, 8, 10, 0}, {1, 2, 418, 0}, {1, 4, 10, 80}});
        f.Show();
        QCOMPARE(f.board.BinAt(1)->Top, 100);  // 0 -> 50 (still touching) -> 100
        QCOMPARE(f.Frame(1)->pos(), QPoint(418, 100));
        QCOMPARE(f.board.BinAt(2)->Top, 80);

        QSignalSpy restacked(&f.view, &TSiloBoardView::restacked);
        bool ran = false;
        guitest::OnModal<TfmSiloBinParam>(
            [](TfmSiloBinParam* dialog) {
                dialog->findChild<QSpinBox*>("edRows")->setValue(2);
                dialog->findChild<QPushButton*>("btApply")->click();
            },
            &ran);
        f.Frame(0)->findChild<QAction*>("acParam")->trigger();
        QVERIFY(ran);
        QCOMPARE(f.Frame(0)->height(), 2 * 50 + 20);
        QCOMPARE(restacked.count(), 0);  // queued, not from inside the action
        QVERIFY(restacked.wait(1000));
        // 80 -> 130: 120 + 70 is less than the 200 the two boxes span.
        QCOMPARE(f.board.BinAt(2)->Top, 130);
        QCOMPARE(f.Frame(2)->pos(), QPoint(10, 130));
        QCOMPARE(f.board.BinAt(1)->Top, 150);  // 100 touched the taller box
        guitest::SaveScreenshot(&f.view, "board-restacked");
    }

    // The wheel scrolls the board by its delta; the mouse coming onto the
    // background gives the first grid the keyboard, whose arrows move the
    // focused cell.
    void WheelFocusAndKeys() {
        BoardFixture f(1, 8, 6);
        f.MakeBins({{2, 4, 10, 0}, {2, 4, 10, 1000}});
        f.board.BinAt(0)->PlaceSilo(1, 1, f.Silo(0, 5));
        f.Show();
        f.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));

        f.view.setFocus();  // no grid has the keyboard
        QTRY_VERIFY(f.view.hasFocus());
        QSignalSpy focus(&f.view, &TSiloBoardView::focusedSiloChanged);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), f.view.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(f.view.Panel(), &enter);
        TfrSiLoBin* frame = f.Frame(0);
        QTRY_VERIFY(frame->hasFocus());
        QVERIFY(focus.count() >= 1);
        QCOMPARE(f.view.FocusedBin(), f.board.BinAt(0));

        QTest::keyClick(frame, Qt::Key_Down);
        QTest::keyClick(frame, Qt::Key_Right);
        QCOMPARE(f.view.FocusedSilo(), f.Silo(0, 5));
        QCOMPARE(focus.last().at(1).value<TSilos*>(), f.Silo(0, 5));
        guitest::SaveScreenshot(frame, "board-focused-cell");

        QScrollBar* bar = f.view.verticalScrollBar();
        QVERIFY(bar->maximum() > 240);
        // A wheel over a building reaches the viewport when the building
        // ignores it (Qt propagates only the platform's own wheel events).
        QWheelEvent ignored(QPointF(20, 20), frame->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(frame, &ignored);
        QVERIFY(!ignored.isAccepted());
        const QPointF at(100, 100);
        QWheelEvent wheel(at, f.view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.view.viewport(), &wheel);
        QCOMPARE(bar->value(), 120);
    }
};

QTEST_MAIN(SiloBoardTest)
#include "siloboard_test.moc"
