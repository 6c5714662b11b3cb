// The report's in-memory record set: typed fields that may be added while
// the program runs (a sensor column per sensor of a suspension), records of
// nullable values, and the sort the reports offer.
//
// Main thread (or the one thread that builds a report); not shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace silotherm::report {

enum class FieldType { Text, Real, Boolean, Integer };

struct TField {
    std::string Name;
    FieldType Type = FieldType::Text;
    int Size = 0;  // text: at most this many characters (0: no limit)
    int Tag = 0;   // the sensor number of a sensor column
};

// Empty (null), text, real, boolean or integer.
using TValue = std::variant<std::monostate, std::string, double, bool, int64_t>;

class TRecordSet {
public:
    // Adds a field (no-op when one of that name exists); returns its index.
    // Records present get an empty value for it.
    size_t AddField(TField field);
    // Index of the field, or none.
    std::optional<size_t> FindField(std::string_view name) const;
    bool HasField(std::string_view name) const { return FindField(name).has_value(); }
    const std::vector<TField>& Fields() const { return fields_; }

    void Clear() { records_.clear(); }
    // A new record of empty values; its index.
    size_t Append();
    size_t Count() const { return records_.size(); }

    // Setters by field index. Text is cut to the field's size in characters;
    // a value of another type than the field's is converted where it can be.
    void SetText(size_t record, size_t field, std::string_view text);
    void SetReal(size_t record, size_t field, double value);
    void SetBool(size_t record, size_t field, bool value);
    void SetInt(size_t record, size_t field, int64_t value);
    void SetNull(size_t record, size_t field);
    void Set(size_t record, size_t field, const TValue& value);

    const TValue& Value(size_t record, size_t field) const { return records_[record][field]; }
    bool IsNull(size_t record, size_t field) const;
    std::optional<double> Real(size_t record, size_t field) const;
    bool Bool(size_t record, size_t field) const;
    // The value as the report prints it by default: text as is, integers in
    // decimal, reals in the shortest form with a decimal comma, booleans
    // "1"/"0", empty for null.
    std::string DisplayText(size_t record, size_t field) const;

    // Ascending by the field; text without regard to letter case (Latin and
    // Cyrillic), nulls first. Stable: equal keys keep their order.
    void SortBy(size_t field);

private:
    std::vector<TField> fields_;
    std::vector<std::vector<TValue>> records_;
};

// Case-insensitive comparison of UTF-8 texts the way the reports sort:
// Latin and Cyrillic letters folded to lower case, then compared character
// by character in code page 1251 order. Negative, zero or positive.
int CompareTextNoCase(std::string_view a, std::string_view b);

}  // namespace silotherm::report
