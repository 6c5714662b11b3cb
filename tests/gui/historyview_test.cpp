// The history list: dates and polls of the board's silos, the newest poll
// selected after a rebuild, focusing an entry shows its poll everywhere, the
// header's direction, deleting a poll, the rate-of-change warning and the
// averaging period dialog.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include "common/logfile.h"
#include "guitest.h"
#include "plant/seriesactions.h"
#include "settings/appsettings.h"
#include "testutil.h"
#include "views/averagingdialog.h"
#include "views/historyview.h"
#include "viewsfixture.h"

using namespace silotherm;
using namespace viewsfixture;

namespace {

// Three silos of two sensors, the first two on the board. Polls: 1 June
// 09:00 (all), 17:00 (only the first silo and the silo off the board), and
// 2 June 09:00 (all).
struct Plant {
    THardConfig plant{1, 3, 2};
    std::unique_ptr<TSiloBoard> board;
    Plant() {
        SetUp(plant);
        board = BoardWithAllSilos(plant, 1, 2);
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < 2; ++k) {
                std::vector<std::pair<TDateTime, double>> p = {{At(6, 1, 9), 10 + s + k / 10.0},
                                                               {At(6, 2, 9), 20 + s + k / 10.0}};
                if (s != 1) p.insert(p.begin() + 1, {At(6, 1, 17), 15 + s + k / 10.0});
                SetPoints(Sensor(s, k), p);
            }
    }
    TTIT& Sensor(int silo, int k) { return *plant.UnitAt(0)->SilosAt(silo)->SensorAt(k); }
};

int64_t Key(TDateTime t) { return DateTimeToUnix(t); }

QString Text(const QAbstractItemModel& m, const QModelIndex& i) { return m.data(i).toString(); }

}  // namespace

