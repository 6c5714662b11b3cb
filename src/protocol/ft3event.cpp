/*
 * Builds event objects from controller event records held in a byte buffer. GetEvntDT checks that
 * the code octet is present, and MakeEvent maps the code to its class. The TEventFT3 constructor
 * decodes the common fields of a long or short record, and a few subclasses read further octets
 * afterwards. Codes without a class of their own become a plain TEventFT3. Long-only classes
 * reject short records through RequireLong before the base reads anything, and GetNameEvent maps a
 * code to its Russian name from a fixed table.
 */
#include "protocol/ft3event.h"

#include <cstdio>

#include "common/errors.h"
#include "protocol/ft3time.h"

namespace silotherm {

namespace {

// Evaluated before the base constructor reads anything, so that a short
// request for a long-only code fails with its own message, not the length one.
bool RequireLong(bool isLong, const char* code) {
    if (!isLong)
        throw EShareFT3Exception(std::string("Событие ") + code +
                                 " типа не поддерживает короткий формат");
    return true;
}

struct EventName {
    uint8_t code;
    const char* name;
};

// Each code appears once, and GetNameEvent searches the table linearly in this order.
constexpr EventName kEventNames[] = {
    {0, "Рестарт"},
    {1, "Периодический контроль состояния устройства"},
    {2, "Авария основного источника питания"},
    {3, "Устранение аварии основного источника питания"},
    {4, "Авария резервного источника питания"},
    {5, "Устранение аварии резервного источника питания"},
    {6, "Чтение категорийного параметра"},
    {7, "Модификация категорийного параметра"},
    {8, "Переполнение буфера несистемных событий"},
    {9, "Установка часов"},
    {10, "Корректировка часов"},
    {11, "Ошибка коррекции часов"},
    {12, "Недостоверное значение АЦП модема"},
    {15, "Отключение питания устройства"},
    {16, "Сброс флагов необслуженных событий"},
    {18, "Сохранение пользовательских параметров во FLASH"},
    {28, "Установка времени в подчинённом устройстве"},
    {29, "Изменение состояния питания датчиков ТС"},
    {31, "Прекращение работы контроллера"},
    {32, "Связь с подчиненным устройством"},
    {127, "Состояние порта связи"},
    {128, "Изменение состояния датчика ТС"},
    {129, "Предварительное изменение двухэлементного ТС"},
    {136, "Общий периодический срез по каналам ТИИ"},
    {137, "Периодический срез по одному каналу ТИИ"},
    {138, "Внеочередной срез значения счетчика, инициированный пользовательской процедурой"},
    {139, "Общий сброс всех счетчиков ТИИ (установка в нуль)"},
    {140, "Предустановка счетчика ТИИ новым значением"},
    {141, "Периодический срез по каналам SET4TM"},
    {143, "Периодический срез по каналам АВВ альфа"},
    {144, "Параметр превысил верхнюю уставку предаварийных значений"},
    {145, "Параметр превысил верхнюю уставку аварийных значений"},
    {146, "Параметр превысил верхнюю уставку достоверных значений"},
    {147, "Параметр стал ниже верхней уставки достоверных значений"},
    {148, "Параметр стал ниже верхней уставки аварийных значений"},
    {149, "Параметр стал ниже верхней уставки предаварийных значений"},
    {150, "Параметр стал ниже нижней уставки предаварийных значений"},
    {151, "Параметр стал ниже нижней уставки аварийных значений"},
    {152, "Параметр стал ниже нижней уставки достоверных значений"},
    {153, "Параметр превысил нижнюю уставку достоверных значений"},
    {154, "Параметр превысил нижнюю уставку аварийных значений"},
    {155, "Параметр превысил нижнюю уставку предаварийных значений"},
    {156, "Скорость изменения параметра превысила уставку предаварийной скорости"},
    {157, "Скорость изменения параметра превысила уставку аварийной скорости"},
    {158, "Скорость изменения параметра вошла в диапазон нормальных значений скорости"},
    {159, "Общий периодический срез по каналам ТИТ"},
    {160, "Периодический срез по одному каналу ТИТ"},
    {161, "Авария по каналу ТИТ"},
    {162, "Разрушение эталона"},
    {163, "Отклонение значения параметра относительно ранее переданного значения превысило значение \"мертвой\" зоны (апертурное отклонение)"},
    {168, "Получение команды управления"},
    {169, "Изменение состояния дискретного выхода"},
    {170, "Изменение значения параметра аналогового выхода"},
    {176, "Зарегистрирована осциллограмма принятой посылки"},
    {177, "Пропала активность линии с непрерывным обменом"},
    {178, "Переключение линии связи"},
    {179, "Информация о загрузке буфера приема/передачи по каналу связи"},
    {184, "Диагностика ДОРВАК ТМ1.1"},
    {192, "Срез периодического потребления JCPR"},
    {193, "Срез показателей объёма JNDX"},
    {194, "Срез ежемесячного потребления JCMS"},
    {195, "Срез ежедневного максимального потребления JCMQ"},
    {196, "Срез максимального потребления JCMM"},
    {197, "Зарегистрирована осциллограмма БМРЗ"},
    {198, "Зарегистрирована авария БМРЗ"},
    {199, "Осциллограмма устройства Sepam"},
    {201, "Срез аварии от устройства Сириус"},
    {202, "Осциллограмма устройства Сириус"},
    {203, "Контекст отключения устройства Sepam"},
    {204, "Контекст потери синхронизации устройства Sepam"},
};

}  // namespace

// These return the record lengths 20 and 8 as plain functions.
uint8_t LongEventLen() { return kLongEventLen; }
uint8_t ShortEventLen() { return kShortEventLen; }

TEventFT3::TEventFT3(const ByteBuffer& buffer, size_t o, bool isLong) : IsLong(isLong) {
    const size_t len = isLong ? kLongEventLen : kShortEventLen;
    // The whole record, 20 or 8 octets from o, must lie in the buffer before any octet is read, so
    // the fixed offsets below need no checks of their own.
    if (buffer.size() < o + len) throw EShareFT3Exception("Нет данных для формирования события");
    const uint8_t* r = buffer.data() + o;
    EventCode = r[0];
    // The channel is octets 2 and 3, low first: 0x05 and 0x01 give channel 261.
    Channel = static_cast<uint16_t>(r[2] | (r[3] << 8));
    // Data starts as six zeros, so a short record, which fills only four, leaves Data octets 4 and
    // 5 at 0.
    Data.assign(6, 0);
    if (isLong) {
        Attr = r[1];
        // If DecodeTime_2a rejects the stamp with any Exception, the record does not fail; the
        // event keeps EventTime 0 instead.
        try {
            EventTime = DecodeTime_2a(buffer, static_cast<uint16_t>(o + 4), true);
        } catch (const Exception&) {
            EventTime = 0;
        }
        Value16 = static_cast<uint16_t>(r[11] | (r[12] << 8));
        Value8 = r[13];
        // Raw4 is octets 10-13, the same octets Value16 (11-12) and Value8 (13) come from, plus
        // octet 10 before them.
        std::copy(r + 10, r + 14, Raw4.begin());
        std::copy(r + 14, r + 20, Data.begin());
    } else {
        // Only the top two bits of octet 1 are kept, so 0xC5 gives Attr 3. A short record has no
        // stamp, so the time comes from the clock.
        Attr = static_cast<uint8_t>(r[1] >> 6);
        EventTime = Now();
        std::copy(r + 4, r + 8, Data.begin());
    }
}

TEv00::TEv00(const ByteBuffer& buffer, size_t o, bool isLong) : TEvSystem(buffer, o, isLong) {
    // Octet 12 lies within the 20 octets the base constructor checked. The subtraction is done as
    // int, so an octet value of 0 gives -1, the same value a short record keeps.
    if (isLong) Index12 = buffer[o + 12] - 1;
}

TEv09::TEv09(const ByteBuffer& buffer, size_t o, bool isLong) : TEvSystem(buffer, o, isLong) {
    // The seventh Data octet is appended as 0 for both record kinds.
    Data.push_back(0);
    if (isLong) {
        Index12 = buffer[o + 12] - 1;
        // Octet 11 is also the low octet of Value16.
        Value11 = buffer[o + 11];
    }
}

TEvTII136::TEvTII136(const ByteBuffer& buffer, size_t o, bool isLong)
    : TEvLongPack(buffer, o, RequireLong(isLong, "136")) {}

TEv161::TEv161(const ByteBuffer& buffer, size_t o, bool isLong)
    : TEvLongPack(buffer, o, RequireLong(isLong, "161")) {}

std::string TEvTU169::DescribeCommand() const {
    // h is 5 for the six base Data octets. The slave device sits in Data[3] (address), Data[4]
    // (channel low octet) and Data[5] (port in bits 4-7, channel high bits in 0-3).
    const size_t h = Data.size() - 1;
    char action[16];
    // Each action is four characters wide: the three named codes are padded, and any other code
    // shows as two spaces and two hex digits, so 5 gives "  05".
    switch (Data[0]) {
        case 1: std::snprintf(action, sizeof action, " Вкл"); break;
        case 2: std::snprintf(action, sizeof action, "Откл"); break;
        case 23: std::snprintf(action, sizeof action, " Акт"); break;
        default: std::snprintf(action, sizeof action, "  %2.2X", Data[0]); break;
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "Процедура %s, Канал= %4d", action, Channel);
    std::string text = buf;
    // The slave part appears only when the channel's low octet is nonzero. For example, Data[3]=7,
    // Data[4]=0x10 and Data[5]=0x21 give port 2, address 7 and channel 0x110 = 272.
    if (Data[h - 1] != 0) {
        std::snprintf(buf, sizeof buf, " (Порт: %d, Адр: %3d, Канал: %3d)", Data[h] >> 4,
                      Data[h - 2], ((Data[h] & 0x0F) << 8) | Data[h - 1]);
        text += buf;
    }
    return text;
}

std::string TEvTU169::GetDescription() const {
    // Bit 7 decides the answer, and "Да " carries a trailing space so both answers are three
    // characters wide.
    auto yesNo = [](uint8_t octet) { return (octet & 0x80) ? "Да " : "Нет"; };
    char buf[160];
    // Data[2] holds both the tele-control flag in bit 7 and the output number in bits 0-5, so 0x85
    // gives "Да" and output 5.
    std::snprintf(buf, sizeof buf, " (ошибка=\"%s\", во время ТУ=\"%s\", № выхода=%3d)",
                  yesNo(Data[1]), yesNo(Data[2]), Data[2] & 0x3F);
    return DescribeCommand() + buf;
}

// This is the same text without the flags and output number that TEvTU169 adds.
std::string TEvTU168::GetDescription() const { return DescribeCommand(); }

namespace {

// Only b[o] is read here, and GetEvntDT has already checked it; the class constructor checks the
// rest. Codes with no case, including named ones such as 15, 138 or 204, become a plain TEventFT3.
// Short requests for 141, 143, 159 and 192-198 run the TEvTII136 constructor, so they fail with
// the message naming 136.
std::unique_ptr<TEventFT3> MakeEvent(const ByteBuffer& b, size_t o, bool l) {
    switch (b[o]) {
        case 0: return std::make_unique<TEv00>(b, o, l);
        case 1: return std::make_unique<TEv01>(b, o, l);
        case 2: return std::make_unique<TEv02>(b, o, l);
        case 3: return std::make_unique<TEv03>(b, o, l);
        case 4: return std::make_unique<TEv04>(b, o, l);
        case 5: return std::make_unique<TEv05>(b, o, l);
        case 6: return std::make_unique<TEv06>(b, o, l);
        case 7: return std::make_unique<TEv07>(b, o, l);
        case 8: return std::make_unique<TEv08>(b, o, l);
        case 9: return std::make_unique<TEv09>(b, o, l);
        case 10: return std::make_unique<TEv10>(b, o, l);
        case 11: return std::make_unique<TEv11>(b, o, l);
        case 12: return std::make_unique<TEv12>(b, o, l);
        case 13: return std::make_unique<TEv13>(b, o, l);
        case 18: return std::make_unique<TEv18>(b, o, l);
        case 28: return std::make_unique<TEv28>(b, o, l);
        case 29: return std::make_unique<TEv29>(b, o, l);
        case 32: return std::make_unique<TEv32>(b, o, l);
        case 128: return std::make_unique<TEvTC128>(b, o, l);
        case 129: return std::make_unique<TEv129>(b, o, l);
        case 136: return std::make_unique<TEvTII136>(b, o, l);
        case 137: return std::make_unique<TEvTII137>(b, o, l);
        case 141: return std::make_unique<TEvTII141>(b, o, l);
        case 143: return std::make_unique<TEvTII143>(b, o, l);
        case 144: return std::make_unique<TEvTIT144>(b, o, l);
        case 145: return std::make_unique<TEvTIT145>(b, o, l);
        case 146: return std::make_unique<TEvTIT146>(b, o, l);
        case 147: return std::make_unique<TEvTIT147>(b, o, l);
        case 148: return std::make_unique<TEvTIT148>(b, o, l);
        case 149: return std::make_unique<TEvTIT149>(b, o, l);
        case 150: return std::make_unique<TEvTIT150>(b, o, l);
        case 151: return std::make_unique<TEvTIT151>(b, o, l);
        case 152: return std::make_unique<TEvTIT152>(b, o, l);
        case 153: return std::make_unique<TEvTIT153>(b, o, l);
        case 154: return std::make_unique<TEvTIT154>(b, o, l);
        case 155: return std::make_unique<TEvTIT155>(b, o, l);
        case 156: return std::make_unique<TEvTIT156>(b, o, l);
        case 157: return std::make_unique<TEvTIT157>(b, o, l);
        case 158: return std::make_unique<TEvTIT158>(b, o, l);
        case 159: return std::make_unique<TEvTIT159>(b, o, l);
        case 160: return std::make_unique<TEvOneTIT>(b, o, l);
        case 161: return std::make_unique<TEv161>(b, o, l);
        case 163: return std::make_unique<TEvTIT163>(b, o, l);
        case 168: return std::make_unique<TEvTU168>(b, o, l);
        case 169: return std::make_unique<TEvTU169>(b, o, l);
        case 176: return std::make_unique<TEv176>(b, o, l);
        case 177: return std::make_unique<TEvNotAcive>(b, o, l);
        case 178: return std::make_unique<TEv178>(b, o, l);
        case 179: return std::make_unique<TEv179>(b, o, l);
        case 184: return std::make_unique<TEv184>(b, o, l);
        case 192: return std::make_unique<TEv192>(b, o, l);
        case 193: return std::make_unique<TEv193>(b, o, l);
        case 194: return std::make_unique<TEv194>(b, o, l);
        case 195: return std::make_unique<TEv195>(b, o, l);
        case 196: return std::make_unique<TEv196>(b, o, l);
        case 197: return std::make_unique<TEv197>(b, o, l);
        case 198: return std::make_unique<TEv198>(b, o, l);
        default: return std::make_unique<TEventFT3>(b, o, l);
    }
}

}  // namespace

// Because o is one octet, a record can start only within the first 256 octets of the buffer.
std::unique_ptr<TEventFT3> GetEvntDT(ByteBuffer& buffer, uint8_t o, bool freeBuffer, bool isLong) {
    // The code itself must be there to choose the class.
    if (o >= buffer.size()) throw EShareFT3Exception("Нет данных для формирования события");
    auto event = MakeEvent(buffer, o, isLong);
    // The buffer is cleared only after the event is built, so a throw above leaves it whole. The
    // event holds its own copies of the octets, so clearing does not affect it.
    if (freeBuffer) buffer.clear();
    return event;
}

std::string GetNameEvent(uint8_t code) {
    // The first match in table order is returned. Codes missing from the table, such as 13, which
    // MakeEvent does give a class, come back in decimal as "13".
    for (const auto& e : kEventNames)
        if (e.code == code) return e.name;
    return std::to_string(code);
}

}  // namespace silotherm
