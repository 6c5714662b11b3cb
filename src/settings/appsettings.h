// AppSettings: the process-wide settings record, one field per key of the
// settings file, and the restore and save steps that move it to and from the
// file.
//
// The main window owns the record and the file for the whole run. At its first
// show it loads the file (IniFile::Load(SettingsFilePath(dir))), restores its
// own placement and MainWindowProps, then runs RestoreSettings (or the single
// steps, to report an error at the step where it happened); it builds the
// plant with BuildHardConfig, loads the schedule and starts TTimerTh, opens the
// port, builds the board, loads the data file and logs the user in. At close
// it loads the file again (so that keys written by others in between, and keys
// the program does not know, stay), writes its placement and MainWindowProps,
// runs SaveSettings and saves the file; then stops the schedule thread and
// stores the schedule the same way.
//
// Threads: changed on the main thread only (dialogs change fields in memory),
// read without a lock by the polling thread while a poll runs; the window
// keeps its configuration actions disabled meanwhile.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "plant/seriessettings.h"
#include "settings/commandline.h"
#include "settings/healthsettings.h"
#include "settings/mailsettings.h"
#include "settings/notifications.h"
#include "settings/procedurestore.h"

namespace silotherm {

class IniFile;
class THardConfig;
class TUserList;

inline constexpr char kGeneralSection[] = "Общие";
inline constexpr char kSiteSection[] = "Реквизиты";
inline constexpr char kConfigSection[] = "Конфигурация";
inline constexpr char kNotifySection[] = "Контроль уставок";

// Print colours; each defaults to the screen colour read just before it.
struct PrintColours {
    uint32_t MaxT = 255;
    uint32_t CheckT1 = 0;
    uint32_t CheckT2 = 0;
    uint32_t CheckT3 = 0;
    uint32_t X = 8421504;
    uint32_t Kz = 128;
    uint32_t Speed = 255;
};

// "Реквизиты": printed on reports.
struct SiteDetails {
    std::string Region;    // "Область"
    std::string District;  // "Район"
    std::string Town;      // "Город"
    std::string Elevator;  // "Элеватор"
};

// The plant counts and what is kept with the plant model.
struct PlantSettings {
    int Units = 12;           // "Блоков"
    int SilosPerUnit = 12;    // "ТУРов"
    int SensorsPerSilos = 6;  // "ТД в ТУР"
    int Period = 2400;        // "Период"
    int AirUnit = -1;         // "Местный блок датчика температуры воздуха"
    int AirSilos = -1;        // "Подвеска датчика температуры воздуха"
    int AirSensor = -1;       // "Датчик температуры воздуха"
};
// Counts whose product exceeds this cannot come from a real plant (the
// configuration dialog allows 256 units of at most 72 sensors); such a file
// loads with the default counts instead of building a plant that does not
// fit in memory.
inline constexpr int64_t kMaxPlantSensors = 1'000'000;

// The report order, one of four radio actions; 1..4 in the file, 0 when
// none is ticked (board order).
enum class ReportSort { None = 0, BySilos = 1, ByBin = 2, ByTehAddr = 3, BySilLabel = 4 };

// Sensor polling and the data-collection controller.
struct PollTiming {
    int PollsPerMeasurement = 1;           // "Опросов в измерении"
    int RetriesOnNoAnswer = 0;             // "Повторов при неответе"
    uint16_t PauseModuleOn = 300;          // "Пауза включения модуля", ms
    uint16_t PauseModuleOff = 300;         // "Пауза отключения модуля", ms
    uint16_t PauseBetweenRequests = 300;   // "Пауза между командами запроса", ms
    uint16_t TimeoutSelect = 300;          // "Время ожидания ответа на команду \"Выбор модуля\"", ms
    uint16_t TimeoutGetData = 300;         // "Время ожидания ответа на команду \"Запрос данных\"", ms
    uint16_t ArchiveClearTimeout = 10;     // "Тайм-аут очистки архива ПИП", s
    uint8_t SilosPerArchiveRequest = 5;    // "Силосов в одном запросе ПИПа"
    uint8_t ArchiveControllerAddress = 0;  // "адрес контроллера ПИП"
};

// Graph line of one sensor position.
struct GraphLineStyle {
    int Width = 1;            // "Толщина линии %d"
    uint32_t Colour = 0;      // "Цвет линии %d"
    bool ShowPoints = false;  // "Использовать точки линии %d"
    int PointStyle = 0;       // "Тип точек линии %d"
};
inline constexpr int kGraphLinePositions = 13;
// Red, bright green, blue, green, dark red, olive, navy, purple, yellow,
// magenta, cyan (0x00BBGGRR).
inline constexpr std::array<uint32_t, 11> kDefaultLinePalette = {
    0x0000FF, 0x00FF00, 0xFF0000, 0x008000, 0x000080, 0x008080, 0x800000, 0x800080, 0x00FFFF, 0xFF00FF, 0xFFFF00};

struct ReportPage {
    int MarginLeft = 0;  // "rtMarginLeft"
    int MarginTop = 0;
    int MarginRight = 0;
    int MarginBottom = 0;
    int PrinterOrientation = 0;  // "PrinterOrientation"
    int PrinterBin = 0;
    int PrinterPaperSize = 0;
};

struct AppSettings {
    AppSettings();

