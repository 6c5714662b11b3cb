/*
 * Tests of the layout file that holds the silo board. SaveLayout writes each building (TSiloBin)
 * of a TSiloBoard as XML, with its placed TSilos and their sensors' corrections. LoadLayout reads
 * that XML back onto a board built over a THardConfig and reports in a LayoutLoadResult. Bins must
 * be created with CreateBins before loading: the load fills only bins that already exist, and
 * keeps file elements beyond them. Elements that do not fit the configured plant are kept and
 * written back, while bad elements are skipped with a red line and the damaged file is copied
 * aside. A save that would replace a layout holding silos with one holding none copies the old
 * file first.
 */
#include "plant/layoutfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "plant/hardconfig.h"
#include "plant/siloboard.h"
#include "testutil.h"

using namespace silotherm;

namespace {

// Writes the text byte for byte, so a test controls exactly what LoadLayout parses; binary mode
// avoids any newline translation.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the sorted names of every file in a folder, used to check that no temporary, damaged or
// previous copy is left beside the layout.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Load options with the first field false. The tests that pass them check only the result and the
// board, not copies beside the file.
const LayoutLoadOptions kNoKeeping{false};

}  // namespace

// One bin of one row and two columns, holding one silo in the second cell, pins the exact text of
// the format. That covers attribute names and their order, escaping, decimal commas, and the load
// date both as text and as unix seconds.
TEST(LayoutFile, WrittenWithTheNamesAndOrderOfTheFormat) {
    testutil::TempDir dir;
    THardConfig plant(2, 3, 2);
    TSiloBoard board(plant);
    board.CreateBins(1);
    TSiloBin& bin = *board.BinAt(0);
    bin.Resize(1, 2);
    // The file must escape <, & and the double quotes as &lt;, &amp; and &quot;; the expected text
    // shows > written as is.
    bin.Caption = "Корпус <1> & \"старый\"";
    bin.Left = 40;
    bin.Top = 120;
    TSilos& silo = *plant.UnitAt(1)->SilosAt(2);
    // Cell (0, 1) gets unit 1's third suspension, written as Addr 1 and No 2 with the default name
    // "2-3" as its SilosName.
    bin.PlaceSilo(0, 1, &silo);
    silo.TypeCorn = "Пшеница";
    silo.LoadData = EncodeDateTime(2024, 9, 1, 8, 30, 0, 0);
    silo.Moisture = 13.5;
    // As the expected text shows, Moisture is written as the Weight attribute and Mass as Wet.
    silo.Mass = 1200.25;
    silo.SensorAt(0)->Off = 50;
    silo.SensorAt(0)->Mult = 4.6729;
    // The second sensor keeps its default Mult 1 and Off 0 but is written with InUse False.
    silo.SensorAt(1)->InUse = false;
    SaveLayout(board, dir.file("l.xml"));
    EXPECT_EQ(testutil::ReadFile(dir.file("l.xml")),
              "<?xml version=\"1.0\"?>\n"
              "<silobins>\n"
              "\t<silobin No=\"1\" binname=\"Корпус &lt;1> &amp; &quot;старый&quot;\" Row=\"1\" "
              "Col=\"2\" Left=\"40\" Top=\"120\" HeighTD=\"8\" BinColW=\"50\">\n"
              "\t\t<silos Row=\"0\" Col=\"1\" Addr=\"1\" No=\"2\" SilosName=\"2-3\" SilosLabel=\"255\" "
              "LoadData=\"01.09.2024 08:30:00\" LoadDataUnix=\"1725179400\" TypeCorn=\"Пшеница\" "
              "ClassCorn=\"\" Weight=\"13,5\" Wet=\"1200,25\" OperName=\"\">\n"
              "\t\t\t<tit No=\"0\" Tk=\"0\" Mult=\"4,6729\" Off=\"50\" InUse=\"True\" />\n"
              "\t\t\t<tit No=\"1\" Tk=\"0\" Mult=\"1\" Off=\"0\" InUse=\"False\" />\n"
              "\t\t</silos>\n"
              "\t</silobin>\n"
              "</silobins>\n");
}

