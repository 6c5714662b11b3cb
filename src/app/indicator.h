// How the plant looks, shown outside the window's own area: the indicator
// state of the last poll (green "OK", yellow "Warning", red "Error", or none
// while a poll runs) laid over the window icon and shown as a system-tray
// icon with the description as its tooltip; the poll's progress on the
// desktop's launcher (the LauncherEntry signal that Unity, KDE and the dock
// panels listen to); and a desktop notification when a finished poll raised
// the alarm level, which brings the window forward when clicked.
//
// Each of these is shown only where the desktop offers it: without a tray the
// tray icon stays hidden, without a session bus no signal is sent and no
// notification is shown, and none of that is an error.
//
// Threads: the main thread owns the object and everything in it. The polling
// thread's indicator and progress calls reach it through TThreadBridge's
// queued signals, so no lock is needed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QSystemTrayIcon;
class QWidget;

namespace silotherm {

class TIndicator : public QObject {
    Q_OBJECT
public:
    // The desktop file the launcher entry names ("silotherm.desktop").
    static QString LauncherAppUri();
    static QString LauncherObjectPath();

    // `window` is the window whose icon carries the overlay and which a click
    // on the tray icon or the notification brings forward.
    explicit TIndicator(QWidget* window, QObject* parent = nullptr);
    ~TIndicator() override;

    // 0 green, 1 yellow, 2 red; any other state removes the overlay when one
    // is shown and does nothing otherwise.
    void SetState(int state);
    int State() const { return state_; }
    // "OK", "Warning", "Error", or empty while no overlay is shown.
    QString Description() const { return description_; }

    void ProgressBusy();
    void ProgressValue(int position, int maximum);
    void ProgressOff();

    // The desktop notification; `level` 1 warning, 2 error.
    void ShowNotice(const QString& title, const QString& body, int level);

    // The tray icon exists always (its icon and tooltip follow the state);
    // it is shown only when the desktop has a tray.
    QSystemTrayIcon* Tray() const { return tray_; }
    bool TrayShown() const;
    bool HasSessionBus() const { return bus_; }

signals:
    // The window was brought forward from the tray or a notification.
    void windowBroughtForward();

private slots:
    void OnNotificationAction(uint id, const QString& key);
    void OnNotificationClosed(uint id, uint reason);

private:
    void BringWindowForward();
    void SendLauncherEntry(const QVariantMap& properties);

    QPointer<QWidget> window_;
    QSystemTrayIcon* tray_ = nullptr;
    bool trayAvailable_ = false;
    bool bus_ = false;
    int state_ = 3;
    QString description_;
    // The notification shown by us through the notification service, whose
    // click brings the window forward (0: none).
    uint noticeId_ = 0;
};

}  // namespace silotherm
