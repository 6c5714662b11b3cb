/*
 * Tests GetEvntDT, which decodes one event record at a given offset of a buffer into an object
 * whose class depends on the event code. A record is 20 octets in the long form and 8 in the short
 * form. The tests cover the field layout, time decoding, IsA answers up the class tree, and
 * refusal of the short form for long-only codes, which comes before the length check. They also
 * cover bounds failures, clearing of the buffer on success when the third argument asks for it,
 * tele-control description text, and the name and length helpers.
 */
#include <gtest/gtest.h>

#include "common/datetime.h"
#include "common/errors.h"
#include "protocol/ft3event.h"

using namespace silotherm;

namespace {

// A long record: code, attribute, channel 0x0102, stamp of Sunday 5 January
// 2025 14:07:09.250, value16 0x0BB8 (3000), value8 0x44, the given data.
ByteBuffer LongRecord(uint8_t code, std::array<uint8_t, 6> data = {1, 2, 3, 4, 5, 6}) {
    // Octets 4 and 5 read low first give 0x2422 = 9250, that is 9 s 250 ms, followed by minute 7,
    // hour 14 and day 5. Month sits at 9 and year 0x19 = 25 at 10. Value16 is 0x0BB8 at 11 and 12,
    // and Value8 is at 13.
    ByteBuffer r{code, 0xC5, 0x02, 0x01, 0x22, 0x24, 0x07, 0x0E, 0x25, 0x01,
                 0x19, 0xB8, 0x0B, 0x44, 0,    0,    0,    0,    0,    0};
    std::copy(data.begin(), data.end(), r.begin() + 14);
    return r;
}

// Takes the buffer by value so the caller's bytes stay untouched, and never asks for freeing. It
// returns a fixed marker when no exception is raised.
std::string MessageOf(ByteBuffer b, uint8_t o, bool isLong) {
    try {
        GetEvntDT(b, o, false, isLong);
    } catch (const EShareFT3Exception& e) {
        return e.what();
    }
    return "no failure";
}

}  // namespace

TEST(Ft3Event, LongRecordFields) {
    // Two filler octets make the record start at offset 2, which checks that all fields are read
    // relative to that offset.
    ByteBuffer b{0xEE, 0xEE};  // the record starts at 2
    const ByteBuffer rec = LongRecord(160);
    b.insert(b.end(), rec.begin(), rec.end());
    auto ev = GetEvntDT(b, 2, false, true);
    EXPECT_STREQ(ev->ClassName(), "TEvOneTIT");
    EXPECT_TRUE(ev->IsLong);
    EXPECT_EQ(ev->EventCode, 160);
    EXPECT_EQ(ev->Attr, 0xC5);
    EXPECT_EQ(ev->Channel, 0x0102);
    EXPECT_DOUBLE_EQ(ev->EventTime, EncodeDateTime(2025, 1, 5, 14, 7, 9, 250));
    EXPECT_EQ(ev->Value16, 3000);
    EXPECT_EQ(ev->Value8, 0x44);
    EXPECT_EQ(ev->Raw4, (std::array<uint8_t, 4>{0x19, 0xB8, 0x0B, 0x44}));
    EXPECT_EQ(ev->Data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(b.size(), 22u);  // not asked to free it
}

TEST(Ft3Event, ShortRecordFields) {
    ByteBuffer b{128, 0xC5, 0x34, 0x12, 9, 8, 7, 6};
    const TDateTime before = Now();
    auto ev = GetEvntDT(b, 0, true, false);
    EXPECT_STREQ(ev->ClassName(), "TEvTC128");
    EXPECT_FALSE(ev->IsLong);
    // The short form keeps only the top two bits of the attribute, so 0xC5 >> 6 = 3. Its four data
    // octets are padded to six, and it carries no stamp, value or raw octets.
    EXPECT_EQ(ev->Attr, 3);  // only bits 6-7 of 0xC5
    EXPECT_EQ(ev->Channel, 0x1234);
    EXPECT_EQ(ev->Data, (std::vector<uint8_t>{9, 8, 7, 6, 0, 0}));
    EXPECT_EQ(ev->Value16, 0);
    EXPECT_EQ(ev->Value8, 0);
    EXPECT_EQ(ev->Raw4, (std::array<uint8_t, 4>{}));
    EXPECT_GE(ev->EventTime, before);  // the moment it was made
    EXPECT_TRUE(b.empty());            // freed on success
}

TEST(Ft3Event, UndecodableStampGivesTimeZero) {
    ByteBuffer b = LongRecord(1);
    // An impossible month does not throw; the event simply gets time 0.
    b[9] = 13;  // month 13
    EXPECT_EQ(GetEvntDT(b, 0, false, true)->EventTime, 0.0);
}

TEST(Ft3Event, AddedFieldsOfRestartAndClockSet) {
    ByteBuffer b = LongRecord(0);
    auto ev0 = GetEvntDT(b, 0, false, true);
    ASSERT_TRUE(ev0->IsA("TEv00"));
    // Index12 is octet 12 minus one, so 0x0B - 1 = 10. TEv09 adds Value11 from octet 11 and holds
    // seven data entries.
    EXPECT_EQ(static_cast<TEv00&>(*ev0).Index12, 0x0B - 1);

    b[0] = 9;
    auto ev9 = GetEvntDT(b, 0, false, true);
    ASSERT_TRUE(ev9->IsA("TEv09"));
    const auto& clock = static_cast<TEv09&>(*ev9);
    EXPECT_EQ(clock.Index12, 0x0B - 1);
    EXPECT_EQ(clock.Value11, 0xB8);
    EXPECT_EQ(clock.Data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0}));

    // A short record has no octet 12: nothing is read behind its 8 octets.
    ByteBuffer s{9, 0, 0, 0, 1, 2, 3, 4};
    auto ev9s = GetEvntDT(s, 0, false, false);
    // These fields fall back to -1 and 0 when the record has no octets 11 and 12.
    EXPECT_EQ(static_cast<TEv09&>(*ev9s).Index12, -1);
    EXPECT_EQ(static_cast<TEv09&>(*ev9s).Value11, 0);
    EXPECT_EQ(ev9s->Data.size(), 7u);
}

