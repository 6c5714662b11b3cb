#include "plant/datafile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "common/errors.h"
#include "plant/filevalues.h"
#include "plant/hardconfig.h"
#include "testutil.h"

using namespace silotherm;

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void Store(TTIT& t, TDateTime time, double value) {
    const SeriesSettings s;
    t.ClearReadings();
    t.AddArchiveReading(value, time, true, s);
    t.StorePoint(time, s);
}

// Every point of the plant as text: "addr.no.sensor unix value".
std::vector<std::string> AllPoints(const THardConfig& plant) {
    std::vector<std::string> out;
    for (const auto& unit : plant.Units())
        for (const auto& silo : unit->Silos())
            for (const auto& tit : silo->Sensors()) {
                const TPointSeries::View v = tit->Points().Read();
                for (int64_t i = 0; i < v.Count(); ++i)
                    out.push_back(std::to_string(unit->Addr) + "." + std::to_string(silo->No) + "." +
                                  std::to_string(tit->No) + " " + std::to_string(v[i].UnixTime()) + " " +
                                  FormatFileFloat(v[i].Value()));
            }
    return out;
}

const DataLoadOptions kReadOnly{false, false, size_t{8} << 20};
const SeriesSettings kSettings;

}  // namespace

TEST(FileValues, FixedNotationWrittenAndRead) {
    struct FloatCase {
        double value;
        const char* text;
    };
    const FloatCase floats[] = {{20.5, "20,5"},           {-999, "-999"},       {20.054296875, "20,054296875"},
                                {0.1 + 0.2, "0,3"},       {4.6729, "4,6729"},   {1e-05, "1e-05"},
                                {123456789012345678.0, "1,23456789012346e+17"}, {0, "0"}};
    for (const auto& c : floats) {
        EXPECT_EQ(FormatFileFloat(c.value), c.text);
        double back = 0;
        ASSERT_TRUE(ParseFileFloat(c.text, back)) << c.text;
        EXPECT_EQ(FormatFileFloat(back), c.text);
    }
    double v = 0;
    for (const char* good : {"20.5", " 20,5 ", "+3", "-1E2", ".5"}) EXPECT_TRUE(ParseFileFloat(good, v)) << good;
    for (const char* bad : {"", "abc", "1,5,3", "1 000", "inf", "nan", "0x10", "20,5°", "1e999"})
        EXPECT_FALSE(ParseFileFloat(bad, v)) << bad;

    // Midnight: the date alone; day 0: the time alone.
    EXPECT_EQ(FormatFileDateTime(EncodeDateTime(2024, 3, 1, 10, 20, 30, 0)), "01.03.2024 10:20:30");
    EXPECT_EQ(FormatFileDateTime(EncodeDate(2024, 3, 1)), "01.03.2024");
    EXPECT_EQ(FormatFileDateTime(0.75), "18:00:00");
    EXPECT_EQ(FormatFileDateTime(0), "30.12.1899");
    // To the nearest second, as the unix time.
    EXPECT_EQ(FormatFileDateTime(EncodeDateTime(2024, 3, 1, 10, 20, 30, 600)), "01.03.2024 10:20:31");

    struct DateCase {
        const char* text;
        bool ok;
        TDateTime value;
    };
    const DateCase dates[] = {
        {"01.03.2024 10:20:30", true, EncodeDateTime(2024, 3, 1, 10, 20, 30, 0)},
        {"1.3.2024 9:05", true, EncodeDateTime(2024, 3, 1, 9, 5, 0, 0)},
        {"01.03.2024", true, EncodeDate(2024, 3, 1)},
        {"18:00:00", true, 0.75},
        {"01.03.2024 10:20:30.25", true, EncodeDateTime(2024, 3, 1, 10, 20, 30, 250)},
        {"3/1/2024 10:20:30 AM", false, 0},
        {"2024-03-01 10:20:30", false, 0},
        {"01.03.24 10:20:30", false, 0},
        {"31.02.2024", false, 0},
        {"01.03.2024 25:00:00", false, 0},
        {"", false, 0},
    };
    // Unix seconds only within the calendar (a point far beyond it is damage).
    int64_t u = 0;
    EXPECT_TRUE(ParseFileUnixTime("-62135596800", u));
    EXPECT_TRUE(ParseFileUnixTime("253402300799", u));
    EXPECT_FALSE(ParseFileUnixTime("253402300800", u));
    EXPECT_FALSE(ParseFileUnixTime("9223372036854775807", u));

    for (const auto& c : dates) {
        TDateTime t = -1;
        EXPECT_EQ(ParseFileDateTime(c.text, t), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(t, c.value, 1e-10) << c.text;
        }
    }
}

