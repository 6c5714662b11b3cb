/*
 * Keeps per-kind alarm settings, indexed kind - 1, and folds the kinds a finished poll found into
 * one indicator state, which the last two functions turn into an icon resource name and a
 * description. Each accessor checks the range itself, so callers may pass any int.
 */
#include "notifications.h"

#include <algorithm>

namespace silotherm {

const std::string& NotificationCaption(int kind) {
    static const std::string kCaptions[kNotificationKindCount] = {
        "Нет ответа от коммутатора КР5",
        "Нет ответа от местного блока Л4-17Н",
        "Превышена уставка \"Максимально допустимая температура\"",
        "Превышена уставка \"Контроль скорости изменения температуры\"",
        "Превышена уставка №1",
        "Превышена уставка №2",
        "Превышена уставка №3",
        "Состояние \"Обрыв\"",
        "Состояние \"КЗ\"",
    };
    static const std::string kNone;
    // kNone is a static empty string, so an out-of-range kind still gets a valid reference rather
    // than one to a temporary.
    return kind >= 1 && kind <= kNotificationKindCount ? kCaptions[kind - 1] : kNone;
}

bool NotificationSettings::Watched(int kind) const {
    return kind >= 1 && kind <= kNotificationKindCount && Kinds[kind - 1].Watched;
}

int NotificationSettings::Level(int kind) const {
    return kind >= 1 && kind <= kNotificationKindCount ? Kinds[kind - 1].Level : indicator::kNormal;
}

bool NotificationSettings::Relay(int kind) const {
    // KindMaySwitchRelay both leaves out kinds 1 and 2 and guards the index, so Kinds is read only
    // for 3..9.
    return KindMaySwitchRelay(kind) && Kinds[kind - 1].Relay;
}

bool NotificationSettings::AnyRelay() const {
    for (int k = 1; k <= kNotificationKindCount; ++k)
        if (Relay(k)) return true;
    return false;
}

int FinishedPollState(const NotificationSettings& settings,
                      const std::array<bool, kNotificationKindCount>& occurred) {
    int state = indicator::kNormal;
    for (int k = 1; k <= kNotificationKindCount; ++k)
        if (occurred[k - 1] && settings.Watched(k)) state = std::max(state, settings.Level(k));
    return state;
}

const char* IndicatorIconName(int state) {
    switch (state) {
        case indicator::kNormal: return "OVER_GREEN_STATE";
        case indicator::kWarning: return "OVER_YELLOW_STATE";
        case indicator::kError: return "OVER_RED_STATE";
        default: return "";
    }
}

const char* IndicatorDescription(int state) {
    switch (state) {
        case indicator::kNormal: return "OK";
        case indicator::kWarning: return "Warning";
        case indicator::kError: return "Error";
        default: return "";
    }
}

}  // namespace silotherm
