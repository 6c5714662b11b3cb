// A small JSON writer for the API's answers: objects, arrays, strings
// escaped, numbers in the C locale. Nothing is parsed: the API only answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace silotherm::web {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The key of the next value inside an object.
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view text);
    JsonWriter& Int(int64_t value);
    // Up to 15 significant digits, a decimal point; non-finite numbers are null.
    JsonWriter& Number(double value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A temperature: -999 (no value) is null.
    JsonWriter& Temperature(double value);

    const std::string& Text() const { return out_; }
    std::string Take() { return std::move(out_); }

private:
    void Separate();
    std::string out_;
    bool needComma_ = false;
};

// The text as a JSON string literal with its quotes; invalid UTF-8 bytes
// become U+FFFD, so the answer stays valid JSON whatever a name holds.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace silotherm::web
