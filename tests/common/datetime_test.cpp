/*
 * Tests the date and time helpers. A TDateTime is a day number whose whole part counts days from
 * 30.12.1899 (day 0) and whose fraction is the time of day. The tests cover encoding and decoding,
 * refusal of impossible dates, weekday numbering, conversion to and from Unix seconds, format
 * letters, and decimal notation that ignores the C locale. They also cover values no calendar
 * holds, which must neither overflow nor crash.
 */
#include "common/datetime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <iostream>

#include "common/errors.h"

using namespace silotherm;

TEST(DateTime, EncodeDecodeRoundTrip) {
    struct Case {
        int y, m, d, h, n, s, z;
        double expectedDay;  // whole day number, -1 = don't check
    };
    // 01.01.1970 is day 25569, and 29.02.2000 checks a leap day. 1600 and 9999 are only
    // round-tripped, as a check of the range's ends.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0},       {1970, 1, 1, 0, 0, 0, 0, 25569},
        {2000, 2, 29, 23, 59, 59, 999, 36585}, {2025, 1, 5, 14, 7, 9, 250, 45662},
        {1600, 3, 1, 12, 0, 0, 0, -1},       {9999, 12, 31, 23, 59, 59, 999, -1},
    };
    for (const auto& c : cases) {
        TDateTime dt = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.z);
        if (c.expectedDay >= 0) {
            EXPECT_EQ(std::trunc(dt), c.expectedDay) << c.y;
        }
        DateTimeParts p = DecodeDateTime(dt);
        EXPECT_EQ(p.year, c.y);
        EXPECT_EQ(p.month, c.m);
        EXPECT_EQ(p.day, c.d);
        EXPECT_EQ(p.hour, c.h);
        EXPECT_EQ(p.minute, c.n);
        EXPECT_EQ(p.second, c.s);
        EXPECT_EQ(p.msec, c.z) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(DateTime, RejectsDatesThatDoNotExist) {
    // out starts at 123 and is still 123 after five failures, so a failing Try call leaves its
    // output untouched. 2023 is not a leap year; month 13, month 0, hour 24 and second 60 do not
    // exist.
    TDateTime out = 123;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, out));
    EXPECT_FALSE(TryEncodeDate(2025, 13, 1, out));
    EXPECT_FALSE(TryEncodeDate(2025, 0, 1, out));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, out));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, out));
    EXPECT_EQ(out, 123);
    // The throwing form reports the same invalid input with EConvertError where the Try form
    // returns false.
    EXPECT_THROW(EncodeDate(2025, 2, 30), EConvertError);
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, out));
}

TEST(DateTime, DayOfWeekSundayIsOne) {
    EXPECT_EQ(DayOfWeek(EncodeDate(2025, 1, 5)), 1);   // Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2025, 1, 11)), 7);  // Saturday
    // Day 0 (30.12.1899) is a Saturday, so 7. Six days earlier, 24.12.1899, is a Sunday, so 1.
    EXPECT_EQ(DayOfWeek(0), 7);                        // 30.12.1899
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);
}

TEST(DateTime, NegativeDayNumbersKeepTheirTimeOfDay) {
    // A day number before 1899 carries its time of day as a positive fraction.
    DateTimeParts p = DecodeDateTime(-1.25);
    // -1.25 decodes as day -1, which is 29.12.1899, plus a quarter day: 0.25 × 24 = 6 o'clock.
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 6);
    EXPECT_EQ(DecodeDateTime(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)).hour, 6);
}

TEST(DateTime, UnixSecondsRoundHalfToEven) {
    // Day 25569 is the Unix epoch, and each further day adds 86400 seconds.
    EXPECT_EQ(DateTimeToUnix(25569.0), 0);
    EXPECT_EQ(DateTimeToUnix(25570.0), 86400);
    // 1/256 of a day is exactly 337.5 s, 3/256 exactly 1012.5 s.
    EXPECT_EQ(DateTimeToUnix(25569.0 + 1.0 / 256), 338);
    EXPECT_EQ(DateTimeToUnix(25569.0 + 3.0 / 256), 1012);
    EXPECT_EQ(DateTimeToUnix(25569.0 - 1.0), -86400);
    EXPECT_DOUBLE_EQ(UnixToDateTime(86400), 25570.0);
    TDateTime t = EncodeDateTime(2025, 6, 1, 10, 20, 30, 0);
    // t has whole seconds, so a trip through Unix seconds returns it to within 1e-9 of a day.
    EXPECT_NEAR(UnixToDateTime(DateTimeToUnix(t)), t, 1e-9);
}