// Everything written is read onto a fresh plant of the same size, and a second save of that board
// must give the same bytes.
TEST(LayoutFile, RoundTrip) {
    testutil::TempDir dir;
    THardConfig plant(3, 4, 3);
    TSiloBoard board(plant);
    board.CreateBins(2);
    TSiloBin& a = *board.BinAt(0);
    TSiloBin& b = *board.BinAt(1);
    a.Number = 17;
    a.Caption = "Элеватор №1";
    a.ColWidth = 64;
    a.IndicatorHeight = 12;
    a.Resize(2, 3);
    // The silos are placed out of order, (1, 2) before (0, 0); the load still puts each one back
    // in its own cell.
    a.PlaceSilo(1, 2, plant.UnitAt(2)->SilosAt(3));
    a.PlaceSilo(0, 0, plant.UnitAt(0)->SilosAt(0));
    b.Left = 500;
    b.Top = -20;
    b.Resize(4, 1);
    b.PlaceSilo(3, 0, plant.UnitAt(1)->SilosAt(1));
    TSilos& s = *plant.UnitAt(2)->SilosAt(3);
    s.SilosName = "С-12";
    s.SilosLabel = 42;
    s.TypeCorn = "Ячмень";
    s.ClassCorn = "2";
    s.OperName = "Иванов И. И.";
    s.LoadData = EncodeDateTime(2025, 1, 2, 3, 4, 5, 0);
    s.Moisture = 14.25;
    s.Mass = 0.1;
    s.SensorAt(2)->Tk = -0.35;
    s.SensorAt(2)->Off = 53;
    s.SensorAt(2)->Mult = 4.4084;
    s.SensorAt(1)->InUse = false;
    SaveLayout(board, dir.file("l.xml"));

    THardConfig plant2(3, 4, 3);
    TSiloBoard board2(plant2);
    board2.CreateBins(2);
    const LayoutLoadResult r = LoadLayout(board2, dir.file("l.xml"), kNoKeeping);
    EXPECT_TRUE(r.fileFound);
    EXPECT_TRUE(r.wellFormed);
    EXPECT_EQ(r.binsFilled, 2);
    // Three silos are placed over the two bins: two in a and one in b.
    EXPECT_EQ(r.silosPlaced, 3);
    EXPECT_TRUE(r.redLines.empty());
    const TSiloBin& a2 = *board2.BinAt(0);
    EXPECT_EQ(a2.Number, 17);
    EXPECT_EQ(a2.Caption, "Элеватор №1");
    EXPECT_EQ(a2.ColWidth, 64);
    EXPECT_EQ(a2.IndicatorHeight, 12);
    EXPECT_EQ(a2.RowCount(), 2);
    EXPECT_EQ(a2.ColCount(), 3);
    // Left was never set on a, and 10 is also what a bin reads when the attribute is absent.
    EXPECT_EQ(a2.Left, 10);
    EXPECT_EQ(a2.SiloAt(1, 2), plant2.UnitAt(2)->SilosAt(3));
    EXPECT_EQ(board2.BinAt(1)->Top, -20);
    EXPECT_EQ(board2.BinAt(1)->SiloAt(3, 0), plant2.UnitAt(1)->SilosAt(1));
    const TSilos& s2 = *plant2.UnitAt(2)->SilosAt(3);
    EXPECT_EQ(s2.SilosName, "С-12");
    EXPECT_EQ(s2.SilosLabel, 42);
    EXPECT_EQ(s2.TypeCorn, "Ячмень");
    EXPECT_EQ(s2.ClassCorn, "2");
    EXPECT_EQ(s2.OperName, "Иванов И. И.");
    // The load date is compared in whole unix seconds, the form in which the file carries it
    // besides the text.
    EXPECT_EQ(DateTimeToUnix(s2.LoadData), DateTimeToUnix(s.LoadData));
    EXPECT_EQ(s2.Moisture, 14.25);
    // Decimals such as 0.1 and -0.35 must come back equal through their decimal-comma text.
    EXPECT_EQ(s2.Mass, 0.1);
    EXPECT_EQ(s2.SensorAt(2)->Tk, -0.35);
    EXPECT_EQ(s2.SensorAt(2)->Off, 53);
    EXPECT_EQ(s2.SensorAt(2)->Mult, 4.4084);
    EXPECT_FALSE(s2.SensorAt(1)->InUse);
    EXPECT_TRUE(s2.SensorAt(0)->InUse);
    // Every placed silo comes back with its own name: the one it showed.
    EXPECT_EQ(plant2.UnitAt(0)->SilosAt(0)->SilosName, "1-1");
    // Saved again, the file is the same.
    SaveLayout(board2, dir.file("l2.xml"));
    // Equal bytes show that nothing was lost or reordered on the way back, including the default
    // name written for the silo that had none.
    EXPECT_EQ(testutil::ReadFile(dir.file("l2.xml")), testutil::ReadFile(dir.file("l.xml")));
}

