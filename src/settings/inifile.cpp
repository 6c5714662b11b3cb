/*
 * Parses settings-file bytes into sections of raw lines held in code page 1251, answers lookups
 * through two case-folded indexes, and edits lines in place so that Serialize writes every
 * untouched line back byte for byte. Parse first converts UTF-8 input to code page 1251, then
 * feeds each line to AddLine. AddLine opens a new Section on a header or appends to the last one,
 * and records the key and value offsets inside the line. sectionIndex_ maps a folded section name
 * to every section of that name, and each Section's keyIndex maps a folded key to its first line.
 * Names arrive as UTF-8 and pass through NameToCp before any lookup.
 */
#include "inifile.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include "common/cp1251.h"
#include "common/errors.h"
#include "common/fileio.h"
#include "valuetext.h"

namespace silotherm {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Whole valid UTF-8 with at least one multi-byte character.
bool LooksLikeUtf8(std::string_view s) {
    bool multi = false;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + n, so a sequence cut off by the end of the input
        // fails the whole check.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        multi = true;
        i += n + 1;
    }
    // Pure ASCII returns false, so Parse leaves it untouched; both encodings agree on those bytes.
    return multi;
}

// Builds a 256-entry map on the first call. Every byte maps to itself except Latin capitals, the
// contiguous block noted below and the first byte of each listed pair, which maps to that pair's
// second byte. Folding twice therefore gives the same result as folding once.
const unsigned char* FoldTable() {
    static const auto table = [] {
        // The array is static so the pointer the lambda returns stays valid; the enclosing static
        // local makes the build run once.
        static unsigned char t[256];
        for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
        for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c + 32);
        for (int c = 0xC0; c <= 0xDF; ++c) t[c] = static_cast<unsigned char>(c + 32);  // А..Я
        const unsigned char pairs[][2] = {{0xA8, 0xB8}, {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A},
                                          {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
                                          {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xAA, 0xBA},
                                          {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
        for (const auto& p : pairs) t[p[0]] = p[1];
        return t;
    }();
    return table;
}

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Conversions without the converter for ASCII text (numbers, most values).
std::string FromCp(std::string_view s) { return IsAscii(s) ? std::string(s) : Cp1251ToUtf8(s); }

// Section and key names come from a small set of constants and numbered
// keys: each is converted once per thread.
std::string NameToCp(std::string_view utf8) {
    // Keeps one entry per distinct name. Clearing the cache past 8192 entries bounds its memory
    // when callers build many numbered keys. The result is returned by value, so a later clear
    // cannot leave a caller with a dangling reference.
    thread_local std::unordered_map<std::string, std::string> cache;
    if (auto it = cache.find(std::string(utf8)); it != cache.end()) return it->second;
    if (cache.size() > 8192) cache.clear();
    return cache.emplace(std::string(utf8), IsAscii(utf8) ? std::string(utf8) : Utf8ToCp1251(utf8)).first->second;
}

// CR, LF and NUL become blanks so a written value cannot split into extra lines; "a\r\nb" becomes
// "a  b".
std::string Sanitize(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return value;
}

}  // namespace

// Maps each byte through FoldTable, so the output has the input's length and positions in both
// match.
std::string FoldCase1251(std::string_view text) {
    const unsigned char* t = FoldTable();
    std::string out(text);
    for (char& c : out) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
    return out;
}

std::optional<size_t> NumberedKeyIndex(std::string_view key, std::string_view prefix) {
    // Letters of either case take as many UTF-8 bytes: compare lengths first.
    size_t digits = 0;
    while (digits < key.size() && key[key.size() - 1 - digits] >= '0' && key[key.size() - 1 - digits] <= '9') ++digits;
    // Cheap rejections come before any conversion: no trailing digits, more than nine, or a UTF-8
    // part before the digits whose byte length differs from the prefix. Key "Name12" with prefix
    // "name" has 2 digits, and 6 - 2 = 4 matches the prefix length.
    if (digits == 0 || digits > 9 || key.size() - digits != prefix.size()) return std::nullopt;
    const std::string k = FoldCase1251(IsAscii(key) ? std::string(key) : Utf8ToCp1251(key));
    const std::string p = FoldCase1251(NameToCp(prefix));
    // Checked again on the code page 1251 forms; nine digits at most keep v within 999999999.
    if (k.size() <= p.size() || k.size() > p.size() + 9 || k.compare(0, p.size(), p) != 0) return std::nullopt;
    // Leading zeros are accepted: "Name007" gives 7.
    size_t v = 0;
    for (size_t i = p.size(); i < k.size(); ++i) {
        if (k[i] < '0' || k[i] > '9') return std::nullopt;
        v = v * 10 + static_cast<size_t>(k[i] - '0');
    }
    return v;
}

IniFile IniFile::Parse(std::string_view bytes) {
    std::string converted;
    // A byte-order mark is dropped and the rest converted even if it would fail LooksLikeUtf8.
    // converted owns the bytes that bytes now views, so it must live through the loop.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        converted = Utf8ToCp1251(bytes.substr(3));
        bytes = converted;
    } else if (LooksLikeUtf8(bytes)) {
        converted = Utf8ToCp1251(bytes);
        bytes = converted;
    }
    IniFile ini;
    // Keys in this headerless section go into its keyIndex, but sectionIndex_ never lists it, so
    // they are written back yet never found.
    ini.sections_.emplace_back();  // the lines before the first header
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        ini.AddLine(std::string(bytes.substr(pos, end - pos)));
        // CR LF, a lone CR and a lone LF each end one line, and a final break adds no empty line.
        // "a\r\nb" and "a\r\nb\r\n" both give two lines.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        pos = end + 1;
    }
    // Indexed once at the end because AddLine pushes sections without touching sectionIndex_.
    ini.RebuildSectionIndex();
    return ini;
}

