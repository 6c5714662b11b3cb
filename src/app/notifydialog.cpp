/*
 * Builds the notification dialog from a copy of the settings: for each alarm kind, a watched box
 * and a level button on the first tab and a relay box on the second, plus the relay duration. The
 * widgets hold the state, except the levels, which SetLevel keeps in levels_. Result() reads all
 * of them back into new settings. Each relay toggle reruns RefreshWarning, which checks Result()
 * against the series settings, then shows and sizes the warning label.
 */
#include "app/notifydialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/programinfo.h"
#include "polling/alarms.h"

namespace silotherm {

namespace {

// Indexed by level 0..2, the same index that SetLevel stores and LevelIcon draws.
const char* const kLevelNames[] = {"Норма", "Предупреждения", "Ошибки"};
constexpr int kDurationMin = 1;
constexpr int kDurationMax = 120;

}  // namespace

TfmOverley::TfmOverley(const NotificationSettings& notify, const SeriesSettings& series, QWidget* parent)
    : QDialog(parent), series_(series) {
    setObjectName(QStringLiteral("TfmOverley"));
    setWindowTitle(QStringLiteral("Настройка уведомлений"));

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("pcOverlay"));

    // "Уведомления": a watched box and a level button per kind.
    auto* notifyPage = new QWidget;
    auto* notifyGrid = new QGridLayout(notifyPage);
    // "Включение реле": relay boxes of kinds 3..9, the duration.
    auto* relayPage = new QWidget;
    auto* relayLayout = new QVBoxLayout(relayPage);

    // Kinds are 1-based and array slots are kind - 1, so kind 1 sits in slot 0 and in grid row 0.
    for (int kind = 1; kind <= kNotificationKindCount; ++kind) {
        const size_t i = static_cast<size_t>(kind - 1);
        const QString caption = QString::fromStdString(NotificationCaption(kind));
        auto* box = new QCheckBox(caption, notifyPage);
        box->setObjectName(QStringLiteral("chWatch%1").arg(kind));
        box->setChecked(notify.Watched(kind));
        watched_[i] = box;

        auto* level = new QToolButton(notifyPage);
        level->setObjectName(QStringLiteral("btLevel%1").arg(kind));
        level->setPopupMode(QToolButton::InstantPopup);
        level->setAutoRaise(true);
        auto* menu = new QMenu(level);
        menu->setObjectName(QStringLiteral("pmLevel%1").arg(kind));
        for (int l = 0; l < 3; ++l) {
            QAction* item = menu->addAction(LevelIcon(l), QString::fromUtf8(kLevelNames[l]));
            // Each menu item captures its kind and level by value, so choosing it is the same as
            // calling SetLevel(kind, l).
            connect(item, &QAction::triggered, this, [this, kind, l] { SetLevel(kind, l); });
        }
        level->setMenu(menu);
        levelButtons_[i] = level;
        // A stored level outside 0..2 shows as the nearest valid one, since SetLevel would ignore
        // it and leave the button without an icon.
        SetLevel(kind, std::clamp(notify.Level(kind), 0, 2));

        notifyGrid->addWidget(box, kind - 1, 0);
        notifyGrid->addWidget(level, kind - 1, 1);

        // Every kind gets a relay box, even where the box is hidden, so relay_ holds no null
        // pointer.
        auto* relay = new QCheckBox(caption, relayPage);
        relay->setObjectName(QStringLiteral("chRelay%1").arg(kind));
        relay->setChecked(notify.Relay(kind));
        relay_[i] = relay;
        // Kinds 1 and 2 never switch the relay: their boxes stay hidden and off.
        if (KindMaySwitchRelay(kind))
            relayLayout->addWidget(relay);
        else
            relay->hide();
        // Connected only after setChecked, so the initial state fires no toggle while lbWarning_
        // is still null.
        connect(relay, &QCheckBox::toggled, this, &TfmOverley::RefreshWarning);
    }
    notifyGrid->setColumnStretch(0, 1);

    auto* duration = new QHBoxLayout;
    duration->addWidget(new QLabel(QStringLiteral("Длительность включения реле"), relayPage));
    edDuration_ = new QSpinBox(relayPage);
    edDuration_->setObjectName(QStringLiteral("edDuration"));
    edDuration_->setRange(kDurationMin, kDurationMax);
    // A stored duration outside 1..120 is clamped: 0 shows as 1 and 300 as 120.
    edDuration_->setValue(std::clamp<int>(notify.RelayDuration, kDurationMin, kDurationMax));
    duration->addWidget(edDuration_);
    duration->addWidget(new QLabel(QStringLiteral("с. (1-120)"), relayPage));
    duration->addStretch(1);
    relayLayout->addLayout(duration);
    relayLayout->addStretch(1);
    // Under the tabs, so that it is read on either of them.
    lbWarning_ = new QLabel(this);
    lbWarning_->setObjectName(QStringLiteral("lbRelayWarning"));
    lbWarning_->setWordWrap(true);
    lbWarning_->setStyleSheet(QStringLiteral("color: #c00000;"));

    tabs_->addTab(notifyPage, QStringLiteral("Уведомления"));
    tabs_->addTab(relayPage, QStringLiteral("Включение реле"));
    tabs_->setCurrentIndex(0);

    auto* save = new QPushButton(QStringLiteral("Сохранить"), this);
    save->setObjectName(QStringLiteral("btSave"));
    save->setDefault(true);
    save->setMinimumHeight(32);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(lbWarning_);
    layout->addWidget(save);
    // Called once by hand after the layout exists, because the initial ticks came before their
    // connections.
    RefreshWarning();
}

void TfmOverley::SetLevel(int kind, int level) {
    // Kinds or levels out of range are ignored without a message.
    if (kind < 1 || kind > kNotificationKindCount || level < 0 || level > 2) return;
    const size_t i = static_cast<size_t>(kind - 1);
    levels_[i] = level;
    levelButtons_[i]->setIcon(LevelIcon(level));
    levelButtons_[i]->setToolTip(QString::fromUtf8(kLevelNames[level]));
}

NotificationSettings TfmOverley::Result() const {
    NotificationSettings n;
    for (int kind = 1; kind <= kNotificationKindCount; ++kind) {
        const size_t i = static_cast<size_t>(kind - 1);
        n.Kinds[i].Watched = watched_[i]->isChecked();
        n.Kinds[i].Level = levels_[i];
        // A kind that may not switch the relay reports false, whatever its hidden box holds.
        n.Kinds[i].Relay = KindMaySwitchRelay(kind) && relay_[i]->isChecked();
    }
    n.RelayDuration = static_cast<uint16_t>(edDuration_->value());
    return n;
}

void TfmOverley::RefreshWarning() {
    QStringList lines;
    // Result() reads the boxes as they are now, so the warning follows each tick before the dialog
    // is saved.
    for (const int kind : NeverQuietRelayKinds(Result(), series_))
        lines << QString::fromStdString(NeverQuietRelayWarning(kind, series_));
    lbWarning_->setText(lines.join(QLatin1Char('\n')));
    lbWarning_->setVisible(!lines.isEmpty());
    // The warning must be read whole: the dialog grows with it.
    if (layout()) {
        layout()->activate();
        // The height the layout needs at the current width, so wrapped warning lines count; here
        // the dialog only grows and never shrinks.
        const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
        if (needed > height()) resize(width(), needed);
    }
}

}  // namespace silotherm
