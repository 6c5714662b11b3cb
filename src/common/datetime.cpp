/*
 * Converts between calendar dates and the day-number date-time, whose whole part counts days from
 * 30.12.1899 and whose fraction is the time of day, and formats such values with letter codes.
 * Encoding adds 25569 to the day count from DaysFromCivil, moving its 1970 epoch to 1899. Decoding
 * rounds to whole milliseconds, then splits off days for CivilFromDays and the remainder for the
 * time. FormatDateTime decodes once, and FormatInto walks the format, recursing into the
 * notation's own date and time formats for the c, t and long d codes.
 */
#include "datetime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "errors.h"

namespace silotherm {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (any year).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are shifted to begin in March so the leap day falls at the end of a year, and 400-year
    // eras of 146097 days carry the Gregorian rule. For 1970-01-01: y=1969, era 4, yoe 369, doy
    // 306, doe 135080, and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// This is the inverse of DaysFromCivil: z counts days from 1970-01-01 and is shifted so day 0 is 1
// March of year 0. mp counts months from March, so January and February (mp 10 and 11) belong to
// the following year, which the last line adds.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

const char* const kShortMonth[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                     "июл", "авг", "сен", "окт", "ноя", "дек"};
const char* const kLongMonth[12] = {"Январь", "Февраль", "Март",     "Апрель",
                                    "Май",    "Июнь",    "Июль",     "Август",
                                    "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const kShortDay[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
const char* const kLongDay[7] = {"воскресенье", "понедельник", "вторник", "среда",
                                 "четверг",     "пятница",     "суббота"};

// %0* pads to at least digits places and never truncates. 7 with 2 digits gives 07, 2024 with 2
// digits stays 2024, and 1 digit adds no padding.
void AppendNumber(std::string& out, int value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", digits, value);
    out += buf;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

void FormatInto(std::string& out, std::string_view fmt, const DateTimeParts& p,
                TDateTime dt, const Notation& n, int depth) {
    if (depth > 2) return;  // a short date format that names itself
    // Holds the last date or time code seen, so that m and mm right after h or hh mean minutes.
    // Separators and literal text do not reset it, so in hh:mm the mm still follows H.
    char lastToken = ' ';
    size_t i = 0;
    while (i < fmt.size()) {
        const char c = fmt[i];
        const char u = Upper(c);
        size_t count = 1;
        // Extends count over the following letters that equal c when case is ignored, so Dd is one
        // run of two.
        auto countRun = [&]() {
            while (i + count < fmt.size() && Upper(fmt[i + count]) == u) ++count;
        };
        switch (u) {
            case '\'':
            case '"': {
                // Text up to the matching quote is copied, and an unclosed quote takes the rest of
                // the format. The continue skips the i += count at the end of the loop.
                size_t j = i + 1;
                while (j < fmt.size() && fmt[j] != c) ++j;
                out.append(fmt.substr(i + 1, j - i - 1));
                i = (j < fmt.size()) ? j + 1 : j;
                continue;
            }
            case 'Y':
                countRun();
                // yy gives the last two digits (2024 gives 24); three or more letters give the
                // full year padded to four.
                if (count <= 2)
                    AppendNumber(out, p.year % 100, 2);
                else
                    AppendNumber(out, p.year, 4);
                break;
            case 'M':
                countRun();
                // An m run of three or more is always a month name, even right after h.
                if (lastToken == 'H' && count <= 2) {
                    AppendNumber(out, p.minute, count == 1 ? 1 : 2);
                } else if (count <= 2) {
                    AppendNumber(out, p.month, count == 1 ? 1 : 2);
                } else if (count == 3) {
                    // p.month and p.dayOfWeek are 1-based, hence the -1 into the name tables,
                    // which start with January and with Sunday.
                    out += kShortMonth[p.month - 1];
                } else {
                    out += kLongMonth[p.month - 1];
                }
                break;
            case 'D':
                countRun();
                if (count <= 2)
                    AppendNumber(out, p.day, count == 1 ? 1 : 2);
                else if (count == 3)
                    out += kShortDay[p.dayOfWeek - 1];
                else if (count == 4)
                    out += kLongDay[p.dayOfWeek - 1];
                else if (count == 5)
                    FormatInto(out, n.shortDateFormat, p, dt, n, depth + 1);
                else
                    FormatInto(out, n.longDateFormat, p, dt, n, depth + 1);
                break;
            case 'H':
                countRun();
                AppendNumber(out, p.hour, count == 1 ? 1 : 2);
                break;
            case 'N':
                countRun();
                AppendNumber(out, p.minute, count == 1 ? 1 : 2);
                break;
            case 'S':
                countRun();
                AppendNumber(out, p.second, count == 1 ? 1 : 2);
                break;
            case 'Z':
                countRun();
                // z and zz print milliseconds unpadded (5 stays 5); zzz pads to three (005).
                AppendNumber(out, p.msec, count < 3 ? 1 : 3);
                break;
            case 'T':
                countRun();
                FormatInto(out, count == 1 ? n.shortTimeFormat : n.longTimeFormat, p, dt, n,
                           depth + 1);
                break;
            case 'C':
                // c takes no run, so cc prints the date twice. The time is added only when the
                // value is not exactly midnight.
                FormatInto(out, n.shortDateFormat, p, dt, n, depth + 1);
                if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0) {
                    out += ' ';
                    FormatInto(out, n.longTimeFormat, p, dt, n, depth + 1);
                }
                break;
            case '/':
                out += n.dateSeparator;
                break;
            case ':':
                out += n.timeSeparator;
                break;
            default:
                out += c;
                break;
        }
        // Only the code letters update lastToken, and count is 1 for every other character.
        if (u == 'H' || u == 'N' || u == 'S' || u == 'Z' || u == 'Y' || u == 'D' || u == 'M' ||
            u == 'T' || u == 'C')
            lastToken = u;
        i += count;
    }
}

}  // namespace

// 1900 is not a leap year; 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Zero for a bad month makes TryEncodeDate reject every day of it.
    if (month < 1 || month > 12) return 0;
    return kDays[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // For example, 1970-01-01 is day 0 from DaysFromCivil, so it encodes as 25569.
    out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                            static_cast<unsigned>(day)) +
                              25569);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    // For example, 12:00:00.000 is 43200000 ms, half of kMSecsPerDay, giving 0.5.
    out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) /
          static_cast<double>(kMSecsPerDay);
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int msec, TDateTime& out) {
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t))
        return false;
    // A time of day always counts forward from midnight, also before 1899.
    out = d >= 0 ? d + t : d - t;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime out = 0;
    if (!TryEncodeDate(year, month, day, out))
        throw EConvertError("Недопустимый аргумент для кодирования даты");
    return out;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime out = 0;
    if (!TryEncodeTime(hour, minute, second, msec, out))
        throw EConvertError("Недопустимый аргумент для кодирования времени");
    return out;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec) {
    TDateTime d = EncodeDate(year, month, day);
    TDateTime t = EncodeTime(hour, minute, second, msec);
    // Same sign rule as TryEncodeDateTime, but a bad part throws from EncodeDate or EncodeTime.
    return d >= 0 ? d + t : d - t;
}

