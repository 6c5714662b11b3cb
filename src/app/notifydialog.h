// "Настройка уведомлений" (TfmOverley): which alarm kinds a finished poll
// reports, at which indicator level, which of them switch the relay and for
// how long. The dialog edits a copy; "Сохранить" hands it back, any other way
// out discards it. Relay boxes that can never be quiet (a set-point kind
// whose set-point is not set) are named in a warning under them as they are
// ticked.
//
// Threads: main thread only.
#pragma once

#include <QDialog>
#include <array>

#include "plant/seriessettings.h"
#include "settings/notifications.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace silotherm {

class TfmOverley : public QDialog {
    Q_OBJECT
public:
    TfmOverley(const NotificationSettings& notify, const SeriesSettings& series, QWidget* parent = nullptr);

    // The settings as the dialog holds them: the nine watched flags and
    // levels, the relay flags (never for kinds 1 and 2), the duration.
    NotificationSettings Result() const;

    // Kind 1..9.
    QCheckBox* WatchedBox(int kind) const { return watched_[static_cast<size_t>(kind - 1)]; }
    QToolButton* LevelButton(int kind) const { return levelButtons_[static_cast<size_t>(kind - 1)]; }
    QCheckBox* RelayBox(int kind) const { return relay_[static_cast<size_t>(kind - 1)]; }
    QSpinBox* DurationField() const { return edDuration_; }
    QLabel* RelayWarning() const { return lbWarning_; }
    int Level(int kind) const { return levels_[static_cast<size_t>(kind - 1)]; }
    // As choosing the item of the level button's menu.
    void SetLevel(int kind, int level);

private:
    void RefreshWarning();

    SeriesSettings series_;
    QTabWidget* tabs_ = nullptr;
    std::array<QCheckBox*, kNotificationKindCount> watched_{};
    std::array<QToolButton*, kNotificationKindCount> levelButtons_{};
    std::array<int, kNotificationKindCount> levels_{};
    std::array<QCheckBox*, kNotificationKindCount> relay_{};
    QSpinBox* edDuration_ = nullptr;
    QLabel* lbWarning_ = nullptr;
};

}  // namespace silotherm
