#include <gtest/gtest.h>

#include "common/datetime.h"
#include "common/errors.h"
#include "protocol/ft3time.h"

using namespace silotherm;

TEST(Ft3Time, WritesTheStampWithTheDayOfWeek) {
    // Sunday 5 January 2025 14:07:09.250: 9250 ms, day 5 + 32 * 1.
    const TDateTime dt = EncodeDateTime(2025, 1, 5, 14, 7, 9, 250);
    EXPECT_EQ(EncodeTime2a(dt), (Time2a{0x22, 0x24, 0x07, 0x0E, 0x25, 0x01, 0x19}));
    // Saturday carries 7 in the top bits: 7 * 32 + 11 = 0xEB.
    EXPECT_EQ(EncodeTime2a(EncodeDateTime(2025, 1, 11, 0, 0, 0, 0))[4], 0xEB);
}

TEST(Ft3Time, ReadsBackWhatItWritesIgnoringFlagBits) {
    const TDateTime dt = EncodeDateTime(2031, 12, 31, 23, 59, 59, 999);
    Time2a stamp = EncodeTime2a(dt);
    EXPECT_DOUBLE_EQ(Time2aToDateTime(stamp), dt);
    // Invalid/summer-time flags of the minute and hour octets, the
    // reserved bits of the month and the top bit of the year are not read.
    stamp[2] |= 0xC0;
    stamp[3] |= 0xE0;
    stamp[5] |= 0xF0;
    stamp[6] |= 0x80;
    EXPECT_DOUBLE_EQ(Time2aToDateTime(stamp), dt);
}

TEST(Ft3Time, ZeroStampIsNoTimeAndImpossibleDatesFail) {
    EXPECT_EQ(Time2aToDateTime(Time2a{}), 0.0);
    const Time2a month13{0, 0, 0, 0, 1, 13, 25};
    const Time2a minute60{0, 0, 60, 0, 1, 1, 25};
    const Time2a ms60000{0x60, 0xEA, 0, 0, 1, 1, 25};
    const Time2a day0{0, 0, 0, 0, 0, 1, 25};
    for (const auto& s : {month13, minute60, ms60000, day0})
        EXPECT_THROW(Time2aToDateTime(s), EConvertError);
}

TEST(Ft3Time, DecodesAtAPositionInBothFormsAndNeverPastTheBuffer) {
    const ByteBuffer b{0xFF, 0x22, 0x24, 0x07, 0x0E, 0x25, 0x01, 0x19};
    EXPECT_DOUBLE_EQ(DecodeTime_2a(b, 1, true), EncodeDateTime(2025, 1, 5, 14, 7, 9, 250));
    // Short form: minute, hour, day, month, year; seconds are 0.
    EXPECT_DOUBLE_EQ(DecodeTime_2a(b, 3, false), EncodeDateTime(2025, 1, 5, 14, 7, 0, 0));
    EXPECT_EQ(DecodeTime_2a(ByteBuffer(5, 0), 0, false), 0.0);
    EXPECT_THROW(DecodeTime_2a(b, 2, true), EShareFT3Exception);
    EXPECT_THROW(DecodeTime_2a(b, 4, false), EShareFT3Exception);
}
