// "Настройка уведомлений" and the indicator's colour after a poll: the close
// box discards, "Сохранить" stores every kind's three values and the
// duration (kinds 1 and 2 never relaying) and the save step writes them;
// relay boxes that can never be quiet are named; the window icon and the tray
// icon show the level of the poll's alarms.
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "app/indicator.h"
#include "app/notifydialog.h"
#include "guitest.h"
#include "mainrig.h"
#include "settings/appsettings.h"

using namespace silotherm;
using namespace guitest;

namespace {

// The colour of the disc laid over an icon (its middle at 49/64 of the size).
QColor DiscColour(const QIcon& icon) { return icon.pixmap(64, 64).toImage().pixelColor(49, 49); }

const QColor kDisc[] = {QColor(0, 170, 0), QColor(240, 200, 0), QColor(220, 0, 0)};

// Kind k: watched when k is odd, level k mod 3, relay asked for every kind.
NotificationSettings Pattern() {
    NotificationSettings n;
    for (int kind = 1; kind <= kNotificationKindCount; ++kind)
        n.Kinds[static_cast<size_t>(kind - 1)] = {kind % 2 == 1, kind % 3, KindMaySwitchRelay(kind)};
    n.RelayDuration = 37;
    return n;
}

void Fill(TfmOverley* d, const NotificationSettings& n) {
    for (int kind = 1; kind <= kNotificationKindCount; ++kind) {
        const auto& k = n.Kinds[static_cast<size_t>(kind - 1)];
        d->WatchedBox(kind)->setChecked(k.Watched);
        // Through the level button's menu, as the operator chooses.
        d->LevelButton(kind)->menu()->actions().at(k.Level)->trigger();
        // The hidden boxes of kinds 1 and 2 are ticked too: they must not count.
        d->RelayBox(kind)->setChecked(true);
    }
    d->DurationField()->setValue(n.RelayDuration);
}

bool Same(const NotificationSettings& a, const NotificationSettings& b) {
    for (size_t i = 0; i < a.Kinds.size(); ++i)
        if (a.Kinds[i].Watched != b.Kinds[i].Watched || a.Kinds[i].Level != b.Kinds[i].Level ||
            a.Kinds[i].Relay != b.Kinds[i].Relay)
            return false;
    return a.RelayDuration == b.RelayDuration;
}

}  // namespace

