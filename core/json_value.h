// A small JSON reader for the files g00kit writes and reads back (the cut
// sidecar). Numbers must be integers that fit 64 bits; that is all our files
// hold, and a fraction or an exponent is refused rather than rounded.
#pragma once

#include <cstdint>
#include <string>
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
// with a short description, naming the byte offset, in `error`.
bool ParseJson(const std::string& text, JsonValue* value, std::string* error);
