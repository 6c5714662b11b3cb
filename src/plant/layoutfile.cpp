/*
 * Reads and writes a board's building layout as XML through pugixml. LoadLayout reads the file
 * with a size cap and checks its shape against LayoutLimits before parsing. LayoutReader then
 * walks the root's elements in order: the i-th fills the i-th building and places silos and sensor
 * corrections, and each bad element becomes a red line instead of an exception. Elements that
 * cannot be placed are stored as XML text on the board (KeptBins, KeptSilos, KeptSensors).
 * BuildLayout appends them after the board's own elements, so SaveLayout writes them back through
 * WriteFileAtomic, first copying aside an old file with silos when the new layout has none.
 */
#include "plant/layoutfile.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <pugixml.hpp>
#include <sys/stat.h>

#include "common/errors.h"
#include "common/fileio.h"
#include "common/logfile.h"
#include "plant/damagedfile.h"
#include "plant/filevalues.h"
#include "plant/hardconfig.h"
#include "plant/siloboard.h"
#include "plant/xmlerrors.h"
#include "plant/xmlscan.h"

namespace silotherm {

namespace {

// Red lines for skipped elements beyond this are summed up in one line.
constexpr int kMaxDetailLines = 50;

// The most buildings a settings file may ask for.
constexpr int64_t kMaxLayoutBuildings = 1000;

// Collects pugixml's output in a string, used both for one kept element (ElementText) and for the
// whole saved document (SaveLayout).
class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
    std::string out;
};

// An element as XML text, to be written back as it was read.
std::string ElementText(pugi::xml_node n) {
    StringWriter w;
    // Raw format with no indent adds no whitespace, so AppendKept re-parses the text into the same
    // node tree that was read.
    n.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.out;
}

// Appends an element kept as text (one that does not parse is dropped: only
// this program made the text, from an element it had parsed).
void AppendKept(pugi::xml_node parent, const std::string& text) {
    pugi::xml_document piece;
    // Every top-level node of the parsed piece is copied under parent in order, after whatever
    // parent already holds.
    if (piece.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
        for (pugi::xml_node n = piece.first_child(); n; n = n.next_sibling()) parent.append_copy(n);
}

// The shape of a layout no board exceeds: buildings, silos (every suspension
// of the largest plant once), sensors per silo; three levels below the root.
XmlShapeLimits LayoutLimits(const TSiloBoard& board) {
    const THardConfig& plant = board.Plant();
    // Each limit is the larger of the fixed maxima and the current configuration, so a board set
    // up beyond the fixed maxima can still read its own layout; for example, 40 units of 20
    // suspensions give 800 silos if that exceeds the fixed product.
    const int64_t silos = std::max<int64_t>(int64_t{kMaxPlantUnits} * kMaxPlantSilosPerUnit,
                                            int64_t{plant.UnitCount()} * plant.SilosPerUnit());
    const int64_t sensors = std::max<int64_t>(kMaxPlantSensorsPerSilos, plant.SensorsPerSilos());
    const int64_t bins = std::max<int64_t>(kMaxLayoutBuildings, board.BinCount());
    XmlShapeLimits limits;
    limits.maxDepth = 3;
    // The three values are listed level by level below the root: buildings, silos of one building,
    // sensors of one silo; the sensor total is silos times sensors per silo.
    limits.maxChildren = {bins, silos, sensors};
    limits.maxTotal = {bins, silos, silos * sensors};
    return limits;
}

void SetText(pugi::xml_node n, const char* name, const std::string& value) {
    n.append_attribute(name).set_value(value.c_str());
}

void SetInt(pugi::xml_node n, const char* name, long long value) {
    SetText(n, name, std::to_string(value));
}

// A bad attribute: the reason an element is skipped.
struct BadValue {
    std::string reason;
};

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

BadValue Missing(const char* name) { return {"нет атрибута " + Quoted(name)}; }

BadValue Invalid(const pugi::xml_attribute& a) {
    std::string v = a.value();
    // Values longer than 40 bytes are cut to 40 and followed by an ellipsis, so one red line stays
    // short.
    if (v.size() > 40) v = v.substr(0, 40) + "…";
    return {"неверное значение атрибута " + Quoted(a.name()) + ": " + Quoted(v)};
}

// An absent attribute, or one ParseFileInt rejects, throws, and the caller skips the whole
// element.
int64_t RequiredInt(pugi::xml_node n, const char* name) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) throw Missing(name);
    int64_t v = 0;
    if (!ParseFileInt(a.value(), v)) throw Invalid(a);
    return v;
}

