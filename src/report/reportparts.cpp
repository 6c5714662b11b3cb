/*
 * Helpers that the protocol and the silo map share, each standing alone. BoardSilosWithBins
 * supplies the silos that become records. PrepareSensorColumns reshapes a template and its record
 * set for the sensor count before records are filled. TemperatureCellRule becomes the cell rule
 * called for each value object, and it decides text and fill through TemperatureCell. The
 * remembered-page pair converts between a template's page setup and the stored printer settings.
 */
#include "report/reportparts.h"

#include <unordered_set>

#include "common/formattemp.h"
#include "plant/hardconfig.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"

namespace silotherm::report {

// A silo reachable from several bins appears once, with the bin met first. Identity is the silo's
// address, so two separate silo objects with equal contents both appear.
std::vector<TBoardSilo> BoardSilosWithBins(const TSiloBoard& board) {
    std::vector<TBoardSilo> out;
    std::unordered_set<const TSilos*> seen;
    for (const auto& bin : board.Bins())
        bin->ForEachSilo([&](int, int, TSilos& silo) {
            if (seen.insert(&silo).second) out.push_back({bin.get(), &silo});
        });
    return out;
}

// Plant may be null, which gives an empty line; Settings is dereferenced only when an air sensor
// exists.
std::string AirTemperatureLine(const TReportContext& ctx) {
    const TTIT* air = ctx.Plant ? ctx.Plant->AirSensorObj() : nullptr;
    if (!air) return {};
    return "Температура воздуха " + air->ValueText(ctx.Settings->Series) + "°";
}

void FillSiteTitles(TReportTemplate& tpl, const TReportContext& ctx) {
    const SiteDetails& site = ctx.Settings->Site;
    const struct {
        const char* name;
        std::string text;
    } lines[] = {
        {"meRegion", "Район: " + site.District},
        {"meArea", "Область: " + site.Region},
        {"meCity", "Город: " + site.Town},
        {"meElevator", "Элеватор: " + site.Elevator},
        {"meAirTemp", AirTemperatureLine(ctx)},
    };
    // Names the template lacks are skipped, so a template without an air line still gets the four
    // site lines.
    for (const auto& l : lines)
        if (TReportObject* o = tpl.Find(l.name)) o->Text = l.text;
}

void PrepareSensorColumns(TReportTemplate& tpl, TRecordSet& data, int n, bool alarms, const std::string& suffix) {
    const std::string l1 = "lTD1" + suffix, f1 = "fTD1" + suffix;
    // CreateCopy returns an existing object, so every call rewrites header text, lTD1 included;
    // from seven sensors up the label breaks over two lines. Fields are added only for the
    // unsuffixed set, and only when absent.
    for (int i = 1; i <= n; ++i) {
        const std::string td = "TD" + std::to_string(i);
        if (suffix.empty() && !data.HasField(td)) {
            data.AddField({td, FieldType::Real, 0, i});
            if (alarms) data.AddField({"Alarm" + std::to_string(i), FieldType::Boolean, 0, i});
        }
        const std::string lName = "lTD" + std::to_string(i) + suffix;
        if (TReportObject* l = tpl.CreateCopy(l1, lName))
            l->Text = (n < 7 ? "ТД №" : "ТД\n№") + std::to_string(i);
        const std::string fName = "fTD" + std::to_string(i) + suffix;
        // Value objects are created only when absent, so an existing fTDi keeps its CellField and
        // text.
        if (!tpl.Find(fName)) {
            if (TReportObject* f = tpl.CreateCopy(f1, fName)) {
                f->CellField = td + suffix;
                f->Text = "[" + f->CellField + "]";
            }
        }
    }
    // Stops at the first index where neither object exists: with n = 4 and columns up to 6 it
    // removes 5 and 6 and stops at 7. Fields TDk beyond n stay in the record set.
    for (int k = n + 1;; ++k) {
        const bool l = tpl.Remove("lTD" + std::to_string(k) + suffix);
        const bool f = tpl.Remove("fTD" + std::to_string(k) + suffix);
        if (!l && !f) break;
    }
}

TCellLook TemperatureCell(std::optional<double> value, bool alarm, const SeriesSettings& s, const PrintColours& c,
                          bool colourPrint, bool rateColour) {
    TCellLook look;
    if (!value) return look;
    const double v = *value;
    // The no-value marker prints no text, and only colour print shades it.
    if (v == kNoValue) {
        if (colourPrint) look.Fill = kSilver;
        return look;
    }
    if (v < kShortLimit)
        look.Text = s.KzText;
    else if (v > kBreakLimit)
        look.Text = s.BreakText;
    else
        look.Text = FormatTemp(s.TempDigits, v);
    if (!colourPrint) return look;
    if (v < kShortLimit) {
        look.Fill = c.Kz;
    } else if (v > kBreakLimit) {
        look.Fill = c.X;
    } else {
        // Each later test overrides the earlier one, so the highest threshold passed wins: with
        // CheckT1 = 25, CheckT2 = 30 and v = 28 the fill is CheckT1's. A threshold of 0 or below
        // is off, MaxT always applies, and a rate alarm beats them all.
        if (s.CheckT1 > 0 && v > s.CheckT1) look.Fill = c.CheckT1;
        if (s.CheckT2 > 0 && v > s.CheckT2) look.Fill = c.CheckT2;
        if (s.CheckT3 > 0 && v > s.CheckT3) look.Fill = c.CheckT3;
        if (v > s.MaxT) look.Fill = c.MaxT;
        if (rateColour && s.UseCheckSpeed && alarm) look.Fill = c.Speed;
    }
    return look;
}

TCellRule TemperatureCellRule(const AppSettings& settings, bool rateColour) {
    // Settings is captured by reference and must outlive the rule. A missing field gives a null
    // value, so the cell is blank and white.
    return [&settings, rateColour](const TReportObject& o, const TRecordSet& data, size_t record, TBox& box) {
        const auto field = data.FindField(o.CellField);
        std::optional<double> v;
        bool alarm = false;
        if (field) {
            v = data.Real(record, *field);
            // The alarm field is named from the cell field's text after "TD": TD3 reads Alarm3,
            // and the suffixed TD32 reads Alarm32.
            if (rateColour && o.CellField.rfind("TD", 0) == 0) {
                if (auto a = data.FindField("Alarm" + o.CellField.substr(2))) alarm = data.Bool(record, *a);
            }
        }
        const TCellLook look =
            TemperatureCell(v, alarm, settings.Series, settings.Print, settings.ColourPrint, rateColour);
        box.Text = look.Text;
        box.Fill = look.Fill;
        // Value text is never bold, whatever the template object's font says.
        box.Font.Bold = false;
    };
}

std::optional<std::string> SortFieldName(ReportSort sort) {
    switch (sort) {
        case ReportSort::BySilos: return "SilName";
        case ReportSort::ByBin: return "BinName";
        case ReportSort::ByTehAddr: return "IntHardAddr";
        case ReportSort::BySilLabel: return "SilLbl";
        default: return std::nullopt;
    }
}

void SortRecords(TRecordSet& data, ReportSort sort) {
    const auto name = SortFieldName(sort);
    if (!name) return;
    // A sort key whose field the record set lacks leaves the order unchanged.
    if (auto f = data.FindField(*name)) data.SortBy(*f);
}

void ApplyRememberedPage(TPageSetup& page, const ReportPage& r) {
    // Orientation is always taken, and any value other than 1 means portrait; the other settings
    // replace the template's only when above 0.
    page.Landscape = r.PrinterOrientation == 1;
    if (r.PrinterBin > 0) page.Bin = r.PrinterBin;
    if (r.PrinterPaperSize > 0) page.PaperSize = r.PrinterPaperSize;
    if (r.MarginLeft > 0) page.MarginLeft = r.MarginLeft;
    if (r.MarginTop > 0) page.MarginTop = r.MarginTop;
    if (r.MarginRight > 0) page.MarginRight = r.MarginRight;
    if (r.MarginBottom > 0) page.MarginBottom = r.MarginBottom;
}

ReportPage RememberPage(const TPageSetup& page) {
    ReportPage r;
    r.PrinterOrientation = page.Landscape ? 1 : 0;
    r.PrinterBin = page.Bin;
    r.PrinterPaperSize = page.PaperSize;
    // Margins round to the nearest whole number: 12.6 stores 13 and 12.4 stores 12.
    r.MarginLeft = static_cast<int>(page.MarginLeft + 0.5);
    r.MarginTop = static_cast<int>(page.MarginTop + 0.5);
    r.MarginRight = static_cast<int>(page.MarginRight + 0.5);
    r.MarginBottom = static_cast<int>(page.MarginBottom + 0.5);
    return r;
}

TReportObject Cell(const char* name, double x, double y, double w, double h, const char* text, double size,
                   bool bold, HAlign align) {
    TReportObject o;
    o.Name = name;
    o.X = x;
    o.Y = y;
    o.W = w;
    o.H = h;
    o.Text = text;
    o.Font.Size = size;
    o.Font.Bold = bold;
    o.Frames = kFrameAll;
    o.HAlignment = align;
    return o;
}

TReportObject Label(const char* name, double x, double y, double w, double h, const char* text, double size,
                    bool bold) {
    TReportObject o = Cell(name, x, y, w, h, text, size, bold, HAlign::Left);
    // A Cell with its frames cleared, left aligned.
    o.Frames = 0;
    return o;
}

}  // namespace silotherm::report
