/*
 * ExpandText fills "[name]" placeholders in an object's text. Layouter walks the template's bands:
 * it puts the title and header on a new page, places one data band per record, and breaks the page
 * when the next band would cross the footer top. Each band goes through Place, which turns the
 * band's visible objects into boxes offset by the running y_ and then moves y_ down by the band's
 * height.
 */
#include "report/layout.h"

#include <algorithm>

namespace silotherm::report {

// A "[" with no later "]" ends the scan, and the rest is copied as it stands. Example: "t=[Temp]
// [x" with record 3 gives "t=" plus the record's Temp display text plus " [x". An unknown name
// keeps its brackets.
std::string ExpandText(std::string_view text, const TRecordSet& data, long record, int page) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('[', i);
        if (open == std::string_view::npos) break;
        const size_t close = text.find(']', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(i, open - i));
        const std::string_view name = text.substr(open + 1, close - open - 1);
        if (name == "PAGE#") {
            out += std::to_string(page);
        } else if (auto f = data.FindField(name)) {
            if (record >= 0) out += data.DisplayText(static_cast<size_t>(record), *f);
        } else {
            out.append(text.substr(open, close - open + 1));
        }
        i = close + 1;
    }
    // Copies the text after the last complete placeholder, or everything from i on when no bracket
    // pair remains.
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

namespace {

class Layouter {
public:
    Layouter(const TReportTemplate& tpl, const TRecordSet& data, const TCellRule& rule)
        : tpl_(tpl), data_(data), rule_(rule) {
        report_.Title = tpl.Title;
        report_.Page = tpl.Page;
        // Kept at least 1 so a page setup whose margins leave no room still yields a positive
        // height.
        pageHeight_ = std::max(1, tpl.Page.PrintableHeight());
    }

    TPreparedReport Run() {
        const TBand* title = tpl_.FindBand(BandKind::Title);
        const TBand* data = tpl_.FindBand(BandKind::Data);
        const TBand* footer = tpl_.FindBand(BandKind::PageFooter);
        // With a footer taller than the page this becomes zero or negative. The recordsOnPage_
        // check below still places one record per page.
        footerTop_ = pageHeight_ - (footer ? footer->Height : 0);
        // Only the first page gets the title; later pages are started with nullptr.
        NewPage(title);
        if (data) {
            for (size_t r = 0; r < data_.Count(); ++r) {
                // At least one record per page, so a page too small for its
                // bands still ends.
                if (y_ + data->Height > footerTop_ && recordsOnPage_ > 0) NewPage(nullptr);
                Place(*data, static_cast<long>(r));
                ++recordsOnPage_;
            }
        }
        // This places the footer of the last page. It also runs with no data band or no records,
        // so the result always has one page.
        FinishPage();
        return std::move(report_);
    }

private:
    void NewPage(const TBand* title) {
        // The previous page gets its footer before the new page starts. On the first call there is
        // no page yet.
        if (!report_.Pages.empty()) FinishPage();
        report_.Pages.emplace_back();
        y_ = 0;
        recordsOnPage_ = 0;
        if (title) Place(*title, -1);
        if (const TBand* header = tpl_.FindBand(BandKind::PageHeader)) Place(*header, -1);
    }

    void FinishPage() {
        if (const TBand* footer = tpl_.FindBand(BandKind::PageFooter)) {
            // The footer always sits at footerTop_, however far the data bands reached.
            y_ = footerTop_;
            Place(*footer, -1);
        }
    }

    void Place(const TBand& band, long record) {
        auto& boxes = report_.Pages.back().Boxes;
        // The page number for [PAGE#] is the 1-based count of pages so far.
        const int page = static_cast<int>(report_.Pages.size());
        for (const TReportObject& o : band.Objects) {
            if (!o.Visible) continue;
            TBox b;
            b.X = o.X;
            // The object's position inside the band is moved to the running y_. Example: band Top
            // 40, object Y 45, y_ 100 gives b.Y 105.
            b.Y = y_ + (o.Y - band.Top);
            b.W = o.W;
            b.H = o.H;
            b.Font = o.Font;
            b.TextColour = o.TextColour;
            b.Fill = o.Fill;
            b.Frames = o.Frames;
            b.HAlignment = o.HAlignment;
            b.VAlignment = o.VAlignment;
            b.Band = band.Kind;
            b.Record = static_cast<int32_t>(record);
            // The cell rule is used only for data records of objects that have a CellField, when a
            // rule is set; it then supplies the text. Everything else is expanded, and fields
            // print empty for the title, header and footer bands.
            if (!o.CellField.empty() && record >= 0 && rule_)
                rule_(o, data_, static_cast<size_t>(record), b);
            else
                b.Text = ExpandText(o.Text, data_, record, page);
            boxes.push_back(std::move(b));
        }
        y_ += band.Height;
    }

    const TReportTemplate& tpl_;
    const TRecordSet& data_;
    const TCellRule& rule_;
    TPreparedReport report_;
    double pageHeight_ = 0;
    double footerTop_ = 0;
    double y_ = 0;
    size_t recordsOnPage_ = 0;
};

}  // namespace

TPreparedReport LayoutReport(const TReportTemplate& tpl, const TRecordSet& data, const TCellRule& rule) {
    return Layouter(tpl, data, rule).Run();
}

}  // namespace silotherm::report