// Defaults, fall-backs, and what cannot be placed: kept (to be written
// back) with one line.
TEST(LayoutFile, DefaultsAndSkippedElements) {
    testutil::TempDir dir;
    // The file tries every way an element can miss the plant. A cell lies beyond its bin's grid, a
    // unit or silo number is past the configured counts, and a sensor number is past its silo's
    // count. A second bin also appears under another element name.
    WriteText(dir.file("l.xml"),
              "<silobins>"
              " <silobin Row=\"2\" Col=\"2\">"
              // beyond the grid: kept with its corrections, not applied
              "  <silos Row=\"5\" Col=\"0\" Addr=\"0\" No=\"1\"><tit No=\"0\" Tk=\"9\" Mult=\"9\" Off=\"9\"/></silos>"
              // unit 7 does not exist; silo 9 of unit 0 neither: kept
              "  <silos Row=\"0\" Col=\"0\" Addr=\"7\" No=\"0\"/>"
              "  <silos Row=\"0\" Col=\"0\" Addr=\"0\" No=\"9\"/>"
              // a date in another regional format: the unix time; InUse absent: true
              "  <silos Row=\"1\" Col=\"1\" Addr=\"1\" No=\"0\" LoadData=\"2/1/2025 3:04:05 AM\""
              "         LoadDataUnix=\"1735787045\" Weight=\"12.5\">"
              "   <tit No=\"1\" Tk=\"0,5\" Mult=\"1\" Off=\"50\"/><tit No=\"4\" Tk=\"1\" Mult=\"1\" Off=\"1\"/>"
              "  </silos>"
              " </silobin>"
              " <other No=\"300\" binname=\"Второй\" Left=\"-5\"/>"
              "</silobins>");
    THardConfig plant(2, 3, 2);
    // This sensor is out of use before the load; the file's tit for it has no InUse attribute.
    plant.UnitAt(1)->SilosAt(0)->SensorAt(1)->InUse = false;
    TSiloBoard board(plant);
    board.CreateBins(3);
    board.BinAt(2)->Resize(3, 3);
    // The third bin gets no element from the file, so this placement must be cleared by the load.
    board.BinAt(2)->PlaceSilo(0, 0, plant.UnitAt(0)->SilosAt(0));  // emptied by the load
    const LayoutLoadResult r = LoadLayout(board, dir.file("l.xml"), kNoKeeping);
    // A single red line sums up everything kept: no bins, three silos (the one off the grid and
    // the two with unknown numbers) and one sensor.
    ASSERT_EQ(r.redLines.size(), 1u);
    EXPECT_EQ(r.redLines[0].rfind("Файл конфигурации силкорпусов \"" + dir.file("l.xml") +
                                      "\" содержит элементы вне настроенного оборудования: силкорпусов 0, силосов 3, "
                                      "датчиков 1.",
                                  0),
              0u)
        << r.redLines[0];
    EXPECT_EQ(r.keptSilos, 3);
    EXPECT_EQ(r.keptSensors, 1);  // sensor 4 of a silo of two
    // The file's two elements fill the first two bins; the third bin has no element and is left as
    // an empty default.
    EXPECT_EQ(r.binsFilled, 2);
    // Only the silo at (1, 1) has both a cell in the grid and a silo in the plant.
    EXPECT_EQ(r.silosPlaced, 1);

    const TSiloBin& first = *board.BinAt(0);
    EXPECT_EQ(first.Number, 1);
    EXPECT_EQ(first.Caption, "Силкорпус 1");
    // Absent attributes give the defaults 10, 0, 8 and 50, and a caption made from "Силкорпус" and
    // the bin number.
    EXPECT_EQ(first.Left, 10);
    EXPECT_EQ(first.Top, 0);
    EXPECT_EQ(first.IndicatorHeight, 8);
    EXPECT_EQ(first.ColWidth, 50);
    // The kept element for unit 0's silo 1 carried Tk 9, yet its sensor stays at 0: a kept element
    // changes nothing in the plant.
    EXPECT_EQ(plant.UnitAt(0)->SilosAt(1)->SensorAt(0)->Tk, 0);  // not applied
    for (int r2 = 0; r2 < 2; ++r2)
        for (int c = 0; c < 2; ++c)
            if (r2 != 1 || c != 1) {
                EXPECT_TRUE(first.Cell(r2, c).Empty());
            }
    const TSilos& placed = *plant.UnitAt(1)->SilosAt(0);
    EXPECT_EQ(first.SiloAt(1, 1), &placed);
    // The text date is in another format, and the value comes from the unix attribute, 1735787045.
    EXPECT_EQ(DateTimeToUnix(placed.LoadData), 1735787045);
    // Weight given with a dot, "12.5", is read too, into Moisture.
    EXPECT_EQ(placed.Moisture, 12.5);
    EXPECT_EQ(placed.SilosLabel, 255);
    EXPECT_EQ(placed.SilosName, "");  // absent: empty
    // Tk "0,5", written with a decimal comma, reads as 0.5.
    EXPECT_EQ(placed.SensorAt(1)->Tk, 0.5);
    // The sensor was out of use before the load; with no InUse in its tit it becomes in use.
    EXPECT_TRUE(placed.SensorAt(1)->InUse);

    // Whatever its element's name; an out-of-range number keeps the creation number.
    const TSiloBin& second = *board.BinAt(1);
    EXPECT_EQ(second.Number, 2);
    EXPECT_EQ(second.Caption, "Второй");
    EXPECT_EQ(second.Left, -5);
    // A bin element without Row and Col is one row by one column, unlike the bin with no element
    // at all.
    EXPECT_EQ(second.RowCount(), 1);
    EXPECT_EQ(second.ColCount(), 1);
    // Two elements for three buildings: the third is one empty row of eight.
    const TSiloBin& third = *board.BinAt(2);
    EXPECT_EQ(third.RowCount(), 1);
    EXPECT_EQ(third.ColCount(), 8);
    EXPECT_TRUE(third.Cell(0, 0).Empty());

    // The poll reads the corrections: no layout is loaded under it.
    TPollActivity poll(plant);
    // While a TPollActivity for the plant exists, the load throws EPollRunning.
    EXPECT_THROW(LoadLayout(board, dir.file("l.xml"), kNoKeeping), EPollRunning);
}

