// Controller status texts and the reply status check.
#include <gtest/gtest.h>

#include "failure.h"
#include "protocol/ft3status.h"

using namespace silotherm;
using ft3test::Failure;

namespace {

// Each failure message from CheckReplyStatus ends with this text for the address 1 passed in the
// cases below; it follows the error texts after a carriage return.
const std::string kAt1 = "при ответе от контроллера с адресом 1";

// In the cases shown, code 0 and codes from 240 up give empty text, codes without a text of their
// own give "Ошибка №N. ", and codes 3 and 6 share one text.
TEST(FT3Status, InputCodeTexts) {
    const struct {
        uint8_t code;
        std::string text;
    } cases[] = {
        {0, ""},
        {1, "Тайм-аут сторожевого таймера. "},
        {3, "Ошибка процессора С165: переполнение стека вверх. "},
        {5, "Ошибка процессора С165 класса B. "},
        {6, "Ошибка процессора С165: переполнение стека вверх. "},
        {12, "Ошибка ПЗУ: ошибка записи/стирания. "},
        {13, "Ошибка №13. "},
        {49, "Ошибка №49. "},
        {61, "Попытка повторной активизации активной процедуры на канале управления"},
        {71, "Канал с указанным логическим номером (индексом) отсутствует в конфигурации данной станции (не определен). "},
        {72, "Ошибка №72. "},
        {239, "Ошибка №239. "},
        {240, ""},
        {245, ""},
        {255, ""},
    };
    for (const auto& c : cases) {
        // The text is filled in first, so the empty cases only pass if TestInputCod replaces the
        // string rather than appending to it.
        std::string text = "прежний текст";
        TestInputCod(text, c.code);
        EXPECT_EQ(text, c.text) << int(c.code);
    }
    // Code 5 names the processor's error class with a Latin letter.
    std::string five;
    TestInputCod(five, 5);
    EXPECT_NE(five.find(" B. "), std::string::npos);
}

// The error bits come out from low to high, so 0x80 comes last. Bit 0x20 has no text, which is why
// 0xFF gives seven lines and not eight.
TEST(FT3Status, StateErrorTextsEndEachBitWithACarriageReturn) {
    std::string text = "прежний текст";
    TestStateDev(text, 0);
    EXPECT_EQ(text, "");
    // Each call replaces the text: after 0x80, a call with 0x20 leaves the string empty, not
    // holding the battery line.
    TestStateDev(text, 0x80);
    EXPECT_EQ(text, "Авария батареи питания ОЗУ\r");
    TestStateDev(text, 0x20);  // a restart has no error text
    EXPECT_EQ(text, "");
    TestStateDev(text, 0xFF);
    EXPECT_EQ(text,
              "Обнаружена ошибка при исполнении хотя бы одной из процедур.\r"
              "Хотя бы одна из пользовательских процедур активна (не завершена).\r"
              "Имеется системное событие.\r"
              "Переполнение архива событий.\r"
              "Имеется событие в буфере порта связи.\r"
              "Отсутствие или нарушение системного параметра\r"
              "Авария батареи питания ОЗУ\r");
}

// Unlike TestStateDev, DecodeDevState names the restart bit and gives a text for zero. Its
// sentences are joined with no separator after the period. For 0xDE =
// 0x80|0x40|0x10|0x08|0x04|0x02 there are six sentences.
TEST(FT3Status, StateDescriptionForDisplay) {
    std::string text = "прежний текст";
    DecodeDevState(0, text);
    EXPECT_EQ(text, "Нормальное состояние");
    text = "прежний текст";
    DecodeDevState(0x21, text);
    EXPECT_EQ(text, "Обнаружена ошибка процедуры.Рестарт вторичной станции.");
    DecodeDevState(0xDE, text);
    EXPECT_EQ(text,
              "Есть активная процедура.Зарегистрировано системное событие.Переполнение архива событий."
              "Есть события в буфере порта связи.Отсутствие или нарушение параметра.Авария питания.");
}

// State bits 0x02, 0x04, 0x10 and 0x20 are accepted, and input code 245 alone is accepted.
// Accepted bits are left out of the failure text: 0x2A = 0x20|0x08|0x02 gives only the
// archive-overflow line. A failure's text is the input-code text, then the state text, then a
// carriage return and kAt1.
TEST(FT3Status, ReplyStatusCheck) {
    const struct {
        uint8_t control, inputCode, state;
        // This decides whether function code 9 in the control octet is a failure. Low nibble 9
        // fails in both 0x89 and 0x99 when it is true, and 0x8B never fails.
        bool noDataCheck;
        std::string failure;  // empty: accepted
    } cases[] = {
        // Running procedures and pending events are normal traffic.
        {0x88, 0, 0x02, true, ""},
        {0x88, 0, 0x16, true, ""},
        // A restart alone is no error.
        {0x88, 0, 0x20, true, ""},
        {0x88, 0, 0x80, true, "EDevState: Авария батареи питания ОЗУ\r\r" + kAt1},
        {0x88, 0, 0x2A, true, "EDevState: Переполнение архива событий.\r\r" + kAt1},
        {0x88, 5, 0x00, true, "EDevState: Ошибка процессора С165 класса B. \r" + kAt1},
        {0x88, 13, 0x02, true, "EDevState: Ошибка №13. \r" + kAt1},
        {0x88, 245, 0x00, true, ""},
        {0x88, 245, 0x40, true, "EDevState: Отсутствие или нарушение системного параметра\r\r" + kAt1},
        {0x88, 1, 0x41, true,
         "EDevState: Тайм-аут сторожевого таймера. \r"
         "Обнаружена ошибка при исполнении хотя бы одной из процедур.\r"
         "Отсутствие или нарушение системного параметра\r\r" + kAt1},
        // Function code 9: the data cannot be transmitted, only where asked.
        {0x89, 0, 0x00, true, "EDevState: Запрашиваемые данные не могут быть переданы " + kAt1},
        {0x99, 0, 0x00, true, "EDevState: Запрашиваемые данные не могут быть переданы " + kAt1},
        {0x89, 0, 0x00, false, ""},
        {0x8B, 0, 0x00, true, ""},
        // The controller's own error comes first.
        {0x89, 5, 0x00, true, "EDevState: Ошибка процессора С165 класса B. \r" + kAt1},
    };
    // The result of Failure is compared as a whole, so an accepted case must throw nothing at all.
    for (const auto& c : cases)
        EXPECT_EQ(Failure([&] { CheckReplyStatus(1, c.control, c.inputCode, c.state, c.noDataCheck); }),
                  c.failure)
            << std::hex << "control " << int(c.control) << " input " << int(c.inputCode) << " state "
            << int(c.state) << " noData " << c.noDataCheck;
}

}  // namespace
