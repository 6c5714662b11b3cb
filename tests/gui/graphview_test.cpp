// The temperature graph: a step line per sensor of the focused silo, lines
// made on demand, the fixed and the automatic axis, the title, the cursor
// read-out, zoom and pan, the screen's decimation against the printer's full
// data, saving as PNG and PDF.
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QRegularExpression>
#include <QValueAxis>
#include <QtTest>

#include "guitest.h"
#include "settings/appsettings.h"
#include "testutil.h"
#include "views/chartclock.h"
#include "views/graphview.h"
#include "viewsfixture.h"

using namespace silotherm;
using namespace viewsfixture;

namespace {

QPoint ViewPoint(TGraphView& g, double fx, double fy) {
    const QRectF area = g.Plot().Chart()->plotArea();
    const QPointF scene = g.Plot().Chart()->mapToScene(
        QPointF(area.left() + fx * area.width(), area.top() + fy * area.height()));
    return g.ChartView()->mapFromScene(scene);
}

void Wheel(QWidget* w, QPoint at, int delta) {
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

}  // namespace

class GraphViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TZ", "UTC"); }

    // One step line per sensor: a value holds until the next measurement.
    void StepLinesOfTheFocusedSilo() {
        THardConfig plant(1, 2, 6);
        SetUp(plant);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        silo->SilosName = "Силос 7";
        SetPoints(*silo->SensorAt(0), {{At(6, 1, 9), 10}, {At(6, 1, 17), 12}, {At(6, 2, 9), kNoValue}});
        SetPoints(*silo->SensorAt(2), {{At(6, 1, 9), 14}});
        AppSettings s;
        TGraphView g(s);
        g.resize(900, 500);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QCOMPARE(g.Plot().Chart()->title(), QStringLiteral("Температура силоса"));
        g.ShowSiloGraph(silo);
        QCOMPARE(g.Plot().Chart()->title(), QStringLiteral("Температура силоса Силос 7"));
        QCOMPARE(g.Plot().SeriesCount(), 6);
        QCOMPARE(g.Plot().TemperatureAxis()->titleText(), QStringLiteral("T°"));

        const TChartClock& clock = g.Plot().Clock();
        const QList<QPointF> line = g.Plot().Line(0)->points();
        const QList<QPointF> expected = {{clock.ToMs(At(6, 1, 9)), 10},  {clock.ToMs(At(6, 1, 17)), 10},
                                         {clock.ToMs(At(6, 1, 17)), 12}, {clock.ToMs(At(6, 2, 9)), 12}};
        QCOMPARE(line.mid(0, 4), expected);
        // The last step goes down to the marker of the missing value.
        QCOMPARE(line.size(), 5);
        QCOMPARE(line[4], g.Plot().UnderMarks(0)->points().value(0));
        QCOMPARE(g.Plot().Line(1)->count(), 0);
        QCOMPARE(g.Plot().Line(2)->count(), 1);
        // -999 stands on the bottom edge of an axis that fits the values.
        const QList<QPointF> under = g.Plot().UnderMarks(0)->points();
        QCOMPARE(under.size(), 1);
        QCOMPARE(under[0].x(), clock.ToMs(At(6, 2, 9)));
        QCOMPARE(g.Plot().TemperatureAxis()->min(), 10.0);
        QCOMPARE(g.Plot().TimeAxis()->min().toMSecsSinceEpoch(), qint64(clock.ToMs(At(6, 1, 9))));
        // A hundredth of the span beyond the last poll, so that its marker shows whole.
        const double span = At(6, 2, 9) - At(6, 1, 9);
        QCOMPARE(g.Plot().TimeAxis()->max().toMSecsSinceEpoch(), qint64(clock.ToMs(At(6, 2, 9) + span / 100)));

        g.ShowSiloGraph(nullptr);
        QCOMPARE(g.Plot().Chart()->title(), QStringLiteral("Температура силоса"));
        for (int i = 0; i < 6; ++i) QCOMPARE(g.Plot().Line(i)->count(), 0);
    }