// A bad element no longer ends the reading: it is skipped with a red line,
// the rest of the board loads, and the file is kept before the board can be
// saved over it.
TEST(LayoutFile, BadElementsAreSkippedAndTheFileKept) {
    testutil::TempDir dir;
    const std::string path = dir.file("SiloBins.xml");
    // The file holds four faults: a non-numeric HeighTD, a tit without Tk, a silos without Row,
    // and a silos whose Wet is not a number. Only HeighTD falls back to a default; the other three
    // elements are skipped.
    WriteText(path,
              "<silobins>"
              " <silobin Row=\"1\" Col=\"3\" HeighTD=\"abc\">"
              "  <silos Row=\"0\" Col=\"0\" Addr=\"0\" No=\"0\"><tit No=\"0\" Mult=\"2\" Off=\"50\"/>"
              "   <tit No=\"1\" Tk=\"1\" Mult=\"3\" Off=\"53\"/></silos>"
              "  <silos Col=\"1\" Addr=\"0\" No=\"1\"/>"
              "  <silos Row=\"0\" Col=\"2\" Addr=\"0\" No=\"2\" Wet=\"много\"/>"
              " </silobin>"
              " <silobin Row=\"1\" Col=\"1\"><silos Row=\"0\" Col=\"0\" Addr=\"1\" No=\"0\"/></silobin>"
              "</silobins>");
    THardConfig plant(2, 3, 2);
    TSiloBoard board(plant);
    board.CreateBins(2);
    // Default options are used here, so the damaged file is copied aside.
    const LayoutLoadResult r = LoadLayout(board, path);
    // The three skips are the sensor and the two silos; the bad HeighTD is not counted, since it
    // falls back to 8.
    EXPECT_EQ(r.elementsSkipped, 3);
    EXPECT_EQ(r.silosPlaced, 2);
    EXPECT_EQ(board.BinAt(0)->SiloAt(0, 0), plant.UnitAt(0)->SilosAt(0));
    EXPECT_EQ(board.BinAt(0)->IndicatorHeight, 8);
    // The tit without Tk is skipped whole: its Mult 2 and Off 50 are not applied, while its
    // sibling's Mult 3 is.
    EXPECT_EQ(plant.UnitAt(0)->SilosAt(0)->SensorAt(0)->Mult, 1);  // the bad sensor: untouched
    EXPECT_EQ(plant.UnitAt(0)->SilosAt(0)->SensorAt(1)->Mult, 3);
    EXPECT_TRUE(board.BinAt(0)->Cell(0, 1).Empty());
    EXPECT_TRUE(board.BinAt(0)->Cell(0, 2).Empty());
    EXPECT_EQ(board.BinAt(1)->SiloAt(0, 0), plant.UnitAt(1)->SilosAt(0));

    const std::string prefix = "Файл конфигурации силкорпусов \"" + path + "\": ";
    // Four problem lines come in file order, followed by one naming the kept copy.
    ASSERT_EQ(r.redLines.size(), 5u);
    EXPECT_EQ(r.redLines[0], prefix + "силкорпус 1: неверное значение атрибута \"HeighTD\": \"abc\", "
                                      "взято значение по умолчанию");
    // Element numbers count from 1 within their parent: the sensor is the first tit of silo "1-1",
    // and the skipped silos are the second and third silos of bin 1.
    EXPECT_EQ(r.redLines[1], prefix + "силос \"1-1\", датчик (элемент 1) пропущен: нет атрибута \"Tk\"");
    EXPECT_EQ(r.redLines[2], prefix + "силкорпус 1, силос (элемент 2) пропущен: нет атрибута \"Row\"");
    EXPECT_EQ(r.redLines[3], prefix + "силкорпус 1, силос (элемент 3) пропущен: неверное значение "
                                      "атрибута \"Wet\": \"много\"");
    ASSERT_FALSE(r.keptAs.empty());
    EXPECT_EQ(r.redLines[4], "Повреждённый файл \"" + path + "\" сохранён как \"" + r.keptAs + "\"");
    // The copy sits in the same folder under the file's stem plus ".damaged-", and keeps the
    // ".xml" extension.
    EXPECT_EQ(r.keptAs.rfind(dir.file("SiloBins.damaged-"), 0), 0u) << r.keptAs;
    EXPECT_EQ(r.keptAs.substr(r.keptAs.size() - 4), ".xml");
    // The copy is byte-identical to the damaged file as it was before the load.
    EXPECT_EQ(testutil::ReadFile(r.keptAs), testutil::ReadFile(path));

    // Saving over the original leaves the kept file as it was.
    const std::string kept = testutil::ReadFile(r.keptAs);
    // The save writes the loaded board over the path, and the kept copy, a separate file, stays
    // unchanged.
    SaveLayout(board, path);
    EXPECT_EQ(testutil::ReadFile(r.keptAs), kept);
    EXPECT_NE(testutil::ReadFile(path), kept);
}

