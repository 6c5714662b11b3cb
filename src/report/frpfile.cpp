/*
 * Turns a prepared report into XML text and back. SerializePreparedReport writes the page setup,
 * then each page and its boxes as attributes. ParsePreparedReport checks the size, the parse, the
 * root element, the format name and the version first. It then reads every attribute through
 * Reader, which gives a default when the attribute is absent and throws EReportFileError when the
 * value does not parse or is out of range. SavePreparedReport and LoadPreparedReport add the file
 * I/O around these two.
 */
#include "report/frpfile.h"

#include <cmath>
#include <sstream>

#include <pugixml.hpp>

#include "common/fileio.h"
#include "common/utf8.h"
#include "settings/valuetext.h"

namespace silotherm::report {

namespace {

// Numbers are written as text by FormatFloatValue and read back by ParseFloatValue in Reader::Num,
// so the two must agree on the format.
void SetNum(pugi::xml_node n, const char* name, double v) {
    n.append_attribute(name).set_value(FormatFloatValue(v, '.').c_str());
}
void SetInt(pugi::xml_node n, const char* name, long long v) { n.append_attribute(name).set_value(v); }

// Marked noreturn so that callers need no return value after it. The message prefix is the same
// one LoadPreparedReport uses for read failures.
[[noreturn]] void Fail(const std::string& file, const std::string& why) {
    throw EReportFileError("Файл отчета " + file + " не прочитан: " + why);
}

// Holds a reference to the file name used in messages, so a Reader must not outlive that string;
// here it is ParsePreparedReport's own parameter.
class Reader {
public:
    explicit Reader(const std::string& file) : file_(file) {}

    // An absent attribute gives `fallback` without checking it against the range. A present value
    // that does not parse, or lies outside [lo, hi], throws and quotes the value cut to 40
    // characters. Example: size="0" against lo 1 fails, while a missing size gives 10.
    double Num(pugi::xml_node n, const char* name, double lo, double hi, double fallback) const {
        const pugi::xml_attribute a = n.attribute(name);
        if (!a) return fallback;
        const auto v = ParseFloatValue(a.value());
        if (!v || *v < lo || *v > hi)
            Fail(file_, std::string("файл поврежден (значение ") + name + "=\"" + Utf8Truncate(a.value(), 40) + "\")");
        return *v;
    }
    // Works like Num. A fallback outside [lo, hi] can serve as an "absent" marker, as the version
    // read does with 0.
    int64_t Int(pugi::xml_node n, const char* name, int64_t lo, int64_t hi, int64_t fallback) const {
        const pugi::xml_attribute a = n.attribute(name);
        if (!a) return fallback;
        const auto v = ParseIntegerValue(a.value());
        if (!v || *v < lo || *v > hi)
            Fail(file_, std::string("файл поврежден (значение ") + name + "=\"" + Utf8Truncate(a.value(), 40) + "\")");
        return *v;
    }

private:
    const std::string& file_;
};

// The bound on x and y (both signs) and on w and h when they are read back.
constexpr double kMaxCoord = 100000;  // units: about 26 metres

}  // namespace

// Attributes are written in the same order the reader reads them. Text is written only when it is
// non-empty.
std::string SerializePreparedReport(const TPreparedReport& r) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("silotherm-report");
    root.append_attribute("format").set_value(kReportFormatName);
    SetInt(root, "version", kReportFormatVersion);
    root.append_attribute("title").set_value(r.Title.c_str());
    pugi::xml_node ps = root.append_child("page-setup");
    SetInt(ps, "paper", r.Page.PaperSize);
    SetInt(ps, "landscape", r.Page.Landscape ? 1 : 0);
    SetInt(ps, "bin", r.Page.Bin);
    SetNum(ps, "left", r.Page.MarginLeft);
    SetNum(ps, "top", r.Page.MarginTop);
    SetNum(ps, "right", r.Page.MarginRight);
    SetNum(ps, "bottom", r.Page.MarginBottom);
    for (const TPreparedPage& page : r.Pages) {
        pugi::xml_node pn = root.append_child("page");
        for (const TBox& b : page.Boxes) {
            pugi::xml_node bn = pn.append_child("box");
            SetNum(bn, "x", b.X);
            SetNum(bn, "y", b.Y);
            SetNum(bn, "w", b.W);
            SetNum(bn, "h", b.H);
            SetInt(bn, "band", static_cast<int>(b.Band));
            SetInt(bn, "record", b.Record);
            bn.append_attribute("font").set_value(b.Font.Family.c_str());
            SetNum(bn, "size", b.Font.Size);
            SetInt(bn, "bold", b.Font.Bold ? 1 : 0);
            SetInt(bn, "colour", b.TextColour);
            // Leaving out "fill" is how the format says no fill; the reader turns an absent fill
            // back into kNoFill.
            if (b.Fill != kNoFill) SetInt(bn, "fill", b.Fill);
            SetInt(bn, "frames", b.Frames);
            SetInt(bn, "halign", static_cast<int>(b.HAlignment));
            SetInt(bn, "valign", static_cast<int>(b.VAlignment));
            if (!b.Text.empty()) bn.text().set(b.Text.c_str());
        }
    }
    std::ostringstream out;
    // Two-space indent, UTF-8 output.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

TPreparedReport ParsePreparedReport(std::string_view data, const std::string& file) {
    // The size is checked before parsing. The message gives the limit in MB by shifting right by
    // 20 (64 << 20 gives 64).
    if (data.size() > kMaxReportFileBytes) Fail(file, "файл больше " + std::to_string(kMaxReportFileBytes >> 20) + " МБ");
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        // When the parse fails and the root name does not appear anywhere in the data, the file is
        // reported as not a report at all rather than as damaged.
        if (data.find("silotherm-report") == std::string_view::npos) Fail(file, "это не сохранённый отчет программы");
        Fail(file, "файл поврежден (" + std::string(parsed.description()) + ", позиция " +
                       std::to_string(parsed.offset) + ")");
    }
    const pugi::xml_node root = doc.child("silotherm-report");
    // The root must exist and its format attribute must match exactly.
    if (!root || std::string_view(root.attribute("format").value()) != kReportFormatName)
        Fail(file, "это не сохранённый отчет программы");
    const Reader rd(file);
    // The fallback 0 lies outside [1, INT32_MAX], so 0 can only mean "absent". An explicit
    // version="0" already fails inside rd.Int as out of range.
    const int64_t version = rd.Int(root, "version", 1, INT32_MAX, 0);
    if (version == 0) Fail(file, "не указана версия формата");
    // Files written by a newer format version are refused rather than read partly.
    if (version > kReportFormatVersion)
        Fail(file, "отчет сохранён более новой версией программы (формат " + std::to_string(version) +
                       ", программа читает " + std::to_string(kReportFormatVersion) + ")");

