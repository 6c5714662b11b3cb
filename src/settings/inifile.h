// The Windows-style INI file of the settings, read and written in code page
// 1251 as workstations keep it.
//
// The whole file is held in memory as its lines. Keys the program does not
// know, comments and garbage lines are kept byte for byte and written back;
// a written key replaces the value of the first key of that name (section and
// key names compare without regard to case, Latin and Cyrillic), a new key goes
// after the last key of its section, a new section at the end of the file.
// Nothing reaches the disk before Save, which writes beside the file and
// renames (a failed save leaves the old file whole).
//
// Names and values are UTF-8 at this interface; values are read with the blanks
// around them removed. The raw forms give the file's own bytes for values that
// are not text (enciphered names).
//
// Reading never fails on content: a truncated file, a binary file or one in
// another encoding loads with whatever lines make sense. A file that is whole
// UTF-8 (with a byte-order mark, or valid UTF-8 with non-ASCII characters, which
// Cyrillic code-page-1251 text never is) is taken as UTF-8; it is saved in code
// page 1251.
//
// Not thread-safe: one thread (the main thread) owns an IniFile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/datetime.h"

namespace silotherm {

class IniFile {
public:
    IniFile() = default;

    static IniFile Parse(std::string_view fileBytes);
    // A missing file gives an empty IniFile; a file that cannot be read (no
    // access, not a regular file, larger than kMaxSettingsFileBytes) throws
    // EFileError.
    static IniFile Load(const std::string& path);

    // The file's bytes: code page 1251, CR LF after every line.
    std::string Serialize() const;
    // Atomic write (AtomicFileWriter). Throws EFileError.
    void Save(const std::string& path) const;

    bool HasSection(std::string_view section) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    // Keys and values of the section in file order (sections of the same
    // name one after another), keys as written in the file.
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

    // The value with surrounding blanks removed, or none when the key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::optional<std::string> GetRaw(std::string_view section, std::string_view key) const;
    // Line breaks and NUL characters in a value become blanks (they would
    // break the line structure of the file); characters code page 1251 lacks
    // become '?'.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    void SetRaw(std::string_view section, std::string_view key, std::string_view rawValue);

    // Removes every section of that name with all its lines.
    void EraseSection(std::string_view section);

    // Typed reads: the default when the key is missing or its value does not
    // read as the type (integers out of the range included).
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // An integer in [min, max], else def.
    int64_t ReadRange(std::string_view section, std::string_view key, int64_t def, int64_t min,
                      int64_t max) const;
    // Any non-zero integer is true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    double ReadFloat(std::string_view section, std::string_view key, double def) const;
    TDateTime ReadDateTime(std::string_view section, std::string_view key, TDateTime def) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteFloat(std::string_view section, std::string_view key, double value);
    void WriteDateTime(std::string_view section, std::string_view key, TDateTime value);

private:
    struct Line {
        std::string raw;  // the line as in the file, code page 1251
        // For a key line: the key and the value (trimmed) inside raw.
        uint32_t keyPos = 0, keyLen = 0, valuePos = 0, valueLen = 0;
        bool isKey = false;
    };
    struct Section {
        std::string header;      // the header line as in the file
        std::string folded;      // the name, code page 1251, folded
        bool hasHeader = false;  // false only for the lines before the first header
        std::vector<Line> lines;
        std::unordered_map<std::string, size_t> keyIndex;  // folded key -> first line
        size_t lastKeyLine = SIZE_MAX;
    };

    void AddLine(std::string raw);
    void IndexKey(Section& s, size_t lineNo);
    const Line* FindKey(const std::string& section1251, const std::string& key1251) const;
    Line* FindKey(const std::string& section1251, const std::string& key1251);
    void RebuildSectionIndex();

    std::vector<Section> sections_;
    std::unordered_map<std::string, std::vector<size_t>> sectionIndex_;  // folded name -> sections
};

// Latin and Cyrillic letters of code page 1251 folded to lower case: how the
// file's section and key names compare.
std::string FoldCase1251(std::string_view text);

// The number of a numbered key ("Name3", "Процедура12"): the key is the prefix
// (compared as the file compares names) followed by 1..9 decimal digits.
std::optional<size_t> NumberedKeyIndex(std::string_view key, std::string_view prefix);

}  // namespace silotherm