TEST(LayoutFile, MissingOrMalformedFileIsAnEmptyBoard) {
    testutil::TempDir dir;
    THardConfig plant(1, 2, 1);
    TSiloBoard board(plant);
    board.CreateBins(2);
    board.BinAt(0)->Resize(2, 2);
    board.BinAt(0)->PlaceSilo(0, 0, plant.UnitAt(0)->SilosAt(0));

    // A missing file is not an error: no red line and no copy. The bins are reset to one empty row
    // of eight, dropping the silo placed before.
    const LayoutLoadResult missing = LoadLayout(board, dir.file("none.xml"));
    EXPECT_FALSE(missing.fileFound);
    EXPECT_TRUE(missing.redLines.empty());
    // Nothing was created in the folder, not even the missing file.
    EXPECT_EQ(FilesIn(dir.path()).size(), 0u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(board.BinAt(i)->RowCount(), 1);
        EXPECT_EQ(board.BinAt(i)->ColCount(), 8);
        EXPECT_TRUE(board.BinAt(i)->Cell(0, 0).Empty());
    }

    const std::string path = dir.file("l.xml");
    // The text is cut off inside an attribute list, so the parse fails, no bin is filled and the
    // board stays reset.
    WriteText(path, "<silobins><silobin Row=\"3\" Col=\"3\"><silos Row=\"0\"");
    const LayoutLoadResult broken = LoadLayout(board, path);
    EXPECT_TRUE(broken.fileFound);
    EXPECT_FALSE(broken.wellFormed);
    EXPECT_EQ(broken.binsFilled, 0);
    EXPECT_EQ(board.BinAt(0)->RowCount(), 1);
    ASSERT_EQ(broken.redLines.size(), 2u);
    EXPECT_EQ(broken.redLines[0].rfind("Файл конфигурации силкорпусов \"" + path + "\" не прочитан: ", 0), 0u)
        << broken.redLines[0];
    // The red line gives the parser's position as a line and an offset.
    EXPECT_NE(broken.redLines[0].find("(строка 1, смещение "), std::string::npos) << broken.redLines[0];
    // With default options a copy of the unreadable file is kept beside it.
    EXPECT_EQ(FilesIn(dir.path()).size(), 2u);  // the file and its kept copy
}

