/*
 * Builds the temperature protocol from two fixed templates and two record sets: one row per silo
 * (single column), or two silos per row (two-column mode). Build picks the variant, fills the
 * title and heading texts, and collects each silo's sensor readings at the chosen poll into the
 * single-column set, then sorts it. In two-column mode it folds pairs of sorted rows into the
 * two-column set. Last, it applies the saved page and spreads the sensor columns over the
 * printable width. The object keeps the templates and sets between builds, so each build clears
 * the records but leaves the fields in place.
 */
#include "report/protocolreport.h"

#include <cmath>

#include "common/errors.h"
#include "plant/hardconfig.h"
#include "plant/silobin.h"
#include "plant/silos.h"
#include "plant/tit.h"

namespace silotherm::report {

namespace {

// The site's details and the error variant's caption on the first page, the
// report's time and the temperature and air lines at the top of every page:
// the same objects in both layouts, lower in the two-column one. The page
// header is the last band made.
void AddTitleAndHeading(TReportTemplate& t, double titleHeight, double shift, double top, double headerHeight) {
    t.Title = "Протокол температур";
    TBand& title = t.AddBand(BandKind::Title, 64, titleHeight);
    // Title objects sit `shift` units lower in the two-column layout (28), while the band itself
    // starts at 64 in both.
    title.Objects.push_back(Label("meRegion", 20, 72 + shift, 340, 20, "Район: ", 10));
    title.Objects.push_back(Label("meArea", 368, 72 + shift, 340, 20, "Область: ", 10));
    title.Objects.push_back(Label("meCity", 20, 104 + shift, 340, 20, "Город: ", 10));
    title.Objects.push_back(Label("meElevator", 368, 104 + shift, 340, 20, "Элеватор: ", 10));
    // Shown only when the errors-only variant is built; Build sets its visibility on every run.
    TReportObject error = Label("meError", 247, 128 + shift, 264, 20, "Аварийные измерения", 10, true);
    error.TextColour = 0x0000FF;
    error.HAlignment = HAlign::Center;
    title.Objects.push_back(error);

    TBand& header = t.AddBand(BandKind::PageHeader, top, headerHeight);
    // Its text is replaced on every build by ProtocolHeading; the text here only matters in the
    // designer.
    TReportObject time = Label("meTime", 16, top + 2, 740, 24, "Протокол температур на", 16, true);
    time.HAlignment = HAlign::Center;
    header.Objects.push_back(time);
    header.Objects.push_back(Label("meTemp", 16, top + 27, 736, 18, "", 10));
    header.Objects.push_back(Label("meAirTemp", 16, top + 47, 739, 20, "", 10));
}

void AddPageFooter(TReportTemplate& t, double top) {
    TBand& footer = t.AddBand(BandKind::PageFooter, top, 20);
    TReportObject page = Label("mePage", 311, top, 136, 20, "Страница № [PAGE#]", 10);
    page.HAlignment = HAlign::Center;
    footer.Objects.push_back(page);
}

void MakeSingleTemplate(TReportTemplate& t) {
    // Band tops and object Y values are page positions: the data band starts at 297, just under
    // the header band's 172 + 105.
    AddTitleAndHeading(t, 92, 0, 172, 105);
    TBand& header = t.Bands.back();
    // These widths (89 for the silo name, 77 for the address) are what LayoutProtocolColumns reads
    // to place the sensor columns after them.
    header.Objects.push_back(Cell("lSilName", 16, 242, 89, 35, "Силос", 10, true));
    header.Objects.push_back(Cell("lHardAddr", 108, 242, 77, 35, "Тех.№", 10, true));
    header.Objects.push_back(Cell("lTD1", 188, 242, 80, 35, "ТД №1", 8, true));

    TBand& data = t.AddBand(BandKind::Data, 297, 22);
    data.Objects.push_back(Cell("fSilName", 16, 299, 89, 20, "[SilName]", 10, false, HAlign::Left));
    data.Objects.push_back(Cell("fHardAddr", 107, 299, 77, 20, "[HardAddr]", 10, false));
    TReportObject td = Cell("fTD1", 188, 299, 80, 20, "[TD1]", 10, false);
    // The field name is kept apart from the "[TD1]" placeholder; the two-column template sets it
    // the same way for every sensor cell.
    td.CellField = "TD1";
    data.Objects.push_back(td);

    AddPageFooter(t, 392);
}

void MakeTwoColumnTemplate(TReportTemplate& t) {
    AddTitleAndHeading(t, 120, 28, 204, 91);
    TBand& header = t.Bands.back();
    TBand& data = t.AddBand(BandKind::Data, 329, 22);
    // The loop runs once per half: the empty suffix is the left half from x 15, and suffix "2" is
    // the right half from x 446, with every object and field name carrying the suffix.
    for (const char* suffix : {"", "2"}) {
        const std::string s = suffix;
        const double x0 = s.empty() ? 15 : 446;
        const auto name = [&](const char* base) { return std::string(base) + s; };
        TReportObject lSil = Cell("", x0, 274, 50, 20, "Силос", 8, true);
        lSil.Name = name("lSilName");
        TReportObject lAddr = Cell("", x0 + 52, 274, 50, 20, "Тех.№", 8, true);
        lAddr.Name = name("lHardAddr");
        header.Objects.push_back(lSil);
        header.Objects.push_back(lAddr);
        TReportObject fSil = Cell("", x0, 331, 50, 20, "", 8, false, HAlign::Left);
        fSil.Name = name("fSilName");
        fSil.Text = "[SilName" + s + "]";
        TReportObject fAddr = Cell("", x0 + 52, 331, 50, 20, "", 8, false);
        fAddr.Name = name("fHardAddr");
        fAddr.Text = "[HardAddr" + s + "]";
        data.Objects.push_back(fSil);
        data.Objects.push_back(fAddr);
        // There are six sensor cells per half at a 52-unit pitch; this fixed count is why
        // TwoColumnMode needs fewer than 7 sensors.
        for (int i = 1; i <= 6; ++i) {
            const std::string n = std::to_string(i);
            TReportObject l = Cell("", x0 + 104 + (i - 1) * 52, 274, 50, 20, "", 8, true);
            l.Name = "lTD" + n + s;
            l.Text = "ТД №" + n;
            TReportObject f = Cell("", x0 + 104 + (i - 1) * 52, 331, 50, 20, "", 8, false);
            f.Name = "fTD" + n + s;
            f.CellField = "TD" + n + s;
            f.Text = "[" + f.CellField + "]";
            header.Objects.push_back(l);
            data.Objects.push_back(f);
        }
    }
    AddPageFooter(t, 420);
}

void MakeSingleData(TRecordSet& d) {
    d.AddField({"BinName", FieldType::Text, 30, 0});
    d.AddField({"SilName", FieldType::Text, 10, 0});
    // The Tag is the sensor number, 1 to 6, for both the TD and Alarm fields.
    for (int i = 1; i <= 6; ++i) d.AddField({"TD" + std::to_string(i), FieldType::Real, 0, i});
    for (int i = 1; i <= 6; ++i) d.AddField({"Alarm" + std::to_string(i), FieldType::Boolean, 0, i});
    d.AddField({"HardAddr", FieldType::Text, 10, 0});
    // SilLbl and IntHardAddr are filled by Build but exist only in the single set, and the pairing
    // step copies neither of them.
    d.AddField({"SilLbl", FieldType::Integer, 0, 0});
    d.AddField({"IntHardAddr", FieldType::Integer, 0, 0});
}

void MakeTwoColumnData(TRecordSet& d) {
    // Each field is made twice: plain for the left silo of a row, and with suffix "2" for the
    // right silo.
    for (const char* s : {"", "2"}) {
        d.AddField({std::string("BinName") + s, FieldType::Text, 30, 0});
        d.AddField({std::string("SilName") + s, FieldType::Text, 10, 0});
        d.AddField({std::string("HardAddr") + s, FieldType::Text, 10, 0});
        for (int i = 1; i <= 6; ++i) d.AddField({"TD" + std::to_string(i) + s, FieldType::Real, 0, i});
        for (int i = 1; i <= 6; ++i) d.AddField({"Alarm" + std::to_string(i) + s, FieldType::Boolean, 0, i});
    }
}

}  // namespace

TProtocolReport::TProtocolReport() {
    MakeSingleTemplate(single_);
    MakeTwoColumnTemplate(double_);
    MakeSingleData(singleData_);
    MakeTwoColumnData(doubleData_);
}

bool TProtocolReport::TwoColumnMode(const AppSettings& settings, int sensors) {
    // The two-column template has six sensor columns per half, so 7 or more sensors always fall
    // back to one column.
    return settings.Print2Column && sensors < 7;
}

std::string ProtocolHeading(TDateTime t) {
    return FormatDateTime("'Протокол температур на' dd.mm.yy hh:nn:ss", t);
}

void LayoutProtocolColumns(TReportTemplate& tpl, int n, int printableWidth, bool twoColumn, bool right) {
    // With no sensors nothing moves, which also keeps the division by n below away from zero.
    if (n < 1) return;
    const std::string s = right ? "2" : "";
    // The page width is measured in whole report units, so integer halving drops an odd unit: for
    // example, 755 gives P = 377.
    const int P = twoColumn ? printableWidth / 2 : printableWidth;
    // The right half begins 16 units past its own half-width, mirroring the 16-unit left indent.
    const double x0 = right ? P + 16 : 16;
    TReportObject* lSil = tpl.Find("lSilName" + s);
    TReportObject* fSil = tpl.Find("fSilName" + s);
    TReportObject* lAddr = tpl.Find("lHardAddr" + s);
    TReportObject* fAddr = tpl.Find("fHardAddr" + s);
    if (!lSil || !fSil || !lAddr || !fAddr) return;
    lSil->X = fSil->X = x0;
    // Data cells take the header's widths, so the template's header widths drive the whole column
    // set.
    fSil->W = lSil->W;
    lAddr->X = fAddr->X = x0 + lSil->W + 2;
    fAddr->W = lAddr->W;
    const int x1 = static_cast<int>(lAddr->X + lAddr->W + 2);
    // For the right half, 2 * P is its far edge. Example with P = 377 and n = 6: the left half has
    // x1 = 16 + 50 + 2 + 50 + 2 = 120 and share (377 - 120) / 6 = 42, so the cells are 40 wide at
    // 120, 162, and so on. The right half has x1 = 497 and share (754 - 497) / 6 = 42.
    const int share = ((right ? 2 * P : P) - x1) / n;
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i) + s;
        for (TReportObject* o : {tpl.Find("lTD" + k), tpl.Find("fTD" + k)}) {
            // Cells are looked up by name per sensor, and a sensor with no cell in the template is
            // skipped.
            if (!o) continue;
            o->X = x1 + (i - 1) * share;
            o->W = share - 2;
        }
    }
}

