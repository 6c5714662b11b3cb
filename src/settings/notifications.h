// Notification settings: which alarm kinds a finished poll reports, at which
// indicator level, and which of them switch the plant's relay.
//
// The polling thread reads these at the end of a poll (the alarm evaluation);
// the main thread changes them only from the notification dialog.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace silotherm {

inline constexpr int kNotificationKindCount = 9;

// Kind numbers, as in the keys "Уставка %d", "Оверлей уставки %d", "Реле %d".
namespace notify {
inline constexpr int kNoCommutator = 1;  // a local unit not switched, or the poll stopped on an error
inline constexpr int kNoLocalUnit = 2;   // a sensor without answer (-999)
inline constexpr int kMaxT = 3;          // above "Тмах" and below 70
inline constexpr int kSpeed = 4;         // rate-of-change alarm
inline constexpr int kCheckT1 = 5;       // above set-point 1
inline constexpr int kCheckT2 = 6;
inline constexpr int kCheckT3 = 7;
inline constexpr int kBreak = 8;         // above 70: line break
inline constexpr int kShort = 9;         // below -36 and not -999: short circuit
}  // namespace notify

// Indicator levels and states: the level of a kind is 0..2; the state of the
// indicator is 0..3.
namespace indicator {
inline constexpr int kNormal = 0;
inline constexpr int kWarning = 1;
inline constexpr int kError = 2;
inline constexpr int kNone = 3;  // no overlay (while a poll runs)
}  // namespace indicator

// The caption of kind 1..9 in the dialog; empty for any other number.
const std::string& NotificationCaption(int kind);

// Kinds 1 and 2 (no answer) never switch the relay.
constexpr bool KindMaySwitchRelay(int kind) { return kind >= 3 && kind <= kNotificationKindCount; }

struct NotificationKindSettings {
    bool Watched = false;
    int Level = indicator::kNormal;  // 0..2
    bool Relay = false;
};

struct NotificationSettings {
    // Index kind - 1.
    std::array<NotificationKindSettings, kNotificationKindCount> Kinds{};
    uint16_t RelayDuration = 1;  // seconds the relay stays on ("Реле длительность")

    // Kind 1..9; out-of-range kinds are unwatched.
    bool Watched(int kind) const;
    int Level(int kind) const;
    // Always false for kinds 1 and 2, whatever was stored in Kinds.
    bool Relay(int kind) const;
    bool AnyRelay() const;
};

// The indicator state of a finished poll: the highest level among the kinds
// that are watched and occurred (occurred[kind - 1]); 0 when none.
int FinishedPollState(const NotificationSettings& settings,
                      const std::array<bool, kNotificationKindCount>& occurred);

// Icon resource ("OVER_GREEN_STATE", "OVER_YELLOW_STATE", "OVER_RED_STATE") and
// description ("OK", "Warning", "Error") of an indicator state; empty for 3 and
// any other state (the overlay is removed).
const char* IndicatorIconName(int state);
const char* IndicatorDescription(int state);

}  // namespace silotherm
