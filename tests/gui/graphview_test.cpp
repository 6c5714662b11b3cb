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
                                         {clock.ToMs(At(6, 1, 17)), 12}, {clock.ToMs(At(6, 2, 9)), 12},
                                         {clock.ToMs(At(6, 2, 9)), kNoValue}};
        QCOMPARE(line, expected);
        QCOMPARE(g.Plot().Line(1)->count(), 0);
        QCOMPARE(g.Plot().Line(2)->count(), 1);
        // -999 is drawn like any value: the automatic axis reaches it.
        QCOMPARE(g.Plot().TemperatureAxis()->min(), kNoValue);
        QCOMPARE(g.Plot().TimeAxis()->min().toMSecsSinceEpoch(), qint64(clock.ToMs(At(6, 1, 9))));
        QCOMPARE(g.Plot().TimeAxis()->max().toMSecsSinceEpoch(), qint64(clock.ToMs(At(6, 2, 9))));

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