TPreparedReport TProtocolReport::Build(const TReportContext& ctx, const TProtocolRequest& req) {
    // Checked before anything is touched, so a failed build leaves the templates and data of the
    // last build unchanged.
    if (!req.PollKey) throw Exception("Не выбрано время опроса");
    const AppSettings& settings = *ctx.Settings;
    const SeriesSettings& series = settings.Series;
    const int n = ctx.Plant->SensorsPerSilos();
    const bool two = TwoColumnMode(settings, n);
    // Recorded before any work that can throw, so LastData follows the variant asked for even when
    // the build stops part way.
    lastTwoColumn_ = two;
    TReportTemplate& tpl = two ? double_ : single_;

    // Sensor columns.
    PrepareSensorColumns(single_, singleData_, n, true, "");
    if (two) {
        PrepareSensorColumns(double_, doubleData_, n, true, "");
        PrepareSensorColumns(double_, doubleData_, n, true, "2");
    }

    // Title and header texts.
    FillSiteTitles(tpl, ctx);
    // A typed heading time wins over the poll time, but readings are still taken at PollKey.
    tpl.Find("meTime")->Text = ProtocolHeading(req.HeadingTime.value_or(req.PollTime));
    // A range of 0..0 means no range: the range line is hidden and no reading is filtered out.
    const bool range = req.Minimum != 0 || req.Maximum != 0;
    TReportObject* temp = tpl.Find("meTemp");
    temp->Visible = range;
    temp->Text = "Диапазон температур от " + std::to_string(req.Minimum) + "° до " + std::to_string(req.Maximum) + "°";
    tpl.Find("meError")->Visible = req.ErrorsOnly;

    // The data set, in board order.
    TRecordSet& d = singleData_;
    d.Clear();
    // The optionals are dereferenced without a check, so these fields, and TDk and Alarmk for
    // every k up to n, must be present in singleData_ at this point.
    const size_t fBin = *d.FindField("BinName"), fSil = *d.FindField("SilName"), fLbl = *d.FindField("SilLbl"),
                 fAddr = *d.FindField("HardAddr"), fInt = *d.FindField("IntHardAddr");
    std::vector<size_t> fTD(n), fAlarm(n);
    for (int i = 0; i < n; ++i) {
        fTD[i] = *d.FindField("TD" + std::to_string(i + 1));
        fAlarm[i] = *d.FindField("Alarm" + std::to_string(i + 1));
    }
    // The single set is filled in board order whichever layout is built; the two-column set is
    // derived from it afterwards.
    for (const TBoardSilo& bs : BoardSilosWithBins(*ctx.Board)) {
        const TSilos& silo = *bs.Silo;
        bool hasValue = false, overMax = false;
        std::vector<std::optional<double>> values(n);
        std::vector<bool> alarms(n);
        // A silo with fewer sensors than n leaves its remaining columns null and their alarms
        // false.
        for (int i = 0; i < n && i < silo.SensorCount(); ++i) {
            const TTIT& tit = *silo.Sensors()[i];
            std::optional<double> v;
            {
                // The braces end the view right after the lookup; FindUnix gives a negative index
                // when no averaged point has this poll's key.
                const TPointSeries::View view = tit.Averaged().Read();
                const int64_t at = view.FindUnix(*req.PollKey);
                if (at >= 0) v = view[at].Point().Value;
            }
            // A sensor with no reading at this poll counts for nothing: no value, no alarm, and no
            // over-maximum check.
            if (!v) continue;
            // In-range readings of sensors not in use still let the silo's row exist, but their
            // cells stay empty. Example with range 10..20: a reading of 15 is kept and 25 is
            // dropped.
            if (!(range && (*v < req.Minimum || *v > req.Maximum))) {
                if (tit.InUse) {
                    values[i] = *v;
                    alarms[i] = series.UseCheckSpeed && std::fabs(tit.ChangeSpeed(req.PollTime)) > series.CheckSpeed;
                }
                hasValue = true;
            }
            // The maximum check ignores both the range and InUse, so a filtered or unused sensor
            // can still qualify a silo for the errors-only variant.
            if (*v > series.MaxT) overMax = true;
        }
        // A silo appears only when at least one reading passed the range. In the errors-only
        // variant, some reading must also be above MaxT.
        if (!hasValue || (req.ErrorsOnly && !overMax)) continue;
        const size_t r = d.Append();
        d.SetText(r, fBin, bs.Bin->Caption);
        d.SetText(r, fSil, silo.DisplayName());
        d.SetInt(r, fLbl, silo.SilosLabel);
        d.SetText(r, fAddr, silo.TechAddr(bs.Bin->Number));
        d.SetInt(r, fInt, silo.IntHardAddr(bs.Bin->Number));
        for (int i = 0; i < n; ++i) {
            if (values[i]) d.SetReal(r, fTD[i], *values[i]);
            d.SetBool(r, fAlarm[i], alarms[i]);
        }
    }
    // Sorting happens before pairing, so the two-column rows read in sort order: left then right,
    // row by row.
    SortRecords(d, settings.Sort);

    if (two) {
        // Records 1, 3, 5, ... on the left, 2, 4, 6, ... on the right.
        TRecordSet& dd = doubleData_;
        dd.Clear();
        const std::vector<std::string> paired = {"BinName", "SilName", "HardAddr"};
        // Example: 5 sorted records give 3 rows (records 0+1, 2+3, 4). The last row's right half
        // keeps the null values Append gave it.
        for (size_t r = 0; r < d.Count(); r += 2) {
            const size_t out = dd.Append();
            for (size_t half = 0; half < 2 && r + half < d.Count(); ++half) {
                const std::string s = half ? "2" : "";
                // Values pass through Set, so each one is stored by the target field's type.
                for (const std::string& f : paired) dd.Set(out, *dd.FindField(f + s), d.Value(r + half, *d.FindField(f)));
                for (int i = 0; i < n; ++i) {
                    dd.Set(out, *dd.FindField("TD" + std::to_string(i + 1) + s), d.Value(r + half, fTD[i]));
                    dd.Set(out, *dd.FindField("Alarm" + std::to_string(i + 1) + s), d.Value(r + half, fAlarm[i]));
                }
            }
        }
    }

    // The page this build prints on, then the columns for its width.
    ApplyRememberedPage(tpl.Page, settings.Page);
    const int P = tpl.Page.PrintableWidth();
    LayoutProtocolColumns(tpl, n, P, two, false);
    if (two) LayoutProtocolColumns(tpl, n, P, two, true);

    // The template and data set chosen here must match: the two-column cells name fields that only
    // doubleData_ has.
    return LayoutReport(tpl, two ? doubleData_ : singleData_, TemperatureCellRule(settings, true));
}

}  // namespace silotherm::report
