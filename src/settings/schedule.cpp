/*
 * Builds schedule entries from the dialog's pickers, formats them, stores them under keys "N_kind"
 * and walks them in Pass to find the entry due at a given second and the next one. Each TSchedule
 * method holds the mutex for its whole body; Store copies the list through Entries, so the file is
 * written unlocked. Every-day values are reduced to seconds since midnight, so a value lying on
 * any day works.
 */
#include "schedule.h"

#include <algorithm>
#include <cmath>

#include "inifile.h"
#include "valuetext.h"

namespace silotherm {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// The largest 32-bit integer, used as Pass's starting minimum: a candidate becomes the next entry
// only when its key is below the current minimum.
constexpr int64_t kNoKey = 2147483647;

// C++ % keeps the sign of the dividend; adding b moves the result into 0..b-1. For example,
// FloorMod(-1, 86400) = 86399, which matters because every-day values are negative.
int64_t FloorMod(int64_t a, int64_t b) {
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// Seconds since midnight of an every-day entry.
int64_t TimeOfDaySeconds(int64_t value) { return FloorMod(value - kDayZeroUnixSeconds, kSecondsPerDay); }

std::string FormatUnix(const char* format, int64_t seconds) {
    return FormatDateTime(format, UnixToDateTime(seconds));
}

const char* KeySuffix(ScheduleKind kind) {
    switch (kind) {
        case ScheduleKind::EveryDay: return "everyday";
        case ScheduleKind::Periodic: return "period";
        case ScheduleKind::Once: break;
    }
    return "once";
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        // Only the key side is lowered; every caller passes a lowercase literal as b, so
        // "EveryDay" matches "everyday".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != b[i]) return false;
    }
    return true;
}

int64_t SecondsOfDayFraction(TDateTime dt) {
    // The fraction is taken as absolute, so a negative TDateTime such as -0.25 still gives 0.25 of
    // a day, 21600 s (06:00).
    const double frac = std::fabs(dt - std::trunc(dt));
    // Rounding can reach 86400 for a fraction just below 1 (0.999999 gives 86399.9, rounded to
    // 86400), so the result is capped at 86399 to stay inside the day.
    return std::min<int64_t>(std::llround(frac * kSecondsPerDay), kSecondsPerDay - 1);
}

}  // namespace

ScheduleEntry EveryDayEntry(TDateTime timeOfDay) {
    // For example, 08:30 gives -2209161600 + 30600 = -2209131000.
    return {kDayZeroUnixSeconds + SecondsOfDayFraction(timeOfDay), ScheduleKind::EveryDay};
}

ScheduleEntry PeriodicEntry(int minutes) { return {int64_t{minutes} * 60, ScheduleKind::Periodic}; }

ScheduleEntry OnceEntry(TDateTime date, TDateTime timeOfDay) {
    // std::trunc drops any time part of date; the time of day comes only from timeOfDay.
    return {DateTimeToUnix(std::trunc(date)) + SecondsOfDayFraction(timeOfDay), ScheduleKind::Once};
}

std::string ScheduleDisplayText(const ScheduleEntry& e) {
    switch (e.Kind) {
        case ScheduleKind::EveryDay:
            // The time is rebuilt from TimeOfDaySeconds, so a value from the file that lies on
            // another day still shows its time of day.
            return "Каждый день в " + FormatUnix("hh:nn:ss", kDayZeroUnixSeconds + TimeOfDaySeconds(e.Value));
        case ScheduleKind::Periodic:
            // Integer division: a period from the file that is not a whole number of minutes shows
            // rounded down.
            return "С периодом в " + std::to_string(e.Value / 60) + " мин.";
        case ScheduleKind::Once:
            break;
    }
    // Reached for Once and for any value outside the enum.
    return "Один раз " + FormatUnix("dd.mm.yy hh:nn:ss", e.Value);
}

std::string ScheduleKey(size_t index, ScheduleKind kind) { return std::to_string(index) + "_" + KeySuffix(kind); }

std::vector<ScheduleEntry> TSchedule::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

size_t TSchedule::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool TSchedule::Add(const ScheduleEntry& entry) {
    std::lock_guard lock(mutex_);
    if (std::find(entries_.begin(), entries_.end(), entry) != entries_.end()) return false;
    entries_.push_back(entry);
    return true;
}