double RequiredFloat(pugi::xml_node n, const char* name) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) throw Missing(name);
    double v = 0;
    if (!ParseFileFloat(a.value(), v)) throw Invalid(a);
    return v;
}

// Absence gives nullopt, but a present value that does not parse still throws: an optional
// attribute may be left out but not malformed.
std::optional<int64_t> OptionalInt(pugi::xml_node n, const char* name) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) return std::nullopt;
    int64_t v = 0;
    if (!ParseFileInt(a.value(), v)) throw Invalid(a);
    return v;
}

// Same rule as OptionalInt: only absence gives the fallback; a malformed value throws.
double OptionalFloat(pugi::xml_node n, const char* name, double fallback) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) return fallback;
    double v = 0;
    if (!ParseFileFloat(a.value(), v)) throw Invalid(a);
    return v;
}

// The silo's own data as read, applied only once the whole element is good.
struct SiloData {
    std::string name;
    // Kept when SilosLabel is absent.
    int label = 255;
    std::string typeCorn, classCorn, operName;
    TDateTime loadData = 0;
    double moisture = 0, mass = 0;
};

SiloData ReadSiloData(pugi::xml_node n) {
    SiloData d;
    d.name = n.attribute("SilosName").value();
    if (auto label = OptionalInt(n, "SilosLabel")) {
        // Checked before the narrowing cast: a value such as 3000000000 exceeds INT32_MAX and
        // skips the silo element.
        if (*label < INT32_MIN || *label > INT32_MAX) throw Invalid(n.attribute("SilosLabel"));
        d.label = static_cast<int>(*label);
    }
    d.typeCorn = n.attribute("TypeCorn").value();
    d.classCorn = n.attribute("ClassCorn").value();
    d.operName = n.attribute("OperName").value();
    if (pugi::xml_attribute a = n.attribute("LoadData")) {
        // Only when LoadData is present but unparsable is LoadDataUnix tried; if that is absent
        // too, the date stays 0, and an unparsable LoadDataUnix skips the silo.
        if (!ParseFileDateTime(a.value(), d.loadData)) {
            // Written in another notation: the unix time says the same.
            d.loadData = 0;
            if (pugi::xml_attribute u = n.attribute("LoadDataUnix")) {
                int64_t seconds = 0;
                if (!ParseFileUnixTime(u.value(), seconds)) throw Invalid(u);
                d.loadData = UnixToDateTime(seconds);
            }
        }
    }
    d.moisture = OptionalFloat(n, "Weight", 0);
    d.mass = OptionalFloat(n, "Wet", 0);
    return d;
}

// A one-pass reader holding references to the board, the path and the caller's result, whose
// counters and red lines it adds to; skippedLines_ counts every note so that detail lines can be
// capped.
class LayoutReader {
public:
    LayoutReader(TSiloBoard& board, const std::string& path, LayoutLoadResult& result)
        : board_(board), path_(path), result_(result) {}

    void Read(pugi::xml_node root) {
        // i counts element children matched to buildings; text and comment nodes between them are
        // passed over without counting.
        int i = 0;
        for (pugi::xml_node element = root.first_child(); element; element = element.next_sibling()) {
            if (element.type() != pugi::node_element) continue;
            // Once every configured building is filled, each further element is kept whole: with 3
            // buildings and 5 elements, elements 4 and 5 go to KeptBins and keptBins becomes 2.
            if (i >= board_.BinCount()) {
                // A building the settings do not have: kept as it was.
                board_.KeptBins.push_back(ElementText(element));
                ++result_.keptBins;
                continue;
            }
            FillBin(*board_.BinAt(i), element);
            ++result_.binsFilled;
            ++i;
        }
        // With 63 notes, for example, the first 50 were written and this adds one line saying 13
        // more.
        if (skippedLines_ > kMaxDetailLines)
            result_.redLines.push_back(Prefix() + "пропущено ещё элементов: " +
                                       std::to_string(skippedLines_ - kMaxDetailLines));
    }

private:
    std::string Prefix() const { return "Файл конфигурации силкорпусов \"" + path_ + "\": "; }

