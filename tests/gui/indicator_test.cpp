// The indicator on the desktops it may meet, one desktop per run (the test
// registers it under SILOTHERM_INDICATOR_DESKTOP):
//   none           no session bus: nothing shown outside the window, no error;
//   notifications  a session bus with a notification service but no tray:
//                  the notice through the service, the launcher progress;
//   tray           a session bus with a tray (a StatusNotifierWatcher) on a
//                  real display: the tray icon, the notice as its message.
// The desktop's services are played by this test on a bus connection and a
// thread of their own, as another program would serve them.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QSystemTrayIcon>
#include <QThread>
#include <QtTest>

#include "app/indicator.h"
#include "app/messagelist.h"
#include "guitest.h"
#include "mainrig.h"

using namespace silotherm;
using namespace guitest;

namespace {

const QString kConnection = QStringLiteral("silotherm-test-desktop");

// org.freedesktop.Notifications, and a listener of the launcher entry.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        uint id;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Notice> Notices() const {
        QMutexLocker lock(&mutex_);
        return notices_;
    }
    QList<QVariantMap> Launcher() const {
        QMutexLocker lock(&mutex_);
        return launcher_;
    }

public slots:
    Q_SCRIPTABLE uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap&, int) {
        QMutexLocker lock(&mutex_);
        const uint id = replaces ? replaces : ++lastId_;
        notices_.append({id, summary, body, actions});
        return id;
    }
    Q_SCRIPTABLE QStringList GetCapabilities() {
        return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("icon-static")};
    }
    Q_SCRIPTABLE void CloseNotification(uint) {}
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        spec = QStringLiteral("1.2");
        return QStringLiteral("test");
    }
    // A click on the notification.
    void Click(uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        QDBusConnection(kConnection).send(signal);
    }
    void LauncherUpdate(const QString& uri, const QVariantMap& properties) {
        QMutexLocker lock(&mutex_);
        if (uri == TIndicator::LauncherAppUri()) launcher_.append(properties);
    }

private:
    mutable QMutex mutex_;
    QList<Notice> notices_;
    QList<QVariantMap> launcher_;
    uint lastId_ = 0;
};

// org.kde.StatusNotifierWatcher: a panel with a tray.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
public:
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const {
        QMutexLocker lock(&mutex_);
        return items_;
    }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service) {
        QMutexLocker lock(&mutex_);
        items_ << service;
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

private:
    mutable QMutex mutex_;
    QStringList items_;
};

class FakeDesktop {
public:
    explicit FakeDesktop(bool tray) {
        thread_.start();
        QMetaObject::invokeMethod(
            &anchor_,
            [this, tray] {
                QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
                notifications_ = new FakeNotifications;
                bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), notifications_,
                                   QDBusConnection::ExportScriptableSlots);
                registered_ = bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
                bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                            QStringLiteral("Update"), notifications_, SLOT(LauncherUpdate(QString, QVariantMap)));
                if (tray) {
                    watcher_ = new FakeWatcher;
                    bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher_,
                                       QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties);
                    registered_ = registered_ && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeDesktop() {
        QMetaObject::invokeMethod(
            &anchor_,
            [this] {
                delete notifications_;
                delete watcher_;
                QDBusConnection::disconnectFromBus(kConnection);
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool Registered() const { return registered_; }
    FakeNotifications* Notifications() const { return notifications_; }
    FakeWatcher* Watcher() const { return watcher_; }
    void Click(uint id) {
        QMetaObject::invokeMethod(&anchor_, [this, id] { notifications_->Click(id); }, Qt::BlockingQueuedConnection);
    }

private:
    struct Thread : QThread {
        Thread(QObject* anchor) { anchor->moveToThread(this); }
    };
    QObject anchor_;
    Thread thread_{&anchor_};
    FakeNotifications* notifications_ = nullptr;
    FakeWatcher* watcher_ = nullptr;
    bool registered_ = false;
};

QColor DiscColour(const QIcon& icon) { return icon.pixmap(64, 64).toImage().pixelColor(49, 49); }

}  // namespace

class IndicatorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        desktop_ = qEnvironmentVariable("SILOTHERM_INDICATOR_DESKTOP");
        QVERIFY2(desktop_ == "none" || desktop_ == "notifications" || desktop_ == "tray",
                 "SILOTHERM_INDICATOR_DESKTOP: none, notifications or tray");
        if (desktop_ != "none") {
            // Before the window asks whether a tray is there: Qt asks once.
            fake_ = std::make_unique<FakeDesktop>(desktop_ == "tray");
            QVERIFY(fake_->Registered());
        }
    }
    void cleanupTestCase() { fake_.reset(); }