void TSchedule::RemoveAt(size_t index) {
    std::lock_guard lock(mutex_);
    if (index < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TSchedule::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void TSchedule::SetEntries(std::vector<ScheduleEntry> entries) {
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
}

void TSchedule::Load(const IniFile& ini) {
    std::vector<ScheduleEntry> read;
    for (const auto& [key, text] : ini.Entries(kScheduleSection)) {
        const auto value = ParseIntegerValue(text);
        if (!value || *value == -1) continue;
        // A key without "_" is compared whole, so a key of just "everyday" still gives an
        // every-day entry.
        const size_t underscore = key.find('_');
        const std::string_view kind =
            underscore == std::string::npos ? std::string_view(key) : std::string_view(key).substr(underscore + 1);
        ScheduleEntry e{*value, ScheduleKind::Once};
        if (EqualsIgnoringCase(kind, "everyday")) e.Kind = ScheduleKind::EveryDay;
        else if (EqualsIgnoringCase(kind, "period")) e.Kind = ScheduleKind::Periodic;
        if (e.Kind == ScheduleKind::Periodic && e.Value <= 0) continue;
        read.push_back(e);
    }
    SetEntries(std::move(read));
}

void TSchedule::Store(IniFile& ini) const {
    const std::vector<ScheduleEntry> entries = Entries();
    // Erasing first drops the keys of entries removed since the last store; indices restart at 0,
    // so keys are renumbered in list order.
    ini.EraseSection(kScheduleSection);
    for (size_t i = 0; i < entries.size(); ++i)
        ini.WriteInteger(kScheduleSection, ScheduleKey(i, entries[i].Kind), entries[i].Value);
}

SchedulePassResult TSchedule::Pass(int64_t now) {
    std::lock_guard lock(mutex_);
    SchedulePassResult out;
    int64_t min = kNoKey;
    // The walk stops once an entry is due, so entries after it take no part in choosing next.
    for (size_t i = 0; i < entries_.size() && out.due.empty(); ++i) {
        const ScheduleEntry& e = entries_[i];
        switch (e.Kind) {
            case ScheduleKind::EveryDay: {
                // t is today's occurrence: midnight of now plus the entry's seconds of day. At
                // 10:00:00 with an 08:30 entry, t is 1.5 h earlier, so it moves to tomorrow and
                // its key is 22.5 h = 81000 s.
                int64_t t = now - FloorMod(now, kSecondsPerDay) + TimeOfDaySeconds(e.Value);
                if (now == t) {
                    out.due = ScheduleDisplayText(e);
                } else {
                    if (now > t) t += kSecondsPerDay;
                    if (t - now < min) {
                        min = t - now;
                        out.next = ScheduleDisplayText(e);
                    }
                }
                break;
            }
            case ScheduleKind::Periodic: {
                const int64_t p = e.Value;
                if (p <= 0) break;  // not from the dialog; no period to count
                // r is 0 when now is a multiple of the period counted from Unix second 0 of local
                // time, so a 15-minute period falls due at :00, :15, :30 and :45; now + p - r is
                // the next such multiple.
                const int64_t r = FloorMod(now, p);
                if (r == 0) {
                    out.due = ScheduleDisplayText(e) + " - " + FormatUnix("dd.mm hh:nn:ss", now);
                } else if (p < min) {
                    // The key of a periodic entry is its period, not the time to go.
                    min = p;
                    const int64_t t = now + p - r;
                    out.next = "Периодический " + FormatUnix("dd.mm", t) + " в " + FormatUnix("hh:nn:ss", t);
                }
                break;
            }
            case ScheduleKind::Once: {
                const int64_t v = e.Value;
                if (now == v) out.due = ScheduleDisplayText(e);
                if (now >= v) {
                    // Erasing shifts the later entries down one index, which is why the walk ends
                    // here rather than going on with i. A past entry is dropped with an empty due,
                    // and next keeps what was found before it.
                    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
                    return out;
                }
                // The same as v - now < min, written without the subtraction on the left.
                if (v < now + min) {
                    min = v - now;
                    out.next = ScheduleDisplayText(e);
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace silotherm