    // "Общие"
    TDateTime LastBackup = 0;  // "Последний бэкап"; 0 = never
    SeriesSettings Series;     // "Тмах", set-points, colours, rate check, texts, precision
    PrintColours Print;
    bool Print2Column = false;  // "Print2Column"
    std::string DataFile;       // "Данные"; empty: "baza.dxml" in the program's folder

    // "Реквизиты"
    SiteDetails Site;

    // "Конфигурация"
    int SiloBuildings = 0;  // "Силкорпусов"
    PlantSettings Plant;
    bool ColourPrint = false;       // "Цветная печать"
    bool ReportTimeManual = false;  // "Время отчета вручную"
    ReportSort Sort = ReportSort::BySilos;  // "Сортировка отчета"; other values load as BySilos
    std::string Procedure;          // lines joined with CR LF; the default procedure when none is stored
    // Why the stored procedure cannot be used (procedurestore.h); empty when
    // it can. Polls refuse to run while it is set; saving a procedure in the
    // editor clears it.
    std::string ProcedureDamage;
    int Controller = 0;             // "Контроллер": 0 sensor poll, 1 archive read-out
    int32_t Ri = 51;                // not stored: the measuring resistor handed to the procedure
    double U1k = 1.0;
    double U2k = 1.0;
    PollTiming Timing;
    double GraphMinT = 0;  // "Мин шкалы Т"
    double GraphMaxT = 0;  // "Макс шкалы Т"; both 0: the axis scales itself
    std::array<GraphLineStyle, kGraphLinePositions> LineStyles;
    std::string Database;          // "БД": connection string
    std::string DatabaseTable;     // "БД таблица"
    bool DatabaseAutoExport = false;  // "БД автоэкспорт"
    std::string LayoutFile;        // "файл конфигурации силкорпусов"; default <program folder>/SiloBins.xml
    int HistorySort = 0;           // "Сортировка истории": 0 ascending, 1 descending
    ReportPage Page;

    // "Контроль уставок"
    NotificationSettings Notify;

    // "Состояние датчиков", "Прогноз", "Почта"
    HealthSettings Health;
    ForecastSettings Forecast;
    MailSettings Mail;

    // Not stored.
    CommandLineModes Modes;
    bool Unsaved = false;  // measurements not yet in the data file

    // The style of a sensor position: positions beyond the 13 of the table
    // (a plant edited to more sensors per suspension) repeat them from 0.
    const GraphLineStyle& LineStyleFor(int position) const;
};

// Restore steps, in the order the main window runs them. Each reads only its
// keys; a missing key or one that does not read as its type keeps the
// default.
void ReadGeneral(const IniFile& ini, AppSettings& s);                    // 1. "Общие"
void ReadSiteDetails(const IniFile& ini, AppSettings& s);                // 2. "Реквизиты"
// 3. "Конфигурация" up to "Сортировка истории": counts, procedure, polling,
// graph, database, layout file (default <programDir>/SiloBins.xml).
void ReadConfiguration(const IniFile& ini, AppSettings& s, const std::string& programDir);
// 4. users: TUserList::Load.
void ReadReportPage(const IniFile& ini, AppSettings& s);                 // 5. margins and printer
void ReadNotifications(const IniFile& ini, AppSettings& s);              // 6. "Контроль уставок"
// 7. "Состояние датчиков", "Прогноз" and "Почта" (healthsettings.h, mailsettings.h).
// 1 to 7 in order.
void RestoreSettings(const IniFile& ini, AppSettings& s, TUserList& users, const std::string& programDir);

// Save steps, in the order of the file's sections.
void WriteGeneral(IniFile& ini, const AppSettings& s);
void WriteSiteDetails(IniFile& ini, const AppSettings& s);
void WriteConfiguration(IniFile& ini, const AppSettings& s);
void WriteReportPage(IniFile& ini, const AppSettings& s);
void WriteNotifications(IniFile& ini, const AppSettings& s);
// All of them, the users between the configuration and the report page, the
// sensor health, forecast and mail sections last.
void SaveSettings(IniFile& ini, const AppSettings& s, TUserList& users);

// The plant model the counts describe, with "Период" and the air sensor.
std::unique_ptr<THardConfig> BuildHardConfig(const PlantSettings& plant);
// The counts and kept values of a plant model (after the configuration
// dialog rebuilt it).
PlantSettings PlantSettingsOf(const THardConfig& config);

// The files the settings name, as paths to use here (ResolveStoredPath): the
// layout file; the data file, or "baza.dxml" in the program's folder when none
// is named or the named one does not exist.
std::string LayoutFilePath(const AppSettings& s, const std::string& programDir);
std::string DataFilePath(const AppSettings& s, const std::string& programDir);

}  // namespace silotherm