TEST(LayoutFile, FailedSaveLeavesTheOldFile) {
    testutil::TempDir dir;
    THardConfig plant(1, 1, 1);
    TSiloBoard board(plant);
    board.CreateBins(1);
    board.BinAt(0)->Resize(1, 1);
    // A folder that does not exist makes the save throw EFileError.
    EXPECT_THROW(SaveLayout(board, dir.file("no/such/folder/l.xml")), EFileError);
    const std::string path = dir.file("l.xml");
    WriteText(path, "old");
    // Root ignores folder permissions, so the read-only case runs only for other users.
    if (::geteuid() != 0) {
        ::chmod(dir.path().c_str(), 0500);
        // In a read-only folder the save throws and the old file keeps its text "old".
        EXPECT_THROW(SaveLayout(board, path), EFileError);
        ::chmod(dir.path().c_str(), 0700);
        EXPECT_EQ(testutil::ReadFile(path), "old");
    }
    SaveLayout(board, path);
    EXPECT_NE(testutil::ReadFile(path), "old");
    // After the failures and one good save, only l.xml is in the folder: no temporary file is left
    // behind.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"l.xml"});
}

TEST(LayoutFile, CaptionShowsOneFile) {
    struct Case {
        const char* caption;
        const char* file;
        const char* result;
    };
    // Whatever follows the first "|" is dropped and blanks before it are trimmed. The bar is
    // written with one blank on each side, so an empty title still gives " | b.xml".
    const Case cases[] = {
        {"Силотерм", "a.xml", "Силотерм | a.xml"},
        {"Силотерм | a.xml", "b.xml", "Силотерм | b.xml"},
        {"Силотерм  | a.xml | c", "b.xml", "Силотерм | b.xml"},
        {"Силотерм ", "/x/b.xml", "Силотерм | /x/b.xml"},
        {"", "b.xml", " | b.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(CaptionWithFile(c.caption, c.file), c.result);
    // Saving twice in a row: the title, one blank, the bar and the last name.
    EXPECT_EQ(CaptionWithFile(CaptionWithFile("Силотерм", "a.xml"), "b.xml"), "Силотерм | b.xml");
}

namespace {

// A site of three buildings over 3 units x 3 suspensions x 8 sensors: unit u
// in building u, its suspensions in one row; every sensor calibrated.
std::string SiteLayout(const std::string& path) {
    THardConfig plant(3, 3, 8);
    TSiloBoard board(plant);
    board.CreateBins(3);
    for (int u = 0; u < 3; ++u) {
        TSiloBin& bin = *board.BinAt(u);
        bin.Resize(1, 3);
        bin.Caption = "Корпус " + std::to_string(u + 1);
        bin.Top = u * 100;
        for (int s = 0; s < 3; ++s) {
            TSilos& silo = *plant.UnitAt(u)->SilosAt(s);
            bin.PlaceSilo(0, s, &silo);
            silo.SilosName = "С" + std::to_string(u * 10 + s);
            silo.TypeCorn = "Ячмень";
            // Off = 50 + 100*u + 10*s + No gives every sensor its own offset. Unit 2, silo 2,
            // sensor 7 gives 277, so a single check shows the right one came back.
            for (const auto& tit : silo.Sensors()) tit->Off = 50 + u * 100 + s * 10 + tit->No;
        }
    }
    SaveLayout(board, path);
    return testutil::ReadFile(path);
}

}  // namespace

// A settings file that says fewer buildings or a smaller plant than the
// layout ("Силкорпусов" missing: none) loses nothing of it: what cannot be
// placed is kept and written back, and with the settings right again the
// board is the site's as it was.
TEST(LayoutFile, ElementsOutsideTheBoardAreKeptAndWrittenBack) {
    testutil::TempDir dir;
    const std::string path = dir.file("SiloBins.xml");
    const std::string original = SiteLayout(path);
    struct Case {
        const char* what;
        int bins, units, silos, sensors;
        int keptBins, keptSilos, keptSensors;
    };
    // Each expected count follows from the site. With six sensors, each of the nine silos loses
    // sensors 6 and 7, giving 18. In the smallest case bin 3 is kept whole, without counting its
    // silos again. Silo index 2 of units 0 and 1 is kept, and each of the four silos left loses
    // two sensors, giving 8.
    const Case cases[] = {
        {"no buildings", 0, 3, 3, 8, 3, 0, 0},
        {"fewer units", 3, 2, 3, 8, 0, 3, 0},
        {"fewer sensors", 3, 3, 3, 6, 0, 0, 18},
        {"smaller in every count", 2, 2, 2, 6, 1, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the full site's text, since the saves below rewrite the
        // file.
        WriteText(path, original);
        {
            THardConfig plant(c.units, c.silos, c.sensors);
            TSiloBoard board(plant);
            board.CreateBins(c.bins);
            const LayoutLoadResult r = LoadLayout(board, path);
            EXPECT_EQ(r.keptBins, c.keptBins);
            EXPECT_EQ(r.keptSilos, c.keptSilos);
            EXPECT_EQ(r.keptSensors, c.keptSensors);
            EXPECT_TRUE(r.keptAs.empty());  // nothing damaged
            ASSERT_EQ(r.redLines.size(), 1u);
            EXPECT_NE(r.redLines[0].find("силкорпусов " + std::to_string(c.keptBins) + ", силосов " +
                                         std::to_string(c.keptSilos) + ", датчиков " + std::to_string(c.keptSensors)),
                      std::string::npos)
                << r.redLines[0];
            // Saved twice, as the close and the next close do.
            const LayoutSaveResult saved = SaveLayout(board, path);
            // No copy is made on this save in any case, even when the board has no bins.
            EXPECT_TRUE(saved.keptAs.empty());
            TSiloBoard again(plant);
            again.CreateBins(c.bins);
            // A second load and save over the rewritten file must keep the kept elements again,
            // not lose them on the second round.
            LoadLayout(again, path);
            SaveLayout(again, path);
        }
        THardConfig plant(3, 3, 8);
        TSiloBoard board(plant);
        board.CreateBins(3);
        const LayoutLoadResult r = LoadLayout(board, path);
        EXPECT_EQ(r.silosPlaced, 9);
        EXPECT_TRUE(r.redLines.empty());
        EXPECT_EQ(plant.UnitAt(2)->SilosAt(2)->SensorAt(7)->Off, 50 + 200 + 20 + 7);
        SaveLayout(board, dir.file("back.xml"));
        // Back on the full plant, the rewritten file saves to the site's exact original text.
        EXPECT_EQ(testutil::ReadFile(dir.file("back.xml")), original);
    }
    // No damaged or previous copy was made in any case.
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"SiloBins.xml", "back.xml"}));
}

