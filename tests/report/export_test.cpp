// The exporters of a prepared report (RTF, text) and the saved-report file
// with its bounded reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "common/utf8.h"
#include "report/frpfile.h"
#include "report/rtfexport.h"
#include "report/textexport.h"
#include "reportrig.h"
#include "testutil.h"

using namespace silotherm;
using namespace silotherm::report;
using namespace silotherm::report::test;

namespace {

// A protocol of `silos` silos of 6 sensors with colour printing.
TPreparedReport DemoProtocol(int silos, TProtocolReport& report, ReportRig& rig) {
    rig.settings.ColourPrint = true;
    rig.settings.Series.MaxT = 24;
    rig.settings.Series.CheckT1 = 20;
    rig.settings.Print.CheckT1 = 0x00FFFF;
    // The first sensor runs 10.5, 11.5, … up to 29.5 and then repeats every 20 silos, so its
    // values cross both set-point 1 (20) and the maximum (24); the other five values are the same
    // for every silo.
    for (int i = 0; i < silos; ++i) rig.SetValues(i, {10.5 + i % 20, 21, 25, -999, -50, 80});
    return report.Build(rig.Ctx(), rig.Request());
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    // Counts occurrences that do not overlap: each search resumes just past the previous match.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace

TEST(RtfExport, EscapesEverythingButAscii) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"abc 1,5", "abc 1,5"},
        {"{a}\\b", "\\{a\\}\\\\b"},
        {"Силос", "\\u1057?\\u1080?\\u1083?\\u1086?\\u1089?"},
        {"ТД\n№1", "\\u1058?\\u1044?\\line \\u8470?1"},
        {"°", "\\u176?"},
        {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},  // outside the BMP: a surrogate pair
        {"\xFF", "\\u-3?"},                           // not UTF-8: the replacement character
    };
    for (const auto& c : cases) EXPECT_EQ(RtfEscape(c.in), c.out) << c.in;
}

