// The silo map: every silo on the board with its grain data, the column
// widths for the page, the loading date and the numbers' notation.
#include <gtest/gtest.h>

#include "report/silomapreport.h"
#include "reportrig.h"

using namespace silotherm;
using namespace silotherm::report;
using namespace silotherm::report::test;

TEST(SiloMap, ColumnWidthsForTheLandscapePage) {
    TSiloMapReport report;
    TReportTemplate& t = report.Template();
    TRecordSet scratch;
    PrepareSensorColumns(t, scratch, 6, false, "");
    // (1071 - 622) div 6 - 2 = 72.
    LayoutSiloMapColumns(t, 6, 1071);
    const struct {
        const char* name;
        int x, w;
    } cols[] = {
        {"fSilName", 16, 60}, {"lHardNo", 78, 50},  {"fTD1", 130, 72},    {"lTD6", 500, 72},
        {"fTypeCorn", 574, 100}, {"lClassCorn", 676, 70}, {"fWet", 748, 80}, {"fWegth", 830, 60},
        {"fTMLoad", 892, 80}, {"lOper", 974, 70},
    };
    for (const auto& c : cols) {
        const TReportObject* o = t.Find(c.name);
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(o->X, c.x) << c.name;
        EXPECT_EQ(o->W, c.w) << c.name;
    }
    // The last column ends about 20 units short of the printable width.
    EXPECT_EQ(t.Find("fOper")->X + t.Find("fOper")->W, 1044);
    EXPECT_EQ(t.Find("lClassCorn")->Text, "Класс\nкультуры");
}

TEST(SiloMap, EverySiloWithItsGrainData) {
    ReportRig rig(1, 3, 2);
    rig.settings.ColourPrint = true;
    TSilos& a = rig.Silo(0);
    a.TypeCorn = "Пшеница";
    a.ClassCorn = "3";
    a.Moisture = 14.5;
    a.Mass = 120;
    a.OperName = "Иванов";
    a.LoadData = EncodeDate(2024, 8, 1);
    rig.SetValues(0, {12.5, 13});
    rig.SetValues(2, {14, 15});
    for (int i : {0, 2})
        for (const auto& t : rig.Silo(i).Sensors())
            t->AddArchiveReading(t->AveragedAt(0)->Value, rig.pollTime, true, rig.settings.Series);
    rig.Silo(2).Sensors()[1]->InUse = false;
    TSiloMapReport report;
    const TPreparedReport r = report.Build(rig.Ctx());
    EXPECT_EQ(r.Title, "Силос карта");
    EXPECT_TRUE(r.Page.Landscape);
    const TRecordSet& d = report.Data();
    ASSERT_EQ(d.Count(), 3u);  // the silo without values too
    EXPECT_EQ(ColumnTexts(d, "TMLoad"), (std::vector<std::string>{"01:08:24", "30:12:99", "30:12:99"}));
    EXPECT_EQ(ColumnTexts(d, "Weight")[0], "14,50");
    EXPECT_EQ(ColumnTexts(d, "Wet")[0], "120,00");
    EXPECT_EQ(ColumnTexts(d, "Oper")[0], "Иванов");
    EXPECT_EQ(ColumnTexts(d, "HardNo")[2], "1-1-3");

    // The value cells, line by line: -999 for a silo with no reading (silver
    // in colour printing), empty white for a sensor out of use.
    std::vector<std::pair<std::string, uint32_t>> cells;
    for (const TBox& b : r.Pages[0].Boxes)
        if (b.Band == BandKind::Data && b.X >= 130 && b.X < 500) cells.emplace_back(b.Text, b.Fill);
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {" 12,5", kWhite}, {" 13,0", kWhite}, {"", kSilver}, {"", kSilver}, {" 14,0", kWhite}, {"", kWhite}};
    EXPECT_EQ(cells, expected);
}