DateTimeParts DecodeDateTime(TDateTime dt) {
    DateTimeParts p;
    // Beyond the years 1..9999 there is no calendar date to give (and the
    // millisecond count would not fit): such a value decodes as day 0.
    if (!std::isfinite(dt) || dt > 2958466.0 || dt < -693594.0) return p;
    // The whole value is rounded to milliseconds before it is split, so 0.99999999999 carries into
    // day 1 at 00:00 instead of ending just before midnight.
    const int64_t total = static_cast<int64_t>(std::nearbyint(dt * static_cast<double>(kMSecsPerDay)));
    // Division truncates toward zero and the remainder is taken by magnitude, mirroring the
    // encoding. For -1.25, total is -108000000, days is -1 and ms is 21600000, which decodes as
    // 29.12.1899 06:00.
    const int64_t days = total / kMSecsPerDay;
    int64_t ms = total % kMSecsPerDay;
    if (ms < 0) ms = -ms;
    CivilFromDays(days - 25569, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    // 30.12.1899 was a Saturday.
    int64_t w = (days % 7 + 7) % 7;  // 0 = Saturday
    p.dayOfWeek = static_cast<int>((w + 6) % 7) + 1;
    return p;
}

int DayOfWeek(TDateTime dt) { return DecodeDateTime(dt).dayOfWeek; }

int64_t DateTimeToUnix(TDateTime dt) {
    // For example, 25570.5 is 1.5 days after the epoch, which is 129600 seconds.
    const double seconds = std::nearbyint((dt - kUnixDateDelta) * 86400.0);
    // Saturate instead of overflowing on values no calendar holds.
    if (std::isnan(seconds)) return 0;
    // 9.2e18 lies just below INT64_MAX (about 9.223e18), so every value that reaches the cast
    // fits.
    if (seconds >= 9.2e18) return INT64_MAX;
    if (seconds <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(seconds);
}

TDateTime UnixToDateTime(int64_t seconds) {
    // For example, 86400 gives 25570.0, which is 02.01.1970 00:00.
    return static_cast<double>(seconds) / 86400.0 + kUnixDateDelta;
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    TDateTime out = 0;
    // A leap second (tm_sec 60) is clamped to 59 because TryEncodeTime rejects 60. tv_nsec /
    // 1000000 gives 0..999 milliseconds.
    TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                      static_cast<int>(ts.tv_nsec / 1000000), out);
    return out;
}

TDateTime WholeSeconds(TDateTime dt) {
    const DateTimeParts p = DecodeDateTime(dt);
    TDateTime out = dt;
    // The decoded parts are already rounded to the millisecond, and passing 0 for msec drops that
    // millisecond.
    TryEncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, 0, out);
    return out;
}

std::string FormatDateTime(std::string_view format, TDateTime dt, const Notation& notation) {
    std::string out;
    out.reserve(format.size() + 8);
    const DateTimeParts p = DecodeDateTime(dt);
    // An empty format means the full date and time, as "c".
    FormatInto(out, format.empty() ? std::string_view("c") : format, p, dt, notation, 0);
    return out;
}

}  // namespace silotherm