TEST(RtfExport, RuledTableWithFillsFontsAndPages) {
    ReportRig rig(2, 50, 6);
    TProtocolReport report;
    const TPreparedReport r = DemoProtocol(100, report, rig);
    ASSERT_EQ(r.Pages.size(), 3u);
    const std::string rtf = ExportRtf(r);
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
    // Font charset 204 matches the Cyrillic code page 1251 declared in the header.
    EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"), std::string::npos);
    // The colour table declares the fills the cells use.
    std::smatch m;
    // Captures the colour table's body from "{\colortbl;" up to its first closing brace.
    ASSERT_TRUE(std::regex_search(rtf, m, std::regex(R"(\{\\colortbl;([^}]*)\})")));
    // Set-point 1's colour 0x00FFFF is expected as red 255, green 255, blue 0, together with a red
    // entry and the 192 grey.
    for (const char* colour : {"\\red255\\green255\\blue0;", "\\red255\\green0\\blue0;", "\\red192\\green192\\blue192;"})
        EXPECT_NE(m[1].str().find(colour), std::string::npos) << colour;
    // Three pages are separated by two page breaks.
    EXPECT_EQ(Count(rtf, "\\page"), 2u);
    // A row per data line with its seven ruled cells plus the name; the
    // header's caption, a silo and its values are there.
    EXPECT_EQ(Count(rtf, "\\row"), Count(rtf, "\\trowd"));
    // At least one table row for each of the 100 records.
    EXPECT_GE(Count(rtf, "\\trowd"), 100u);
    EXPECT_NE(rtf.find(RtfEscape("Протокол температур на 05.03.24 14:30:00")), std::string::npos);
    EXPECT_NE(rtf.find(RtfEscape("Страница № 3")), std::string::npos);
    // 10.5 prints with a decimal comma and a leading space, as " 10,5".
    EXPECT_NE(rtf.find(" 10,5\\cell"), std::string::npos);
    EXPECT_NE(rtf.find("\\clcbpat"), std::string::npos);
    EXPECT_NE(rtf.find("\\clbrdrt\\brdrs"), std::string::npos);
    // Balanced braces: a reader would otherwise drop the document's tail.
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        // A backslash skips the next character, so the escaped braces \{ and \} are not counted.
        if (rtf[i] == '\\') { ++i; continue; }
        if (rtf[i] == '{') ++depth;
        if (rtf[i] == '}') --depth;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

TEST(TextExport, OneAlignedLinePerRecord) {
    ReportRig rig(1, 12, 6);
    // A nine-character name, checked below to appear unchanged in the text output.
    rig.Silo(3).SilosName = "Длинное12";
    TProtocolReport report;
    const TPreparedReport r = DemoProtocol(12, report, rig);
    const std::string text = ExportText(r);
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        // Splits on newlines; getline drops the line ends.
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    ASSERT_GE(lines.size(), 12u + 3);
    // With no site set, the district and region labels print with empty values.
    EXPECT_EQ(lines[0], "Район:    Область:");
    EXPECT_EQ(lines[2], "Протокол температур на 05.03.24 14:30:00");
    // Header, then the twelve records, every value starting under its caption.
    const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Силос", 0) == 0; });
    ASSERT_NE(header, lines.end());
    // The header line plus exactly twelve record lines end the text.
    EXPECT_EQ(lines.end() - header, 13);
    // The column is measured in UTF-8 characters, not bytes, because the Cyrillic captions take
    // two bytes per letter.
    const size_t at = Utf8Length(header->substr(0, header->find("ТД №2")));
    for (auto l = header + 1; l != lines.end(); ++l) {
        // The second sensor's 21 prints as "21,0" and must start at the same character column as
        // its caption "ТД №2".
        EXPECT_EQ(Utf8Length(l->substr(0, l->find("21,0"))), at) << *l;
    }
    EXPECT_NE(text.find("Длинное12"), std::string::npos);
    // The text export carries no page footer.
    EXPECT_EQ(text.find("Страница"), std::string::npos);
}

TEST(PreparedReportFile, SavesAndLoadsTheSamePages) {
    ReportRig rig(1, 60, 6);
    TProtocolReport report;
    const TPreparedReport r = DemoProtocol(60, report, rig);
    testutil::TempDir dir;
    // A Cyrillic file name checks that saving and loading handle paths that are not ASCII.
    const std::string path = dir.path() + "/протокол.frp";
    SavePreparedReport(r, path);
    const TPreparedReport back = LoadPreparedReport(path);
    ASSERT_EQ(back.Pages.size(), r.Pages.size());
    EXPECT_EQ(back.Title, r.Title);
    EXPECT_EQ(back.BoxCount(), r.BoxCount());
    // Comparing the serialized forms byte for byte shows any field lost on the way back.
    EXPECT_EQ(SerializePreparedReport(back), SerializePreparedReport(r));
    EXPECT_EQ(ExportRtf(back), ExportRtf(r));
}

TEST(PreparedReportFile, RefusesWhatIsNotOneOfOurReports) {
    ReportRig rig(1, 2, 2);
    TProtocolReport report;
    const std::string good = SerializePreparedReport(DemoProtocol(2, report, rig));
    std::string manyPages = "<silotherm-report format=\"silotherm-prepared-report\" version=\"1\">";
    // The loop runs kMaxReportPages + 1 times, one page over the limit.
    for (size_t i = 0; i <= kMaxReportPages; ++i) manyPages += "<page/>";
    manyPages += "</silotherm-report>";
    const struct {
        const char* what;
        std::string data;
        const char* message;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "файл поврежден"},
        {"empty", "", "это не сохранённый отчет"},
        {"a foreign XML", "<?xml version=\"1.0\"?><silobins/>", "это не сохранённый отчет"},
        {"a foreign binary", std::string("PK\x03\x04\0\0garbage", 14), "это не сохранённый отчет"},
        {"a newer format", std::regex_replace(good, std::regex("version=\"1\""), "version=\"7\""),
         "более новой версией программы (формат 7"},
        {"a bad number", std::regex_replace(good, std::regex("w=\"[0-9]+\""), "w=\"1e308\"", std::regex_constants::format_first_only),
         "файл поврежден (значение w="},
        {"no pages", "<silotherm-report format=\"silotherm-prepared-report\" version=\"1\"/>", "в отчете нет страниц"},
        {"too many pages", manyPages, "больше 10000 страниц"},
        {"a huge text", "<silotherm-report format=\"silotherm-prepared-report\" version=\"1\"><page><box>" +
                            std::string(5000, 'x') + "</box></page></silotherm-report>",
         "текст объекта длиннее 4096"},
    };
    // Every case must throw EReportFileError; getting to ADD_FAILURE means the data was accepted.
    for (const auto& c : cases) {
        try {
            ParsePreparedReport(c.data, "/tmp/x.frp");
            ADD_FAILURE() << c.what;
        } catch (const EReportFileError& e) {
            const std::string m = e.what();
            // Each message starts with a fixed prefix that names the path, followed by the reason.
            EXPECT_EQ(m.rfind("Файл отчета /tmp/x.frp не прочитан: ", 0), 0u) << c.what << ": " << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
        }
    }
}

TEST(PreparedReportFile, RefusesAHugeFileWithoutReadingIt) {
    testutil::TempDir dir;
    const std::string path = dir.path() + "/huge.frp";
    {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before it is resized.
        std::ofstream(path) << "x";
    }
    // The file is made one byte over the limit without the test writing its contents, so the
    // loader has to refuse it by size.
    std::filesystem::resize_file(path, kMaxReportFileBytes + 1);
    try {
        LoadPreparedReport(path);
        FAIL();
    } catch (const EReportFileError& e) {
        // The error names the offending path.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // A file that does not exist is refused with the same exception type.
    EXPECT_THROW(LoadPreparedReport(dir.path() + "/none.frp"), EReportFileError);
}
