// The graph's x values against the workstation's clock, in a zone with
// summer time: a local wall-clock time maps to the moment the chart's axis
// labels with that same time, also around the changes of the clock.
#include <QApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QtTest>
#include <time.h>

#include "views/chartclock.h"

using namespace silotherm;

class ChartClockTest : public QObject {
    Q_OBJECT
private slots:
    void LocalTimesAcrossTheClockChanges() {
        if (!QTimeZone::systemTimeZone().hasTransitions()) QSKIP("no time zone data (package tzdata)");
        TChartClock clock;
        clock.Prepare(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31));
        // Every 20 minutes around both changes of 2025, except the skipped hour.
        for (const TDateTime day : {EncodeDate(2025, 3, 29), EncodeDate(2025, 10, 25)})
            for (int step = 0; step < 3 * 72; ++step) {
                const TDateTime t = day + step / 72.0;
                const DateTimeParts p = DecodeDateTime(t);
                const QDateTime local(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
                if (p.month == 3 && p.day == 30 && p.hour == 2) continue;
                if (p.month == 10 && p.day == 26 && p.hour == 2) continue;
                QCOMPARE(qint64(clock.ToMs(t)), local.toMSecsSinceEpoch());
                QCOMPARE(clock.FromMs(clock.ToMs(t)), t);
                // The axis labels the moment with the same wall-clock time.
                QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(clock.ToMs(t))).time().hour(), p.hour);
            }
        const auto utc = [](int month, int day, int hour, int minute) {
            return double(QDateTime(QDate(2025, month, day), QTime(hour, minute), QTimeZone::utc()).toMSecsSinceEpoch());
        };
        // 02:30 on 30 March did not happen: the winter offset still applies.
        QCOMPARE(clock.ToMs(EncodeDateTime(2025, 3, 30, 2, 30, 0, 0)), utc(3, 30, 1, 30));
        // 02:30 on 26 October happened twice: the first (summer time).
        QCOMPARE(clock.ToMs(EncodeDateTime(2025, 10, 26, 2, 30, 0, 0)), utc(10, 26, 0, 30));
        QCOMPARE(clock.FromMs(utc(10, 26, 1, 30)), EncodeDateTime(2025, 10, 26, 2, 30, 0, 0));  // the second
    }
};

int main(int argc, char** argv) {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QApplication app(argc, argv);
    ChartClockTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "chartclock_test.moc"