    // A poll that finds a broken line raises the level to an error: the
    // window and tray icons turn red, the launcher showed the progress, a
    // notice names the kind and the silo, and its click brings the window
    // back from the task bar. A second poll at the same level is no news.
    void PollThatRaisesTheLevel() {
        MainRig rig;
        rig.StartSim();
        QVERIFY(rig.Start());
        TIndicator* indicator = rig.window->Indicator();
        QCOMPARE(indicator->HasSessionBus(), desktop_ != "none");
        QCOMPARE(indicator->TrayShown(), desktop_ == "tray");
        if (desktop_ == "tray") QTRY_COMPARE(fake_->Watcher()->RegisteredStatusNotifierItems().size(), 1);

        AppSettings& s = rig.window->Settings();
        s.Notify.Kinds[7] = {true, 2, false};  // "Состояние \"Обрыв\"": error
        rig.sim->Control("sensor 1 2 1 break");
        QVERIFY(rig.PollToEnd());
        QCOMPARE(indicator->Description(), QStringLiteral("Error"));
        QCOMPARE(indicator->Tray()->toolTip(), QStringLiteral("Error"));
        QCOMPARE(DiscColour(rig.window->windowIcon()), QColor(220, 0, 0));
        QCOMPARE(rig.window->Errors()->rowCount(), 0);
        if (desktop_ == "none") return;

        FakeNotifications* service = fake_->Notifications();
        QTRY_COMPARE(service->Notices().size(), 1);
        const FakeNotifications::Notice notice = service->Notices().first();
        QCOMPARE(notice.summary, QStringLiteral("Ошибка"));
        QCOMPARE(notice.body, QStringLiteral("Состояние \"Обрыв\"\nСилос 2-3 (2:3) ТИТ №1"));
        QVERIFY(notice.actions.contains(QStringLiteral("default")));

        // The launcher: shown while the poll ran, hidden at its end.
        QTRY_VERIFY(!service->Launcher().isEmpty() &&
                    !service->Launcher().last().value(QStringLiteral("progress-visible")).toBool());
        bool shown = false;
        double last = -1;
        for (const QVariantMap& update : service->Launcher()) {
            if (!update.value(QStringLiteral("progress-visible")).toBool()) continue;
            shown = true;
            const double progress = update.value(QStringLiteral("progress")).toDouble();
            QVERIFY(progress >= 0 && progress <= 1);
            last = progress;
        }
        QVERIFY(shown);
        QCOMPARE(last, 1.0);

        rig.window->showMinimized();
        QTRY_VERIFY(rig.window->windowState() & Qt::WindowMinimized);
        QSignalSpy forward(indicator, &TIndicator::windowBroughtForward);
        fake_->Click(notice.id);
        QTRY_COMPARE(forward.count(), 1);
        QVERIFY(!(rig.window->windowState() & Qt::WindowMinimized));

        QVERIFY(rig.PollToEnd());
        QTest::qWait(200);
        QCOMPARE(service->Notices().size(), 1);
    }

private:
    QString desktop_;
    std::unique_ptr<FakeDesktop> fake_;
};

QTEST_MAIN(IndicatorTest)
#include "indicator_test.moc"
