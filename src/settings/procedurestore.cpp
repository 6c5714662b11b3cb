/*
 * Reads and writes the calculation procedure as numbered keys in section "Конфигурация", and
 * checks a text against the line-count and line-length bounds. ReadProcedure tells an absent
 * procedure (the default) from a damaged one by looking, in this order, at the Latin-C count key,
 * the Cyrillic-spelled one and stray line keys. WriteProcedure splits the text with
 * SplitProcedureLines and prefixes each line with ".", which ReadProcedure strips again.
 */
#include "procedurestore.h"

#include <cstdint>
#include <optional>

#include "common/utf8.h"
#include "inifile.h"
#include "procedure/psexpress.h"

namespace silotherm {

namespace {

constexpr char kSection[] = "Конфигурация";
// The adjacent literals keep the Latin C visibly apart from the Cyrillic rest of the key.
constexpr char kCountKey[] = "C" "трок в процедуре";  // Latin C
constexpr char kCyrillicCountKey[] = "Строк в процедуре";
constexpr char kLineKey[] = "Процедура";

std::string LineKey(size_t i) { return kLineKey + std::to_string(i); }

StoredProcedure Damaged(const std::string& reason, std::string text = {}) {
    return {std::move(text), "Процедура расчета температуры в настройках повреждена: " + reason};
}

// The count as the file holds it: none when the key is missing; a negative
// number when it is there but no count.
std::optional<int64_t> StoredCount(const IniFile& ini) {
    if (!ini.HasKey(kSection, kCountKey)) return std::nullopt;
    return ini.ReadRange(kSection, kCountKey, -1, 0, INT64_MAX);
}

}  // namespace

std::vector<std::string> SplitProcedureLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        lines.push_back(text.substr(pos, end - pos));
        // A CR directly followed by LF counts as one break, so "a\r\nb" gives "a", "b" with no
        // empty line between. The loop ends when pos reaches the size, so "a\n" gives one line.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        pos = end + 1;
    }
    return lines;
}

// One pass that stops at the first broken bound: a huge text costs no copy.
std::string ProcedureBoundsError(const std::string& text) {
    size_t lines = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        if (++lines > kMaxProcedureLines)
            return "Процедура расчета температуры длиннее " + std::to_string(kMaxProcedureLines) + " строк";
        size_t length = 0;
        for (; pos < text.size() && text[pos] != '\r' && text[pos] != '\n'; ++pos)
            if ((static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80 && ++length > kMaxProcedureLineLength)
                return "Строка " + std::to_string(lines) + " процедуры расчета температуры длиннее " +
                       std::to_string(kMaxProcedureLineLength) + " символов";
        if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
        ++pos;
    }
    return {};
}

StoredProcedure ReadProcedure(const IniFile& ini) {
    const std::optional<int64_t> count = StoredCount(ini);
    if (!count) {
        // A Cyrillic-spelled count means damage only when the Latin-C key is absent; a file
        // holding both reads by the Latin key.
        if (ini.ReadInteger(kSection, kCyrillicCountKey, 0) != 0)
            return Damaged("число строк записано под ключом «Строк в процедуре» с русской С вместо латинской C");
        // Any key that NumberedKeyIndex takes as a numbered "Процедура" key means lines were
        // written without a count.
        for (const auto& entry : ini.Entries(kSection))
            if (NumberedKeyIndex(entry.first, kLineKey))
                return Damaged("строки процедуры есть, а ключа «Cтрок в процедуре» нет");
        return {DefaultProcedure(), {}};
    }
    if (*count < 0) {
        // Cut to 20 characters so that a long unreadable value does not swamp the message.
        const std::string value = Utf8Truncate(ini.ReadString(kSection, kCountKey, ""), 20);
        return Damaged("число строк «" + value + "» не читается");
    }
    if (*count == 0) return {DefaultProcedure(), {}};
    // Checked before the loop, so a huge count builds no text at all.
    if (static_cast<uint64_t>(*count) > kMaxProcedureLines)
        return Damaged("в ней " + std::to_string(*count) + " строк, допустимо не больше " +
                       std::to_string(kMaxProcedureLines));

    const size_t lines = static_cast<size_t>(*count);
    std::string text;
    size_t missing = 0;
    size_t firstMissing = 0;
    for (size_t i = 0; i < lines; ++i) {
        const std::optional<std::string> value = ini.Get(kSection, LineKey(i));
        // A missing key is counted, and the first one is remembered, but the loop goes on with an
        // empty line, so every other line keeps its place in the returned text.
        if (!value && missing++ == 0) firstMissing = i;
        std::string_view line = value ? std::string_view(*value) : std::string_view();
        // Removes the one "." that WriteProcedure adds; a value without it is taken as it stands.
        if (!line.empty() && line[0] == '.') line.remove_prefix(1);
        // An over-long line returns damage with an empty Text, as the header describes for a
        // procedure beyond the bounds.
        if (Utf8Length(line) > kMaxProcedureLineLength)
            return Damaged("строка «" + LineKey(i) + "» длиннее " + std::to_string(kMaxProcedureLineLength) +
                           " символов");
        // Lines are joined with CR LF whatever breaks the stored text used.
        if (i) text += "\r\n";
        text += line;
    }
    if (missing == 1)
        return Damaged("нет строки «" + LineKey(firstMissing) + "» из " + std::to_string(lines), std::move(text));
    if (missing > 1)
        return Damaged("нет " + std::to_string(missing) + " строк из " + std::to_string(lines) + ", первая — «" +
                           LineKey(firstMissing) + "»",
                       std::move(text));
    return {std::move(text), {}};
}

void WriteProcedure(IniFile& ini, const std::string& text) {
    const std::vector<std::string> lines = SplitProcedureLines(text);
    // Keys of a longer procedure written earlier stay in the file; ReadProcedure reads only as
    // many as this count.
    ini.WriteInteger(kSection, kCountKey, static_cast<int64_t>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) ini.WriteString(kSection, LineKey(i), "." + lines[i]);
}

}  // namespace silotherm