    // Eight sensors: lines 7 and 8 are made on demand, titled and styled.
    void LinesMadeOnDemand() {
        THardConfig plant(1, 1, 8);
        SetUp(plant);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        for (const auto& t : silo->Sensors()) SetHourly(*t, At(6, 1, 0), 48, 12);
        AppSettings s;
        s.LineStyles[7].Width = 3;
        s.LineStyles[7].Colour = 0x00FF00;
        s.LineStyles[7].ShowPoints = true;
        s.LineStyles[7].PointStyle = 2;
        TGraphView g(s);
        g.resize(900, 500);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.ApplyGraphSettings(8);
        g.ShowSiloGraph(silo);
        QCOMPARE(g.Plot().SeriesCount(), 8);
        QStringList names;
        // (A marker's own visibility follows the legend's layout; the series'
        // and the label tell what the legend lists.)
        for (QLegendMarker* m : g.Plot().Chart()->legend()->markers())
            if (m->series()->isVisible() && !m->label().isEmpty()) names << m->label();
        QCOMPARE(names, QStringList({"№ 1", "№ 2", "№ 3", "№ 4", "№ 5", "№ 6", "№ 7", "№ 8"}));
        QVERIFY(g.Plot().Line(6)->count() > 0);
        QVERIFY(g.Plot().Line(7)->count() > 0);
        QCOMPARE(g.Plot().Line(7)->pen().width(), 3);
        QCOMPARE(g.Plot().Line(7)->pen().color(), QColor(0, 255, 0));
        // The points: the measured ones only, not the steps' corners.
        QCOMPARE(g.Plot().Marks(7)->count(), 48);
        QCOMPARE(g.Plot().Marks(7)->lightMarker().width(), 2 * (3 + 2) + 1);
        QCOMPARE(g.Plot().Marks(6)->count(), 0);

        // Back to six sensors: the extra lines leave the legend.
        g.ApplyGraphSettings(6);
        QVERIFY(!g.Plot().Line(7)->isVisible());
    }

    // Both limits 0: the axis follows the data; otherwise it is fixed, set in
    // an order that never puts the minimum above the maximum.
    void FixedAndAutomaticAxis() {
        THardConfig plant(1, 1, 2);
        SetUp(plant);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        SetPoints(*silo->SensorAt(0), {{At(6, 1, 9), 12.4}, {At(6, 1, 17), 17.2}});
        SetPoints(*silo->SensorAt(1), {{At(6, 1, 9), 14}});
        AppSettings s;
        TGraphView g(s);
        g.resize(900, 500);
        const struct {
            double min, max;     // the settings
            double from, to;     // the axis shown
        } cases[] = {
            {0, 0, 12, 18},      // automatic: whole degrees around 12.4 .. 17.2
            {-5, 0, -5, 0},
            {30, 40, 30, 40},    // above the present range: the maximum first
            {-20, -10, -20, -10},  // below it: the minimum first
            {0, 0, 12, 18},
        };
        for (const auto& c : cases) {
            s.GraphMinT = c.min;
            s.GraphMaxT = c.max;
            g.ApplyGraphSettings(2);
            g.ShowSiloGraph(silo);
            QCOMPARE(g.Plot().TemperatureAxis()->min(), c.from);
            QCOMPARE(g.Plot().TemperatureAxis()->max(), c.to);
            QCOMPARE(g.Plot().TemperatureAxis()->tickInterval(), 1.0);
        }
    }