    TPreparedReport r;
    // The title is not range-checked, only cut to 200 with Utf8Truncate.
    r.Title = Utf8Truncate(root.attribute("title").value(), 200);
    // Without page-setup, r.Page keeps the defaults of TPreparedReport.
    if (const pugi::xml_node ps = root.child("page-setup")) {
        r.Page.PaperSize = static_cast<int>(rd.Int(ps, "paper", 0, 1000, kPaperA4));
        r.Page.Landscape = rd.Int(ps, "landscape", 0, 1, 0) == 1;
        r.Page.Bin = static_cast<int>(rd.Int(ps, "bin", 0, 100000, 0));
        r.Page.MarginLeft = rd.Num(ps, "left", 0, 100, 5);
        r.Page.MarginTop = rd.Num(ps, "top", 0, 100, 5);
        r.Page.MarginRight = rd.Num(ps, "right", 0, 100, 5);
        r.Page.MarginBottom = rd.Num(ps, "bottom", 0, 100, 5);
    }
    size_t boxes = 0;
    for (pugi::xml_node pn = root.child("page"); pn; pn = pn.next_sibling("page")) {
        // The check runs before the page is added, so at most kMaxReportPages pages are accepted.
        if (r.Pages.size() >= kMaxReportPages) Fail(file, "больше " + std::to_string(kMaxReportPages) + " страниц");
        TPreparedPage& page = r.Pages.emplace_back();
        for (pugi::xml_node bn = pn.child("box"); bn; bn = bn.next_sibling("box")) {
            // `boxes` counts across all pages, so the limit is on the file's total, not per page.
            if (++boxes > kMaxReportBoxes) Fail(file, "больше " + std::to_string(kMaxReportBoxes) + " объектов");
            TBox b;
            b.X = rd.Num(bn, "x", -kMaxCoord, kMaxCoord, 0);
            b.Y = rd.Num(bn, "y", -kMaxCoord, kMaxCoord, 0);
            b.W = rd.Num(bn, "w", 0, kMaxCoord, 0);
            b.H = rd.Num(bn, "h", 0, kMaxCoord, 0);
            // The range 0-3 matches the four band codes of the format. A missing band defaults to
            // 2.
            b.Band = static_cast<BandKind>(rd.Int(bn, "band", 0, 3, 2));
            b.Record = static_cast<int32_t>(rd.Int(bn, "record", -1, INT32_MAX, -1));
            const char* font = bn.attribute("font").value();
            // An absent or empty font gives "Arial"; a given font is cut to 64.
            b.Font.Family = *font ? Utf8Truncate(font, 64) : "Arial";
            b.Font.Size = rd.Num(bn, "size", 1, 200, 10);
            b.Font.Bold = rd.Int(bn, "bold", 0, 1, 0) == 1;
            b.TextColour = static_cast<uint32_t>(rd.Int(bn, "colour", 0, 0xFFFFFF, 0));
            // The mirror of the writer: no "fill" attribute means kNoFill.
            b.Fill = bn.attribute("fill") ? static_cast<uint32_t>(rd.Int(bn, "fill", 0, 0xFFFFFF, 0)) : kNoFill;
            b.Frames = static_cast<uint8_t>(rd.Int(bn, "frames", 0, 15, 0));
            b.HAlignment = static_cast<HAlign>(rd.Int(bn, "halign", 0, 2, 0));
            b.VAlignment = static_cast<VAlign>(rd.Int(bn, "valign", 0, 2, 1));
            const char* text = bn.text().get();
            // The length is counted with Utf8Length before the text is copied into the box.
            if (Utf8Length(text) > kMaxBoxTextChars)
                Fail(file, "текст объекта длиннее " + std::to_string(kMaxBoxTextChars) + " символов");
            b.Text = text;
            page.Boxes.push_back(std::move(b));
        }
    }
    // A file with no page elements is rejected even when everything else is valid.
    if (r.Pages.empty()) Fail(file, "в отчете нет страниц");
    return r;
}

void SavePreparedReport(const TPreparedReport& report, const std::string& path) {
    WriteFileAtomic(path, SerializePreparedReport(report));
}

TPreparedReport LoadPreparedReport(const std::string& path) {
    std::string data;
    try {
        // ReadFileLimited is given the same byte limit that ParsePreparedReport checks. Any
        // std::exception it throws is rewrapped so that callers only see EReportFileError.
        data = ReadFileLimited(path, kMaxReportFileBytes);
    } catch (const std::exception& e) {
        throw EReportFileError(std::string("Файл отчета ") + path + " не прочитан: " + e.what());
    }
    return ParsePreparedReport(data, path);
}

}  // namespace silotherm::report
