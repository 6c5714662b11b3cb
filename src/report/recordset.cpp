/*
 * Holds a report's data as a list of typed fields plus rows of variant values, one value per field
 * in field order. Values are always stored in the form the field's type asks for: each setter
 * converts by the field's type, and Set dispatches on whatever the incoming value holds. SortBy
 * reorders whole rows through an index permutation with precomputed keys. Text keys are folded to
 * lower case in code page 1251, and the same fold and byte order back CompareTextNoCase.
 */
#include "report/recordset.h"

#include <algorithm>
#include <numeric>

#include "common/cp1251.h"
#include "common/utf8.h"
#include "settings/valuetext.h"

namespace silotherm::report {

size_t TRecordSet::AddField(TField field) {
    if (auto i = FindField(field.Name)) return *i;
    fields_.push_back(std::move(field));
    // Every existing row grows by one null value, so rows stay as long as the field list.
    for (auto& r : records_) r.emplace_back();
    return fields_.size() - 1;
}

std::optional<size_t> TRecordSet::FindField(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].Name == name) return i;
    return std::nullopt;
}

size_t TRecordSet::Append() {
    records_.emplace_back(fields_.size());
    return records_.size() - 1;
}

void TRecordSet::SetText(size_t record, size_t field, std::string_view text) {
    const TField& f = fields_[field];
    // This branch is also how a text value sent to a number field ends up null, because Set routes
    // strings here.
    if (f.Type != FieldType::Text) {
        // Only text fields take text; the reports never ask otherwise.
        records_[record][field] = std::monostate{};
        return;
    }
    records_[record][field] =
        f.Size > 0 ? Utf8Truncate(text, static_cast<size_t>(f.Size)) : std::string(text);
}

void TRecordSet::SetReal(size_t record, size_t field, double value) {
    switch (fields_[field].Type) {
        case FieldType::Real: records_[record][field] = value; break;
        // The cast truncates toward zero: 2.7 becomes 2 and -2.7 becomes -2.
        case FieldType::Integer: records_[record][field] = static_cast<int64_t>(value); break;
        // Any non-zero value reads as true, including fractions such as 0.5.
        case FieldType::Boolean: records_[record][field] = value != 0; break;
        case FieldType::Text: SetText(record, field, FormatFloatValue(value)); break;
    }
}

void TRecordSet::SetBool(size_t record, size_t field, bool value) {
    if (fields_[field].Type == FieldType::Boolean)
        records_[record][field] = value;
    else
        SetInt(record, field, value ? 1 : 0);
}

void TRecordSet::SetInt(size_t record, size_t field, int64_t value) {
    switch (fields_[field].Type) {
        case FieldType::Integer: records_[record][field] = value; break;
        case FieldType::Real: records_[record][field] = static_cast<double>(value); break;
        case FieldType::Boolean: records_[record][field] = value != 0; break;
        case FieldType::Text: SetText(record, field, std::to_string(value)); break;
    }
}

void TRecordSet::SetNull(size_t record, size_t field) { records_[record][field] = std::monostate{}; }

void TRecordSet::Set(size_t record, size_t field, const TValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) SetNull(record, field);
            else if constexpr (std::is_same_v<T, std::string>) SetText(record, field, v);
            else if constexpr (std::is_same_v<T, double>) SetReal(record, field, v);
            else if constexpr (std::is_same_v<T, bool>) SetBool(record, field, v);
            else SetInt(record, field, v);
        },
        value);
}

bool TRecordSet::IsNull(size_t record, size_t field) const {
    return std::holds_alternative<std::monostate>(records_[record][field]);
}

std::optional<double> TRecordSet::Real(size_t record, size_t field) const {
    const TValue& v = records_[record][field];
    if (auto d = std::get_if<double>(&v)) return *d;
    // Integers read as reals, while booleans and text give none.
    if (auto i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    return std::nullopt;
}

bool TRecordSet::Bool(size_t record, size_t field) const {
    const TValue& v = records_[record][field];
    if (auto b = std::get_if<bool>(&v)) return *b;
    if (auto i = std::get_if<int64_t>(&v)) return *i != 0;
    // Reals, text and null all read as false here; only bool and integer values count.
    return false;
}

std::string TRecordSet::DisplayText(size_t record, size_t field) const {
    const TValue& v = records_[record][field];
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto d = std::get_if<double>(&v)) return FormatFloatValue(*d);
    if (auto b = std::get_if<bool>(&v)) return *b ? "1" : "0";
    if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    return {};
}

namespace {

unsigned char FoldCp1251(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    // In code page 1251 the capitals А..Я sit at 0xC0..0xDF and their lower-case forms exactly 32
    // higher.
    if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 32);  // А..Я
    if (c == 0xA8) return 0xB8;                                           // Ё
    return c;
}

std::string FoldKey(std::string_view text) {
    std::string s = Utf8ToCp1251(text);
    for (char& c : s) c = static_cast<char>(FoldCp1251(static_cast<unsigned char>(c)));
    return s;
}

int CompareFolded(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // When one key is a prefix of the other, the shorter one sorts first: "ab" before "abc".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

int CompareTextNoCase(std::string_view a, std::string_view b) { return CompareFolded(FoldKey(a), FoldKey(b)); }

void TRecordSet::SortBy(size_t field) {
    if (field >= fields_.size() || records_.size() < 2) return;
    // Keys are folded once, not at every comparison.
    std::vector<size_t> order(records_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    if (fields_[field].Type == FieldType::Text) {
        std::vector<std::string> keys(records_.size());
        std::vector<bool> null(records_.size());
        for (size_t i = 0; i < records_.size(); ++i) {
            // Every setter leaves a text field holding a string or null, so std::get below finds a
            // string whenever the value is not null.
            null[i] = IsNull(i, field);
            if (!null[i]) keys[i] = FoldKey(std::get<std::string>(records_[i][field]));
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            // When exactly one side is null, the null one goes first.
            if (null[x] != null[y]) return static_cast<bool>(null[x]);
            return CompareFolded(keys[x], keys[y]) < 0;
        });
    } else {
        std::vector<std::optional<double>> keys(records_.size());
        for (size_t i = 0; i < records_.size(); ++i) {
            if (fields_[field].Type == FieldType::Boolean)
                keys[i] = IsNull(i, field) ? std::nullopt : std::optional<double>(Bool(i, field) ? 1 : 0);
            else
                keys[i] = Real(i, field);
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            if (keys[x].has_value() != keys[y].has_value()) return !keys[x].has_value();
            // Two nulls compare as not less either way, and stable_sort keeps them in their
            // current order.
            return keys[x].has_value() && *keys[x] < *keys[y];
        });
    }
    std::vector<std::vector<TValue>> sorted;
    sorted.reserve(records_.size());
    // Rows are moved, not copied, into permutation order, and the old row storage is dropped with
    // the swap.
    for (size_t i : order) sorted.push_back(std::move(records_[i]));
    records_ = std::move(sorted);
}

}  // namespace silotherm::report
