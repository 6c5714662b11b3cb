// The engine under the reports: the record set's fields and sort, the
// template's run-time objects, and the layout into pages.
#include <gtest/gtest.h>

#include "report/layout.h"
#include "report/recordset.h"
#include "report/reporttemplate.h"

using namespace silotherm::report;

TEST(ReportRecordSet, TextFieldsKeepTheirSizeInCharacters) {
    TRecordSet d;
    const size_t f = d.AddField({"SilName", FieldType::Text, 10, 0});
    const size_t r = d.Append();
    d.SetText(r, f, "Силос12345678");  // 13 characters, 2 bytes each for the Cyrillic
    // The limit of 10 counts characters, not bytes: "Силос" is five characters in ten bytes, so
    // the cut keeps it plus "12345", and never splits a two-byte letter.
    EXPECT_EQ(d.DisplayText(r, f), "Силос12345");
    // Exactly ten characters is at the limit and stays whole.
    d.SetText(r, f, "1234567890");
    EXPECT_EQ(d.DisplayText(r, f), "1234567890");
    // A field added later reaches the records already there, empty.
    const size_t g = d.AddField({"TD7", FieldType::Real, 0, 7});
    EXPECT_TRUE(d.IsNull(r, g));
    // Adding a field under a name already present returns the existing index rather than a second
    // field.
    EXPECT_EQ(d.AddField({"TD7", FieldType::Real, 0, 7}), g);
}

TEST(ReportRecordSet, SortsTextWithoutCaseAndNumbersByValue) {
    const struct {
        std::vector<std::string> in, sorted;
    } cases[] = {
        {{"1-2", "1-10", "1-1"}, {"1-1", "1-10", "1-2"}},  // text order, not numbers
        {{"б", "А", "а", "Б"}, {"А", "а", "б", "Б"}},         // case ignored, ties keep their order
        {{"b", "A", "Ё", "я", "Я"}, {"A", "b", "Ё", "я", "Я"}},
    };
    // Each case builds a fresh one-field set, sorts it, and reads the display texts back in row
    // order.
    for (const auto& c : cases) {
        TRecordSet d;
        const size_t f = d.AddField({"SilName", FieldType::Text, 10, 0});
        for (const auto& s : c.in) d.SetText(d.Append(), f, s);
        d.SortBy(f);
        std::vector<std::string> got;
        for (size_t r = 0; r < d.Count(); ++r) got.push_back(d.DisplayText(r, f));
        EXPECT_EQ(got, c.sorted);
    }
    TRecordSet d;
    const size_t f = d.AddField({"IntHardAddr", FieldType::Integer, 0, 0});
    // By value 1000010 < 1002003 < 2000000, although 1002003 was appended first.
    for (int64_t v : {1002003, 1000010, 2000000}) d.SetInt(d.Append(), f, v);
    d.Append();  // null sorts first
    d.SortBy(f);
    EXPECT_TRUE(d.IsNull(0, f));
    // The null takes row 0, so the smallest number lands at row 1 and the largest at row 3.
    EXPECT_EQ(d.DisplayText(1, f), "1000010");
    EXPECT_EQ(d.DisplayText(3, f), "2000000");
}

TEST(ReportTemplateObjects, CopiesAndRemovesByName) {
    TReportTemplate t;
    TBand& header = t.AddBand(BandKind::PageHeader, 10, 30);
    TReportObject o;
    o.Name = "lTD1";
    o.Text = "ТД №1";
    o.Frames = kFrameAll;
    header.Objects.push_back(o);
    // The copy goes into the same band as its source and carries the source's Frames.
    TReportObject* copy = t.CreateCopy("lTD1", "lTD2");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Frames, kFrameAll);
    EXPECT_EQ(t.FindBand(BandKind::PageHeader)->Objects.size(), 2u);
    // Copying to a name that already exists returns the object under that name, and the band's
    // count stays at two.
    EXPECT_EQ(t.CreateCopy("lTD1", "lTD2"), t.Find("lTD2"));  // no second copy
    // An unknown source name yields null.
    EXPECT_EQ(t.CreateCopy("nothing", "x"), nullptr);
    EXPECT_TRUE(t.Remove("lTD2"));
    // Removal reports true once, then false because the name is gone.
    EXPECT_FALSE(t.Remove("lTD2"));
    EXPECT_EQ(t.ObjectCount(), 1u);
}

