// JSON read into a plain tree, for the files g00kit writes and reads back
// (the cut sidecar), through nlohmann's reader. Numbers must be integers
// that fit 64 bits; that is all our files hold, and a fraction or an
// exponent is refused rather than rounded. A name given twice in one object
// is refused too, and a UTF-8 byte order mark before the text is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t number = 0;
    std::string text;                 // String: UTF-8
    std::vector<JsonValue> items;     // Array
    std::vector<JsonMember> members;  // Object, in file order

    // The member `name` of an object, or null when there is none (or this
    // is not an object).
    const JsonValue* Find(const std::string& name) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// Parses the whole of `text` (white space around the value allowed). False
// with a short description, naming the byte offset, in `error`. The tree may
// take at most `budget` bytes (its records and their texts, counted as
// they are made, the lists' room included), so that a hostile text is
// refused before it takes more.
bool ParseJson(std::string_view text, JsonValue* value, std::string* error, std::size_t budget);