// Only suspensions and sensors with points are written, in Addr, No order.
TEST(DataFile, WrittenWithTheNamesAndOrderOfTheFormat) {
    testutil::TempDir dir;
    THardConfig plant(2, 2, 3);
    TSilos& silo = *plant.UnitAt(1)->SilosAt(0);
    silo.SilosName = "Силос \"А\" & Б";
    Store(*silo.SensorAt(1), EncodeDateTime(2024, 3, 1, 10, 20, 30, 0), 21.5);
    Store(*silo.SensorAt(1), EncodeDate(2024, 3, 2), -999);
    SaveDataFile(plant, dir.file("d.dxml"));
    EXPECT_EQ(testutil::ReadFile(dir.file("d.dxml")),
              "<?xml version=\"1.0\"?>\n"
              "<devices>\n"
              "\t<device Addr=\"1\" No=\"0\" SilosName=\"Силос &quot;А&quot; &amp; Б\">\n"
              "\t\t<tit No=\"1\">\n"
              "\t\t\t<point time=\"01.03.2024 10:20:30\" value=\"21,5\" unixtime=\"1709288430\" />\n"
              "\t\t\t<point time=\"02.03.2024\" value=\"-999\" unixtime=\"1709337600\" />\n"
              "\t\t</tit>\n"
              "\t</device>\n"
              "</devices>\n");

    // The date-time texts of a file are those of single values, also around
    // midnight, on day 0, before it and far out.
    THardConfig times(1, 1, 1);
    TTIT& t = *times.UnitAt(0)->SilosAt(0)->SensorAt(0);
    std::string expected;
    for (TDateTime when : {-700000.25, -1.75, -0.5, 0.0, 0.25, 1.0, 45000.0, 45000.5, 45001.0,
                           2958465.999988426, 3000000.5}) {
        Store(t, when, 1);
        expected += "\t\t\t<point time=\"" + FormatFileDateTime(when) + "\" value=\"1\" unixtime=\"" +
                    std::to_string(DateTimeToUnix(when)) + "\" />\n";
    }
    SaveDataFile(times, dir.file("t.dxml"));
    EXPECT_NE(testutil::ReadFile(dir.file("t.dxml")).find(expected), std::string::npos);

    THardConfig empty(1, 1, 1);
    SaveDataFile(empty, dir.file("e.dxml"));
    EXPECT_EQ(testutil::ReadFile(dir.file("e.dxml")), "<?xml version=\"1.0\"?>\n<devices />\n");
}

// Saved and loaded back, the points are the same (times to the second,
// values to the written digits), and a second save gives the same file.
TEST(DataFile, RoundTripIsExact) {
    testutil::TempDir dir;
    THardConfig plant(3, 4, 5);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> temp(-40, 80);
    const TDateTime start = EncodeDateTime(2024, 12, 30, 23, 0, 0, 0);
    for (const auto& unit : plant.Units())
        for (const auto& silo : unit->Silos())
            for (const auto& tit : silo->Sensors()) {
                if ((unit->Addr + silo->No + tit->No) % 3 == 0) continue;  // some without points
                for (int h = 0; h < 300; ++h) {
                    // Poll times carry milliseconds; values any number of digits.
                    const TDateTime t = start + h / 24.0 + (h % 7) * 0.137 / 86400;
                    const double v = h % 50 == 0 ? -999 : temp(rng);
                    Store(*tit, t, h % 11 == 0 ? std::round(v * 10) / 10 : v);
                }
            }
    const std::string path = dir.file("d.dxml");
    SaveDataFile(plant, path);

    THardConfig back(3, 4, 5);
    const DataLoadResult r = LoadDataFile(back, path, kSettings, kReadOnly);
    EXPECT_TRUE(r.Whole()) << r.error;
    const std::vector<std::string> before = AllPoints(plant), after = AllPoints(back);
    EXPECT_EQ(static_cast<int64_t>(after.size()), r.points);
    EXPECT_EQ(after, before);
    EXPECT_EQ(r.devices, 3 * 4);
    // Times to the second: the loaded time is the unix time's second.
    const auto p = back.UnitAt(0)->SilosAt(0)->SensorAt(1)->PointAt(3);
    EXPECT_EQ(DecodeDateTime(p->Time()).msec, 0);
    SaveDataFile(back, dir.file("again.dxml"));
    EXPECT_EQ(testutil::ReadFile(dir.file("again.dxml")), testutil::ReadFile(path));

    // Read in tiny blocks, every element crosses a block boundary: the same.
    THardConfig tiny(3, 4, 5);
    DataLoadOptions small = kReadOnly;
    small.readBlockBytes = 17;
    const DataLoadResult rt = LoadDataFile(tiny, path, kSettings, small);
    EXPECT_TRUE(rt.Whole()) << rt.error;
    EXPECT_EQ(AllPoints(tiny), before);
}

