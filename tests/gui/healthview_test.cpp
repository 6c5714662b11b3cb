// "Состояние датчиков" and the detail view's marks and forecast line over a
// small plant with stored polls: a stuck sensor and a silent one in one silo,
// a silo warming towards "Тмах" beside it.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "guitest.h"
#include "health/warmingforecast.h"
#include "plant/silobin.h"
#include "views/detailview.h"
#include "views/healthview.h"
#include "viewsfixture.h"

using namespace silotherm;
using namespace viewsfixture;

class HealthViewTest : public QObject {
    Q_OBJECT
private slots:
    void ListsMarksAndForecast() {
        SeriesSettings series;  // "Тмах" 30
        THardConfig plant(1, 3, 6);
        SetUp(plant);
        auto board = BoardWithAllSilos(plant, 1, 3);
        const TDateTime from = At(12, 1, 0);
        const int hours = 240;
        TSilos* faulty = plant.UnitAt(0)->SilosAt(0);
        TSilos* warming = plant.UnitAt(0)->SilosAt(1);
        TSilos* quiet = plant.UnitAt(0)->SilosAt(2);
        faulty->SilosName = "101";
        warming->SilosName = "102";
        quiet->SilosName = "103";
        for (TSilos* silo : {faulty, quiet})
            for (const auto& t : silo->Sensors()) SetHourly(*t, from, hours, 12);
        // The stuck sensor repeats one value over the last 10 polls; the
        // silent one has not answered the last 4.
        auto lastHours = [&](TTIT& t, int n, double value) {
            std::vector<std::pair<TDateTime, double>> p;
            TPointSeries::View v = t.Points().Read();
            for (int64_t i = 0; i < v.Count(); ++i) p.emplace_back(v[i].Time(), i >= v.Count() - n ? value : v[i].Value());
            SetPoints(t, p);
        };
        lastHours(*faulty->SensorAt(2), 10, 14.6);
        lastHours(*faulty->SensorAt(4), 4, kNoValue);
        // 102 warms 1 °C a day.
        for (const auto& t : warming->Sensors()) {
            std::vector<std::pair<TDateTime, double>> p;
            for (int h = 0; h < hours; ++h) p.emplace_back(from + h / 24.0, 14 + t->No * 0.8 + h / 24.0);
            SetPoints(*t, p);
        }

        const std::vector<TSuspiciousSensor> found = FindSuspiciousSensors(board->BoardSilos(), HealthSettings{});
        QWidget both;
        auto* health = new THealthView(&both);
        QSignalSpy activated(health, &THealthView::siloActivated);
        health->SetSuspicious(found);
        const THealthModel& m = *health->Model();
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.headerData(THealthModel::kReason, Qt::Horizontal).toString(), QStringLiteral("Причина"));
        QCOMPARE(m.data(m.index(0, THealthModel::kSilo)).toString(), QStringLiteral("101"));
        QCOMPARE(m.data(m.index(0, THealthModel::kSensor)).toString(), QStringLiteral("ТД 3"));
        QCOMPARE(m.data(m.index(0, THealthModel::kReason)).toString(),
                 QStringLiteral("залипание: 14,60 °C 10 опросов подряд, соседи меняются"));
        QCOMPARE(m.data(m.index(1, THealthModel::kSensor)).toString(), QStringLiteral("ТД 5"));
        QCOMPARE(m.data(m.index(1, THealthModel::kReason)).toString(), QStringLiteral("нет ответа в 4 из 24 опросов"));
        QCOMPARE(health->findChild<QLabel*>("lbHealthSummary")->text(), QStringLiteral("Подозрительных датчиков: 2"));

        // The detail view of 101 marks both, with the reason as the tooltip.
        auto* detail = new TDetailView(series, &both);
        detail->RebuildDetailRows(6);
        detail->ShowSilo(board->BinAt(0), faulty);
        QHash<const TTIT*, QString> marks;
        for (const TSuspiciousSensor& s : found)
            marks.insert(s.Silo->SensorAt(s.Health.SensorNo), QString::fromStdString(HealthReasonText(s.Health)));
        detail->SetSuspicious(marks);
        const TDetailModel& d = *detail->Model();
        QCOMPARE(d.data(d.index(3, TDetailModel::kName)).toString(), QStringLiteral("ТД 3 ⚠"));
        QCOMPARE(d.data(d.index(1, TDetailModel::kName)).toString(), QStringLiteral("ТД 5 ⚠"));
        QCOMPARE(d.data(d.index(5, TDetailModel::kName)).toString(), QStringLiteral("ТД 1"));
        QCOMPARE(d.data(d.index(3, TDetailModel::kName), Qt::ToolTipRole).toString(),
                 QStringLiteral("Подозрительный датчик: залипание: 14,60 °C 10 опросов подряд, соседи меняются"));
        QVERIFY(!d.data(d.index(5, TDetailModel::kName), Qt::ToolTipRole).isValid());

        // 102's forecast: 1 °C a day from a daily maximum near 27,
        // "Тмах" in under a week: the line is a warning.
        const TWarmingForecast f = ForecastSilo(*warming, NewestPollTime(*warming), ForecastSettings{}, series.MaxT);
        QVERIFY(f.Warns(ForecastSettings{}.Horizon));
        detail->SetForecast(QString::fromStdString(ForecastText(f, series.MaxT)), true);
        QVERIFY(!detail->ForecastLabel()->isHidden());
        QVERIFY(detail->ForecastLabel()->text().startsWith(QStringLiteral("Прогноз: +1,00 °C/сут, Тмах 30 через ")));
        detail->SetForecast(QString(), false);
        QVERIFY(detail->ForecastLabel()->isHidden());
        detail->SetForecast(QString::fromStdString(ForecastText(f, series.MaxT)), true);

        // A double click shows the silo of the row.
        auto* layout = new QHBoxLayout(&both);
        layout->addWidget(detail);
        layout->addWidget(health, 1);
        both.resize(900, 330);
        both.show();
        QVERIFY(QTest::qWaitForWindowExposed(&both));
        QTableView* table = health->Table();
        const QRect cell = table->visualRect(m.index(1, THealthModel::kSensor));
        // An item view takes a double click on the item it was pressed on.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.front().front().value<TSilos*>(), faulty);
        guitest::SaveScreenshot(&both, "sensor-health");
    }
};

QTEST_MAIN(HealthViewTest)
#include "healthview_test.moc"