// A layout that holds silos is not replaced by one that holds none without
// a copy of it, unless the operator was asked and agreed.
TEST(LayoutFile, ALayoutWithSilosIsKeptAsideBeforeALayoutWithoutThem) {
    testutil::TempDir dir;
    const std::string path = dir.file("SiloBins.xml");
    const std::string original = SiteLayout(path);
    THardConfig plant(3, 3, 8);
    TSiloBoard empty(plant);
    empty.CreateBins(3);
    EXPECT_FALSE(BoardLayoutHoldsSilos(empty));
    EXPECT_TRUE(LayoutFileHoldsSilos(path));

    // The empty board replaces a file with silos, so the old text is first copied aside under
    // ".previous-" and a red line reports it.
    const LayoutSaveResult r = SaveLayout(empty, path);
    ASSERT_FALSE(r.keptAs.empty());
    EXPECT_EQ(r.keptAs.rfind(dir.file("SiloBins.previous-"), 0), 0u) << r.keptAs;
    EXPECT_EQ(testutil::ReadFile(r.keptAs), original);
    ASSERT_EQ(r.redLines.size(), 1u);
    EXPECT_EQ(r.redLines[0], "Файл конфигурации силкорпусов \"" + path +
                                 "\" с силосами заменён файлом без силосов; прежний сохранён как \"" + r.keptAs + "\"");
    EXPECT_FALSE(LayoutFileHoldsSilos(path));

    // Without silos over without silos, or asked and agreed: no copy.
    EXPECT_TRUE(SaveLayout(empty, path).keptAs.empty());
    WriteText(path, original);
    // keepReplacedAside set to false replaces the file with silos without a copy.
    EXPECT_TRUE(SaveLayout(empty, path, LayoutSaveOptions{.keepReplacedAside = false}).keptAs.empty());
    // Only SiloBins.xml and the single previous copy from the first save are in the folder.
    EXPECT_EQ(FilesIn(dir.path()).size(), 2u);
    // A missing file counts as holding no silos.
    EXPECT_TRUE(LayoutFileHoldsSilos(dir.file("none.xml")) == false);
}

