/*
 * Builds the silo map, one record per silo on the board with its sensor readings and grain data.
 * The constructor creates the landscape template and the fixed record fields once. Each Build fits
 * the sensor columns to the plant's sensor count, refills the records, sorts them and fills the
 * title lines. It then places the columns across the printable width and lays out pages with the
 * temperature cell rule, without rate colour. Template and record set persist between builds, so
 * each build starts from the previous one's columns.
 */
#include "report/silomapreport.h"

#include <cstdio>

#include "common/datetime.h"
#include "common/notation.h"
#include "plant/hardconfig.h"
#include "plant/silobin.h"
#include "plant/silos.h"
#include "plant/tit.h"

namespace silotherm::report {

namespace {

// Header object, value object, field, header text, width.
struct Column {
    const char* header;
    const char* value;
    const char* field;
    const char* caption;
    int width;
};
constexpr Column kLeading[] = {
    {"lSilName", "fSilName", "SilName", "Силос", 60},
    {"lHardNo", "fHardNo", "HardNo", "Тех.№", 50},
};
// fWet prints the humidity (field Weight) and fWegth the mass (field Wet):
// the captions, not the field names, say what a column holds.
constexpr Column kTrailing[] = {
    {"lTypeCorn", "fTypeCorn", "TypeCorn", "Наименование культуры", 100},
    {"lClassCorn", "fClassCorn", "ClassCorn", "Класс\nкультуры", 70},
    {"lWet", "fWet", "Weight", "Влажность, % ", 80},
    {"lWegth", "fWegth", "Wet", "Вес, тон", 60},
    {"lTMLoad", "fTMLoad", "TMLoad", "Дата поступления", 80},
    {"lOper", "fOper", "Oper", "Оператор", 70},
};

// Two decimals in the program's number notation.
std::string Fixed2(double v) { return FormatFixed(v, 2, 0, ProgramNotation()); }

}  // namespace

std::string LoadDateText(TDateTime loadData) { return FormatDateTime("dd:mm:yy", loadData); }

TSiloMapReport::TSiloMapReport() {
    tpl_.Title = "Силос карта";
    tpl_.Page.Landscape = true;
    // The band references held below stay valid while later bands are added, since Bands is a
    // deque.
    TBand& title = tpl_.AddBand(BandKind::Title, 36, 88);
    title.Objects.push_back(Label("meRegion", 16, 48, 340, 20, "Район: ", 10));
    title.Objects.push_back(Label("meArea", 376, 48, 340, 20, "Область: ", 10));
    title.Objects.push_back(Label("meCity", 16, 76, 340, 20, "Город: ", 10));
    title.Objects.push_back(Label("meElevator", 376, 76, 340, 20, "Элеватор: ", 10));
    title.Objects.push_back(Label("meAirTemp", 16, 100, 739, 20, "", 10));
    TBand& header = tpl_.AddBand(BandKind::PageHeader, 140, 36);
    TBand& data = tpl_.AddBand(BandKind::Data, 196, 24);
    // Objects start at X = 0; LayoutSiloMapColumns later gives each listed column its X and width.
    const auto add = [&](const Column& c, HAlign align) {
        header.Objects.push_back(Cell(c.header, 0, 142, c.width, 32, c.caption, 8, true));
        TReportObject f = Cell(c.value, 0, 196, c.width, 20, "", 8, false, align);
        f.Text = std::string("[") + c.field + "]";
        data.Objects.push_back(f);
    };
    add(kLeading[0], HAlign::Left);
    add(kLeading[1], HAlign::Center);
    TReportObject l = Cell("lTD1", 0, 142, 72, 32, "ТД №1", 8, true);
    header.Objects.push_back(l);
    // Only the first sensor column is built here; PrepareSensorColumns copies it for the others.
    TReportObject f = Cell("fTD1", 0, 196, 72, 20, "[TD1]", 8, false);
    f.CellField = "TD1";
    data.Objects.push_back(f);
    for (const Column& c : kTrailing) add(c, HAlign::Left);
    TBand& footer = tpl_.AddBand(BandKind::PageFooter, 252, 20);
    TReportObject page = Label("mePage", 468, 252, 135, 20, "Страница № [PAGE#]", 10);
    page.HAlignment = HAlign::Center;
    footer.Objects.push_back(page);

    data_.AddField({"BinName", FieldType::Text, 30, 0});
    data_.AddField({"SilName", FieldType::Text, 10, 0});
    data_.AddField({"HardNo", FieldType::Text, 12, 0});
    data_.AddField({"IntHardAddr", FieldType::Integer, 0, 0});
    data_.AddField({"SilLbl", FieldType::Integer, 0, 0});
    data_.AddField({"TypeCorn", FieldType::Text, 50, 0});
    data_.AddField({"ClassCorn", FieldType::Text, 50, 0});
    data_.AddField({"TMLoad", FieldType::Text, 30, 0});
    data_.AddField({"Weight", FieldType::Text, 30, 0});
    data_.AddField({"Wet", FieldType::Text, 30, 0});
    data_.AddField({"Oper", FieldType::Text, 30, 0});
    // Six sensor fields exist from the start; PrepareSensorColumns adds TD7 and up when a plant
    // has more.
    for (int i = 1; i <= 6; ++i) data_.AddField({"TD" + std::to_string(i), FieldType::Real, 0, i});
}

void LayoutSiloMapColumns(TReportTemplate& tpl, int n, int P) {
    if (n < 1) return;
    // Integer division shares what is left of the printable width among the sensor columns, less 2
    // for each gap: with P = 1000 and n = 6, (1000 - 622) / 6 - 2 = 61.
    const int w = (P - 130 - 492) / n - 2;
    int x = 16;
    const auto place = [&](const std::string& header, const std::string& value, int width) {
        for (TReportObject* o : {tpl.Find(header), tpl.Find(value)}) {
            if (!o) continue;
            o->X = x;
            o->W = width;
        }
        // Each column starts 2 units after the previous one ends, the first at 16.
        x += width + 2;
    };
    for (const Column& c : kLeading) place(c.header, c.value, c.width);
    for (int i = 1; i <= n; ++i) place("lTD" + std::to_string(i), "fTD" + std::to_string(i), w);
    for (const Column& c : kTrailing) place(c.header, c.value, c.width);
}

TPreparedReport TSiloMapReport::Build(const TReportContext& ctx) {
    const AppSettings& settings = *ctx.Settings;
    // Plant, Board and Settings are dereferenced without checks, so all three must be set.
    const int n = ctx.Plant->SensorsPerSilos();
    PrepareSensorColumns(tpl_, data_, n, false, "");

    // The lookups below dereference FindField's result unchecked, so every named field and TD1 to
    // TDn must exist.
    data_.Clear();
    const auto field = [&](const char* name) { return *data_.FindField(name); };
    const size_t fBin = field("BinName"), fSil = field("SilName"), fNo = field("HardNo"), fInt = field("IntHardAddr"),
                 fLbl = field("SilLbl"), fType = field("TypeCorn"), fClass = field("ClassCorn"),
                 fLoad = field("TMLoad"), fWeight = field("Weight"), fWet = field("Wet"), fOper = field("Oper");
    std::vector<size_t> fTD(n);
    for (int i = 0; i < n; ++i) fTD[i] = *data_.FindField("TD" + std::to_string(i + 1));
    for (const TBoardSilo& bs : BoardSilosWithBins(*ctx.Board)) {
        const TSilos& s = *bs.Silo;
        const size_t r = data_.Append();
        data_.SetText(r, fBin, bs.Bin->Caption);
        data_.SetText(r, fSil, s.DisplayName());
        // Both addresses depend on the bin's number, so a silo shared by bins takes the first
        // bin's.
        data_.SetText(r, fNo, s.TechAddr(bs.Bin->Number));
        data_.SetInt(r, fInt, s.IntHardAddr(bs.Bin->Number));
        data_.SetInt(r, fLbl, s.SilosLabel);
        data_.SetText(r, fType, s.TypeCorn);
        data_.SetText(r, fClass, s.ClassCorn);
        data_.SetText(r, fLoad, LoadDateText(s.LoadData));
        data_.SetText(r, fWeight, Fixed2(s.Moisture));
        data_.SetText(r, fWet, Fixed2(s.Mass));
        data_.SetText(r, fOper, s.OperName);
        // Sensors beyond n, or beyond the silo's own count, are not read, and a sensor not in use
        // leaves its field unset.
        for (int i = 0; i < n && i < s.SensorCount(); ++i) {
            const TTIT& tit = *s.Sensors()[i];
            if (tit.InUse) data_.SetReal(r, fTD[i], tit.CurrentValue());
        }
    }
    SortRecords(data_, settings.Sort);
    FillSiteTitles(tpl_, ctx);
    // Columns are placed after PrepareSensorColumns has created or removed the sensor objects, so
    // the layout covers exactly the columns that exist.
    LayoutSiloMapColumns(tpl_, n, tpl_.Page.PrintableWidth());
    return LayoutReport(tpl_, data_, TemperatureCellRule(settings, false));
}

}  // namespace silotherm::report