class NotifyTest : public QObject {
    Q_OBJECT
private slots:
    void CloseBoxDiscardsAndSaveStoresEveryValue() {
        MainRig rig;
        QVERIFY(rig.Start());
        AppSettings& s = rig.window->Settings();
        s.Notify.Kinds[2] = {true, 1, true};
        const NotificationSettings before = s.Notify;
        {
            ModalScript script;
            script.Then<TfmOverley>([](TfmOverley* d) {
                QCOMPARE(d->findChild<QTabWidget*>("pcOverlay")->currentIndex(), 0);
                QVERIFY(d->WatchedBox(3)->isChecked());
                QCOMPARE(d->Level(3), 1);
                QVERIFY(d->RelayBox(3)->isChecked());
                QVERIFY(d->RelayBox(1)->isHidden() && d->RelayBox(2)->isHidden());
                QCOMPARE(d->DurationField()->minimum(), 1);
                QCOMPARE(d->DurationField()->maximum(), 120);
                const QList<QAction*> items = d->LevelButton(5)->menu()->actions();
                QCOMPARE(items.size(), 3);
                QCOMPARE(items[0]->text(), QStringLiteral("Норма"));
                QCOMPARE(items[1]->text(), QStringLiteral("Предупреждения"));
                QCOMPARE(items[2]->text(), QStringLiteral("Ошибки"));
                Fill(d, Pattern());
                QCOMPARE(d->Level(5), 2);
                d->close();  // the close box
            });
            QVERIFY(rig.window->Execute("acOverlay"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        QVERIFY(Same(s.Notify, before));
        {
            ModalScript script;
            script.Then<TfmOverley>([](TfmOverley* d) {
                Fill(d, Pattern());
                SaveScreenshot(d, "dialog-notifications");
                d->findChild<QTabWidget*>("pcOverlay")->setCurrentIndex(1);
                SaveScreenshot(d, "dialog-notifications-relay");
                Click(d, "btSave");
            });
            QVERIFY(rig.window->Execute("acOverlay"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        QVERIFY(Same(s.Notify, Pattern()));
        QVERIFY(!s.Notify.Kinds[0].Relay && !s.Notify.Kinds[1].Relay);

        // The save step writes the nine watched flags, the nine levels, the
        // nine relay flags and the duration.
        rig.window->close();
        const IniFile ini = IniFile::Load(SettingsFilePath(rig.dir.path()));
        const NotificationSettings pattern = Pattern();
        for (int kind = 1; kind <= kNotificationKindCount; ++kind) {
            const auto& k = pattern.Kinds[static_cast<size_t>(kind - 1)];
            const std::string n = std::to_string(kind);
            QCOMPARE(ini.ReadInteger(kNotifySection, "Уставка " + n, -1), k.Watched ? 1 : 0);
            QCOMPARE(ini.ReadInteger(kNotifySection, "Оверлей уставки " + n, -1), k.Level);
            QCOMPARE(ini.ReadInteger(kNotifySection, "Реле " + n, -1), k.Relay ? 1 : 0);
        }
        QCOMPARE(ini.ReadInteger(kNotifySection, "Реле длительность", -1), 37);
    }

    // A set-point kind with its relay on and its set-point unset would pulse
    // at every poll: the dialog says so while the box is ticked.
    void RelayThatIsNeverQuietIsNamed() {
        SeriesSettings series;
        series.CheckT1 = 0;
        series.CheckT2 = 25;
        TfmOverley d(NotificationSettings{}, series);
        QVERIFY(d.RelayWarning()->text().isEmpty());
        d.RelayBox(6)->setChecked(true);
        QVERIFY(d.RelayWarning()->text().isEmpty());
        d.RelayBox(5)->setChecked(true);
        QCOMPARE(d.RelayWarning()->text(), QString::fromStdString(NeverQuietRelayWarning(5, series)));
        d.RelayBox(5)->setChecked(false);
        QVERIFY(d.RelayWarning()->text().isEmpty());
    }

    // The window icon and the tray icon carry the poll's level; the tray's
    // tooltip is its description.
    void IndicatorFollowsThePollsAlarmLevel() {
        MainRig rig;
        rig.StartSim();
        QVERIFY(rig.Start());
        TIndicator* indicator = rig.window->Indicator();
        AppSettings& s = rig.window->Settings();
        s.Notify.Kinds[2] = {true, 2, false};  // above "Тмах" (30): error
        s.Notify.Kinds[4] = {true, 1, false};  // above set-point 1: warning
        s.Series.CheckT1 = 20;

        const struct {
            const char* name;
            double temperature;
            int state;
            const char* description;
        } cases[] = {
            {"quiet", 15, 0, "OK"},
            {"above set-point 1", 25, 1, "Warning"},
            {"above the maximum", 45, 2, "Error"},
            // The level-2 alarm stays unacknowledged until two quiet polls
            // clear it: the indicator stays red meanwhile.
            {"quiet again", 15, 2, "Error"},
            {"quiet, the alarm cleared", 15, 0, "OK"},
        };
        for (const auto& c : cases) {
            rig.sim->Control("temp 0 1 0 " + std::to_string(c.temperature));
            QVERIFY2(rig.PollToEnd(), c.name);
            QCOMPARE(rig.window->IndicatorState(), c.state);
            QCOMPARE(indicator->Description(), QString::fromLatin1(c.description));
            QCOMPARE(indicator->Tray()->toolTip(), QString::fromLatin1(c.description));
            QCOMPARE(DiscColour(rig.window->windowIcon()), kDisc[c.state]);
            QCOMPARE(DiscColour(indicator->Tray()->icon()), kDisc[c.state]);
        }
    }
};

QTEST_MAIN(NotifyTest)
#include "notify_test.moc"
