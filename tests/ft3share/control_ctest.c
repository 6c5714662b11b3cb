/* The stamp, identifier, data-request and event functions of libft3share,
 * called from C through the header only. */
#include <stdio.h>
#include <string.h>

#include "ctest.h"
#include "ft3share.h"

/* 05.01.2025 14:07:09.250 as a day number since 30.12.1899. */
static const double kStampTime = 45662.0 + (14 * 3600 + 7 * 60 + 9.25) / 86400.0;

/* Absolute tolerance of 1e-9 of a day, about 86 microseconds (1e-9 × 86400 s), so a stamp built
   through floating division still matches kStampTime; an absolute bound suits day numbers near
   45662. */
static int Near(double a, double b) { return a - b < 1e-9 && b - a < 1e-9; }

/* Checks that MakePackageFT31 turns the six user octets into exactly the twenty octets of frame,
   then checks the texts DecodeIDDevFT3 gives and its capacity limit. */
static void TestIdentifierRequest(ft3_buffer* b) {
    static const uint8_t user[] = {0x53, 0xFE, 0xFA, 0x00, 0x00, 0x01};
    static const uint8_t frame[] = {0xA0, 0x26, 0x06, 0xD3, 0xFE, 0xFA, 0x00, 0x00, 0x01, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0xEC};
    char text[16];
    CHECK(ft3_buffer_assign(b, user, sizeof user) == FT3_OK);
    /* MakePackageFT31 replaces the buffer's contents with the whole frame, which is why the size
       and octets of b itself are compared next. */
    CHECK(MakePackageFT31(b, 0) == FT3_OK);
    CHECK(ft3_buffer_size(b) == sizeof frame && memcmp(ft3_buffer_data(b), frame, sizeof frame) == 0);

    CHECK(DecodeIDDevFT3(0x05504C, text, sizeof text) == FT3_OK && strcmp(text, "KB305C") == 0);
    CHECK(DecodeIDDevFT3(0xB7507E, text, sizeof text) == FT3_OK && strcmp(text, "KBT07E") == 0);
    /* With room for only four octets the call reports FT3_ETEXT yet still leaves the terminated
       cut "AA0", so a caller gets a usable partial text. */
    CHECK(DecodeIDDevFT3(0, text, 4) == FT3_ETEXT && strcmp(text, "AA0") == 0);
    /* A digit group of 10..14 makes the longest text, seven characters: the
     * header's capacity must hold them and the NUL. */
    CHECK(DecodeIDDevFT3(0x28, text, FT3_ID_TEXT_SIZE) == FT3_OK && strcmp(text, "AA1000C") == 0);
    /* One octet less than FT3_ID_TEXT_SIZE leaves no room for the NUL after the seven characters,
       so the identifier that fitted just above must now fail. */
    CHECK(DecodeIDDevFT3(0x28, text, FT3_ID_TEXT_SIZE - 1) == FT3_ETEXT);
}

/* Decodes the seven-octet stamp straight from memory with Time2aToDateTime and from the buffer
   with DecodeTime_2a; zeros and a changed octet check the edge cases. */
static void TestStamps(ft3_buffer* b) {
    static const uint8_t stamp[7] = {0x22, 0x24, 0x07, 0x0E, 0x25, 0x01, 0x19};
    static const uint8_t zero[7] = {0};
    static const uint8_t month13[7] = {0x22, 0x24, 0x07, 0x0E, 0x25, 0x0D, 0x19};
    /* Starts at -1 so that a call returning FT3_OK without writing dt would not pass. */
    double dt = -1;
    CHECK(Time2aToDateTime(stamp, &dt) == FT3_OK && Near(dt, kStampTime));
    /* An all-zero stamp is accepted and maps to day number 0.0 rather than being refused. */
    CHECK(Time2aToDateTime(zero, &dt) == FT3_OK && dt == 0.0);
    /* The octet at index 5, 0x0D instead of 0x01, is the only difference from stamp, so the
       refusal follows from that octet alone. */
    CHECK(Time2aToDateTime(month13, &dt) == FT3_EOTHER);
    /* Only a non-empty message is required here; its wording is not fixed by the test. */
    CHECK(strlen(ft3_last_error()) > 0);

    CHECK(ft3_buffer_assign(b, stamp, sizeof stamp) == FT3_OK);
    /* Offset 0 with the flag 1 reproduces the full stamp, seconds and milliseconds included. */
    CHECK(DecodeTime_2a(b, 0, 1, &dt) == FT3_OK && Near(dt, kStampTime));
    /* Offset 2 with the flag 0 gives only the whole minutes: 14 × 60 + 7 = 847 minutes, 847/1440 ≈
       0.5882 of a day after 45662, without the 9.25 seconds. */
    CHECK(DecodeTime_2a(b, 2, 0, &dt) == FT3_OK && Near(dt, 45662.0 + (14 * 60 + 7) / 1440.0));
    /* Offset 1 in the full form would need one octet past the seven held, so the call fails with
       FT3_ESHARE and the bounds message instead of reading beyond the buffer. */
    CHECK(DecodeTime_2a(b, 1, 1, &dt) == FT3_ESHARE);
    CHECK(strcmp(ft3_last_error(), "Выход за границы массива") == 0);
    /* A NULL stamp pointer is refused with FT3_EARG before anything is decoded. */
    CHECK(Time2aToDateTime(NULL, &dt) == FT3_EARG);
}

