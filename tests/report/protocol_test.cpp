// The temperature protocol: which silos and values it prints in each
// variant, its sensor columns, two columns, the column layout, the cells'
// texts and colours.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/errors.h"
#include "reportrig.h"

using namespace silotherm;
using namespace silotherm::report;
using namespace silotherm::report::test;

namespace {

// The value boxes printed for each record: record -> texts of fTD cells by x.
std::vector<std::vector<std::string>> Cells(const TPreparedReport& r, double fromX = 150) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& page : r.Pages)
        for (const TBox& b : page.Boxes) {
            if (b.Band != BandKind::Data || b.X < fromX) continue;
            if (rows.size() <= static_cast<size_t>(b.Record)) rows.resize(b.Record + 1);
            rows[b.Record].push_back(b.Text);
        }
    return rows;
}

const TBox* Find(const TPreparedReport& r, const std::string& text) {
    for (const auto& page : r.Pages)
        for (const TBox& b : page.Boxes)
            if (b.Text == text) return &b;
    return nullptr;
}

}  // namespace

TEST(Protocol, VariantsChooseSilosAndValues) {
    const struct {
        const char* what;
        bool errors;
        int min, max;
        std::vector<Values> silos;                      // the poll's values of each silo
        std::vector<std::vector<std::string>> printed;  // the value cells of the printed lines
    } cases[] = {
        // A silo without a point of the poll is left out; -999 is a point.
        {"all silos with a value", false, 0, 0, {{20, 21}, {std::nullopt, std::nullopt}, {-999, 30}},
         {{" 20,0", " 21,0", ""}, {"", " 30,0", ""}}},
        // Maximum 30: a value over it prints the line whole; a short circuit
        // is not over the maximum; a break is.
        {"errors", true, 0, 0, {{25, 31}, {25, -50}, {80, 20}}, {{" 25,0", " 31,0", ""}, {"X", " 20,0", ""}}},
        {"range 10..20", false, 10, 20, {{5, 15, 25}, {5, 25, std::nullopt}}, {{"", " 15,0", ""}}},
        // The errors variant keeps a silo whose value over the maximum the
        // range has cut, though that value does not print.
        {"errors in a range", true, 10, 20, {{15, 35}}, {{" 15,0", "", ""}}},
        {"range above its maximum", false, 20, 10, {{15, 25}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRig rig(1, static_cast<int>(c.silos.size()), 3);
        rig.settings.Series.MaxT = 30;
        for (size_t s = 0; s < c.silos.size(); ++s) rig.SetValues(static_cast<int>(s), c.silos[s]);
        TProtocolReport report;
        const TPreparedReport r = report.Build(rig.Ctx(), rig.Request(c.errors, c.min, c.max));
        EXPECT_EQ(Cells(r), c.printed);
        EXPECT_EQ(Find(r, "Аварийные измерения") != nullptr, c.errors);
        EXPECT_EQ(Find(r, "Диапазон температур от 10° до 20°") != nullptr, c.min == 10);
    }
}

TEST(Protocol, HeadingTitlesAndAirLine) {
    ReportRig rig(1, 2, 2);
    rig.settings.Site = {"Ростовская", "Сальский", "Сальск", "Элеватор №3"};
    rig.plant->AirUnit = 0;
    rig.plant->AirSilos = 1;
    rig.plant->AirSensor = 0;
    rig.SetValues(0, {12.34, 13});
    rig.Silo(1).Sensors()[0]->AddArchiveReading(-3.5, rig.pollTime, true, rig.settings.Series);
    TProtocolReport report;
    TProtocolRequest req = rig.Request();
    TPreparedReport r = report.Build(rig.Ctx(), req);
    for (const char* text : {"Протокол температур на 05.03.24 14:30:00", "Район: Сальский", "Область: Ростовская",
                             "Город: Сальск", "Элеватор: Элеватор №3", "Температура воздуха  -3,5°", "Силос",
                             "Тех.№", "ТД №1", "ТД №2", "Страница № 1", "1-1", "1-1-1"})
        EXPECT_NE(Find(r, text), nullptr) << text;
    EXPECT_EQ(r.Title, "Протокол температур");
    // A manual report time changes the heading only.
    req.HeadingTime = EncodeDateTime(2024, 3, 6, 8, 0, 0, 0);
    r = report.Build(rig.Ctx(), req);
    EXPECT_NE(Find(r, "Протокол температур на 06.03.24 08:00:00"), nullptr);
    EXPECT_EQ(Cells(r).size(), 1u);
    // Without a chosen poll there is no protocol.
    req.PollKey.reset();
    try {
        report.Build(rig.Ctx(), req);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Не выбрано время опроса");
    }
}

TEST(Protocol, SilosNamesAreCutToTenCharactersAndSortAsText) {
    ReportRig rig(1, 4, 1);
    const char* names[] = {"1-2", "1-10", "Силос12345X", "1234567890"};
    for (int i = 0; i < 4; ++i) {
        rig.Silo(i).SilosName = names[i];
        rig.Silo(i).SilosLabel = 40 - i;
        rig.SetValues(i, {10.0 + i});
    }
    TProtocolReport report;
    const struct {
        ReportSort sort;
        std::vector<std::string> names;
    } cases[] = {
        {ReportSort::None, {"1-2", "1-10", "Силос12345", "1234567890"}},
        {ReportSort::BySilos, {"1-10", "1-2", "1234567890", "Силос12345"}},
        {ReportSort::BySilLabel, {"1234567890", "Силос12345", "1-10", "1-2"}},
        {ReportSort::ByTehAddr, {"1-2", "1-10", "Силос12345", "1234567890"}},
    };
    for (const auto& c : cases) {
        rig.settings.Sort = c.sort;
        report.Build(rig.Ctx(), rig.Request());
        EXPECT_EQ(ColumnTexts(report.SingleData(), "SilName"), c.names) << static_cast<int>(c.sort);
    }
}

TEST(Protocol, SensorColumnsFollowTheSensorCount) {
    ReportRig rig(1, 1, 5);
    rig.SetValues(0, {1, 2, 3, 4, 5});
    TProtocolReport report;
    TReportTemplate& t = report.SingleTemplate();
    report.Build(rig.Ctx(), rig.Request());
    EXPECT_EQ(t.Find("lTD6"), nullptr);
    EXPECT_EQ(t.Find("fTD6"), nullptr);
    ASSERT_NE(t.Find("lTD5"), nullptr);
    EXPECT_EQ(t.Find("lTD5")->Text, "ТД №5");

    rig.Rebuild(1, 1, 8);
    rig.SetValues(0, {1, 2, 3, 4, 5, 6, 7, 8});
    const TPreparedReport r = report.Build(rig.Ctx(), rig.Request());
    for (int i = 1; i <= 8; ++i) {
        const TReportObject* l = t.Find("lTD" + std::to_string(i));
        const TReportObject* f = t.Find("fTD" + std::to_string(i));
        ASSERT_TRUE(l && f) << i;
        EXPECT_EQ(l->Text, "ТД\n№" + std::to_string(i));
        EXPECT_EQ(f->CellField, "TD" + std::to_string(i));
        EXPECT_EQ(l->Frames, kFrameAll);
    }
    EXPECT_EQ(report.SingleData().FindField("TD8").has_value(), true);
    EXPECT_EQ(report.SingleData().Fields()[*report.SingleData().FindField("TD8")].Tag, 8);
    EXPECT_EQ(Cells(r).at(0).back(), "  8,0");
    EXPECT_EQ(t.Find("lTD9"), nullptr);
}

TEST(Protocol, ColumnLayoutSharesThePrintableWidth) {
    TProtocolReport report;
    TReportTemplate& t = report.SingleTemplate();
    // P = 758, 6 sensors: x1 = 16 + 89 + 2 + 77 + 2 = 186, share (758 - 186) div 6 = 95.
    TRecordSet scratch;
    PrepareSensorColumns(t, scratch, 6, true, "");
    LayoutProtocolColumns(t, 6, 758, false, false);
    EXPECT_EQ(t.Find("fSilName")->X, 16);
    EXPECT_EQ(t.Find("fSilName")->W, 89);
    EXPECT_EQ(t.Find("fHardAddr")->X, 107);
    EXPECT_EQ(t.Find("lHardAddr")->X, 107);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(t.Find("lTD" + std::to_string(i))->X, 186 + (i - 1) * 95);
        EXPECT_EQ(t.Find("fTD" + std::to_string(i))->W, 93);
    }
    // Two columns, P = 758: each half 379; x1 = 120 on the left, 499 on the right.
    TReportTemplate& two = report.TwoColumnTemplate();
    LayoutProtocolColumns(two, 4, 758, true, false);
    LayoutProtocolColumns(two, 4, 758, true, true);
    EXPECT_EQ(two.Find("fTD1")->X, 120);
    EXPECT_EQ(two.Find("fTD2")->X, 120 + 64);
    EXPECT_EQ(two.Find("fTD1")->W, 62);
    EXPECT_EQ(two.Find("lSilName2")->X, 395);
    EXPECT_EQ(two.Find("fTD12")->X, 499);
    EXPECT_EQ(two.Find("fTD42")->X + two.Find("fTD42")->W, 499 + 3 * 64 + 62);
}

TEST(Protocol, TwoColumnsPairTheRecords) {
    ReportRig rig(1, 7, 4);
    rig.settings.Print2Column = true;
    for (int i = 0; i < 7; ++i) rig.SetValues(i, {10.0 + i, 1, 2, 3});
    TProtocolReport report;
    const TPreparedReport r = report.Build(rig.Ctx(), rig.Request());
    const TRecordSet& d = report.TwoColumnData();
    ASSERT_EQ(d.Count(), 4u);
    EXPECT_EQ(ColumnTexts(d, "SilName"), (std::vector<std::string>{"1-1", "1-3", "1-5", "1-7"}));
    EXPECT_EQ(ColumnTexts(d, "SilName2"), (std::vector<std::string>{"1-2", "1-4", "1-6", ""}));
    EXPECT_EQ(*d.Real(3, *d.FindField("TD1")), 16);
    EXPECT_TRUE(d.IsNull(3, *d.FindField("TD12")));
    // Four lines printed; the right half's fifth and sixth sensor columns
    // are gone for four sensors.
    size_t lines = 0;
    for (const TBox& b : r.Pages[0].Boxes) lines += b.Band == BandKind::Data && b.Text == "1-1";
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(report.TwoColumnTemplate().Find("fTD52"), nullptr);
    EXPECT_EQ(report.TwoColumnTemplate().Find("lTD5"), nullptr);

    // Seven sensors: one column only, whatever the flag says.
    rig.Rebuild(1, 7, 7);
    for (int i = 0; i < 7; ++i) rig.SetValues(i, {1, 2, 3, 4, 5, 6, 7});
    report.Build(rig.Ctx(), rig.Request());
    EXPECT_EQ(report.LastData().Count(), 7u);
}

// Columns removed for fewer sensors come back in both halves when the count
// grows again (the right half's columns are copied as the left half's are).
TEST(Protocol, TwoColumnsRegainRemovedRightColumns) {
    ReportRig rig(1, 2, 3);
    rig.settings.Print2Column = true;
    rig.SetValues(0, {1, 2, 3});
    rig.SetValues(1, {4, 5, 6});
    TProtocolReport report;
    report.Build(rig.Ctx(), rig.Request());
    EXPECT_EQ(report.TwoColumnTemplate().Find("fTD42"), nullptr);
    rig.Rebuild(1, 2, 5);
    rig.SetValues(0, {1, 2, 3, 4, 5});
    rig.SetValues(1, {6, 7, 8, 9, 10});
    const TPreparedReport r = report.Build(rig.Ctx(), rig.Request());
    for (const char* name : {"lTD42", "fTD42", "lTD52", "fTD52", "lTD5", "fTD5"})
        EXPECT_NE(report.TwoColumnTemplate().Find(name), nullptr) << name;
    EXPECT_NE(Find(r, " 10,0"), nullptr);
}

TEST(Protocol, CellTextAndColour) {
    SeriesSettings s;
    s.CheckT1 = 20;
    s.CheckT2 = 0;
    s.CheckT3 = 26;
    s.MaxT = 24;
    s.KzText = "КЗ";
    s.BreakText = "Обрыв";
    s.UseCheckSpeed = true;
    PrintColours c;
    c.CheckT1 = 0x00FFFF;
    c.CheckT2 = 0x0000AA;
    c.CheckT3 = 0x00AA00;
    c.MaxT = 0x0000FF;
    c.Kz = 0x800000;
    c.X = 0x808080;
    c.Speed = 0xFF00FF;
    const struct {
        std::optional<double> v;
        bool alarm, colour;
        std::string text;
        uint32_t fill;
    } cases[] = {
        {22, false, true, " 22,0", 0x00FFFF},   // set-point 1
        {25, false, true, " 25,0", 0x0000FF},   // maximum, though set-point 2 is 0
        {-5, false, true, " -5,0", kWhite},     // set-point 2 = 0 is skipped for negatives too
        {27, false, true, " 27,0", 0x0000FF},   // the maximum comes after set-point 3
        {18, true, true, " 18,0", 0xFF00FF},    // the rate alarm wins
        {-40, true, true, "КЗ", 0x800000},
        {75, false, true, "Обрыв", 0x808080},
        {-999, false, true, "", kSilver},
        {-999, false, false, "", kWhite},
        {std::nullopt, false, true, "", kWhite},  // a sensor out of use
        {25, true, false, " 25,0", kWhite},       // without colour printing
    };
    for (const auto& k : cases) {
        const TCellLook look = TemperatureCell(k.v, k.alarm, s, c, k.colour, true);
        EXPECT_EQ(look.Text, k.text) << k.v.value_or(-1);
        EXPECT_EQ(look.Fill, k.fill) << k.v.value_or(-1);
    }
    // No rate colour in the silo map.
    EXPECT_EQ(TemperatureCell(18, true, s, c, true, false).Fill, kWhite);
    s.UseCheckSpeed = false;
    EXPECT_EQ(TemperatureCell(18, true, s, c, true, true).Fill, kWhite);
}

TEST(Protocol, SensorOutOfUsePrintsAnEmptyWhiteCell) {
    ReportRig rig(1, 1, 2);
    rig.settings.ColourPrint = true;
    rig.settings.Series.MaxT = 24;
    rig.SetValues(0, {30, 31});
    rig.Silo(0).Sensors()[1]->InUse = false;
    TProtocolReport report;
    const TPreparedReport r = report.Build(rig.Ctx(), rig.Request());
    std::vector<const TBox*> cells;
    for (const TBox& b : r.Pages[0].Boxes)
        if (b.Band == BandKind::Data && b.X > 150) cells.push_back(&b);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->Fill, rig.settings.Print.MaxT);
    EXPECT_EQ(cells[1]->Text, "");
    EXPECT_EQ(cells[1]->Fill, kWhite);
}

TEST(Protocol, RememberedPageIsThePageOfTheLayout) {
    ReportRig rig(1, 1, 6);
    rig.SetValues(0, {1, 2, 3, 4, 5, 6});
    rig.settings.Page.PrinterOrientation = 1;
    rig.settings.Page.MarginLeft = 20;
    TProtocolReport report;
    const TPreparedReport r = report.Build(rig.Ctx(), rig.Request());
    EXPECT_TRUE(r.Page.Landscape);
    EXPECT_EQ(r.Page.MarginLeft, 20);
    EXPECT_EQ(r.Page.MarginRight, 5);
    // The last sensor column ends inside the printable width.
    const TReportObject* last = report.SingleTemplate().Find("fTD6");
    EXPECT_LE(last->X + last->W, r.Page.PrintableWidth());
    EXPECT_GT(last->X + last->W, r.Page.PrintableWidth() - 10);
}
