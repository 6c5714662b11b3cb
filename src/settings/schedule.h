// The automatic polling schedule: entries (every day at a time, every N
// minutes, once at a date and time), their texts, the list and its storage in
// section "Расписание".
//
// Times are local. Values are Unix seconds of the local time, as the file
// keeps them: an every-day entry holds the seconds of its time of day on day 0
// (30.12.1899), so it is always negative; a periodic entry its period in
// seconds; a one-time entry the seconds of its date and time.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/datetime.h"

namespace silotherm {

class IniFile;

inline constexpr char kScheduleSection[] = "Расписание";
// Unix seconds of 30.12.1899 00:00.
inline constexpr int64_t kDayZeroUnixSeconds = -2209161600;

enum class ScheduleKind : uint8_t { EveryDay = 0, Periodic = 1, Once = 2 };

struct ScheduleEntry {
    int64_t Value = 0;
    ScheduleKind Kind = ScheduleKind::Once;
    bool operator==(const ScheduleEntry&) const = default;
};

// From the dialog's pickers: the time of day of timeOfDay (its fraction); the
// minutes 1..1440; the whole day of date plus the time of day of timeOfDay.
ScheduleEntry EveryDayEntry(TDateTime timeOfDay);
ScheduleEntry PeriodicEntry(int minutes);
ScheduleEntry OnceEntry(TDateTime date, TDateTime timeOfDay);

// "Каждый день в hh:nn:ss", "С периодом в %d мин.", "Один раз dd.mm.yy hh:nn:ss".
std::string ScheduleDisplayText(const ScheduleEntry& entry);

// The key of the entry at a position: "%d_everyday", "%d_period", "%d_once".
std::string ScheduleKey(size_t index, ScheduleKind kind);

// What one pass of the schedule thread found: the text of the entry due now
// (empty: none) and the text of the next one (empty: none).
struct SchedulePassResult {
    std::string due;
    std::string next;
};

// The list. Its operations lock, so the schedule thread may remove past
// one-time entries while the main thread reads the list; the dialog edits it
// only while no schedule thread runs.
class TSchedule {
public:
    std::vector<ScheduleEntry> Entries() const;
    size_t Size() const;
    bool Empty() const { return Size() == 0; }
    // Appends unless an entry with the same value and kind exists (false).
    bool Add(const ScheduleEntry& entry);
    void RemoveAt(size_t index);
    void Clear();
    void SetEntries(std::vector<ScheduleEntry> entries);

    // Empties the list and reads section "Расписание": every key in file
    // order; a value that is not a 64-bit integer, or -1, skips the key; the
    // part of the key after its first "_" gives the kind ("everyday",
    // "period", without regard to case; anything else is a one-time entry).
    // A periodic entry without a positive period is skipped.
    void Load(const IniFile& ini);
    // Erases the section, then writes "%d_everyday", "%d_period" or
    // "%d_once" per entry in list order.
    void Store(IniFile& ini) const;

    // One walk of the list at local Unix second `now`: stops at the first due
    // entry; a one-time entry at or past its second is removed (and the walk
    // ends). The next entry is the one with the smallest key: seconds to go
    // for every-day and one-time entries, the period for periodic ones.
    SchedulePassResult Pass(int64_t now);

private:
    mutable std::mutex mutex_;
    std::vector<ScheduleEntry> entries_;
};

}  // namespace silotherm