TEST(Ft3Event, CodesChooseTheClassAndTheTreeAnswersIsA) {
    // Codes without a class of their own, such as 14, 162, 199 and 255, come back as the base
    // TEventFT3.
    const std::pair<uint8_t, const char*> cases[] = {
        {0, "TEv00"},        {13, "TEv13"},          {14, "TEventFT3"},  {18, "TEv18"},
        {32, "TEv32"},       {136, "TEvTII136"},     {141, "TEvTII141"}, {158, "TEvTIT158"},
        {159, "TEvTIT159"},  {160, "TEvOneTIT"},     {161, "TEv161"},    {162, "TEventFT3"},
        {163, "TEvTIT163"},  {168, "TEvTU168"},      {177, "TEvNotAcive"}, {184, "TEv184"},
        {192, "TEv192"},     {198, "TEv198"},        {199, "TEventFT3"}, {255, "TEventFT3"},
    };
    for (auto [code, name] : cases) {
        ByteBuffer b = LongRecord(code);
        EXPECT_STREQ(GetEvntDT(b, 0, false, true)->ClassName(), name) << int(code);
    }
    // IsA holds for each listed ancestor of code 194 and fails for classes on other branches.
    ByteBuffer b = LongRecord(194);
    auto ev = GetEvntDT(b, 0, false, true);
    for (const char* up : {"TEv194", "TEvSEVCD", "TEvTII136", "TEvLongPack", "TEventFT3"})
        EXPECT_TRUE(ev->IsA(up)) << up;
    for (const char* other : {"TEvBMRZ", "TEv161", "TEvSystem", "TEv19"})
        EXPECT_FALSE(ev->IsA(other)) << other;
    // Code 168 is built as a kind of TEvTU169.
    b = LongRecord(168);
    EXPECT_TRUE(GetEvntDT(b, 0, false, true)->IsA("TEvTU169"));
}

TEST(Ft3Event, LongOnlyCodesRefuseTheShortFormBeforeTheLengthCheck) {
    // Codes 136, 141, 159 and 197 all give the message that names 136; only 161 names its own
    // code.
    const std::pair<uint8_t, const char*> cases[] = {
        {136, "Событие 136 типа не поддерживает короткий формат"},
        {141, "Событие 136 типа не поддерживает короткий формат"},
        {159, "Событие 136 типа не поддерживает короткий формат"},
        {197, "Событие 136 типа не поддерживает короткий формат"},
        {161, "Событие 161 типа не поддерживает короткий формат"},
    };
    for (auto [code, message] : cases) {
        // One octet only: the format failure still comes first.
        EXPECT_EQ(MessageOf({code}, 0, false), message) << int(code);
        EXPECT_EQ(MessageOf(LongRecord(code), 0, true), "no failure");
    }
    // Code 176 sits under TEvLongPack but has a short form.
    EXPECT_EQ(MessageOf({176, 0, 0, 0, 0, 0, 0, 0}, 0, false), "no failure");
}