    // Whatever a sensor stored - a broken line at 288,670 °C, a short circuit
    // at -231, -999 for no value - the temperature axis fits the values
    // inside the limits, and no state on the way (from the silo before, to
    // the next) lays out more ticks than the plot can label. Points beyond
    // the limits stand as markers on the edges.
    void AnyStoredValueKeepsTheAxisReadable() {
        const struct {
            const char* what;
            std::vector<double> values;  // sensor 1; sensor 2 reads 12 .. 13
            double low, high;            // the axis must show at least this
            int over, under;             // markers on the edges
        } cases[] = {
            {"normal", {12.4, 13.1, 15.0}, 12, 15, 0, 0},
            {"a broken line", {13, 288670, 288670}, 12, 13, 2, 0},
            {"no value", {-999, 14, -999}, 12, 14, 0, 2},
            {"a short circuit", {-231, -231, 12}, 12, 13, 0, 2},
            {"all of them", {288670, -999, -231, 15.5, 71, -37}, 12, 15.5, 2, 3},
            {"nothing but a broken line", {288670, 288670, 288670}, 12, 13, 3, 0},
            {"normal again", {12.4, 13.1, 15.0}, 12, 15, 0, 0},
        };
        THardConfig plant(1, 1, 2);
        SetUp(plant);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        AppSettings s;
        TGraphView g(s);
        g.resize(900, 500);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QValueAxis* axis = g.Plot().TemperatureAxis();
        double mostTicks = 0;
        const auto count = [&] { mostTicks = std::max(mostTicks, (axis->max() - axis->min()) / axis->tickInterval()); };
        connect(axis, &QValueAxis::rangeChanged, this, count);
        connect(axis, &QValueAxis::tickIntervalChanged, this, count);
        for (const auto& c : cases) {
            std::vector<std::pair<TDateTime, double>> first, second;
            for (size_t k = 0; k < c.values.size(); ++k) {
                first.emplace_back(At(6, 1, 8) + k / 24.0, c.values[k]);
                second.emplace_back(At(6, 1, 8) + k / 24.0, 12 + k % 2);
            }
            SetPoints(*silo->SensorAt(0), first);
            SetPoints(*silo->SensorAt(1), second);
            mostTicks = 0;
            g.ShowSiloGraph(nullptr);
            g.ShowSiloGraph(silo);
            QCoreApplication::processEvents();
            QVERIFY2(mostTicks <= 40, qPrintable(QStringLiteral("%1: %2 ticks").arg(c.what).arg(mostTicks)));
            QVERIFY2(axis->min() >= kShortLimit && axis->max() <= kBreakLimit, c.what);
            QVERIFY2(axis->min() <= c.low && axis->max() >= c.high, c.what);
            QCOMPARE(g.Plot().OverMarks(0)->count(), c.over);
            QCOMPARE(g.Plot().UnderMarks(0)->count(), c.under);
            for (const QPointF& p : g.Plot().OverMarks(0)->points())
                QVERIFY2(p.y() <= axis->max() && p.y() > axis->max() - 0.1 * (axis->max() - axis->min()), c.what);
            for (const QPointF& p : g.Plot().UnderMarks(0)->points())
                QVERIFY2(p.y() >= axis->min() && p.y() < axis->min() + 0.1 * (axis->max() - axis->min()), c.what);
        }
        // The fixed axis of the settings gets there the same way.
        mostTicks = 0;
        s.GraphMinT = -5000;
        s.GraphMaxT = 5000;
        g.ApplyGraphSettings(2);
        g.ShowSiloGraph(silo);
        QVERIFY2(mostTicks <= 40, qPrintable(QString::number(mostTicks)));
        QCOMPARE(axis->min(), -5000.0);
        QCOMPARE(axis->max(), 5000.0);
    }