/* Each accessor reads one field of the reply held in b; code6 is the same start cut after seven
   octets, with a channel-count code the library refuses. */
static void TestData14(ft3_buffer* b) {
    static const uint8_t wide[] = {0xDB, 0xFA, 0x01, 0, 0, 0x94, 0x0F, 0x07, 0x34, 0x12, 0xA2};
    static const uint8_t code6[] = {0xDB, 0xFA, 0x01, 0, 0, 0x94, 0x06};
    uint8_t count = 0, format = 0;
    uint16_t addr = 0, pos = 0;
    int last = -1, fld = -1;
    CHECK(ft3_buffer_assign(b, wide, sizeof wide) == FT3_OK);
    CHECK(GetCountDT_14(b, &count) == FT3_OK && count == 7);
    /* The octets 0x34, 0x12 at indices 8 and 9 come back as 0x1234, low octet first. */
    CHECK(GetAddrCH_14(b, &addr) == FT3_OK && addr == 0x1234);
    CHECK(GetFormatDT_14(b, &format) == FT3_OK && format == 2);
    CHECK(IsLastTrust_14(b, &last) == FT3_OK && last == 1);
    CHECK(IsFldPresent_14(b, &fld) == FT3_OK && fld == 1);
    /* The position equals sizeof wide, 11, the end of the octets the other accessors read. */
    CHECK(GetPosDT_14(b, &pos) == FT3_OK && pos == 11);
    CHECK(ft3_buffer_assign(b, code6, sizeof code6) == FT3_OK);
    /* The last octet of code6, 6, is the refused code, and the message names it. */
    CHECK(GetCountDT_14(b, &count) == FT3_ESHARE);
    CHECK(strcmp(ft3_last_error(), "Код числа каналов 6 не поддерживается") == 0);
    CHECK(GetAddrCH_14(b, &addr) == FT3_ESHARE); /* too short: not read past */
}

/* GetEvntDT builds an event object from the twenty octets in b, the accessors read its fields and
   ft3_event_free releases it; the record is then reused with other first octets to reach TEv09 and
   the refused cases. */