void IniFile::AddLine(std::string raw) {
    const std::string_view t = Trim(raw);
    // A trimmed line starting with '[' is a header even without ']'. "[ Port " gives folded name
    // "port", and "[Mail] x" gives "mail".
    if (!t.empty() && t.front() == '[') {
        Section s;
        std::string_view name = t.substr(1);
        const size_t close = name.find(']');
        if (close != std::string_view::npos) name = name.substr(0, close);
        s.folded = FoldCase1251(Trim(name));
        s.hasHeader = true;
        s.header = std::move(raw);
        sections_.push_back(std::move(s));
        return;
    }
    Section& s = sections_.back();
    // The line is stored first and r views the stored string, so the offsets below are relative to
    // line.raw itself.
    s.lines.push_back(Line{std::move(raw)});
    Line& line = s.lines.back();
    const std::string_view r = line.raw;
    const size_t eq = r.find('=');
    // Blank lines, lines starting with ';' and lines without '=' stay plain lines. The first '='
    // splits the key from the value, so a value may itself contain '='.
    if (t.empty() || t.front() == ';' || eq == std::string_view::npos) return;
    const std::string_view key = Trim(r.substr(0, eq));
    // A line such as "=5" has an empty key and stays a plain line.
    if (key.empty()) return;
    const std::string_view value = Trim(r.substr(eq + 1));
    line.isKey = true;
    // For "  Port = 25", keyPos is 2, keyLen 4, valuePos 9 and valueLen 2; "Port=" gives valuePos
    // 5 and valueLen 0.
    line.keyPos = static_cast<uint32_t>(key.data() - r.data());
    line.keyLen = static_cast<uint32_t>(key.size());
    line.valuePos = static_cast<uint32_t>(value.data() - r.data());
    line.valueLen = static_cast<uint32_t>(value.size());
    IndexKey(s, s.lines.size() - 1);
}

// emplace leaves an existing entry alone, so with duplicate keys the first line wins for both Get
// and SetRaw. lastKeyLine tracks the highest key line, and SIZE_MAX means there is none yet.
void IniFile::IndexKey(Section& s, size_t lineNo) {
    const Line& line = s.lines[lineNo];
    s.keyIndex.emplace(FoldCase1251(std::string_view(line.raw).substr(line.keyPos, line.keyLen)), lineNo);
    if (s.lastKeyLine == SIZE_MAX || lineNo > s.lastKeyLine) s.lastKeyLine = lineNo;
}

