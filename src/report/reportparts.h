// What the protocol and the silo map share: the silos of the board with
// their buildings, the title lines, the sensor columns of a template, the
// value cells' text and colour, the sort, and the remembered page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/layout.h"
#include "report/recordset.h"
#include "report/reporttemplate.h"
#include "settings/appsettings.h"

namespace silotherm {
class THardConfig;
class TSiloBoard;
class TSiloBin;
class TSilos;
}  // namespace silotherm

namespace silotherm::report {

inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kSilver = 0xC0C0C0;

// What a report reads: the plant, the board and the settings. Main thread;
// no poll may run while a report reads the series (the caller's rule).
struct TReportContext {
    const THardConfig* Plant = nullptr;
    const TSiloBoard* Board = nullptr;
    const AppSettings* Settings = nullptr;
};

// A silo on the board with the building that shows it, in board order.
struct TBoardSilo {
    const TSiloBin* Bin = nullptr;
    TSilos* Silo = nullptr;
};
// Every silo on the board once (its first place), in board order.
std::vector<TBoardSilo> BoardSilosWithBins(const TSiloBoard& board);

// "Район: ", "Область: ", "Город: ", "Элеватор: " and the air line into
// meRegion, meArea, meCity, meElevator and meAirTemp.
void FillSiteTitles(TReportTemplate& tpl, const TReportContext& ctx);
// "Температура воздуха %s°" with the air sensor's value text, or empty
// without an air sensor.
std::string AirTemperatureLine(const TReportContext& ctx);

// The sensor columns for n sensors: fields TDi (real, tagged i) and, when
// `alarms`, AlarmI; header objects lTDi<suffix> copied from lTD1<suffix>
// with "ТД №i" (n < 7) or "ТД\n№i"; value objects fTDi<suffix> copied from
// fTD1<suffix> printing field TDi<suffix>; then lTDk<suffix>/fTDk<suffix>
// removed for k = n+1, ... until neither exists. The suffix is "" or "2".
void PrepareSensorColumns(TReportTemplate& tpl, TRecordSet& data, int n, bool alarms,
                          const std::string& suffix);

// The text and fill of a value cell. `value` is empty for a null field;
// `alarm` is the record's rate alarm for that sensor (the silo map has none:
// `rateColour` false).
struct TCellLook {
    std::string Text;
    uint32_t Fill = kWhite;
};
TCellLook TemperatureCell(std::optional<double> value, bool alarm, const SeriesSettings& series,
                          const PrintColours& colours, bool colourPrint, bool rateColour);
// The cell rule of the value objects of both reports: field CellField, its
// alarm in the field that replaces "TD" by "Alarm" (when present).
TCellRule TemperatureCellRule(const AppSettings& settings, bool rateColour);

// The field the ticked sort key names (SilName, BinName, IntHardAddr,
// SilLbl); none for no sort.
std::optional<std::string> SortFieldName(ReportSort sort);
void SortRecords(TRecordSet& data, ReportSort sort);

// The remembered printer settings over a template's page: orientation
// (0 portrait), and the bin, paper size and each margin when above 0.
void ApplyRememberedPage(TPageSetup& page, const ReportPage& remembered);
// What a page setup dialog leaves behind, to remember.
ReportPage RememberPage(const TPageSetup& page);

// A frame-ruled cell object.
TReportObject Cell(const char* name, double x, double y, double w, double h, const char* text, double size,
                   bool bold, HAlign align = HAlign::Center);
// A plain text object without frame.
TReportObject Label(const char* name, double x, double y, double w, double h, const char* text, double size,
                    bool bold = false);

}  // namespace silotherm::report