TEST(DataFile, ReadingFallBacksAndALargerPlant) {
    testutil::TempDir dir;
    const std::string path = dir.file("d.dxml");
    WriteText(path,
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- written by hand -->\n"
              "<devices>\n"
              " <device Addr=\"0\" No=\"1\" SilosName=\"x\">\n"
              "  <tit No=\"2\">\n"
              // another regional format: the unix time (2024-03-01 10:20:30)
              "   <point time=\"3/1/2024 10:20:30 AM\" value=\"7.25\" unixtime=\"1709288430\"/>\n"
              // out of order in the file: sorted on reading
              "   <point unixtime=\"1709200000\" value=\"1,5\"/>\n"
              "   <point time=\"02.03.2024 00:00:00\" value=\"-999\" unixtime=\"0\"/>\n"
              "  </tit>\n"
              "  <tit No=\"9\"><point time=\"01.03.2024\" value=\"1\"/></tit>\n"
              " </device>\n"
              " <device Addr=\"5\" No=\"0\"><tit No=\"0\"><point time=\"01.03.2024\" value=\"1\"/></tit></device>\n"
              " <device Addr=\"0\" No=\"7\"><tit No=\"0\"><point time=\"01.03.2024\" value=\"1\"/></tit></device>\n"
              " <!-- between devices --><?pi here?>\n"
              "</devices>\n<!-- after -->\n");
    THardConfig plant(2, 2, 3);
    TTIT& other = *plant.UnitAt(1)->SilosAt(1)->SensorAt(0);
    Store(other, EncodeDate(2020, 1, 1), 3);  // not named in the file: kept
    TTIT& named = *plant.UnitAt(0)->SilosAt(1)->SensorAt(2);
    Store(named, EncodeDate(2020, 1, 1), 3);  // named: replaced
    const DataLoadResult r = LoadDataFile(plant, path, kSettings, kReadOnly);
    EXPECT_TRUE(r.Whole()) << r.error;
    EXPECT_EQ(r.devices, 1);
    EXPECT_EQ(r.sensors, 1);
    EXPECT_EQ(r.points, 3);
    EXPECT_EQ(other.PointCount(), 1);
    ASSERT_EQ(named.PointCount(), 3);
    EXPECT_EQ(named.PointAt(0)->UnixTime(), 1709200000);
    EXPECT_EQ(named.PointAt(0)->Value, 1.5);
    EXPECT_EQ(named.PointAt(1)->UnixTime(), 1709288430);
    EXPECT_EQ(named.PointAt(1)->Value, 7.25);
    EXPECT_EQ(named.PointAt(2)->Time(), EncodeDate(2024, 3, 2));  // the text wins over unixtime
    EXPECT_EQ(plant.UnitAt(0)->SilosAt(1)->SilosName, "");        // not read back
    // What the plant cannot hold is kept: sensor 9, units 5 and suspension 7.
    EXPECT_EQ(r.keptDevices, 2);
    EXPECT_EQ(r.keptSensors, 3);
    EXPECT_EQ(r.keptPoints, 3);

    const DataFileExtent extent = ScanDataFile(path);
    EXPECT_TRUE(extent.error.empty()) << extent.error;
    EXPECT_EQ(extent.maxAddr, 5);
    EXPECT_EQ(extent.maxNo, 7);
    EXPECT_EQ(extent.maxSensor, 9);
}