// Positions are pushed in file order, so FindKey and Entries visit sections of the same name as
// they appear. The headerless first section is left out.
void IniFile::RebuildSectionIndex() {
    sectionIndex_.clear();
    for (size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].hasHeader) sectionIndex_[sections_[i].folded].push_back(i);
}

// Only a stat failure with ENOENT counts as an empty file; other stat errors fall through to
// ReadFileLimited with the size limit.
IniFile IniFile::Load(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return Parse({});
    return Parse(ReadFileLimited(path, kMaxSettingsFileBytes));
}

// Sections keep their stored order; the headerless first section has no header line to write.
std::string IniFile::Serialize() const {
    std::string out;
    for (const Section& s : sections_) {
        if (s.hasHeader) out.append(s.header).append("\r\n");
        for (const Line& line : s.lines) out.append(line.raw).append("\r\n");
    }
    return out;
}

void IniFile::Save(const std::string& path) const { WriteFileAtomic(path, Serialize()); }

// Both names must already be in code page 1251; they are folded here. Among sections of the same
// name, the first one in file order that holds the key wins.
const IniFile::Line* IniFile::FindKey(const std::string& section1251, const std::string& key1251) const {
    const auto it = sectionIndex_.find(FoldCase1251(section1251));
    if (it == sectionIndex_.end()) return nullptr;
    const std::string folded = FoldCase1251(key1251);
    for (size_t si : it->second) {
        const Section& s = sections_[si];
        const auto k = s.keyIndex.find(folded);
        if (k != s.keyIndex.end()) return &s.lines[k->second];
    }
    return nullptr;
}

// The cast only removes the const added by as_const, since *this is non-const here.
IniFile::Line* IniFile::FindKey(const std::string& section1251, const std::string& key1251) {
    return const_cast<Line*>(std::as_const(*this).FindKey(section1251, key1251));
}

bool IniFile::HasSection(std::string_view section) const {
    return sectionIndex_.count(FoldCase1251(NameToCp(section))) != 0;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    return FindKey(NameToCp(section), NameToCp(key)) != nullptr;
}

// Only key lines are listed, duplicates included. Keys and values are converted back to UTF-8
// through FromCp.
std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    const auto it = sectionIndex_.find(FoldCase1251(NameToCp(section)));
    if (it == sectionIndex_.end()) return out;
    for (size_t si : it->second)
        for (const Line& line : sections_[si].lines)
            if (line.isKey) {
                const std::string_view r = line.raw;
                out.emplace_back(FromCp(r.substr(line.keyPos, line.keyLen)),
                                 FromCp(r.substr(line.valuePos, line.valueLen)));
            }
    return out;
}

// Returns the file's code page 1251 bytes without conversion, for values that are not text.
std::optional<std::string> IniFile::GetRaw(std::string_view section, std::string_view key) const {
    const Line* line = FindKey(NameToCp(section), NameToCp(key));
    if (!line) return std::nullopt;
    return line->raw.substr(line->valuePos, line->valueLen);
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    auto raw = GetRaw(section, key);
    if (!raw) return std::nullopt;
    return FromCp(*raw);
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // ASCII values skip the converter; other UTF-8 text becomes code page 1251 before SetRaw.
    SetRaw(section, key, IsAscii(value) ? std::string(value) : Utf8ToCp1251(value));
}