TEST(Ft3Event, ABufferEndingInsideTheRecordFailsAndIsKept) {
    const char* kNoData = "Нет данных для формирования события";
    ByteBuffer rec = LongRecord(1);
    rec.pop_back();  // 19 octets
    EXPECT_EQ(MessageOf(rec, 0, true), kNoData);
    // At offset 2, a short record needs octets up to 10, but only 9 are present.
    EXPECT_EQ(MessageOf({1, 0, 0, 0, 0, 0, 0, 0, 0}, 2, false), kNoData);  // needs o + 8
    EXPECT_EQ(MessageOf({1, 0, 0}, 5, false), kNoData);                    // o past the end
    EXPECT_EQ(MessageOf({}, 0, true), kNoData);

    // When decoding fails, the buffer is kept even if freeing was asked for, whether the failure
    // is a length or a format one.
    ByteBuffer b = rec;
    EXPECT_THROW(GetEvntDT(b, 0, true, true), EShareFT3Exception);
    EXPECT_EQ(b, rec);  // freeing happens only on success
    b = {136, 0, 0};
    EXPECT_THROW(GetEvntDT(b, 0, true, false), EShareFT3Exception);
    EXPECT_EQ(b.size(), 3u);
}

TEST(Ft3Event, TeleControlDescriptions) {
    // Channel 12 comes from octets 2 and 3. d[0] = 1 reads as Вкл, the high bit of d[1] marks the
    // error, and d[2] = 0x85 gives "during" plus output 5. d[3..5] render as Port 3, Addr 7,
    // Channel 298.
    ByteBuffer b = LongRecord(169, {0x01, 0x80, 0x85, 0x07, 0x2A, 0x31});
    b[2] = 0x0C;  // channel 12
    b[3] = 0x00;
    auto ev = GetEvntDT(b, 0, false, true);
    const auto& tu169 = static_cast<const TEvTU169&>(*ev);
    EXPECT_EQ(tu169.GetDescription(),
              "Процедура  Вкл, Канал=   12 (Порт: 3, Адр:   7, Канал: 298)"
              " (ошибка=\"Да \", во время ТУ=\"Да \", № выхода=  5)");

    // Code 168 prints only the action and channel part, without the bracketed flags.
    b[0] = 168;
    auto ev168 = GetEvntDT(b, 0, false, true);
    const auto& tu168 = static_cast<const TEvTU169&>(*ev168);  // virtual through the base
    EXPECT_EQ(tu168.GetDescription(), "Процедура  Вкл, Канал=   12 (Порт: 3, Адр:   7, Канал: 298)");

    // No slave device when d[4] is 0; other actions and the "Нет" words.
    b = LongRecord(169, {0x02, 0x00, 0x3F, 0x07, 0x00, 0x31});
    EXPECT_EQ(static_cast<const TEvTU169&>(*GetEvntDT(b, 0, false, true)).GetDescription(),
              "Процедура Откл, Канал=  258 (ошибка=\"Нет\", во время ТУ=\"Нет\", № выхода= 63)");
    // Action 23 prints as Акт; an unknown action prints in hex, right-aligned in the same width.
    const std::pair<uint8_t, const char*> actions[] = {
        {23, "Процедура  Акт, Канал=  258"}, {0xAB, "Процедура   AB, Канал=  258"}};
    for (auto [d0, text] : actions) {
        b = LongRecord(168, {d0, 0, 0, 0, 0, 0});
        EXPECT_EQ(static_cast<const TEvTU169&>(*GetEvntDT(b, 0, false, true)).GetDescription(), text);
    }
}

TEST(Ft3Event, NamesAndLengths) {
    EXPECT_EQ(GetNameEvent(0), "Рестарт");
    EXPECT_EQ(GetNameEvent(163),
              "Отклонение значения параметра относительно ранее переданного значения превысило "
              "значение \"мертвой\" зоны (апертурное отклонение)");
    EXPECT_EQ(GetNameEvent(204), "Контекст потери синхронизации устройства Sepam");
    // Codes that have no name come back as their decimal number.
    EXPECT_EQ(GetNameEvent(14), "14");
    EXPECT_EQ(GetNameEvent(255), "255");
    EXPECT_EQ(GetEventName(169), "Изменение состояния дискретного выхода");
    // These lengths match the 20-octet long and 8-octet short records used above.
    EXPECT_EQ(LongEventLen(), 20);
    EXPECT_EQ(ShortEventLen(), 8);
}