class HistoryViewTest : public QObject {
    Q_OBJECT
private:
    // Clicks an entry the way the operator does.
    static void Click(THistoryView& view, const QModelIndex& index) {
        view.scrollTo(index);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
    }

private slots:
    void RebuildGroupsAndSelectsTheNewest() {
        Plant p;
        AppSettings s;
        THistoryView view(s);
        view.SetPlant(&p.plant, p.board.get());
        view.resize(220, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const THistoryModel& m = *view.Model();
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("История измерений"));

        for (int direction : {0, 1}) {
            s.HistorySort = direction;
            p.Sensor(0, 0).ClearReadings();
            p.Sensor(0, 0).AddArchiveReading(33, At(5, 1, 0), true, s.Series);
            view.RebuildHistory();
            QCOMPARE(m.rowCount(), 2);
            const QModelIndex june1 = m.index(direction == 0 ? 1 : 0, 0);
            QCOMPARE(Text(m, june1), QStringLiteral("01.06.2025"));
            QCOMPARE(m.rowCount(june1), 2);
            QCOMPARE(Text(m, m.index(0, 0, june1)), direction == 0 ? QStringLiteral("17.00.00") : QStringLiteral("09.00.00"));
            QCOMPARE(Text(m, m.index(1, 0, june1)), direction == 0 ? QStringLiteral("09.00.00") : QStringLiteral("17.00.00"));
            // The newest poll is selected and in sight, but not focused, and
            // the shown values stay as they were.
            const auto selected = view.SelectedEntry();
            QVERIFY(selected);
            QCOMPARE(selected->Key, Key(At(6, 2, 9)));
            QVERIFY(!view.HasFocusedEntry());
            QVERIFY(view.isExpanded(view.selectionModel()->selectedIndexes().front().parent()));
            QCOMPARE(p.Sensor(0, 0).CurrentValue(), 33.0);
        }

        // At the end of a poll the window shows the newest one.
        QSignalSpy shown(&view, &THistoryView::pollShown);
        QVERIFY(view.ShowNewestPoll());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0][0].toLongLong(), Key(At(6, 2, 9)));
        QCOMPARE(p.Sensor(1, 1).CurrentValue(), 21.1);

        // A rebuilt board empties the list.
        view.SetPlant(&p.plant, p.board.get());
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(!view.ShowNewestPoll());
    }

    // A week of three polls a day, newest first, as the operator sees it.
    void Screenshot() {
        THardConfig plant(1, 2, 3);
        SetUp(plant);
        auto board = BoardWithAllSilos(plant, 1, 2);
        for (const auto& silo : plant.UnitAt(0)->Silos())
            for (const auto& t : silo->Sensors()) {
                std::vector<std::pair<TDateTime, double>> p;
                for (int d = 1; d <= 7; ++d)
                    for (int h : {8, 14, 20}) p.emplace_back(At(6, d, h, 30) + 17 / 86400.0, 15 + d);
                SetPoints(*t, p);
            }
        AppSettings s;
        THistoryView view(s);
        view.SetPlant(&plant, board.get());
        view.resize(220, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.RebuildHistory();
        view.expand(view.Model()->index(2, 0));
        Click(view, view.Model()->index(1, 0, view.Model()->index(2, 0)));
        QCOMPARE(view.FocusedEntry()->Key, DateTimeToUnix(At(6, 5, 14, 30) + 17 / 86400.0));
        guitest::SaveScreenshot(&view, "history-view");
    }

    // Focusing a poll shows it for every sensor of the plant; the silo that
    // missed it turns green without a value; a date shows its first poll.
    void FocusShowsThePoll() {
        Plant p;
        AppSettings s;
        s.HistorySort = 1;
        THistoryView view(s);
        view.SetPlant(&p.plant, p.board.get());
        view.resize(220, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.RebuildHistory();
        QSignalSpy shown(&view, &THistoryView::pollShown);
        QSignalSpy focus(&view, &THistoryView::focusedEntryChanged);
        const THistoryModel& m = *view.Model();
        const QModelIndex june1 = m.index(0, 0);
        view.expand(june1);

        Click(view, m.index(1, 0, june1));  // 17.00.00
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.last()[0].toLongLong(), Key(At(6, 1, 17)));
        QVERIFY(view.HasFocusedEntry());
        QCOMPARE(focus.last()[0].toBool(), true);
        QCOMPARE(p.Sensor(0, 1).CurrentValue(), 15.1);
        QCOMPARE(p.Sensor(2, 0).CurrentValue(), 17.0);  // off the board, shown all the same
        QCOMPARE(p.Sensor(1, 0).CurrentValue(), kNoValue);
        QCOMPARE(p.Sensor(1, 0).StateColor(s.Series), statecolour::kNoValue);
        QCOMPARE(view.ShownPoll(), std::optional<int64_t>(Key(At(6, 1, 17))));

        Click(view, june1);  // the date: its first poll met, 09:00
        QCOMPARE(shown.last()[0].toLongLong(), Key(At(6, 1, 9)));
        QCOMPARE(p.Sensor(1, 0).CurrentValue(), 11.0);

        // While a poll runs it owns the readings: the operator is told, and
        // nothing changes.
        TPollActivity poll(p.plant);
        QString told;
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                told = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        Click(view, view.Model()->index(1, 0));
        QCOMPARE(told, QStringLiteral("Сначала нужно остановить опрос"));
        QCOMPARE(shown.last()[0].toLongLong(), Key(At(6, 1, 9)));
        QCOMPARE(p.Sensor(1, 0).CurrentValue(), 11.0);
    }

    // The header toggles the direction, stores it and keeps the focus.
    void HeaderTogglesTheDirection() {
        Plant p;
        AppSettings s;
        THistoryView view(s);
        view.SetPlant(&p.plant, p.board.get());
        view.resize(220, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.RebuildHistory();
        const THistoryModel& m = *view.Model();
        view.expand(m.index(1, 0));
        Click(view, m.index(1, 0, m.index(1, 0)));  // 1 June 09:00
        QSignalSpy direction(&view, &THistoryView::directionChanged);
        QSignalSpy shown(&view, &THistoryView::pollShown);

        const QPoint header = view.header()->rect().center();
        QTest::mouseClick(view.header()->viewport(), Qt::LeftButton, {}, header);
        QCOMPARE(s.HistorySort, 1);
        QCOMPARE(direction.size(), 1);
        QCOMPARE(direction[0][0].toInt(), 1);
        QCOMPARE(Text(m, m.index(0, 0)), QStringLiteral("01.06.2025"));
        QCOMPARE(Text(m, m.index(0, 0, m.index(0, 0))), QStringLiteral("09.00.00"));
        QCOMPARE(view.FocusedEntry()->Key, Key(At(6, 1, 9)));
        QCOMPARE(view.currentIndex(), m.index(0, 0, m.index(0, 0)));
        QCOMPARE(shown.size(), 0);  // the same poll: nothing shown anew

        QTest::mouseClick(view.header()->viewport(), Qt::LeftButton, {}, header);
        QCOMPARE(s.HistorySort, 0);
        QCOMPARE(Text(m, m.index(0, 0)), QStringLiteral("02.06.2025"));
        QCOMPARE(view.FocusedEntry()->Key, Key(At(6, 1, 9)));
    }

    // "Удалить из архива": the focused poll leaves every sensor of the plant,
    // the data is marked modified, the list is rebuilt and its first row
    // focused (and shown). Only an administrator may.
    void DeleteFromArchive() {
        Plant p;
        AppSettings s;
        THistoryView view(s);
        view.SetPlant(&p.plant, p.board.get());
        view.resize(220, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.RebuildHistory();
        const THistoryModel& m = *view.Model();
        view.expand(m.index(1, 0));
        Click(view, m.index(0, 0, m.index(1, 0)));  // 1 June 17:00
        QVERIFY(view.hasFocus());
        QVERIFY(!view.DeleteAction()->isEnabled());
        QVERIFY(view.SpeedCheckAction()->isEnabled());
        view.SetAdministrator(true);
        QVERIFY(view.DeleteAction()->isEnabled());

        QSignalSpy changed(&view, &THistoryView::archiveChanged);
        QSignalSpy shown(&view, &THistoryView::pollShown);
        view.DeleteAction()->trigger();
        QCOMPARE(changed.size(), 1);
        QVERIFY(s.Unsaved);
        QCOMPARE(p.Sensor(0, 0).PointCount(), 2);
        QCOMPARE(p.Sensor(2, 1).PointCount(), 2);  // off the board too
        QCOMPARE(view.Model()->Index().TotalPolls(), size_t{2});
        QCOMPARE(view.currentIndex(), m.index(0, 0));
        QCOMPARE(shown.last()[0].toLongLong(), Key(At(6, 2, 9)));
        QCOMPARE(p.Sensor(1, 0).CurrentValue(), 21.0);
    }

    // "Проверить скорость изменения температуры": one warning box with a
    // line for every sensor of the board that changed too fast.
    void SpeedCheckWarnsOnce() {
        testutil::TempDir dir;
        SetLogDir(dir.path());
        THardConfig plant(1, 3, 2);
        SetUp(plant);
        auto board = BoardWithAllSilos(plant, 1, 2);  // the third silo is off the board
        for (int silo = 0; silo < 3; ++silo)
            for (int k = 0; k < 2; ++k) {
                std::vector<std::pair<TDateTime, double>> days;
                for (int d = 1; d <= 5; ++d) days.emplace_back(At(6, d, 12), 10 + (silo == 1 ? 0 : 2 * d));
                SetPoints(*plant.UnitAt(0)->SilosAt(silo)->SensorAt(k), days);
            }
        AppSettings s;
        THistoryView view(s);
        view.SetPlant(&plant, board.get());
        view.resize(220, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.RebuildHistory();
        Click(view, view.Model()->index(0, 0));  // 5 June

        QString text;
        int boxes = 0;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            ++boxes;
            text = box->text();
            QCOMPARE(box->icon(), QMessageBox::Warning);
            box->button(QMessageBox::Ok)->click();
        });
        view.SpeedCheckAction()->trigger();
        QCOMPARE(boxes, 1);
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.size(), 2);  // silo 1-1 rose 2 °C a day; 1-2 did not change
        QCOMPARE(lines[0], QStringLiteral("Силос \"1-1\" датчик 1 за период времени с 01.06.2025 по 05.06.2025 "
                                          "температура изменилась на 2,000"));
        QVERIFY(lines[1].startsWith(QStringLiteral("Силос \"1-1\" датчик 2 ")));
        SetLogDir("");
    }

    // "Период усреднения": a day or more gives the reason and keeps the
    // averaged series; a good period rebuilds them.
    void AveragingPeriodDialog() {
        THardConfig plant(1, 1, 1);
        SetUp(plant);
        TTIT& t = *plant.UnitAt(0)->SilosAt(0)->SensorAt(0);
        SetPoints(t, {{At(6, 1, 0, 10), 1}, {At(6, 1, 0, 50), 2}, {At(6, 1, 1, 0), 3}, {At(6, 1, 2, 30), 4}});
        SeriesSettings s;
        TAveragingPeriodDialog dialog(s.AveragingPeriod,
                                      [&](int minutes) { ApplyAveragingPeriod(plant, s, minutes); });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Период усреднения"));
        QCOMPARE(dialog.Field()->minimum(), 0);
        QCOMPARE(dialog.Field()->maximum(), 65535);
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("мин."); }));
        dialog.show();

        dialog.SetMinutes(1440);
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.ErrorText().contains(QStringLiteral("1440")));
        QCOMPARE(s.AveragingPeriod, 0);
        QCOMPARE(t.AveragedCount(), 4);

        dialog.SetMinutes(60);
        QVERIFY(dialog.ErrorText().isEmpty());
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(s.AveragingPeriod, 60);
        QCOMPARE(t.AveragedCount(), 2);  // (01:00, mean of three) and (03:00, the fourth)
    }
};

QTEST_MAIN(HistoryViewTest)
#include "historyview_test.moc"