    // The cursor over a marker on an edge says what the point is: "Обрыв" for
    // a broken line, "КЗ" for a short circuit, with the point's time.
    void ReadoutOfPointsBeyondTheLimits() {
        THardConfig plant(1, 1, 1);
        SetUp(plant);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        SetPoints(*silo->SensorAt(0), {{At(6, 1, 0), 12}, {At(6, 1, 8), 288670.5}, {At(6, 1, 16), -231},
                                       {At(6, 2, 0), 14}});
        AppSettings s;
        TGraphView g(s);
        g.resize(900, 500);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.ShowSiloGraph(silo);
        QTRY_VERIFY(g.Plot().Chart()->plotArea().height() > 100);
        QCoreApplication::processEvents();
        const auto at = [&](const QPointF& value) {
            const QPointF scene = g.Plot().Chart()->mapToScene(g.Plot().Chart()->mapToPosition(value, g.Plot().Line(0)));
            return g.ChartView()->mapFromScene(scene);
        };
        const struct {
            QLineSeries* marks;
            const char* text;
        } cases[] = {
            {g.Plot().OverMarks(0), "время: 01.06.2025 08:00:00; значение: Обрыв "},
            {g.Plot().UnderMarks(0), "время: 01.06.2025 16:00:00; значение: КЗ "},
        };
        for (const auto& c : cases) {
            QCOMPARE(c.marks->count(), 1);
            // Near the marker, not on it.
            QTest::mouseMove(g.ChartView()->viewport(), at(c.marks->at(0)) + QPoint(3, 2));
            QCOMPARE(g.CursorText(), QString::fromUtf8(c.text));
        }
        // Away from the markers the value under the pointer, as before.
        QTest::mouseMove(g.ChartView()->viewport(), ViewPoint(g, 0.5, 0.5));
        QVERIFY2(g.CursorText().contains(QStringLiteral("°C")), qPrintable(g.CursorText()));
        guitest::SaveScreenshot(&g, "graph-beyond-limits");
    }

    // A single poll is a marker in the middle of a few minutes; polls a few
    // minutes apart fill the plot.
    void FewPollsFillThePlot() {
        THardConfig plant(1, 1, 1);
        SetUp(plant);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        AppSettings s;
        TGraphView g(s);
        g.resize(900, 500);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const TDateTime t0 = At(6, 1, 9);
        const double minute = 1.0 / 1440;
        SetPoints(*silo->SensorAt(0), {{t0, 12.5}});
        g.ShowSiloGraph(silo);
        QCOMPARE(g.Plot().Line(0)->count(), 1);
        QCOMPARE(g.Plot().Marks(0)->count(), 1);
        QVERIFY(!g.Plot().Marks(0)->lightMarker().isNull());
        QVERIFY(g.Plot().From() < t0 && g.Plot().To() > t0);
        QVERIFY(std::fabs((g.Plot().From() + g.Plot().To()) / 2 - t0) < 1e-9);
        QVERIFY(g.Plot().To() - g.Plot().From() <= 30 * minute);
        guitest::SaveScreenshot(&g, "graph-single-poll");

        SetPoints(*silo->SensorAt(0), {{t0, 12.5}, {t0 + 2 * minute, 12.7}, {t0 + 4 * minute, 12.6}});
        g.RefreshGraph();
        QCOMPARE(g.Plot().Marks(0)->count(), 0);  // a line joins them
        QVERIFY(g.Plot().From() < t0 && g.Plot().To() > t0 + 4 * minute);
        QVERIFY(g.Plot().To() - g.Plot().From() <= 8 * minute);
    }

    // "Курсор:": "(вне графика)" until the mouse is over the plot; the value
    // with the display precision modulo 4 (one decimal in half-degree mode).
    void CursorReadout() {
        THardConfig plant(1, 1, 1);
        SetUp(plant);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        SetPoints(*silo->SensorAt(0), {{At(6, 1, 0), 10}, {At(6, 2, 0), 20}});
        AppSettings s;
        s.Series.TempDigits = 5;
        TGraphView g(s);
        g.resize(900, 500);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.ShowSiloGraph(silo);
        QCOMPARE(g.CursorText(), QStringLiteral("(вне графика)"));

        // The middle of the plot: noon of a day from 10 to 20 degrees (to a
        // pixel).
        QTest::mouseMove(g.ChartView()->viewport(), ViewPoint(g, 0.5, 0.5));
        QVERIFY2(QRegularExpression(QStringLiteral("^время: 01\\.06\\.2025 1[12]:\\d\\d:\\d\\d; значение:  15,0°C $"))
                     .match(g.CursorText())
                     .hasMatch(),
                 qPrintable(g.CursorText()));
        s.Series.TempDigits = 2;
        QTest::mouseMove(g.ChartView()->viewport(), ViewPoint(g, 0.25, 0.25));
        QVERIFY2(QRegularExpression(QStringLiteral("^время: 01\\.06\\.2025 0[56]:\\d\\d:\\d\\d; значение: 17,\\d\\d°C $"))
                     .match(g.CursorText())
                     .hasMatch(),
                 qPrintable(g.CursorText()));
        QTest::mouseMove(g.ChartView()->viewport(), QPoint(2, 2));
        QCOMPARE(g.CursorText(), QStringLiteral("(вне графика)"));
    }