// A file cut or spoilt anywhere loads the points before the damage, says
// where it stopped, and never loads a point that was not in the file whole.
TEST(DataFile, DamagedFileLoadsWhatStoodBeforeTheDamage) {
    testutil::TempDir dir;
    THardConfig plant(1, 2, 2);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k)
            for (int h = 0; h < 6; ++h)
                Store(*plant.UnitAt(0)->SilosAt(s)->SensorAt(k), EncodeDate(2024, 5, 1) + h / 24.0,
                      s * 100 + k * 10 + h + 0.25);
    const std::string whole = dir.file("whole.dxml");
    SaveDataFile(plant, whole);
    const std::string text = testutil::ReadFile(whole);
    const std::vector<std::string> all = AllPoints(plant);

    const std::string path = dir.file("d.dxml");
    // (Up to the last character: the final line break alone is no damage.)
    for (size_t cut = 0; cut + 1 < text.size(); cut += 11) {
        for (int spoil = 0; spoil < 2; ++spoil) {
            std::string damaged = text.substr(0, cut);
            if (spoil) damaged += "<<>" + text.substr(cut);
            WriteText(path, damaged);
            THardConfig back(1, 2, 2);
            DataLoadOptions o = kReadOnly;
            o.readBlockBytes = cut % 2 ? 64 : 4096;
            const DataLoadResult r = LoadDataFile(back, path, kSettings, o);
            SCOPED_TRACE(testing::Message() << "cut " << cut << " spoil " << spoil);
            const std::vector<std::string> got = AllPoints(back);
            if (r.error.empty()) {
                // Spoilt where anything may stand (a comment, a text, the name).
                ASSERT_TRUE(spoil);
                ASSERT_EQ(got, all);
                continue;
            }
            ASSERT_EQ(r.redLines.size(), 1u);
            EXPECT_EQ(r.redLines[0], "При чтении файла \"" + path + "\" ошибка: " + r.error);
            EXPECT_NE(r.error.find("смещение "), std::string::npos) << r.error;
            // What was read is the points that stand whole before the damage
            // (a spoilt point may still be read from the attributes it kept
            // whole), each exactly as saved.
            size_t wholeBefore = 0;
            for (size_t at = text.find("<point "); at != std::string::npos && text.find("/>", at) + 2 <= cut;
                 at = text.find("<point ", at + 1))
                ++wholeBefore;
            if (spoil)
                ASSERT_TRUE(got.size() == wholeBefore || got.size() == wholeBefore + 1) << got.size();
            else
                ASSERT_EQ(got.size(), wholeBefore) << r.error;
            for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], all[i]);
        }
    }
}

TEST(DataFile, DamagedFileIsKeptBeforeTheNextSave) {
    testutil::TempDir dir;
    THardConfig plant(1, 1, 1);
    Store(*plant.UnitAt(0)->SilosAt(0)->SensorAt(0), EncodeDate(2024, 5, 1), 1);
    const std::string path = dir.file("baza.dxml");
    SaveDataFile(plant, path);
    std::string text = testutil::ReadFile(path);
    text.resize(text.size() - 30);
    WriteText(path, text);

    const DataLoadResult r = LoadDataFile(plant, path, kSettings);
    EXPECT_FALSE(r.Whole());
    ASSERT_FALSE(r.keptAs.empty());
    EXPECT_EQ(r.keptAs.rfind(dir.file("baza.damaged-"), 0), 0u) << r.keptAs;
    EXPECT_EQ(r.keptAs.substr(r.keptAs.size() - 5), ".dxml");
    ASSERT_EQ(r.redLines.size(), 2u);
    EXPECT_EQ(r.redLines[1], "Повреждённый файл \"" + path + "\" сохранён как \"" + r.keptAs + "\"");
    SaveDataFile(plant, path);
    EXPECT_EQ(testutil::ReadFile(r.keptAs), text);
    // Loaded again the same second: another name.
    WriteText(path, "<devices>");
    const DataLoadResult again = LoadDataFile(plant, path, kSettings);
    EXPECT_FALSE(again.keptAs.empty());
    EXPECT_NE(again.keptAs, r.keptAs);
}