TEST(DateTime, FormatLetters) {
    const TDateTime t = EncodeDateTime(2025, 1, 5, 4, 7, 9, 25);
    struct Case {
        const char* fmt;
        const char* expected;
    };
    // Both "m" after an hour and "n" give the minute. "z" gives the milliseconds unpadded. "t" is
    // hours and minutes, "tt" adds seconds. Quoted text is copied as it stands, and "/" still
    // prints as ".".
    const Case cases[] = {
        {"d.m.yy", "5.1.25"},
        {"dd/mm/yyyy", "05.01.2025"},
        {"ddddd", "05.01.2025"},
        {"hh:mm:ss", "04:07:09"},  // m right after hh is the minute
        {"h:n:s", "4:7:9"},
        {"hh:nn:ss.zzz", "04:07:09.025"},
        {"z", "25"},
        {"t", "04:07"},
        {"tt", "04:07:09"},
        {"ddddd hh:mm:ss.zzz : ", "05.01.2025 04:07:09.025 : "},
        {"'Дата' dd", "Дата 05"},
        {"\"hh\" hh", "hh 04"},
        {"Дата резидента : ddddd t", "Дата резидента : 05.01.2025 04:07"},
        {"mmmm", "Январь"},
        {"ddd", "Вс"},
        {"c", "05.01.2025 04:07:09"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.fmt, t), c.expected) << c.fmt;
    // "c" leaves out a midnight time, and an empty format behaves like "c".
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2025, 1, 5)), "05.01.2025");
    EXPECT_EQ(FormatDateTime("", t), "05.01.2025 04:07:09");
}

TEST(Notation, ProgramUsesCommaMachineUsesPointWhateverTheLocale) {
    // A GUI toolkit switches the C library to the workstation's locale; the
    // notation must not follow it.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Whether or not a Russian numeric locale exists, the same results are expected.
    const bool russian = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
    EXPECT_EQ(FormatFixed(-5.5, 2, 5, ProgramNotation()), "-5,50");
    EXPECT_EQ(FormatFixed(12.345, 1, 5, MachineNotation()), " 12.3");
    // The width is a minimum: 2.5 with no decimals rounds to even and is padded to "  2", while
    // 1e20 prints in full past width 5.
    EXPECT_EQ(FormatFixed(2.5, 0, 3, MachineNotation()), "  2");  // halves to even, as printf
    EXPECT_EQ(FormatFixed(1e20, 1, 5, MachineNotation()), "100000000000000000000.0");
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!russian) std::cout << "(no ru_RU locale here; checked in the C locale only)\n";
}

TEST(DateTime, ValuesNoCalendarHoldsDoNotOverflow) {
    // For every one of these values the year decodes as 1899. Conversion to Unix seconds and
    // formatting are called only to show that they return.
    for (double dt : {1e300, -1e300, 3e6, -7e5, std::nan(""), HUGE_VAL}) {
        DateTimeParts p = DecodeDateTime(dt);
        EXPECT_EQ(p.year, 1899) << dt;
        (void)DateTimeToUnix(dt);
        (void)FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", dt);
    }
    // Unix seconds saturate at the int64 limits.
    EXPECT_EQ(DateTimeToUnix(1e300), INT64_MAX);
    EXPECT_EQ(DateTimeToUnix(-1e300), INT64_MIN);
    // The calendar's ends, 31.12.9999 at noon and 01.01.0001, still decode normally.
    EXPECT_EQ(DecodeDateTime(EncodeDate(9999, 12, 31) + 0.5).year, 9999);
    EXPECT_EQ(DecodeDateTime(EncodeDate(1, 1, 1)).year, 1);
}