    // A year of hourly points: the screen gets what its columns can show,
    // the printer every point; the wheel zooms around the pointer, a drag
    // pans, a double-click shows the whole year again.
    void ZoomPanAndTheFullDataForThePrinter() {
        THardConfig plant(1, 1, 2);
        SetUp(plant);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        for (const auto& t : silo->Sensors()) SetHourly(*t, At(1, 1, 0), 8760, 5);
        AppSettings s;
        TGraphView g(s);
        g.resize(900, 500);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.ApplyGraphSettings(2);
        g.ShowSiloGraph(silo);
        QTRY_VERIFY(g.Plot().Chart()->plotArea().width() > 100);
        const int columns = static_cast<int>(std::lround(g.Plot().Chart()->plotArea().width()));
        const int screen = g.Plot().Line(0)->count();
        QVERIFY2(screen <= 2 * (4 * columns + 2), qPrintable(QString::number(screen)));
        QVERIFY(screen > columns);
        QCoreApplication::processEvents();
        guitest::SaveScreenshot(&g, "graph-year");

        // The printer's plot of the same graph.
        QChart chart;
        TGraphPlot print(&chart, s);
        print.ApplyGraphSettings(2);
        print.SetSilo(silo);
        print.Redraw(0);
        QCOMPARE(print.Line(0)->count(), 2 * 8760 - 1);

        const TDateTime from = g.Plot().From(), to = g.Plot().To();
        Wheel(g.ChartView()->viewport(), ViewPoint(g, 0.5, 0.5), 120);
        QCOMPARE(g.Plot().To() - g.Plot().From(), (to - from) * 0.8);
        // The time under the pointer stays under it (to a pixel).
        const double pixel = (to - from) / g.Plot().Chart()->plotArea().width();
        QVERIFY(std::fabs((g.Plot().From() + g.Plot().To()) / 2 - (from + to) / 2) < pixel);
        for (int i = 0; i < 20; ++i) Wheel(g.ChartView()->viewport(), ViewPoint(g, 0.5, 0.5), 120);
        const double span = g.Plot().To() - g.Plot().From();
        QVERIFY(span < 10);
        // Zoomed in, the hours come back.
        QVERIFY(g.Plot().Line(0)->count() >= 2 * static_cast<int>(span * 24) - 2);

        const TDateTime before = g.Plot().From();
        const QPoint start = ViewPoint(g, 0.5, 0.5);
        QTest::mousePress(g.ChartView()->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(g.ChartView()->viewport(), start + QPoint(100, 0));
        QTest::mouseRelease(g.ChartView()->viewport(), Qt::LeftButton, {}, start + QPoint(100, 0));
        const double shift = 100 / g.Plot().Chart()->plotArea().width() * span;
        QVERIFY(std::fabs((before - g.Plot().From()) - shift) < 1e-6);  // earlier times come into view

        QMouseEvent dclick(QEvent::MouseButtonDblClick, start, g.ChartView()->viewport()->mapToGlobal(start),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g.ChartView()->viewport(), &dclick);
        QCOMPARE(g.Plot().From(), from);
        QCOMPARE(g.Plot().To(), to);
        QVERIFY(!g.Plot().Zoomed());
    }

    void SaveAsPngAndPdf() {
        THardConfig plant(1, 1, 3);
        SetUp(plant);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        for (const auto& t : silo->Sensors()) SetHourly(*t, At(6, 1, 0), 24 * 10, 14);
        AppSettings s;
        TGraphView g(s);
        g.resize(900, 500);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.ApplyGraphSettings(3);
        g.ShowSiloGraph(silo);
        testutil::TempDir dir;
        QString error;
        const QString png = QString::fromStdString(dir.file("graph.png"));
        const QString pdf = QString::fromStdString(dir.file("graph.pdf"));
        QVERIFY2(g.SaveToFile(png, &error), qPrintable(error));
        QCOMPARE(QImage(png).size(), g.ChartView()->size());
        QVERIFY2(g.SaveToFile(pdf, &error), qPrintable(error));
        QVERIFY(QString::fromStdString(testutil::ReadFile(pdf.toStdString())).startsWith("%PDF"));
        for (const std::string& bad : {dir.file("none/graph.png"), dir.file("none/graph.pdf")}) {
            error.clear();
            QVERIFY(!g.SaveToFile(QString::fromStdString(bad), &error));
            QVERIFY(error.contains(QStringLiteral("none/graph")));
        }

        // The printed page: the graph drawn, not a blank sheet.
        QImage page(1600, 1100, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            g.RenderForPrint(painter, QRectF(0, 0, page.width(), page.height()));
        }
        int coloured = 0;
        for (int y = 0; y < page.height(); y += 4)
            for (int x = 0; x < page.width(); x += 4) {
                const QColor c = page.pixelColor(x, y);
                if (c.saturation() > 100) ++coloured;
            }
        QVERIFY2(coloured > 200, qPrintable(QString::number(coloured)));
        page.save(QDir(qEnvironmentVariable("SILOTHERM_SCREENSHOT_DIR", QDir::tempPath())).filePath("graph-print.png"));
    }

    // "Печать графика по выбранному силосу": a modal preview whose pages
    // are drawn from the graph.
    void PrintPreview() {
        THardConfig plant(1, 1, 2);
        SetUp(plant);
        for (const auto& t : plant.UnitAt(0)->SilosAt(0)->Sensors()) SetHourly(*t, At(6, 1, 0), 48, 14);
        AppSettings s;
        TGraphView g(s);
        g.ShowSiloGraph(plant.UnitAt(0)->SilosAt(0));
        QString title;
        QTimer::singleShot(200, this, [&] {
            if (QWidget* preview = QApplication::activeModalWidget()) {
                title = preview->windowTitle();
                preview->close();
            }
        });
        g.Print();
        QCOMPARE(title, QStringLiteral("Печать графика по выбранному силосу"));
    }

    // A few days of polls of a six-sensor silo, two lines with points.
    void Screenshot() {
        THardConfig plant(1, 1, 6);
        SetUp(plant);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        for (const auto& t : silo->Sensors()) {
            std::vector<std::pair<TDateTime, double>> p;
            for (int poll = 0; poll < 12; ++poll)
                p.emplace_back(At(6, 1 + poll / 3, 8 + 6 * (poll % 3)), 12 + t->No * 1.3 + poll * 0.25 + (poll % 3) * 0.4);
            SetPoints(*t, p);
        }
        AppSettings s;
        s.LineStyles[0].Width = 2;
        s.LineStyles[1].ShowPoints = true;
        s.LineStyles[1].PointStyle = 1;
        s.LineStyles[4].ShowPoints = true;
        s.LineStyles[4].PointStyle = 6;
        TGraphView g(s);
        g.resize(900, 500);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.ApplyGraphSettings(6);
        g.ShowSiloGraph(silo);
        QCoreApplication::processEvents();
        // (A move to where the pointer already is would be dropped.)
        QTest::mouseMove(g.ChartView()->viewport(), ViewPoint(g, 0.3, 0.3));
        QTest::mouseMove(g.ChartView()->viewport(), ViewPoint(g, 0.6, 0.4));
        QVERIFY(g.CursorText().startsWith(QStringLiteral("время: ")));
        guitest::SaveScreenshot(&g, "graph-view");
    }
};

QTEST_MAIN(GraphViewTest)
#include "graphview_test.moc"
