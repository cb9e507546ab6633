// Test helper: a small strict JSON parser, so that tests can read the json format back field by field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonMember;

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;                 // a string, decoded to UTF-8
    std::vector<JsonValue> items;     // an array
    std::vector<JsonMember> members;  // an object, in the order written

    // Returns the member named key of an object (nullptr when missing).
    const JsonValue* get(std::string_view key) const;
    // Returns the keys of an object in order.
    std::vector<std::string> keys() const;
};

// One member of an object.
struct JsonMember {
    std::string key;
    JsonValue value;
};

// Parses one JSON text; empty when it is not valid JSON (or has anything but blanks after it).
std::optional<JsonValue> parseJson(std::string_view text);