    // Every note is counted, but only the first kMaxDetailLines are written; Read adds the summary
    // for the rest.
    void Note(const std::string& line) {
        ++skippedLines_;
        if (skippedLines_ <= kMaxDetailLines) result_.redLines.push_back(Prefix() + line);
    }

    // An attribute of the building itself: a bad value gives the default.
    int BinInt(pugi::xml_node n, const char* name, int fallback, int lo, int hi, int binNo) {
        pugi::xml_attribute a = n.attribute(name);
        if (!a) return fallback;
        int64_t v = 0;
        if (!ParseFileInt(a.value(), v)) {
            Note("силкорпус " + std::to_string(binNo) + ": " + Invalid(a).reason +
                 ", взято значение по умолчанию");
            return fallback;
        }
        return static_cast<int>(std::clamp<int64_t>(v, lo, hi));
    }

    void FillBin(TSiloBin& bin, pugi::xml_node e) {
        // The 1-based building number for messages, taken before Read increments binsFilled, so
        // the first building is 1.
        const int position = result_.binsFilled + 1;
        if (pugi::xml_attribute no = e.attribute("No")) {
            int64_t v = 0;
            // The number is one octet: anything else keeps the creation number.
            if (ParseFileInt(no.value(), v) && v >= 0 && v <= 255) bin.Number = static_cast<int>(v);
        }
        pugi::xml_attribute name = e.attribute("binname");
        // An absent binname gets the default caption for the number, which may still be the
        // creation number; a present but empty one stays empty.
        bin.Caption = name ? name.value() : DefaultBinCaption(bin.Number);
        const int rows = BinInt(e, "Row", 1, 1, kMaxBinRows, position);
        const int cols = BinInt(e, "Col", 1, 1, kMaxBinCols, position);
        bin.Left = BinInt(e, "Left", kDefaultBinLeft, -1000000, 1000000, position);
        bin.Top = BinInt(e, "Top", kDefaultBinTop, -1000000, 1000000, position);
        bin.IndicatorHeight = BinInt(e, "HeighTD", kDefaultIndicatorHeight, kMinIndicatorHeight,
                                     kMaxIndicatorHeight, position);
        bin.ColWidth = BinInt(e, "BinColW", kDefaultColWidth, kMinColWidth, kMaxColWidth, position);
        // The building holds only what this element gives: cells and silo elements kept by an
        // earlier load are dropped before the resize.
        bin.ClearCells();
        bin.KeptSilos.clear();
        bin.Resize(rows, cols);

        int index = 0;
        for (pugi::xml_node s = e.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element) continue;
            // Counts every element child, skipped ones included, so a message names the element's
            // position within the building.
            ++index;
            try {
                PlaceSilo(bin, s);
            } catch (const BadValue& bad) {
                ++result_.elementsSkipped;
                Note("силкорпус " + std::to_string(position) + ", силос (элемент " +
                     std::to_string(index) + ") пропущен: " + bad.reason);
            }
        }
    }

    void PlaceSilo(TSiloBin& bin, pugi::xml_node s) {
        // All four are required before any lookup, so one that is missing counts as skipped rather
        // than kept.
        const int64_t row = RequiredInt(s, "Row");
        const int64_t col = RequiredInt(s, "Col");
        const int64_t addr = RequiredInt(s, "Addr");
        const int64_t no = RequiredInt(s, "No");
        const SiloData data = ReadSiloData(s);
        const THardConfig& plant = board_.Plant();
        const int unit = plant.FindUnit(addr);
        TMB* mb = plant.UnitAt(unit);
        // mb is checked for null, so an address naming no unit falls through to the kept case
        // below.
        TSilos* silo = mb ? mb->SilosAt(mb->FindSilos(no)) : nullptr;
        // A silo the plant does not have, or a cell outside the grid (the
        // plant or the building may have been made smaller): kept as it was.
        if (!silo || row < 0 || row >= bin.RowCount() || col < 0 || col >= bin.ColCount()) {
            bin.KeptSilos.push_back(ElementText(s));
            ++result_.keptSilos;
            return;
        }
        bin.PlaceSilo(static_cast<int>(row), static_cast<int>(col), silo);
        ++result_.silosPlaced;
        // A silo placed twice keeps the sensors beyond its own of its last place.
        board_.KeptSensors.erase({silo->UnitAddr(), silo->No});
        // The silo's own data is applied only after it was placed; a kept element leaves the silo
        // untouched.
        silo->SilosName = data.name;
        silo->SilosLabel = data.label;
        silo->TypeCorn = data.typeCorn;
        silo->ClassCorn = data.classCorn;
        silo->OperName = data.operName;
        silo->LoadData = data.loadData;
        silo->Moisture = data.moisture;
        silo->Mass = data.mass;

        int index = 0;
        for (pugi::xml_node t = s.first_child(); t; t = t.next_sibling()) {
            if (t.type() != pugi::node_element) continue;
            ++index;
            try {
                // All sensor attributes are parsed before SensorAt, so a sensor beyond the silo's
                // count is kept only if its values parse, and a bad one is skipped.
                const int64_t sensorNo = RequiredInt(t, "No");
                const double tk = RequiredFloat(t, "Tk");
                const double mult = RequiredFloat(t, "Mult");
                const double off = RequiredFloat(t, "Off");
                // An absent InUse means in use; a present value that is not a boolean skips the
                // sensor.
                bool inUse = true;
                if (pugi::xml_attribute a = t.attribute("InUse"))
                    if (!ParseFileBool(a.value(), inUse)) throw Invalid(a);
                TTIT* tit = silo->SensorAt(sensorNo);
                if (!tit) {
                    // Keyed by unit address and silo number, which is how BuildLayout finds them
                    // for the silo's cell on save.
                    board_.KeptSensors[{silo->UnitAddr(), silo->No}].push_back(ElementText(t));
                    ++result_.keptSensors;
                    continue;
                }
                tit->Tk = tk;
                tit->Mult = mult;
                tit->Off = off;
                tit->InUse = inUse;
            } catch (const BadValue& bad) {
                ++result_.elementsSkipped;
                Note("силос " + Quoted(silo->DisplayName()) + ", датчик (элемент " +
                     std::to_string(index) + ") пропущен: " + bad.reason);
            }
        }
    }

    TSiloBoard& board_;
    // A reference: the reader lives only inside LoadLayout's call, within the lifetime of its path
    // argument.
    const std::string& path_;
    LayoutLoadResult& result_;
    int skippedLines_ = 0;
};

}  // namespace

