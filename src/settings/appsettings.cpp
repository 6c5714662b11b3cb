/*
 * Moves AppSettings to and from the settings file, one section per step. Most keys are read with
 * the field's current value as their default, so a missing key keeps what the struct already
 * holds; the plant counts, notification levels and relays, report order and layout file take fixed
 * defaults instead. RestoreSettings and SaveSettings run the steps in the same order, with the
 * user list between the configuration and the report page. Colours go through ReadColour and
 * WriteColour as signed 32-bit numbers. The plant counts are also turned into a THardConfig and
 * back, and the layout and data file paths are resolved against the program folder.
 */
#include "appsettings.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "inifile.h"
#include "plant/hardconfig.h"
#include "procedure/psexpress.h"
#include "settings/programdir.h"
#include "users.h"

namespace silotherm {

namespace {

// These hold the same section names as kGeneralSection, kSiteSection, kConfigSection and
// kNotifySection in the header.
constexpr char kG[] = "Общие";
constexpr char kR[] = "Реквизиты";
constexpr char kC[] = "Конфигурация";
constexpr char kN[] = "Контроль уставок";

// More buildings than this cannot be shown (the dialog allows 32).
constexpr int kMaxSiloBuildings = 1000;

// The range takes both the signed form WriteColour stores and an unsigned one; a stored -1
// converts to 0xFFFFFFFF.
uint32_t ReadColour(const IniFile& ini, const char* section, const char* key, uint32_t def) {
    return static_cast<uint32_t>(ini.ReadRange(section, key, def, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<uint32_t>::max()));
}

// As the signed 32-bit number the file has always held.
void WriteColour(IniFile& ini, const char* section, const char* key, uint32_t colour) {
    // Colours above INT32_MAX go in as negative numbers, e.g. 0xFFFFFFFF as -1, and ReadColour
    // turns them back into the same colour.
    ini.WriteInteger(section, key, static_cast<int32_t>(colour));
}

template <typename T>
T ReadUnsigned(const IniFile& ini, const char* section, const char* key, T def) {
    // ReadRange bounds the value to 0 up to the type's maximum (255 for uint8_t, 65535 for
    // uint16_t) before the cast, so the narrowing cast keeps the value.
    return static_cast<T>(ini.ReadRange(section, key, def, 0, std::numeric_limits<T>::max()));
}

// E.g. ("Цвет линии", 3) gives "Цвет линии 3".
std::string Spaced(const char* key, int i) { return std::string(key) + " " + std::to_string(i); }

// Only a regular file counts: a directory or a failed stat gives false.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The number of line styles stored: sensors per suspension bounded to 0..13, e.g. 6 gives
// positions 0..5, 20 gives 13, and a negative count gives none.
int LineStylePositions(const AppSettings& s) {
    return std::clamp(s.Plant.SensorsPerSilos, 0, kGraphLinePositions);
}

}  // namespace

// Each of the 13 positions takes palette colour i % 11, so positions 11 and 12 repeat the first
// two colours.
AppSettings::AppSettings() : Procedure(DefaultProcedure()) {
    for (int i = 0; i < kGraphLinePositions; ++i)
        LineStyles[static_cast<size_t>(i)].Colour = kDefaultLinePalette[static_cast<size_t>(i) % kDefaultLinePalette.size()];
}

const GraphLineStyle& AppSettings::LineStyleFor(int position) const {
    // A negative position uses style 0; 13 maps to 0 and 14 to 1.
    const int p = position < 0 ? 0 : position % kGraphLinePositions;
    return LineStyles[static_cast<size_t>(p)];
}

// ---- restore steps ----

void ReadGeneral(const IniFile& ini, AppSettings& s) {
    SeriesSettings& v = s.Series;
    s.LastBackup = ini.ReadDateTime(kG, "Последний бэкап", s.LastBackup);
    v.MaxT = ini.ReadInteger(kG, "Тмах", v.MaxT);
    v.CheckT1 = ini.ReadInteger(kG, "CheckT1", v.CheckT1);
    v.CheckT2 = ini.ReadInteger(kG, "CheckT2", v.CheckT2);
    v.CheckT3 = ini.ReadInteger(kG, "CheckT3", v.CheckT3);
    v.ColorMaxT = ReadColour(ini, kG, "ColorMaxT", v.ColorMaxT);
    v.ColorCheckT1 = ReadColour(ini, kG, "ColorCheckT1", v.ColorCheckT1);
    v.ColorCheckT2 = ReadColour(ini, kG, "ColorCheckT2", v.ColorCheckT2);
    v.ColorCheckT3 = ReadColour(ini, kG, "ColorCheckT3", v.ColorCheckT3);
    v.ColorX = ReadColour(ini, kG, "ColorX", v.ColorX);
    v.ColorKz = ReadColour(ini, kG, "ColorKz", v.ColorKz);
    v.UseCheckSpeed = ini.ReadBool(kG, "UseCheckSpeed", v.UseCheckSpeed);
    v.CheckSpeed = ini.ReadFloat(kG, "CheckSpeed", v.CheckSpeed);
    v.ColorSpeed = ReadColour(ini, kG, "ColorSpeed", v.ColorSpeed);
    // A print colour not in the file is the screen colour just read.
    PrintColours& p = s.Print;
    p.MaxT = ReadColour(ini, kG, "PrintColorMaxT", v.ColorMaxT);
    p.CheckT1 = ReadColour(ini, kG, "PrintColorCheckT1", v.ColorCheckT1);
    p.CheckT2 = ReadColour(ini, kG, "PrintColorCheckT2", v.ColorCheckT2);
    p.CheckT3 = ReadColour(ini, kG, "PrintColorCheckT3", v.ColorCheckT3);
    p.X = ReadColour(ini, kG, "PrintColorX", v.ColorX);
    p.Kz = ReadColour(ini, kG, "PrintColorKz", v.ColorKz);
    p.Speed = ReadColour(ini, kG, "PrintColorSpeed", v.ColorSpeed);
    s.Print2Column = ini.ReadBool(kG, "Print2Column", s.Print2Column);
    v.KzText = ini.ReadString(kG, "КЗ", v.KzText);
    v.BreakText = ini.ReadString(kG, "Обрыв", v.BreakText);
    s.DataFile = ini.ReadString(kG, "Данные", s.DataFile);
    v.TempDigits = ini.ReadInteger(kG, "Температура число знаков", v.TempDigits);
    // The averaging period is not read from the file: after a restore it is always 0, and
    // WriteGeneral writes that 0 back.
    v.AveragingPeriod = 0;
}

void ReadSiteDetails(const IniFile& ini, AppSettings& s) {
    s.Site.Region = ini.ReadString(kR, "Область", s.Site.Region);
    s.Site.District = ini.ReadString(kR, "Район", s.Site.District);
    s.Site.Town = ini.ReadString(kR, "Город", s.Site.Town);
    s.Site.Elevator = ini.ReadString(kR, "Элеватор", s.Site.Elevator);
}

void ReadConfiguration(const IniFile& ini, AppSettings& s, const std::string& programDir) {
    // A building count outside 0..1000 is held to that range by ReadRange.
    s.SiloBuildings = static_cast<int>(ini.ReadRange(kC, "Силкорпусов", s.SiloBuildings, 0, kMaxSiloBuildings));

    PlantSettings& pl = s.Plant;
    // The counts default to a fresh PlantSettings, not to what s.Plant held before.
    const PlantSettings defaults;
    pl.Units = static_cast<int>(ini.ReadRange(kC, "Блоков", defaults.Units, 0, kMaxPlantSensors));
    pl.SilosPerUnit = static_cast<int>(ini.ReadRange(kC, "ТУРов", defaults.SilosPerUnit, 0, kMaxPlantSensors));
    pl.SensorsPerSilos = static_cast<int>(ini.ReadRange(kC, "ТД в ТУР", defaults.SensorsPerSilos, 0, kMaxPlantSensors));
    // The product is taken in 64 bits, since three counts of up to a million each would overflow
    // int. E.g. 100 × 100 × 200 = 2,000,000 exceeds the limit, so all three go back to 12, 12 and
    // 6 together and stay a consistent set.
    if (int64_t{pl.Units} * pl.SilosPerUnit * pl.SensorsPerSilos > kMaxPlantSensors) {
        pl.Units = defaults.Units;
        pl.SilosPerUnit = defaults.SilosPerUnit;
        pl.SensorsPerSilos = defaults.SensorsPerSilos;
    }
    pl.Period = ini.ReadInteger(kC, "Период", pl.Period);
    pl.AirUnit = ini.ReadInteger(kC, "Местный блок датчика температуры воздуха", pl.AirUnit);
    pl.AirSilos = ini.ReadInteger(kC, "Подвеска датчика температуры воздуха", pl.AirSilos);
    pl.AirSensor = ini.ReadInteger(kC, "Датчик температуры воздуха", pl.AirSensor);

    s.ColourPrint = ini.ReadBool(kC, "Цветная печать", s.ColourPrint);
    s.ReportTimeManual = ini.ReadBool(kC, "Время отчета вручную", s.ReportTimeManual);
    const int sort = ini.ReadInteger(kC, "Сортировка отчета", 0);
    // Only 1..4 are kept; 0, which is ReportSort::None, and any other value load as BySilos.
    s.Sort = sort >= 1 && sort <= 4 ? static_cast<ReportSort>(sort) : ReportSort::BySilos;

    // The procedure text and its damage note both come from ReadProcedure and are moved in; the
    // damage note decides later whether WriteConfiguration writes the procedure back.
    StoredProcedure procedure = ReadProcedure(ini);
    s.Procedure = std::move(procedure.Text);
    s.ProcedureDamage = std::move(procedure.Damage);

    s.Controller = ini.ReadInteger(kC, "Контроллер", s.Controller);
    // Ri always takes the constant; the "Резистор" key that WriteConfiguration writes is never
    // read here.
    s.Ri = kMeasuringResistor;
    s.U1k = ini.ReadFloat(kC, "U1k", s.U1k);
    s.U2k = ini.ReadFloat(kC, "U2k", s.U2k);
    PollTiming& t = s.Timing;
    t.PollsPerMeasurement = ini.ReadInteger(kC, "Опросов в измерении", t.PollsPerMeasurement);
    t.RetriesOnNoAnswer = ini.ReadInteger(kC, "Повторов при неответе", t.RetriesOnNoAnswer);
    t.PauseModuleOn = ReadUnsigned(ini, kC, "Пауза включения модуля", t.PauseModuleOn);
    t.PauseModuleOff = ReadUnsigned(ini, kC, "Пауза отключения модуля", t.PauseModuleOff);
    t.PauseBetweenRequests = ReadUnsigned(ini, kC, "Пауза между командами запроса", t.PauseBetweenRequests);
    t.TimeoutSelect = ReadUnsigned(ini, kC, "Время ожидания ответа на команду \"Выбор модуля\"", t.TimeoutSelect);
    t.TimeoutGetData = ReadUnsigned(ini, kC, "Время ожидания ответа на команду \"Запрос данных\"", t.TimeoutGetData);
    t.ArchiveClearTimeout = ReadUnsigned(ini, kC, "Тайм-аут очистки архива ПИП", t.ArchiveClearTimeout);
    t.SilosPerArchiveRequest = ReadUnsigned(ini, kC, "Силосов в одном запросе ПИПа", t.SilosPerArchiveRequest);
    t.ArchiveControllerAddress = ReadUnsigned(ini, kC, "адрес контроллера ПИП", t.ArchiveControllerAddress);
    s.GraphMinT = ini.ReadFloat(kC, "Мин шкалы Т", s.GraphMinT);
    s.GraphMaxT = ini.ReadFloat(kC, "Макс шкалы Т", s.GraphMaxT);

    // Only the first LineStylePositions entries are read; the rest keep the palette colours set by
    // the constructor.
    for (int i = 0; i < LineStylePositions(s); ++i) {
        GraphLineStyle& ls = s.LineStyles[static_cast<size_t>(i)];
        ls.Width = ini.ReadInteger(kC, Spaced("Толщина линии", i), ls.Width);
        ls.Colour = ReadColour(ini, kC, Spaced("Цвет линии", i).c_str(), ls.Colour);
        ls.ShowPoints = ini.ReadBool(kC, Spaced("Использовать точки линии", i), ls.ShowPoints);
        ls.PointStyle = ini.ReadInteger(kC, Spaced("Тип точек линии", i), ls.PointStyle);
    }

    s.Database = ini.ReadString(kC, "БД", s.Database);
    s.DatabaseTable = ini.ReadString(kC, "БД таблица", s.DatabaseTable);
    s.DatabaseAutoExport = ini.ReadBool(kC, "БД автоэкспорт", s.DatabaseAutoExport);
    // A missing key gives <programDir>/kDefaultLayoutFileName whatever LayoutFile held before.
    s.LayoutFile = ini.ReadString(kC, "файл конфигурации силкорпусов", programDir + "/" + kDefaultLayoutFileName);
    s.HistorySort = ini.ReadInteger(kC, "Сортировка истории", s.HistorySort);
}

void ReadReportPage(const IniFile& ini, AppSettings& s) {
    ReportPage& p = s.Page;
    p.MarginLeft = ini.ReadInteger(kC, "rtMarginLeft", p.MarginLeft);
    p.MarginTop = ini.ReadInteger(kC, "rtMarginTop", p.MarginTop);
    p.MarginRight = ini.ReadInteger(kC, "rtMarginRight", p.MarginRight);
    p.MarginBottom = ini.ReadInteger(kC, "rtMarginBottom", p.MarginBottom);
    p.PrinterOrientation = ini.ReadInteger(kC, "PrinterOrientation", p.PrinterOrientation);
    p.PrinterBin = ini.ReadInteger(kC, "PrinterBin", p.PrinterBin);
    p.PrinterPaperSize = ini.ReadInteger(kC, "PrinterPaperSize", p.PrinterPaperSize);
}

void ReadNotifications(const IniFile& ini, AppSettings& s) {
    for (int k = 1; k <= kNotificationKindCount; ++k) {
        // Kinds are 1-based in the keys and 0-based in the array: k = 1 reads "Уставка 1" into
        // Kinds[0].
        NotificationKindSettings& n = s.Notify.Kinds[static_cast<size_t>(k - 1)];
        n.Watched = ini.ReadBool(kN, Spaced("Уставка", k), n.Watched);
        // The default is kNormal rather than the current level, and a stored value is held to
        // kNormal..kError.
        n.Level = static_cast<int>(ini.ReadRange(kN, Spaced("Оверлей уставки", k), indicator::kNormal,
                                                 indicator::kNormal, indicator::kError));
        // A kind that KindMaySwitchRelay refuses always gets false, whatever its "Реле" key holds;
        // the && skips reading that key.
        n.Relay = KindMaySwitchRelay(k) && ini.ReadBool(kN, Spaced("Реле", k), false);
    }
    s.Notify.RelayDuration = ReadUnsigned(ini, kN, "Реле длительность", s.Notify.RelayDuration);
}

void RestoreSettings(const IniFile& ini, AppSettings& s, TUserList& users, const std::string& programDir) {
    // The steps write separate fields, so their order matters only for where an error shows; the
    // users load between the configuration and the report page.
    ReadGeneral(ini, s);
    ReadSiteDetails(ini, s);
    ReadConfiguration(ini, s, programDir);
    users.Load(ini);
    ReadReportPage(ini, s);
    ReadNotifications(ini, s);
    ReadHealthSettings(ini, s.Health, s.Forecast);
    ReadMailSettings(ini, s.Mail);
}

// ---- save steps ----

void WriteGeneral(IniFile& ini, const AppSettings& s) {
    const SeriesSettings& v = s.Series;
    ini.WriteDateTime(kG, "Последний бэкап", s.LastBackup);
    ini.WriteInteger(kG, "Тмах", v.MaxT);
    ini.WriteInteger(kG, "CheckT1", v.CheckT1);
    ini.WriteInteger(kG, "CheckT2", v.CheckT2);
    ini.WriteInteger(kG, "CheckT3", v.CheckT3);
    WriteColour(ini, kG, "ColorMaxT", v.ColorMaxT);
    WriteColour(ini, kG, "ColorCheckT1", v.ColorCheckT1);
    WriteColour(ini, kG, "ColorCheckT2", v.ColorCheckT2);
    WriteColour(ini, kG, "ColorCheckT3", v.ColorCheckT3);
    WriteColour(ini, kG, "ColorX", v.ColorX);
    WriteColour(ini, kG, "ColorKz", v.ColorKz);
    ini.WriteBool(kG, "UseCheckSpeed", v.UseCheckSpeed);
    ini.WriteFloat(kG, "CheckSpeed", v.CheckSpeed);
    WriteColour(ini, kG, "ColorSpeed", v.ColorSpeed);
    const PrintColours& p = s.Print;
    WriteColour(ini, kG, "PrintColorMaxT", p.MaxT);
    WriteColour(ini, kG, "PrintColorCheckT1", p.CheckT1);
    WriteColour(ini, kG, "PrintColorCheckT2", p.CheckT2);
    WriteColour(ini, kG, "PrintColorCheckT3", p.CheckT3);
    WriteColour(ini, kG, "PrintColorX", p.X);
    WriteColour(ini, kG, "PrintColorKz", p.Kz);
    WriteColour(ini, kG, "PrintColorSpeed", p.Speed);
    ini.WriteBool(kG, "Print2Column", s.Print2Column);
    ini.WriteString(kG, "Обрыв", v.BreakText);
    ini.WriteString(kG, "КЗ", v.KzText);
    // This key is written but not read by ReadGeneral.
    ini.WriteInteger(kG, "Период усреднения", v.AveragingPeriod);
    ini.WriteInteger(kG, "Температура число знаков", v.TempDigits);
    ini.WriteString(kG, "Данные", s.DataFile);
}

void WriteSiteDetails(IniFile& ini, const AppSettings& s) {
    ini.WriteString(kR, "Область", s.Site.Region);
    ini.WriteString(kR, "Район", s.Site.District);
    ini.WriteString(kR, "Город", s.Site.Town);
    ini.WriteString(kR, "Элеватор", s.Site.Elevator);
}

void WriteConfiguration(IniFile& ini, const AppSettings& s) {
    ini.WriteInteger(kC, "Силкорпусов", s.SiloBuildings);
    const PlantSettings& pl = s.Plant;
    ini.WriteInteger(kC, "Блоков", pl.Units);
    ini.WriteInteger(kC, "ТУРов", pl.SilosPerUnit);
    ini.WriteInteger(kC, "ТД в ТУР", pl.SensorsPerSilos);
    ini.WriteInteger(kC, "Период", pl.Period);
    ini.WriteInteger(kC, "Местный блок датчика температуры воздуха", pl.AirUnit);
    ini.WriteInteger(kC, "Подвеска датчика температуры воздуха", pl.AirSilos);
    ini.WriteInteger(kC, "Датчик температуры воздуха", pl.AirSensor);
    ini.WriteBool(kC, "Цветная печать", s.ColourPrint);
    ini.WriteBool(kC, "Время отчета вручную", s.ReportTimeManual);
    // Written as 0..4; a None written as 0 reads back as BySilos.
    ini.WriteInteger(kC, "Сортировка отчета", static_cast<int>(s.Sort));
    // What is left of a damaged procedure would overwrite the lines still
    // there to repair; they stay until the operator saves a procedure.
    if (s.ProcedureDamage.empty()) WriteProcedure(ini, s.Procedure);
    ini.WriteInteger(kC, "Контроллер", s.Controller);
    // Always the constant, so the stored value cannot differ from Ri after a restore.
    ini.WriteInteger(kC, "Резистор", kMeasuringResistor);
    ini.WriteFloat(kC, "U1k", s.U1k);
    ini.WriteFloat(kC, "U2k", s.U2k);
    const PollTiming& t = s.Timing;
    ini.WriteInteger(kC, "Опросов в измерении", t.PollsPerMeasurement);
    ini.WriteInteger(kC, "Повторов при неответе", t.RetriesOnNoAnswer);
    ini.WriteInteger(kC, "Пауза включения модуля", t.PauseModuleOn);
    ini.WriteInteger(kC, "Пауза отключения модуля", t.PauseModuleOff);
    ini.WriteInteger(kC, "Пауза между командами запроса", t.PauseBetweenRequests);
    ini.WriteInteger(kC, "Время ожидания ответа на команду \"Выбор модуля\"", t.TimeoutSelect);
    ini.WriteInteger(kC, "Время ожидания ответа на команду \"Запрос данных\"", t.TimeoutGetData);
    ini.WriteInteger(kC, "Тайм-аут очистки архива ПИП", t.ArchiveClearTimeout);
    ini.WriteInteger(kC, "Силосов в одном запросе ПИПа", t.SilosPerArchiveRequest);
    ini.WriteInteger(kC, "адрес контроллера ПИП", t.ArchiveControllerAddress);
    ini.WriteFloat(kC, "Мин шкалы Т", s.GraphMinT);
    ini.WriteFloat(kC, "Макс шкалы Т", s.GraphMaxT);
    // Styles are written with the same count as ReadConfiguration reads them, so keys for
    // positions beyond the current sensors per suspension are left as they are in the file.
    for (int i = 0; i < LineStylePositions(s); ++i) {
        const GraphLineStyle& ls = s.LineStyles[static_cast<size_t>(i)];
        ini.WriteInteger(kC, Spaced("Толщина линии", i), ls.Width);
        WriteColour(ini, kC, Spaced("Цвет линии", i).c_str(), ls.Colour);
        ini.WriteBool(kC, Spaced("Использовать точки линии", i), ls.ShowPoints);
        ini.WriteInteger(kC, Spaced("Тип точек линии", i), ls.PointStyle);
    }
    // True only for BySilos; ReadConfiguration never reads this key.
    ini.WriteBool(kC, "Сортировка в отчете по №", s.Sort == ReportSort::BySilos);
    ini.WriteString(kC, "БД", s.Database);
    ini.WriteString(kC, "БД таблица", s.DatabaseTable);
    ini.WriteBool(kC, "БД автоэкспорт", s.DatabaseAutoExport);
    ini.WriteString(kC, "файл конфигурации силкорпусов", s.LayoutFile);
    ini.WriteInteger(kC, "Сортировка истории", s.HistorySort);
}

void WriteReportPage(IniFile& ini, const AppSettings& s) {
    const ReportPage& p = s.Page;
    ini.WriteInteger(kC, "rtMarginLeft", p.MarginLeft);
    ini.WriteInteger(kC, "rtMarginTop", p.MarginTop);
    ini.WriteInteger(kC, "rtMarginRight", p.MarginRight);
    ini.WriteInteger(kC, "rtMarginBottom", p.MarginBottom);
    ini.WriteInteger(kC, "PrinterOrientation", p.PrinterOrientation);
    ini.WriteInteger(kC, "PrinterBin", p.PrinterBin);
    ini.WriteInteger(kC, "PrinterPaperSize", p.PrinterPaperSize);
}

void WriteNotifications(IniFile& ini, const AppSettings& s) {
    for (int k = 1; k <= kNotificationKindCount; ++k) {
        // The accessors take the same 1-based kind k as the keys.
        ini.WriteBool(kN, Spaced("Уставка", k), s.Notify.Watched(k));
        ini.WriteInteger(kN, Spaced("Оверлей уставки", k), s.Notify.Level(k));
        ini.WriteBool(kN, Spaced("Реле", k), s.Notify.Relay(k));
    }
    ini.WriteInteger(kN, "Реле длительность", s.Notify.RelayDuration);
}

void SaveSettings(IniFile& ini, const AppSettings& s, TUserList& users) {
    // The same order as RestoreSettings, with users.Save between the configuration and the report
    // page.
    WriteGeneral(ini, s);
    WriteSiteDetails(ini, s);
    WriteConfiguration(ini, s);
    users.Save(ini);
    WriteReportPage(ini, s);
    WriteNotifications(ini, s);
    WriteHealthSettings(ini, s.Health, s.Forecast);
    WriteMailSettings(ini, s.Mail);
}

// ---- plant ----

std::unique_ptr<THardConfig> BuildHardConfig(const PlantSettings& plant) {
    // The three counts size the model; the period and the air sensor position are copied in after
    // it is built.
    auto config = std::make_unique<THardConfig>(plant.Units, plant.SilosPerUnit, plant.SensorsPerSilos);
    config->Period = plant.Period;
    config->AirUnit = plant.AirUnit;
    config->AirSilos = plant.AirSilos;
    config->AirSensor = plant.AirSensor;
    return config;
}

// The reverse of BuildHardConfig: counts from the model's accessors, the kept values from its
// fields.
PlantSettings PlantSettingsOf(const THardConfig& config) {
    PlantSettings p;
    p.Units = config.UnitCount();
    p.SilosPerUnit = config.SilosPerUnit();
    p.SensorsPerSilos = config.SensorsPerSilos();
    p.Period = config.Period;
    p.AirUnit = config.AirUnit;
    p.AirSilos = config.AirSilos;
    p.AirSensor = config.AirSensor;
    return p;
}

// ---- files ----

std::string LayoutFilePath(const AppSettings& s, const std::string& programDir) {
    // An empty LayoutFile gives the default name in the program folder; any other value goes
    // through ResolveStoredPath.
    if (s.LayoutFile.empty()) return programDir + "/" + kDefaultLayoutFileName;
    return ResolveStoredPath(s.LayoutFile, programDir);
}

std::string DataFilePath(const AppSettings& s, const std::string& programDir) {
    const std::string path = ResolveStoredPath(s.DataFile, programDir);
    // Falls back to the default data file in the program folder when the resolved path is empty or
    // is not an existing regular file, e.g. a named file that has been deleted.
    if (path.empty() || !FileExists(path)) return programDir + "/" + kDefaultDataFileName;
    return path;
}

}  // namespace silotherm