static void TestEvents(ft3_buffer* b) {
    /* Code 169, channel 12, the stamp, value16 3000, value8 0x44, data. */
    static const uint8_t rec[20] = {169, 0xC5, 0x0C, 0x00, 0x22, 0x24, 0x07, 0x0E, 0x25, 0x01,
                                    0x19, 0xB8, 0x0B, 0x44, 0x01, 0x80, 0x85, 0x07, 0x2A, 0x31};
    ft3_event* ev = NULL;
    uint8_t u8 = 0, raw[4], data[8];
    uint16_t u16 = 0;
    double dt = 0;
    size_t count = 0;
    int index = 0;
    char text[256];
    uint8_t copy[20];

    /* A long record is twenty octets and a short one eight, so rec holds exactly one long record. */
    CHECK(LongEventLen() == 20 && ShortEventLen() == 8);
    CHECK(ft3_buffer_assign(b, rec, sizeof rec) == FT3_OK);
    /* With the third argument 1 a successful build empties the buffer; the TEv09 call below passes
       0 and the buffer keeps its twenty octets. */
    CHECK(GetEvntDT(b, 0, 1, 1, &ev) == FT3_OK && ev != NULL);
    CHECK(ft3_buffer_size(b) == 0); /* freed on success */
    CHECK(strcmp(ft3_event_class_name(ev), "TEvTU169") == 0);
    /* The check follows the class chain: TEvTU169 counts as a TEventFT3, while the sibling name
       TEvTU168 gives 0. */
    CHECK(ft3_event_is(ev, "TEventFT3") == 1 && ft3_event_is(ev, "TEvTU168") == 0);
    CHECK(ft3_event_code(ev, &u8) == FT3_OK && u8 == 169);
    CHECK(ft3_event_attr(ev, &u8) == FT3_OK && u8 == 0xC5);
    CHECK(ft3_event_channel(ev, &u16) == FT3_OK && u16 == 12);
    CHECK(ft3_event_time(ev, &dt) == FT3_OK && Near(dt, kStampTime));
    /* 3000 comes from 0xB8, 0x0B at indices 11 and 12, low octet first: 0x0BB8 = 3000. */
    CHECK(ft3_event_value16(ev, &u16) == FT3_OK && u16 == 3000);
    CHECK(ft3_event_value8(ev, &u8) == FT3_OK && u8 == 0x44);
    /* The four raw octets are indices 10 to 13 of rec, from 0x19 to 0x44. */
    CHECK(ft3_event_raw4(ev, raw) == FT3_OK && raw[0] == 0x19 && raw[3] == 0x44);
    /* The data are the six octets from index 14 to the end, so the last is 0x31. */
    CHECK(ft3_event_data(ev, data, sizeof data, &count) == FT3_OK && count == 6 && data[5] == 0x31);
    /* A five-octet destination for six octets fails with FT3_EARG but still reports 6, so a caller
       can size a second call. */
    CHECK(ft3_event_data(ev, data, 5, &count) == FT3_EARG && count == 6);
    /* This class has no Index12 and refuses the request. */
    CHECK(ft3_event_index12(ev, &index) == FT3_EARG);
    CHECK(ft3_event_description(ev, text, sizeof text) == FT3_OK);
    CHECK(strcmp(text, "Процедура  Вкл, Канал=   12 (Порт: 3, Адр:   7, Канал: 298)"
                       " (ошибка=\"Да \", во время ТУ=\"Да \", № выхода=  5)") == 0);
    ft3_event_free(ev);

    /* TEv09: seven data octets, Index12 and Value11. */
    memcpy(copy, rec, sizeof rec);
    /* The first octet alone chooses the class built from the same record. */
    copy[0] = 9;
    CHECK(ft3_buffer_assign(b, copy, sizeof copy) == FT3_OK);
    CHECK(GetEvntDT(b, 0, 0, 1, &ev) == FT3_OK);
    CHECK(ft3_buffer_size(b) == 20);
    CHECK(ft3_event_is(ev, "TEvSystem") == 1);
    /* TEv09 gives seven data octets, one more than TEvTU169 from the same record. */
    CHECK(ft3_event_data(ev, data, sizeof data, &count) == FT3_OK && count == 7 && data[6] == 0);
    /* The expected values match the record: 0x0B at index 12 less one gives 10, and 0xB8 at index
       11 is Value11. */
    CHECK(ft3_event_index12(ev, &index) == FT3_OK && index == 0x0B - 1);
    CHECK(ft3_event_value11(ev, &u8) == FT3_OK && u8 == 0xB8);
    /* TEv09 has no description, so the call returns FT3_EARG. */
    CHECK(ft3_event_description(ev, text, sizeof text) == FT3_EARG);
    ft3_event_free(ev);

    /* Failures leave the buffer as it was and give no object. */
    copy[0] = 161;
    CHECK(ft3_buffer_assign(b, copy, sizeof copy) == FT3_OK);
    ev = (ft3_event*)b; /* any non-NULL value: must come back NULL */
    /* The fourth argument 0 asks for the short form, which event 161 refuses; the output pointer
       is reset to NULL even on failure. */
    CHECK(GetEvntDT(b, 0, 1, 0, &ev) == FT3_ESHARE && ev == NULL);
    CHECK(strcmp(ft3_last_error(), "Событие 161 типа не поддерживает короткий формат") == 0);
    copy[0] = 141;
    CHECK(ft3_buffer_assign(b, copy, sizeof copy) == FT3_OK);
    CHECK(GetEvntDT(b, 0, 1, 0, &ev) == FT3_ESHARE);
    /* With first octet 141 the message names event 136, not the octet written. */
    CHECK(strcmp(ft3_last_error(), "Событие 136 типа не поддерживает короткий формат") == 0);
    /* Offset 1 leaves nineteen octets, fewer than one twenty-octet record. */
    CHECK(GetEvntDT(b, 1, 1, 1, &ev) == FT3_ESHARE);
    CHECK(strcmp(ft3_last_error(), "Нет данных для формирования события") == 0);
    /* None of the three failures changed the buffer. */
    CHECK(ft3_buffer_size(b) == 20);

    /* GetNameEvent takes the code first, while GetEventName takes the text and its size first; a
       code without a name, 14, comes back as its digits. */
    CHECK(GetNameEvent(0, text, sizeof text) == FT3_OK && strcmp(text, "Рестарт") == 0);
    CHECK(GetEventName(text, sizeof text, 14) == FT3_OK && strcmp(text, "14") == 0);
    /* A four-octet text is too small for the name and gives FT3_ETEXT. */
    CHECK(GetNameEvent(0, text, 4) == FT3_ETEXT);

    /* NULL event handles give NULL, 0 or FT3_EARG, and freeing NULL does nothing. */
    CHECK(ft3_event_class_name(NULL) == NULL && ft3_event_is(NULL, "TEventFT3") == 0);
    CHECK(ft3_event_code(NULL, &u8) == FT3_EARG);
    ft3_event_free(NULL);
}

/* One buffer serves all four groups; each group assigns its own contents before use. CheckSummary
   gives 0 only when no CHECK failed. */
int main(void) {
    ft3_buffer* b = ft3_buffer_new();
    CHECK(b != NULL);
    TestIdentifierRequest(b);
    TestStamps(b);
    TestData14(b);
    TestEvents(b);
    ft3_buffer_free(b);
    return CheckSummary();
}
