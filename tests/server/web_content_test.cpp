// The answers of the web view and the API made from a snapshot: the board in
// board order with the shown poll's values, an earlier poll of the history,
// a silo's series whole and cut down, CSV, times with their zone, and text
// from the operator (names, captions) that cannot break the JSON or the page.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

#include "server/json.h"
#include "server/webcontent.h"
#include "webfixture.h"

using namespace silotherm;
using namespace silotherm::web;
using webtest::FixturePollTime;
using webtest::FixtureValue;
using webtest::kPolls;

namespace {

// A parse error is recorded as a test failure showing the error and the first 300 characters. The
// (empty) object is still returned, so the test goes on and its field checks fail too.
QJsonObject Parse(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << json.substr(0, 300);
    return doc.object();
}

std::string Str(const QJsonValue& v) { return v.toString().toStdString(); }

class WebContent : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed zone with summer time, so that the offsets are known.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    // Unsetting TZ and calling tzset again returns later tests in the process to the default zone.
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    webtest::WebSite site;
};

// `silos` is indexed u * 3 + k, unit-major. Names are unit, "0", silo, so unit 0 silo 0 is "101"
// and unit 1 silo 2 is "203". The poll time carries +01:00 because 2 March is winter time in
// Berlin. Sensor (0, 0, 2) has no value in the fixture and appears as JSON null.
TEST_F(WebContent, BoardListsEverySiloInBoardOrderWithTheShownPollsValues) {
    const auto snap = site.store.Current();
    const QJsonObject board = Parse(ApiBoard(*snap, ValuesOf(*snap, std::nullopt)));
    EXPECT_EQ(Str(board["poll"]), "2026-03-02T23:00:00+01:00");
    const QJsonArray silos = board["silos"].toArray();
    ASSERT_EQ(silos.size(), 6);
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 3; ++k) {
            const QJsonObject silo = silos[u * 3 + k].toObject();
            EXPECT_EQ(Str(silo["building"]), "Силкорпус <1>");
            EXPECT_EQ(Str(silo["name"]), std::to_string(u + 1) + "0" + std::to_string(k + 1));
            const QJsonArray values = silo["values"].toArray();
            ASSERT_EQ(values.size(), 6);
            for (int n = 0; n < 6; ++n) {
                if (u == 0 && k == 0 && n == 2) {
                    EXPECT_TRUE(values[n].isNull()) << "no value is null, not -999";
                    continue;
                }
                EXPECT_DOUBLE_EQ(values[n].toDouble(), FixtureValue(u, k, n, kPolls - 1)) << u << k << n;
            }
        }
}

// `polls` is newest first, so index kPolls - 1 - 10 is the poll with fixture index 10. silos[4] is
// unit 1 silo 1 in board order. A key one above a real poll key matches no poll, so `found` is
// false.
TEST_F(WebContent, AnEarlierPollShowsEachSensorsStoredPointOfThatPoll) {
    const auto snap = site.store.Current();
    ASSERT_EQ(snap->polls.size(), static_cast<size_t>(kPolls));
    EXPECT_EQ(snap->polls.front().time, FixturePollTime(kPolls - 1)) << "newest first";
    const SnapshotPoll past = snap->polls[kPolls - 1 - 10];
    const BoardValues values = ValuesOf(*snap, past.key);
    ASSERT_TRUE(values.found);
    EXPECT_TRUE(values.past);
    const QJsonObject board = Parse(ApiBoard(*snap, values));
    EXPECT_EQ(Str(board["poll"]), "2026-03-01T10:00:00+01:00");
    const QJsonArray silos = board["silos"].toArray();
    EXPECT_DOUBLE_EQ(silos[4].toObject()["values"].toArray()[5].toDouble(), FixtureValue(1, 1, 5, 10));
    EXPECT_DOUBLE_EQ(silos[0].toObject()["values"].toArray()[2].toDouble(), FixtureValue(0, 0, 2, 10));

    EXPECT_FALSE(ValuesOf(*snap, past.key + 1).found);
}

// Silo 4 is the fifth in board order, unit 1 silo 1, as the FixtureValue(1, 1, 3, 7) check shows.
// Points are [time, value] pairs, and columns 0 returns every point. The range is inclusive: polls
// 5..9 give 5 points.
TEST_F(WebContent, SeriesWholeOrCutDownForAPlotAndWithinTheAskedTimes) {
    const auto snap = site.store.Current();
    const QJsonObject all = Parse(ApiSeries(*snap, 4, FixturePollTime(0), FixturePollTime(kPolls - 1), 0));
    const QJsonArray sensors = all["sensors"].toArray();
    ASSERT_EQ(sensors.size(), 6);
    const QJsonArray points = sensors[3].toObject()["points"].toArray();
    ASSERT_EQ(points.size(), kPolls);
    EXPECT_EQ(Str(points[0].toArray()[0]), "2026-03-01T00:00:00+01:00");
    EXPECT_DOUBLE_EQ(points[7].toArray()[1].toDouble(), FixtureValue(1, 1, 3, 7));

    const QJsonObject part = Parse(ApiSeries(*snap, 4, FixturePollTime(5), FixturePollTime(9), 0));
    EXPECT_EQ(part["sensors"].toArray()[0].toObject()["points"].toArray().size(), 5);

    // Four columns: at most the lowest and the highest of each.
    const QJsonObject cut = Parse(ApiSeries(*snap, 4, FixturePollTime(0), FixturePollTime(kPolls - 1), 4));
    // The upper bound allows two points per column, 8, plus 2 more, 10.
    const int n = cut["sensors"].toArray()[0].toObject()["points"].toArray().size();
    EXPECT_GE(n, 4);
    EXPECT_LE(n, 2 * 4 + 2);
}