void IniFile::SetRaw(std::string_view section, std::string_view key, std::string_view rawValue) {
    const std::string sec = NameToCp(section);
    const std::string k = NameToCp(key);
    const std::string value = Sanitize(std::string(rawValue));
    const std::string_view trimmed = Trim(value);
    // valueOffset counts the leading blanks, which stay in raw while valuePos points past them.
    // Value " 7 " gives offset 1 and trimmed length 1.
    const auto valueOffset = static_cast<uint32_t>(trimmed.data() - value.data());

    if (Line* line = FindKey(sec, k)) {
        // Everything after the key is dropped, including blanks before '=' and any text after the
        // old value; the key keeps its file spelling. "Port = 25" set to "7" becomes "Port=7".
        line->raw.resize(line->keyPos + line->keyLen);
        line->raw += '=';
        line->valuePos = static_cast<uint32_t>(line->raw.size()) + valueOffset;
        line->valueLen = static_cast<uint32_t>(trimmed.size());
        line->raw += value;
        return;
    }

    // A missing section is appended at the end of the file and indexed at once, so the next write
    // finds it.
    const auto it = sectionIndex_.find(FoldCase1251(sec));
    size_t si;
    if (it == sectionIndex_.end()) {
        Section s;
        s.header = "[" + sec + "]";
        s.folded = FoldCase1251(sec);
        s.hasHeader = true;
        sections_.push_back(std::move(s));
        si = sections_.size() - 1;
        sectionIndex_[sections_[si].folded].push_back(si);
    } else {
        // With several sections of the same name, a new key goes into the first one.
        si = it->second.front();
    }
    Section& s = sections_[si];
    // After the last key of the section; without keys, before the blank lines
    // that end it. No key line follows the insertion point, so the key index
    // stays valid.
    size_t at;
    if (s.lastKeyLine != SIZE_MAX) {
        at = s.lastKeyLine + 1;
    } else {
        // Lines ";note", "", "" give at = 1, so the key goes after the comment and before the
        // blanks.
        at = s.lines.size();
        while (at > 0 && Trim(s.lines[at - 1].raw).empty()) --at;
    }
    Line line;
    // New lines are written as key=value with no blanks around '='.
    line.raw = k + "=" + value;
    line.isKey = true;
    line.keyPos = 0;
    line.keyLen = static_cast<uint32_t>(k.size());
    line.valuePos = static_cast<uint32_t>(k.size() + 1) + valueOffset;
    line.valueLen = static_cast<uint32_t>(trimmed.size());
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    // IndexKey raises lastKeyLine to at, so the next new key lands right after this one.
    IndexKey(s, at);
}

// The headerless first section never matches, and a missing name changes nothing. Erasing shifts
// section positions, so sectionIndex_ is rebuilt from scratch.
void IniFile::EraseSection(std::string_view section) {
    const std::string folded = FoldCase1251(NameToCp(section));
    std::erase_if(sections_, [&](const Section& s) { return s.hasHeader && s.folded == folded; });
    RebuildSectionIndex();
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = Get(section, key);
    return v ? *v : std::string(def);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    // The int32 bounds make the narrowing cast exact.
    return static_cast<int32_t>(ReadRange(section, key, def, INT32_MIN, INT32_MAX));
}

int64_t IniFile::ReadRange(std::string_view section, std::string_view key, int64_t def, int64_t min,
                           int64_t max) const {
    // The raw code page bytes go straight to ParseIntegerValue. A value that does not parse, or
    // lies outside [min, max], gives def; with min 1 and max 65535, "70000" gives def.
    const auto raw = GetRaw(section, key);
    if (!raw) return def;
    const auto v = ParseIntegerValue(*raw);
    return v && *v >= min && *v <= max ? *v : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // def goes in as 1 or 0 and so comes back unchanged when the key is missing or unreadable. "2"
    // reads true and "0" reads false.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    const auto raw = GetRaw(section, key);
    if (!raw) return def;
    // A value that ParseFloatValue does not accept gives def.
    return ParseFloatValue(*raw).value_or(def);
}

TDateTime IniFile::ReadDateTime(std::string_view section, std::string_view key, TDateTime def) const {
    const auto raw = GetRaw(section, key);
    if (!raw) return def;
    return ParseDateTimeValue(*raw).value_or(def);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Set(section, key, value);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
    // to_string gives ASCII digits, so SetRaw is used without the code-page conversion.
    SetRaw(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    // Written as "1" or "0", which ReadBool reads back.
    SetRaw(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    SetRaw(section, key, FormatFloatValue(value));
}

void IniFile::WriteDateTime(std::string_view section, std::string_view key, TDateTime value) {
    SetRaw(section, key, FormatDateTimeValue(value));
}

}  // namespace silotherm