std::string DefaultLayoutFileName() { return ExecutableDir() + "/SiloBins.xml"; }

namespace {

// The layout of the board as a document: its buildings with their silos and
// sensors, each followed by what it kept from the file it was read from.
void BuildLayout(const TSiloBoard& board, pugi::xml_document& doc) {
    // Buildings are written in board order, the order in which LoadLayout matches elements back to
    // buildings.
    pugi::xml_node root = doc.append_child("silobins");
    for (const auto& binPtr : board.Bins()) {
        const TSiloBin& bin = *binPtr;
        pugi::xml_node b = root.append_child("silobin");
        SetInt(b, "No", bin.Number);
        SetText(b, "binname", bin.Caption);
        SetInt(b, "Row", bin.RowCount());
        SetInt(b, "Col", bin.ColCount());
        SetInt(b, "Left", bin.Left);
        SetInt(b, "Top", bin.Top);
        SetInt(b, "HeighTD", bin.IndicatorHeight);
        SetInt(b, "BinColW", bin.ColWidth);
        bin.ForEachSilo([&](int row, int col, TSilos& silo) {
            pugi::xml_node s = b.append_child("silos");
            SetInt(s, "Row", row);
            SetInt(s, "Col", col);
            SetInt(s, "Addr", silo.UnitAddr());
            SetInt(s, "No", silo.No);
            SetText(s, "SilosName", silo.DisplayName());
            SetInt(s, "SilosLabel", silo.SilosLabel);
            SetText(s, "LoadData", FormatFileDateTime(silo.LoadData));
            // The date is written twice so that ReadSiloData can fall back on the unix time when
            // LoadData does not parse.
            SetInt(s, "LoadDataUnix", DateTimeToUnix(silo.LoadData));
            SetText(s, "TypeCorn", silo.TypeCorn);
            SetText(s, "ClassCorn", silo.ClassCorn);
            SetText(s, "Weight", FormatFileFloat(silo.Moisture));
            SetText(s, "Wet", FormatFileFloat(silo.Mass));
            SetText(s, "OperName", silo.OperName);
            for (const auto& tit : silo.Sensors()) {
                pugi::xml_node t = s.append_child("tit");
                SetInt(t, "No", tit->No);
                SetText(t, "Tk", FormatFileFloat(tit->Tk));
                SetText(t, "Mult", FormatFileFloat(tit->Mult));
                SetText(t, "Off", FormatFileFloat(tit->Off));
                SetText(t, "InUse", FormatFileBool(tit->InUse));
            }
            // Sensors kept for this silo follow its own sensors in the silo element.
            const auto kept = board.KeptSensors.find({silo.UnitAddr(), silo.No});
            if (kept != board.KeptSensors.end())
                for (const std::string& text : kept->second) AppendKept(s, text);
        });
        for (const std::string& text : bin.KeptSilos) AppendKept(b, text);
    }
    // Kept buildings come after all of the board's buildings, so on the next load they again fall
    // beyond them, or fill buildings the settings have added.
    for (const std::string& text : board.KeptBins) AppendKept(root, text);
}

// Silo elements of a layout document: those in its buildings.
bool HoldsSilos(pugi::xml_node root) {
    // Any element child of any root child counts, including kept silo elements.
    for (pugi::xml_node b = root.first_child(); b; b = b.next_sibling())
        for (pugi::xml_node s = b.first_child(); s; s = s.next_sibling())
            if (s.type() == pugi::node_element) return true;
    return false;
}

}  // namespace

