/*
 * Builds a flat list of every setting as section/key=value text for display, in a fixed order that
 * follows the settings sections. The Lines helper carries the current section name between calls
 * and renders each kind of value the same way. The function is therefore a sequence of Section
 * calls, each followed by keyed values taken from AppSettings, the user list and the main window
 * properties. Floating-point values use the separator the caller passes, and users appear by
 * printable name only.
 */
#include "describe.h"

#include <algorithm>

#include "appsettings.h"
#include "mainwindowprops.h"
#include "users.h"
#include "valuetext.h"

namespace silotherm {

namespace {

// Appends to the caller's vector, held by reference, so that vector must outlive the helper;
// Section must be called before the first value, or keys get an empty section prefix.
class Lines {
public:
    Lines(std::vector<std::string>& out, char sep) : out_(out), sep_(sep) {}
    void Section(const char* s) { section_ = s; }
    void Text(const std::string& key, const std::string& value) { out_.push_back(section_ + "/" + key + "=" + value); }
    void Int(const std::string& key, int64_t v) { Text(key, std::to_string(v)); }
    // Colours go out as signed 32-bit integers, so 0xFFFFFFFF is written as -1 and 0x00FF0000 as
    // 16711680.
    void Colour(const std::string& key, uint32_t v) { Int(key, static_cast<int32_t>(v)); }
    void Bool(const std::string& key, bool v) { Text(key, v ? "1" : "0"); }
    void Float(const std::string& key, double v) { Text(key, FormatFloatValue(v, sep_)); }

private:
    std::vector<std::string>& out_;
    char sep_;
    std::string section_;
};

// Joins a key and an index with a space, for example Spaced("Цвет линии", 3) gives "Цвет линии 3".
std::string Spaced(const char* key, int i) { return std::string(key) + " " + std::to_string(i); }

}  // namespace

std::vector<std::string> DescribeSettings(const AppSettings& s, const TUserList& users,
                                          const MainWindowProps& window, char decimalSeparator) {
    std::vector<std::string> out;
    Lines l(out, decimalSeparator);
    const SeriesSettings& v = s.Series;

    l.Section(kGeneralSection);
    // The first section opens with the last backup time formatted as a stored value, followed by
    // the series thresholds and their screen and print colours.
    l.Text("Последний бэкап", FormatDateTimeValue(s.LastBackup));
    l.Int("Тмах", v.MaxT);
    l.Int("CheckT1", v.CheckT1);
    l.Int("CheckT2", v.CheckT2);
    l.Int("CheckT3", v.CheckT3);
    l.Colour("ColorMaxT", v.ColorMaxT);
    l.Colour("ColorCheckT1", v.ColorCheckT1);
    l.Colour("ColorCheckT2", v.ColorCheckT2);
    l.Colour("ColorCheckT3", v.ColorCheckT3);
    l.Colour("ColorX", v.ColorX);
    l.Colour("ColorKz", v.ColorKz);
    l.Bool("UseCheckSpeed", v.UseCheckSpeed);
    l.Float("CheckSpeed", v.CheckSpeed);
    l.Colour("ColorSpeed", v.ColorSpeed);
    l.Colour("PrintColorMaxT", s.Print.MaxT);
    l.Colour("PrintColorCheckT1", s.Print.CheckT1);
    l.Colour("PrintColorCheckT2", s.Print.CheckT2);
    l.Colour("PrintColorCheckT3", s.Print.CheckT3);
    l.Colour("PrintColorX", s.Print.X);
    l.Colour("PrintColorKz", s.Print.Kz);
    l.Colour("PrintColorSpeed", s.Print.Speed);
    l.Bool("Print2Column", s.Print2Column);
    l.Text("КЗ", v.KzText);
    l.Text("Обрыв", v.BreakText);
    l.Text("Данные", s.DataFile);
    l.Int("Температура число знаков", v.TempDigits);

    l.Section(kSiteSection);
    l.Text("Область", s.Site.Region);
    l.Text("Район", s.Site.District);
    l.Text("Город", s.Site.Town);
    l.Text("Элеватор", s.Site.Elevator);

    l.Section(kConfigSection);
    l.Int("Силкорпусов", s.SiloBuildings);
    l.Int("Блоков", s.Plant.Units);
    l.Int("ТУРов", s.Plant.SilosPerUnit);
    l.Int("ТД в ТУР", s.Plant.SensorsPerSilos);
    l.Int("Период", s.Plant.Period);
    l.Int("Местный блок датчика температуры воздуха", s.Plant.AirUnit);
    l.Int("Подвеска датчика температуры воздуха", s.Plant.AirSilos);
    l.Int("Датчик температуры воздуха", s.Plant.AirSensor);
    l.Bool("Цветная печать", s.ColourPrint);
    l.Bool("Время отчета вручную", s.ReportTimeManual);
    l.Int("Сортировка отчета", static_cast<int>(s.Sort));
    // A damaged procedure is not saved over its keys: nothing to show.
    if (s.ProcedureDamage.empty()) {
        // Each procedure line gets its own numbered key starting at Процедура0, preceded by the
        // line count, so a procedure of three lines yields four entries.
        const std::vector<std::string> lines = SplitProcedureLines(s.Procedure);
        l.Int("C" "трок в процедуре", static_cast<int64_t>(lines.size()));
        for (size_t i = 0; i < lines.size(); ++i) l.Text("Процедура" + std::to_string(i), lines[i]);
    }
    l.Int("Контроллер", s.Controller);
    // U1k and U2k, like every Float value, use the decimal separator the caller passed.
    l.Float("U1k", s.U1k);
    l.Float("U2k", s.U2k);
    const PollTiming& t = s.Timing;
    l.Int("Опросов в измерении", t.PollsPerMeasurement);
    l.Int("Повторов при неответе", t.RetriesOnNoAnswer);
    l.Int("Пауза включения модуля", t.PauseModuleOn);
    l.Int("Пауза отключения модуля", t.PauseModuleOff);
    l.Int("Пауза между командами запроса", t.PauseBetweenRequests);
    l.Int("Время ожидания ответа на команду \"Выбор модуля\"", t.TimeoutSelect);
    l.Int("Время ожидания ответа на команду \"Запрос данных\"", t.TimeoutGetData);
    l.Int("Тайм-аут очистки архива ПИП", t.ArchiveClearTimeout);
    l.Int("Силосов в одном запросе ПИПа", t.SilosPerArchiveRequest);
    l.Int("адрес контроллера ПИП", t.ArchiveControllerAddress);
    l.Float("Мин шкалы Т", s.GraphMinT);
    l.Float("Макс шкалы Т", s.GraphMaxT);
    // Per-line graph styles are listed for as many positions as there are sensors per silo,
    // clamped to 0..kGraphLinePositions. A negative count lists none and a larger one stops at the
    // last position, keeping the LineStyles index within that bound.
    const int positions = std::clamp(s.Plant.SensorsPerSilos, 0, kGraphLinePositions);
    for (int i = 0; i < positions; ++i) {
        const GraphLineStyle& ls = s.LineStyles[static_cast<size_t>(i)];
        l.Int(Spaced("Толщина линии", i), ls.Width);
        l.Colour(Spaced("Цвет линии", i), ls.Colour);
        l.Bool(Spaced("Использовать точки линии", i), ls.ShowPoints);
        l.Int(Spaced("Тип точек линии", i), ls.PointStyle);
    }
    l.Text("БД", s.Database);
    l.Text("БД таблица", s.DatabaseTable);
    l.Bool("БД автоэкспорт", s.DatabaseAutoExport);
    l.Text("файл конфигурации силкорпусов", s.LayoutFile);
    l.Int("Сортировка истории", s.HistorySort);
    l.Int("rtMarginLeft", s.Page.MarginLeft);
    l.Int("rtMarginTop", s.Page.MarginTop);
    l.Int("rtMarginRight", s.Page.MarginRight);
    l.Int("rtMarginBottom", s.Page.MarginBottom);
    l.Int("PrinterOrientation", s.Page.PrinterOrientation);
    l.Int("PrinterBin", s.Page.PrinterBin);
    l.Int("PrinterPaperSize", s.Page.PrinterPaperSize);

    l.Section(kUsersSection);
    l.Int("Count", static_cast<int64_t>(users.Count()));
    // Users are numbered from Name0 up to Count-1 in list order; each name passes through
    // PrintableUserName, and nothing else of the user is shown.
    for (size_t i = 0; i < users.Count(); ++i) l.Text("Name" + std::to_string(i), PrintableUserName(users.At(i).Name()));

    l.Section(kNotifySection);
    // Notification kinds are numbered from 1, so keys run from "Уставка 1" to "Уставка
    // kNotificationKindCount", with three keys per kind.
    for (int k = 1; k <= kNotificationKindCount; ++k) {
        l.Bool(Spaced("Уставка", k), s.Notify.Watched(k));
        l.Int(Spaced("Оверлей уставки", k), s.Notify.Level(k));
        l.Bool(Spaced("Реле", k), s.Notify.Relay(k));
    }
    l.Int("Реле длительность", s.Notify.RelayDuration);

    l.Section(kHealthSection);
    l.Int("Опросов для анализа", s.Health.Polls);
    l.Int("Неответов", s.Health.NoAnswer);
    l.Int("Вне диапазона", s.Health.OutOfRange);
    l.Int("Залипание опросов", s.Health.StuckPolls);
    l.Float("Скачок", s.Health.Jump);
    l.Int("Переключений", s.Health.Flaps);
    l.Section(kForecastSection);
    l.Int("Дней для прогноза", s.Forecast.Days);
    l.Float("Горизонт прогноза", s.Forecast.Horizon);
    // The credentials file's name only: the password is never a setting.
    l.Section(kMailSection);
    l.Bool("Отправлять", s.Mail.Enabled);
    l.Text("Сервер", s.Mail.Server);
    l.Int("Порт", s.Mail.Port);
    // The security mode is shown as its enum's integer value, as is the report sort order above.
    l.Int("Шифрование", static_cast<int>(s.Mail.Security));
    l.Text("Отправитель", s.Mail.Sender);
    l.Text("Получатели", s.Mail.Recipients);
    l.Text("Файл учетных данных", s.Mail.CredentialsFile);
    l.Int("Интервал, мин", s.Mail.IntervalMinutes);
    l.Int("Без подтверждения, мин", s.Mail.UnacknowledgedMinutes);

    l.Section(kMainWindowSection);
    // The main window section shows the port number and every field of the port parameters, then
    // the port flags, error display and detail panel width.
    l.Int("Port.Number", window.PortNumber);
    const TPortParametrs& p = window.PortParams;
    l.Int("Port.Param.DCBlength", p.DCBlength);
    l.Int("Port.Param.BaudRate", p.BaudRate);
    l.Int("Port.Param.Flags", p.Flags);
    l.Int("Port.Param.XonLim", p.XonLim);
    l.Int("Port.Param.XoffLim", p.XoffLim);
    l.Int("Port.Param.ByteSize", p.ByteSize);
    l.Int("Port.Param.Parity", p.Parity);
    l.Int("Port.Param.StopBits", p.StopBits);
    l.Int("Port.Param.XonChar", p.XonChar);
    l.Int("Port.Param.XoffChar", p.XoffChar);
    l.Int("Port.Param.ErrorChar", p.ErrorChar);
    l.Int("Port.Param.EofChar", p.EofChar);
    l.Int("Port.Param.EvtChar", p.EvtChar);
    l.Int("Port.Param.wReserved", p.wReserved);
    l.Int("Port.Param.wReserved1", p.wReserved1);
    l.Bool("Port.is485", window.Is485);
    l.Bool("Port.Echo", window.Echo);
    l.Bool("acShowErr.Checked", window.ShowErrors);
    l.Int("gbDetal.Width", window.DetailWidth);
    return out;
}

}  // namespace silotherm