// A layout no board can have is refused before it is parsed into a tree:
// the red line names the file, what is wrong and its line.
TEST(LayoutFile, ContentBeyondAnyBoardIsRefused) {
    testutil::TempDir dir;
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string silo = "<silos Row=\"0\" Col=\"0\" Addr=\"0\" No=\"0\">";
    struct Case {
        const char* what;
        std::string body;  // inside the root, after one good building on line 2
        std::string problem;
    };
    // Each body goes past one of the limits its message names: children of the root, tit elements
    // in one silos, silos elements in the whole file (two bins of 9217), or nesting below tit.
    const Case cases[] = {
        {"buildings", repeat("<silobin/>", 1000), "в элементе \"silobins\" больше 1000 вложенных элементов"},
        {"sensors of a silo", "<silobin>" + silo + repeat("<tit No=\"0\" Tk=\"0\" Mult=\"1\" Off=\"0\"/>", 13) +
                                  "</silos></silobin>",
         "в элементе \"silos\" больше 12 вложенных элементов"},
        {"silos", repeat("<silobin>" + repeat("<silos/>", 9217) + "</silobin>", 2),
         "больше 18432 элементов \"silos\""},
        {"nesting", "<silobin>" + silo + "<tit><x/></tit></silos></silobin>",
         "слишком глубокая вложенность: элемент \"x\" внутри \"tit\""},
    };
    const std::string path = dir.file("l.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, "<silobins>\n<silobin Row=\"1\" Col=\"1\">" + silo + "</silos></silobin>\n" + c.body +
                            "\n</silobins>\n");
        THardConfig plant(1, 1, 1);
        TSiloBoard board(plant);
        board.CreateBins(1);
        const LayoutLoadResult r = LoadLayout(board, path, kNoKeeping);
        EXPECT_EQ(r.silosPlaced, 0);
        EXPECT_FALSE(r.wellFormed);
        ASSERT_FALSE(r.redLines.empty());
        EXPECT_EQ(r.redLines[0].rfind("Файл конфигурации силкорпусов \"" + path + "\" не прочитан: " + c.problem, 0), 0u)
            << r.redLines[0];
        EXPECT_NE(r.redLines[0].find("(строка 3, смещение "), std::string::npos) << r.redLines[0];
    }
}