TEST(DataFile, MissingUnreadableAndFailedSave) {
    testutil::TempDir dir;
    THardConfig plant(1, 1, 1);
    const DataLoadResult missing = LoadDataFile(plant, dir.file("none.dxml"), kSettings);
    EXPECT_FALSE(missing.fileFound);
    EXPECT_TRUE(missing.redLines.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    std::filesystem::create_directory(dir.file("folder.dxml"));
    const DataLoadResult folder = LoadDataFile(plant, dir.file("folder.dxml"), kSettings);
    EXPECT_TRUE(folder.fileFound);
    EXPECT_NE(folder.error.find("не является обычным файлом"), std::string::npos) << folder.error;
    EXPECT_TRUE(folder.keptAs.empty());

    // A failed save leaves the old file whole and says why.
    Store(*plant.UnitAt(0)->SilosAt(0)->SensorAt(0), EncodeDate(2024, 5, 1), 1);
    const std::string path = dir.file("d.dxml");
    WriteText(path, "old");
    EXPECT_THROW(SaveDataFile(plant, dir.file("gone/d.dxml")), EFileError);
    if (::geteuid() != 0) {
        ::chmod(dir.path().c_str(), 0500);
        EXPECT_THROW(SaveDataFile(plant, path), EFileError);
        ::chmod(dir.path().c_str(), 0700);
    }
    EXPECT_EQ(testutil::ReadFile(path), "old");
    EXPECT_THROW(SaveDataFile(plant, dir.file("folder.dxml")), EFileError);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.dxml")));

    // A poll owns the series: loading waits for it to end.
    TPollActivity poll(plant);
    EXPECT_THROW(LoadDataFile(plant, path, kSettings), EPollRunning);
}

// A settings file that says a smaller plant than the data file's (fewer
// units, suspensions or sensors: "ТД в ТУР" missing on an 8-sensor site)
// loses nothing: what lies outside is written back by every save, in the
// file's order, through the background writer's snapshot too, and the
// operator is told once at load.
TEST(DataFile, ElementsOutsideThePlantAreKeptAndWrittenBack) {
    testutil::TempDir dir;
    THardConfig site(3, 3, 8);
    for (const auto& unit : site.Units())
        for (const auto& silo : unit->Silos()) {
            for (const auto& tit : silo->Sensors()) {
                if ((unit->Addr + silo->No + tit->No) % 4 == 0) continue;  // some without points
                for (int h = 0; h < 5; ++h)
                    Store(*tit, EncodeDate(2024, 5, 1) + h / 24.0, unit->Addr * 100 + silo->No * 10 + tit->No + h / 8.0);
            }
        }
    const std::string path = dir.file("baza.dxml");
    SaveDataFile(site, path);
    const std::string original = testutil::ReadFile(path);

    struct Case {
        const char* what;
        int units, silos, sensors;
        int64_t keptDevices;
    };
    const Case cases[] = {
        {"fewer sensors", 3, 3, 6, 0},
        {"fewer units and suspensions", 2, 2, 8, 5},
        {"smaller in every count", 1, 2, 3, 7},
        {"no plant at all", 0, 0, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THardConfig small(c.units, c.silos, c.sensors);
        const DataLoadResult r = LoadDataFile(small, path, kSettings, kReadOnly);
        EXPECT_TRUE(r.Whole()) << r.error;
        EXPECT_EQ(r.keptDevices, c.keptDevices);
        EXPECT_EQ(r.points + r.keptPoints, static_cast<int64_t>(AllPoints(site).size()));
        ASSERT_EQ(r.redLines.size(), 1u);
        EXPECT_EQ(r.redLines[0], KeptOutsideLine(path, r));
        EXPECT_NE(r.redLines[0].find("подвесок " + std::to_string(r.keptDevices) + ", датчиков " +
                                     std::to_string(r.keptSensors) + ", точек " + std::to_string(r.keptPoints)),
                  std::string::npos);
        // Saved back unchanged, byte for byte.
        const std::string again = dir.file("again.dxml");
        SaveDataFile(small, again);
        EXPECT_EQ(testutil::ReadFile(again), original);
    }

    // A poll after the load: its points join, nothing is dropped, and the
    // site's plant reads it all back once the settings are right again.
    THardConfig small(2, 2, 6);
    LoadDataFile(small, path, kSettings, kReadOnly);
    const TDateTime later = EncodeDate(2024, 6, 1);
    Store(*small.UnitAt(1)->SilosAt(1)->SensorAt(4), later, 42.5);
    // The background writer's snapshot outlives a load that replaces what
    // the plant keeps.
    TDataFileSnapshot snapshot = SnapshotDataFile(small);
    const TKeptDataElements* before = small.KeptData.get();
    small.UnitAt(1)->SilosAt(1)->SensorAt(4)->ClearReadings();
    LoadDataFile(small, path, kSettings, kReadOnly);
    EXPECT_NE(small.KeptData.get(), before);
    WriteDataFile(snapshot, path);
    snapshot = {};
    THardConfig back(3, 3, 8);
    const DataLoadResult r = LoadDataFile(back, path, kSettings, kReadOnly);
    EXPECT_TRUE(r.Whole()) << r.error;
    EXPECT_EQ(r.keptSensors, 0);
    EXPECT_TRUE(r.redLines.empty());
    Store(*site.UnitAt(1)->SilosAt(1)->SensorAt(4), later, 42.5);
    EXPECT_EQ(AllPoints(back), AllPoints(site));
}

// Content beyond any plant, or nested deeper than device/tit/point, is
// damage: the reading stops at that element, names it and its line, and
// keeps what came before.
TEST(DataFile, ContentBeyondTheLargestPlantIsRefusedAtItsElement) {
    testutil::TempDir dir;
    const std::string good = "<device Addr=\"0\" No=\"0\"><tit No=\"0\"><point time=\"01.03.2024\" value=\"1\"/></tit></device>\n";
    std::string thirteen = "<device Addr=\"0\" No=\"1\">";
    for (int i = 0; i < 13; ++i) thirteen += "<tit No=\"" + std::to_string(i % 12) + "\"/>";
    thirteen += "</device>";
    std::string deepOpen = "<device Addr=\"0\" No=\"1\">";
    for (int i = 0; i < 200000; ++i) deepOpen += "<device>";
    std::string deepClosed = deepOpen;
    for (int i = 0; i < 200000; ++i) deepClosed += "</device>";
    deepClosed += "</device>";
    struct Case {
        const char* what;
        std::string element;
        std::string error;
    };
    const Case cases[] = {
        {"unit", "<device Addr=\"256\" No=\"0\"/>",
         "значение атрибута \"Addr\" элемента \"device\" вне пределов 0..255: 256"},
        {"negative unit", "<device Addr=\"-1\" No=\"0\"/>",
         "значение атрибута \"Addr\" элемента \"device\" вне пределов 0..255: -1"},
        {"suspension", "<device Addr=\"3\" No=\"72\"/>",
         "значение атрибута \"No\" элемента \"device\" вне пределов 0..71: 72"},
        {"sensor", "<device Addr=\"3\" No=\"0\"><tit No=\"12\"/></device>",
         "значение атрибута \"No\" элемента \"tit\" вне пределов 0..11: 12"},
        {"thirteen sensors", thirteen, "в элементе \"device\" больше 12 элементов \"tit\""},
        {"a point with elements", "<device Addr=\"0\" No=\"1\"><tit No=\"0\"><point><x/></point></tit></device>",
         "слишком глубокая вложенность: элемент \"x\""},
        {"nested without end", deepOpen, "слишком глубокая вложенность: элемент \"device\""},
        {"nested and closed", deepClosed, "слишком глубокая вложенность: элемент \"device\""},
    };
    const std::string path = dir.file("d.dxml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, "<devices>\n" + good + c.element + "\n</devices>\n");
        for (size_t block : {size_t{64}, size_t{8} << 20}) {
            THardConfig plant(2, 2, 2);
            DataLoadOptions o = kReadOnly;
            o.readBlockBytes = block;
            const DataLoadResult r = LoadDataFile(plant, path, kSettings, o);
            EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
            EXPECT_NE(r.error.find("(строка 3, смещение "), std::string::npos) << r.error;
            EXPECT_EQ(r.points, 1);  // what came before stays
        }
    }
}