// The whole document is built only to check it, so silo elements kept from the file count too.
bool BoardLayoutHoldsSilos(const TSiloBoard& board) {
    pugi::xml_document doc;
    BuildLayout(board, doc);
    return HoldsSilos(doc.document_element());
}

bool LayoutFileHoldsSilos(const std::string& path) {
    std::string text;
    try {
        // After a read error, a file that stat still finds counts as holding silos; a missing file
        // counts as holding none.
        text = ReadFileLimited(path, kMaxLayoutFileBytes);
    } catch (const EFileError&) {
        struct stat st {};
        // A file that is there but cannot be read may hold anything.
        return ::stat(path.c_str(), &st) == 0;
    }
    XmlShapeLimits limits;
    // Only the nesting depth is limited here; element counts are not capped.
    limits.maxDepth = 3;
    const XmlShapeResult shape = CheckXmlShape(text, limits);
    return shape.count.size() > 1 && shape.count[1] > 0;
}

LayoutSaveResult SaveLayout(const TSiloBoard& board, const std::string& path, const LayoutSaveOptions& options) {
    LayoutSaveResult result;
    pugi::xml_document doc;
    BuildLayout(board, doc);
    // The copy is made only when the option is on, the new layout has no silo and the old file has
    // one, and always before the new file is written.
    if (options.keepReplacedAside && !HoldsSilos(doc.document_element()) && LayoutFileHoldsSilos(path)) {
        // Nobody was asked: the silos of the old file stay in a copy.
        try {
            result.keptAs = KeepPreviousFile(path);
            result.redLines.push_back("Файл конфигурации силкорпусов \"" + path +
                                      "\" с силосами заменён файлом без силосов; прежний сохранён как \"" +
                                      result.keptAs + "\"");
        } catch (const EFileError& e) {
            // Without the copy the file is not replaced.
            throw EFileError(std::string(e.what()) + "; файл конфигурации силкорпусов \"" + path +
                             "\" с силосами не заменён файлом без силосов");
        }
    }
    StringWriter writer;
    // Tab-indented output, unlike the raw form of kept elements.
    doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    WriteFileAtomic(path, writer.out);
    return result;
}