TEST_F(WebContent, CsvHasARowPerPollAndAnEmptyFieldForNoValue) {
    const auto snap = site.store.Current();
    // Silo 0, with a range spanning every poll, as the row count checks.
    const std::string csv = SiloCsv(*snap, 0, 0, 2958465.0);
    size_t rows = 0;
    // Counts CRLF row ends: one per poll plus the header row.
    for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++rows;
    EXPECT_EQ(rows, static_cast<size_t>(kPolls) + 1);
    EXPECT_EQ(csv.rfind("time,unixtime,t1,t2,t3,t4,t5,t6\r\n", 0), 0u);
    // The CSV ends in CRLF, so searching back from size - 3 skips that final CRLF and finds the
    // one ending the previous row; +2 is the start of the last row. Values have two decimals, and
    // the empty field between 10.57 and 10.77 is sensor 3 of silo 101, which has no value.
    const std::string last = csv.substr(csv.rfind("\r\n", csv.size() - 3) + 2);
    EXPECT_EQ(last.rfind("2026-03-02T23:00:00+01:00,", 0), 0u) << last;
    EXPECT_NE(last.find(",10.47,10.57,,10.77,"), std::string::npos) << last;
}

// Text without a zone is local time, and a date alone is local midnight. Zoned times are turned
// into local: 10:00Z + 2 h and 13:00+03:00 (10:00 UTC) are both 12:00 in Berlin's summer. An
// impossible date, an offset without minutes, trailing text, empty text and words are refused.
TEST_F(WebContent, IsoTimesReadWithOrWithoutAZone) {
    struct Case {
        const char* text;
        bool ok;
        TDateTime local;
    };
    const TDateTime noon = EncodeDateTime(2026, 7, 1, 12, 0, 0, 0);
    const Case cases[] = {
        {"2026-07-01T12:00:00", true, noon},                  // local
        {"2026-07-01T12:00", true, noon},
        {"2026-07-01", true, EncodeDate(2026, 7, 1)},
        {"2026-07-01T10:00:00Z", true, noon},                 // summer: UTC+2
        {"2026-07-01T13:00:00+03:00", true, noon},
        {"2026-07-01T12:00:00+02:00", true, noon},
        {"2026-02-30T12:00:00", false, 0},
        {"2026-07-01T12:00:00+2", false, 0},
        {"2026-07-01T12:00:00 trailing", false, 0},
        {"", false, 0},
        {"yesterday", false, 0},
    };
    for (const Case& c : cases) {
        const auto t = ParseIsoTime(c.text);
        ASSERT_EQ(t.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(*t, c.local, 1e-8) << c.text;
        }
    }
    // IsoTime writes the offset in force on that date: +02:00 in July, +01:00 in January.
    EXPECT_EQ(IsoTime(noon), "2026-07-01T12:00:00+02:00");
    EXPECT_EQ(IsoTime(EncodeDateTime(2026, 1, 1, 12, 0, 0, 0)), "2026-01-01T12:00:00+01:00");
    EXPECT_NEAR(*ParseIsoTime(IsoTime(noon)), noon, 1e-8);
}

// The name mixes a quote, a backslash, a newline, a control byte, a closing script tag, an element
// with a handler, and two bytes that are not valid UTF-8. The JSON gives the same text back except
// that each invalid byte becomes U+FFFD (EF BF BD). The raw JSON text never contains the literal
// "</script>".
TEST_F(WebContent, OperatorsTextCannotBreakTheJsonOrThePage) {
    TSilos* silo = site.plant->UnitAt(0)->SilosAt(0);
    silo->SilosName = "a\"b\\c\n\x01</script><img src=x onerror=alert(1)>\xFF\xC3";
    // Publish makes a new snapshot, so the renamed silo appears in it.
    site.Publish();
    const auto snap = site.store.Current();
    const QJsonObject board = Parse(ApiBoard(*snap, ValuesOf(*snap, std::nullopt)));
    EXPECT_EQ(Str(board["silos"].toArray()[0].toObject()["name"]),
              "a\"b\\c\n\x01</script><img src=x onerror=alert(1)>\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(ApiBoard(*snap, ValuesOf(*snap, std::nullopt)).find("</script>"), std::string::npos);

    // In the HTML page, operator text and the building name are escaped, so "<1>" shows as
    // "&lt;1&gt;" and no tag from the name survives.
    const std::string page = BoardPage(*snap, ValuesOf(*snap, std::nullopt), "<b>");
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<1>"), std::string::npos);
    EXPECT_NE(page.find("Силкорпус &lt;1&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;/script&gt;&lt;img"), std::string::npos);
    EXPECT_EQ(SiloPage(*snap, 0, 7, "").find("<img"), std::string::npos);
}

TEST_F(WebContent, BoardPageShowsEachSensorsBandInTheBoardsColour) {
    const auto snap = site.store.Current();
    const std::string page = BoardPage(*snap, ValuesOf(*snap, std::nullopt), "");
    // Silo 203, sensor 4: 17.77 shown with one decimal, in the normal colour.
    EXPECT_NE(page.find("<span class=\"band\" style=\"background:#00ff00\" data-value=\"17.77\">17,8</span>"),
              std::string::npos)
        << page.substr(page.find("data-value=\"17.77\"") - 60, 100);
    // The page also shows the poll time in local dd.mm.yyyy hh:mm:ss form.
    EXPECT_NE(page.find("02.03.2026 23:00:00"), std::string::npos);
}

}  // namespace
