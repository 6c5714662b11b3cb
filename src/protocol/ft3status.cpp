/*
 * Turns a reply's input code and device state octet into Russian message texts and, in
 * CheckReplyStatus, into an EDevState failure. The input code is looked up in a fixed table, with
 * a numbered text as fallback. State bits map by position to two tables: error texts used for
 * failures, and short descriptions for display. CheckReplyStatus masks the state with
 * kDevStateErrorMask before building any text, so only error bits reach TestStateDev, and it
 * raises a failure only when some text came out.
 */
#include "ft3status.h"

#include <array>

#include "common/errors.h"

namespace silotherm {

namespace {

// kInputCodes is searched linearly, so the first entry with a matching code wins and the table's
// order is otherwise free.
struct CodeText {
    uint8_t code;
    const char* text;
};

constexpr CodeText kInputCodes[] = {
    {1, "Тайм-аут сторожевого таймера. "},
    {2, "Ошибка процессора С165: немаскируемое прерывание. "},
    {3, "Ошибка процессора С165: переполнение стека вверх. "},
    {4, "Ошибка процессора С165: переполнение стека вниз. "},
    {5, "Ошибка процессора С165 класса B. "},
    {6, "Ошибка процессора С165: переполнение стека вверх. "},
    {7, "Ошибка часов: нет доступа. "},
    {8, "Ошибка часов: недостоверное значение времени. "},
    {9, "Ошибка часов: расхождение опорных частот генераторов. "},
    {10, "Ошибка ОЗУ. "},
    {11, "Ошибка ПЗУ: нарушение контрольной суммы. "},
    {12, "Ошибка ПЗУ: ошибка записи/стирания. "},
    {50, "Код доступа первичной станции не опознан. Директива игнорирована. "},
    {51, "Код доступа для категории пользователя не опознан. Директива игнорирована. "},
    {52, "Данной первичной станции не санкционирован доступ в части активизации любых директив. Директива игнорирована. "},
    {53, "Данной первичной станции не санкционирован доступ в части активизации вызываемой директивы. Директива игнорирована. "},
    {54, "Данной первичной станции не санкционирован доступ по сетевой инициализации данного устройства. "},
    {55, "Объект директивы или запроса не определён в конфигурации станции. "},
    {56, "Нарушение формата параметров директивы или запроса. "},
    {57, "Ошибка ограничения выделенной области ОЗУ. "},
    {58, "Ошибка данных системного параметра (обнаружена ошибка CRC системного параметра). "},
    {59, "Ошибка бита FCV поля управления. "},
    {60, "Переполнение буфера ошибок. "},
    {61, "Попытка повторной активизации активной процедуры на канале управления"},
    {62, "Попытка обращения к несуществующему физическому каналу"},
    {70, "Превышение допустимого числа логических номеров (индексов) каналов данной станции. "},
    {71, "Канал с указанным логическим номером (индексом) отсутствует в конфигурации данной станции (не определен). "},
};

// Error texts of the state bits; bit 5 (a restart) is not an error text.
constexpr std::array<const char*, 8> kStateErrors = {
    "Обнаружена ошибка при исполнении хотя бы одной из процедур.",
    "Хотя бы одна из пользовательских процедур активна (не завершена).",
    "Имеется системное событие.",
    "Переполнение архива событий.",
    "Имеется событие в буфере порта связи.",
    nullptr,
    "Отсутствие или нарушение системного параметра",
    "Авария батареи питания ОЗУ",
};

// Indexed by bit number like kStateErrors, but with a text for bit 5 as well, so the display also
// reports a restart.
constexpr std::array<const char*, 8> kStateDescriptions = {
    "Обнаружена ошибка процедуры.",
    "Есть активная процедура.",
    "Зарегистрировано системное событие.",
    "Переполнение архива событий.",
    "Есть события в буфере порта связи.",
    "Рестарт вторичной станции.",
    "Отсутствие или нарушение параметра.",
    "Авария питания.",
};

// Shared middle of every EDevState message; the address follows in decimal.
const std::string kAtController = "при ответе от контроллера с адресом ";

}  // namespace

void TestInputCod(std::string& text, uint8_t code) {
    text.clear();
    // 0 and 240..255 leave the text empty, which CheckReplyStatus reads as no failure from the
    // code.
    if (code == 0 || code >= 240) return;
    for (const auto& entry : kInputCodes)
        if (entry.code == code) {
            text = entry.text;
            return;
        }
    // Codes absent from the table still give a non-empty text and so fail the check; example code
    // 13 gives "Ошибка №13. ".
    text = "Ошибка №" + std::to_string(code) + ". ";
}

void TestStateDev(std::string& text, uint8_t state) {
    text.clear();
    for (unsigned bit = 0; bit < 8; ++bit)
        if ((state & (1u << bit)) && kStateErrors[bit]) {
            text += kStateErrors[bit];
            text += '\r';
        }
}

void DecodeDevState(uint8_t state, std::string& text) {
    text.clear();
    if (state == 0) {
        text = "Нормальное состояние";
        return;
    }
    // Descriptions are concatenated in bit order with no separator, each ending with its own full
    // stop; example state 0x03 gives the failed-procedure and active-procedure texts back to back.
    for (unsigned bit = 0; bit < 8; ++bit)
        if (state & (1u << bit)) text += kStateDescriptions[bit];
}

void CheckReplyStatus(int address, uint8_t control, uint8_t inputCode, uint8_t state,
                      bool noDataCheck) {
    // The common case (no code, no error bit) costs two comparisons and no text.
    const uint8_t errors = state & kDevStateErrorMask;
    if (inputCode != 0 || errors != 0) {
        std::string text;
        TestInputCod(text, inputCode);
        if (errors != 0) {
            std::string bits;
            TestStateDev(bits, errors);
            // The carriage return separates the two parts only when both exist.
            if (!text.empty()) text += '\r';
            text += bits;
        }
        // Codes 240..255 have no text and are no error.
        if (!text.empty())
            throw EDevState(text + "\r" + kAtController + std::to_string(address));
    }
    // Runs after the status check, so a reply with both an error state and function code 9 reports
    // the state; example control 0x89 has low nibble 9 and fails here.
    if (noDataCheck && (control & 0x0F) == kFunctionNoData)
        throw EDevState("Запрашиваемые данные не могут быть переданы " + kAtController +
                        std::to_string(address));
}

}  // namespace silotherm