LayoutLoadResult LoadLayout(TSiloBoard& board, const std::string& path,
                            const LayoutLoadOptions& options) {
    // The poll reads the corrections and names this fills in.
    board.Plant().RequireNoPoll();
    LayoutLoadResult result;
    std::string text;
    std::string problem;
    struct stat st {};
    // Only ENOENT means there is no file; any other stat failure counts as found, and the read
    // then reports the problem. st stays zeroed in that case, so S_ISREG below is false and
    // nothing is copied aside.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        // No layout yet: every building empty.
    } else {
        result.fileFound = true;
        try {
            text = ReadFileLimited(path, kMaxLayoutFileBytes);
        } catch (const EFileError& e) {
            problem = e.what();
        }
    }

    // Cleared on every load, even for a missing or broken file, so elements kept from a previous
    // file are not written into the next save.
    board.KeptBins.clear();
    board.KeptSensors.clear();
    pugi::xml_document doc;
    if (result.fileFound && problem.empty()) {
        // More buildings, silos or sensors than any board has, or deeper
        // nesting than the format, is refused before it is parsed into a tree.
        const XmlShapeResult shape = CheckXmlShape(text, LayoutLimits(board));
        if (!shape.ok)
            problem = "Файл конфигурации силкорпусов \"" + path + "\" не прочитан: " + shape.problem +
                      FileLocation(shape.offset, LineAt(text, shape.offset));
    }
    if (result.fileFound && problem.empty()) {
        // Parses inside text's own buffer, which lives as long as doc, to the end of this
        // function.
        const pugi::xml_parse_result parsed = doc.load_buffer_inplace(
            text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        // A parse that succeeds but yields no root element, such as a file holding only a comment,
        // is still reported as a problem.
        if (parsed && doc.document_element()) {
            result.wellFormed = true;
        } else {
            problem = "Файл конфигурации силкорпусов \"" + path + "\" не прочитан: " + XmlErrorText(parsed.status) +
                      FileLocation(static_cast<uint64_t>(parsed.offset),
                                   LineAt(text, static_cast<uint64_t>(parsed.offset)));
            // Reset so that a partly built tree is never read.
            doc.reset();
        }
    }
    if (!problem.empty()) result.redLines.push_back(problem);

    if (result.wellFormed) LayoutReader(board, path, result).Read(doc.document_element());
    // Buildings the file says nothing about: one empty row of eight.
    for (int i = result.binsFilled; i < board.BinCount(); ++i) {
        TSiloBin& bin = *board.BinAt(i);
        bin.ClearCells();
        bin.KeptSilos.clear();
        bin.Resize(1, 8);
    }

    // Checked before the kept-elements line is added below, so kept elements alone never cause a
    // copy aside, while any note, refusal or read error does.
    const bool takenWhole = !result.fileFound || (result.wellFormed && result.redLines.empty());
    // S_ISREG keeps directories and other non-regular paths from being copied.
    if (!takenWhole && options.keepDamagedAside && S_ISREG(st.st_mode)) {
        result.keptAs = KeepDamagedFileReporting(path, result.redLines);
    }
    if (result.keptBins > 0 || result.keptSilos > 0 || result.keptSensors > 0)
        result.redLines.push_back("Файл конфигурации силкорпусов \"" + path +
                                  "\" содержит элементы вне настроенного оборудования: силкорпусов " +
                                  std::to_string(result.keptBins) + ", силосов " + std::to_string(result.keptSilos) +
                                  ", датчиков " + std::to_string(result.keptSensors) +
                                  ". Они не показываются, но сохраняются в файле; проверьте \"Силкорпусов\", "
                                  "\"Блоков\", \"ТУРов\" и \"ТД в ТУР\" в настройках");
    return result;
}

std::string CaptionWithFile(std::string_view caption, std::string_view fileName) {
    // find gives npos when there is no " | ", and substr then keeps the whole caption: "Board  |
    // a.xml" with fileName "b.xml" becomes "Board | b.xml".
    std::string_view title = caption.substr(0, caption.find(" | "));
    while (!title.empty() && title.back() == ' ') title.remove_suffix(1);
    std::string out(title);
    out += " | ";
    out += fileName;
    return out;
}

}  // namespace silotherm
