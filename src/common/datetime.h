// The system's date-time: days since 30.12.1899 as a double, local wall-clock
// time, fraction = time of day. No time-zone conversion happens anywhere; Unix
// seconds here are "local seconds since 1970-01-01 00:00".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "notation.h"

namespace silotherm {

using TDateTime = double;

inline constexpr double kUnixDateDelta = 25569.0;  // 01.01.1970 as a day number
inline constexpr int64_t kMSecsPerDay = 86400000;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 7;  // 1 = Sunday ... 7 = Saturday
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False (and out untouched) for a date or time that does not exist.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int msec, TDateTime& out);
// Throw EConvertError for a date or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec);

// Rounds to the nearest millisecond (halves to even); the time of day of a
// negative value is taken from its absolute fraction, as the day number count does.
DateTimeParts DecodeDateTime(TDateTime dt);
int DayOfWeek(TDateTime dt);  // 1 = Sunday ... 7 = Saturday

// (dt - 25569) * 86400 rounded to the nearest second, halves to even.
int64_t DateTimeToUnix(TDateTime dt);
TDateTime UnixToDateTime(int64_t seconds);

// The present local wall-clock time with milliseconds.
TDateTime Now();

// The moment with its milliseconds cut off (06:59:59.600 is 06:59:59), built
// as the data file's reader builds a date-time read back, so that a point
// stored at it reads back as the very same value.
TDateTime WholeSeconds(TDateTime dt);

// Formats with the letters: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes
// right after h/hh), yy yyyy, h hh, n nn, s ss, z zzz, t tt, "/" ":" (the
// notation's separators), c, and '…' or "…" literal text; any other character
// is copied. Hours are always on the 24-hour clock: "am/pm" and "a/p" are
// copied as text.
std::string FormatDateTime(std::string_view format, TDateTime dt,
                           const Notation& notation = ProgramNotation());

}  // namespace silotherm