TEST(ReportLayout, BreaksPagesAboveTheFooterAndNumbersThem) {
    TReportTemplate t;
    t.Page = TPageSetup{};  // A4 portrait, 5 mm margins: 1085 units high
    ASSERT_EQ(t.Page.PrintableHeight(), 1084);
    TReportObject title;
    title.Name = "title";
    title.Y = 0;
    title.H = 50;
    title.Text = "Заголовок";
    // Bands: title at 0 with height 100, page header at 100 with height 84, data rows 20 high,
    // footer 20 high.
    t.AddBand(BandKind::Title, 0, 100).Objects.push_back(title);
    TReportObject head = title;
    head.Name = "head";
    head.Y = 100;
    head.Text = "Силос";
    t.AddBand(BandKind::PageHeader, 100, 84).Objects.push_back(head);
    TReportObject cell = title;
    cell.Name = "cell";
    cell.Y = 300;
    cell.H = 20;
    cell.Text = "[SilName]";
    t.AddBand(BandKind::Data, 300, 20).Objects.push_back(cell);
    TReportObject foot = title;
    foot.Name = "foot";
    foot.Y = 500;
    foot.H = 20;
    foot.Text = "Страница № [PAGE#]";
    t.AddBand(BandKind::PageFooter, 500, 20).Objects.push_back(foot);

    TRecordSet d;
    const size_t f = d.AddField({"SilName", FieldType::Text, 10, 0});
    // Page 1: 1084 - 100 - 84 - 20 = 880 = 44 rows; later pages 49 rows.
    for (int i = 0; i < 44 + 49 + 1; ++i) d.SetText(d.Append(), f, std::to_string(i + 1));
    // 94 records: 44 fill page 1, 49 fill page 2, and the one left over forces a third page.
    const TPreparedReport r = LayoutReport(t, d, nullptr);
    ASSERT_EQ(r.Pages.size(), 3u);
    const auto count = [&](size_t page, BandKind band) {
        size_t n = 0;
        for (const TBox& b : r.Pages[page].Boxes) n += b.Band == band;
        return n;
    };
    EXPECT_EQ(count(0, BandKind::Title), 1u);
    EXPECT_EQ(count(1, BandKind::Title), 0u);
    EXPECT_EQ(count(0, BandKind::Data), 44u);
    EXPECT_EQ(count(1, BandKind::Data), 49u);
    EXPECT_EQ(count(2, BandKind::Data), 1u);
    for (size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(count(p, BandKind::PageHeader), 1u);
        // The footer is expected as the last box of each page.
        const TBox& footer = r.Pages[p].Boxes.back();
        // [PAGE#] becomes the page number counted from 1.
        EXPECT_EQ(footer.Text, "Страница № " + std::to_string(p + 1));
        // The footer sits at the foot of the printable height, 1084 - 20 = 1064, even on page 3
        // with only one row.
        EXPECT_EQ(footer.Y, 1084 - 20);
    }
    // The first data row sits under the header; record numbers travel along.
    const TBox& first = r.Pages[1].Boxes[1];
    // Box 0 of page 2 is the page header (Y 0, height 84), so the first row starts at 84; it is
    // record 44 counted from 0, whose text is "45".
    EXPECT_EQ(first.Y, 84);
    EXPECT_EQ(first.Text, "45");
    EXPECT_EQ(first.Record, 44);

    // Margins that leave no room still end, one record a page.
    t.Page.MarginTop = t.Page.MarginBottom = 140;
    // With 140 top and bottom the test expects 94 pages, one for each record.
    EXPECT_EQ(LayoutReport(t, d, nullptr).Pages.size(), d.Count());
    // No records: one page with its title, header and footer.
    d.Clear();
    // The default page is restored so the empty case sees normal margins.
    t.Page = TPageSetup{};
    const TPreparedReport empty = LayoutReport(t, d, nullptr);
    ASSERT_EQ(empty.Pages.size(), 1u);
    // One box each for the title, header and footer objects, and no data boxes.
    EXPECT_EQ(empty.Pages[0].Boxes.size(), 3u);
}

TEST(ReportLayout, ExpandsFieldsAndLeavesOtherBracketsAlone) {
    TRecordSet d;
    d.AddField({"A", FieldType::Text, 0, 0});
    const size_t r = d.Append();
    d.SetText(r, 0, "x");
    // [A] takes record 0's field, [PAGE#] takes the page argument 3, and the unknown [B] and the
    // unclosed [ stay as written.
    EXPECT_EQ(ExpandText("[A]-[PAGE#]-[B]-[", d, 0, 3), "x-3-[B]-[");
    // Record index -1 expands a field to nothing.
    EXPECT_EQ(ExpandText("[A]", d, -1, 1), "");
}
