#include "plant/averaging.h"

#include <cmath>
#include <string>

#include "common/errors.h"

namespace silotherm {

void CheckAveragingPeriod(int minutes) {
    if (minutes < 0 || minutes > kMaxAveragingPeriod)
        throw EConvertError("Период усреднения " + std::to_string(minutes) +
                            " мин. недопустим: он должен быть от 0 до 1439 минут (меньше суток)");
}

int64_t DateTimeToMs(TDateTime t) {
    const double ms = std::nearbyint(t * static_cast<double>(kMSecsPerDay));
    // Beyond any calendar: saturate instead of an undefined conversion.
    if (!(ms > -9.2e18)) return std::isnan(ms) ? 0 : INT64_MIN;
    if (ms >= 9.2e18) return INT64_MAX;
    return static_cast<int64_t>(ms);
}

AveragingWindows::AveragingWindows(int minutes, TDateTime firstTime)
    : originMs_(DateTimeToMs(std::trunc(firstTime))), lengthMs_(int64_t{minutes} * 60000) {
    if (lengthMs_ <= 0) lengthMs_ = 60000;
}

int64_t AveragingWindows::IndexOf(TDateTime t) const {
    const int64_t ms = DateTimeToMs(t);
    if (ms <= originMs_) return 0;
    // (ms - origin) in (kL, (k+1)L] belongs to window k.
    const uint64_t d = static_cast<uint64_t>(ms) - static_cast<uint64_t>(originMs_);
    return static_cast<int64_t>((d - 1) / static_cast<uint64_t>(lengthMs_));
}

TDateTime AveragingWindows::EndOf(int64_t w) const {
    // In doubles: exact for any calendar date (far below 2^53 ms), and no
    // overflow for a time beyond the calendar.
    return (static_cast<double>(originMs_) + static_cast<double>(w + 1) * static_cast<double>(lengthMs_)) /
           static_cast<double>(kMSecsPerDay);
}

}  // namespace silotherm
