/*
 * Feeds TIndicator's outputs: SetState puts the state's icon and description on the window, the
 * tray icon and its tooltip; the Progress calls broadcast launcher-entry updates on the session
 * bus; ShowNotice uses the tray balloon while the tray is shown, else an asynchronous call to the
 * desktop notification service. That service's returned id, kept in noticeId_, is matched against
 * its ActionInvoked and NotificationClosed signals, so clicking our notice brings the window
 * forward.
 */
#include "app/indicator.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>

#include "app/programinfo.h"
#include "settings/notifications.h"

namespace silotherm {

namespace {

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotifyInterface = QStringLiteral("org.freedesktop.Notifications");
// Fifteen seconds, both the tray balloon's display time and the notification's expiry.
constexpr int kNoticeMs = 15000;

}  // namespace

QString TIndicator::LauncherAppUri() { return QStringLiteral("application://%1.desktop").arg(InternalName()); }

QString TIndicator::LauncherObjectPath() {
    return QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(InternalName());
}

TIndicator::TIndicator(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    tray_->setObjectName(QStringLiteral("trayIndicator"));
    tray_->setToolTip(ProductName());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a single or double click brings the window forward; other activations of the icon
        // do nothing here.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) BringWindowForward();
    });
    connect(tray_, &QSystemTrayIcon::messageClicked, this, &TIndicator::BringWindowForward);
    // Asked once: on a desktop with a tray the icon shows from the start.
    trayAvailable_ = QSystemTrayIcon::isSystemTrayAvailable();
    if (trayAvailable_) tray_->show();

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Checked once; without a session bus every later launcher update and bus notice is skipped.
    bus_ = bus.isConnected();
    if (bus_) {
        // From any sender: a service name here would cost a blocking call
        // to look its owner up; the id tells our notification apart.
        bus.connect(QString(), kNotifyPath, kNotifyInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(OnNotificationAction(uint, QString)));
        bus.connect(QString(), kNotifyPath, kNotifyInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(OnNotificationClosed(uint, uint)));
    }
}

TIndicator::~TIndicator() {
    // A launcher keeps a progress bar it was told about after the program
    // has gone.
    ProgressOff();
}

bool TIndicator::TrayShown() const { return trayAvailable_ && tray_->isVisible(); }

void TIndicator::SetState(int state) {
    // Only kNormal..kError show an overlay. A hidden state with nothing shown just records the
    // number, so SetState(3) at start changes no icon; after SetState(1), SetState(3) clears the
    // description, sets icon 3 and restores the product name as tooltip.
    const bool shown = state >= indicator::kNormal && state <= indicator::kError;
    if (!shown && description_.isEmpty()) {
        state_ = state;
        return;
    }
    state_ = state;
    description_ = shown ? QString::fromLatin1(IndicatorDescription(state)) : QString();
    const QIcon icon = IndicatorIcon(state);
    if (window_) window_->setWindowIcon(icon);
    tray_->setIcon(icon);
    tray_->setToolTip(description_.isEmpty() ? ProductName() : description_);
}

void TIndicator::ProgressBusy() {
    // The launcher entry has no running-without-end form: an empty bar.
    SendLauncherEntry({{QStringLiteral("progress"), 0.0}, {QStringLiteral("progress-visible"), true}});
}

void TIndicator::ProgressValue(int position, int maximum) {
    // Position 30 of 120 gives 0.25, 150 of 100 clamps to 1.0, and a maximum of 0 or less gives 0
    // instead of dividing.
    const double fraction = maximum > 0 ? std::clamp(static_cast<double>(position) / maximum, 0.0, 1.0) : 0.0;
    SendLauncherEntry({{QStringLiteral("progress"), fraction}, {QStringLiteral("progress-visible"), true}});
}

void TIndicator::ProgressOff() { SendLauncherEntry({{QStringLiteral("progress-visible"), false}}); }

void TIndicator::SendLauncherEntry(const QVariantMap& properties) {
    if (!bus_) return;
    QDBusMessage signal = QDBusMessage::createSignal(LauncherObjectPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    signal << LauncherAppUri() << properties;
    QDBusConnection::sessionBus().send(signal);
}

void TIndicator::ShowNotice(const QString& title, const QString& body, int level) {
    // The tray balloon comes first; errors get the critical icon, lower levels the warning icon.
    if (TrayShown()) {
        tray_->showMessage(title, body,
                           level >= indicator::kError ? QSystemTrayIcon::Critical : QSystemTrayIcon::Warning,
                           kNoticeMs);
        return;
    }
    if (!bus_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyInterface,
                                                       QStringLiteral("Notify"));
    const QVariantMap hints = {
        {QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(level >= indicator::kError ? 2 : 1))},
        {QStringLiteral("desktop-entry"), InternalName()},
    };
    // A nonzero noticeId_ is sent as the id to replace, so a new notice takes the place of one
    // still shown; the action list pairs key "default" with label "Открыть".
    call << ProductName() << noticeId_ << InternalName() << title << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Открыть")} << hints << kNoticeMs;
    // Not waited for: a notification service that is slow or absent never
    // holds the window.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        // Keeping the id is what lets the action and closed signals be matched; a failed call
        // keeps the previous id.
        if (reply.isValid()) noticeId_ = reply.value();
        w->deleteLater();
    });
}

void TIndicator::OnNotificationAction(uint id, const QString& key) {
    // Every notification on the bus reaches this slot; only ours counts, and 0 never does since it
    // means none.
    if (id == 0 || id != noticeId_) return;
    Q_UNUSED(key);  // the default action and "Открыть" both mean the window
    BringWindowForward();
}

void TIndicator::OnNotificationClosed(uint id, uint) {
    // Once ours closes, the next ShowNotice asks for a fresh notice instead of replacing a gone
    // one.
    if (id == noticeId_) noticeId_ = 0;
}

void TIndicator::BringWindowForward() {
    if (!window_) return;
    // Clears only the minimized bit, so a maximized window comes back maximized, and marks it
    // active.
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->show();
    window_->raise();
    window_->activateWindow();
    emit windowBroughtForward();
}

}  // namespace silotherm
