#include "core/json_value.h"

#include <utility>

namespace {

// Nesting deeper than this is refused: our files go four levels deep, and a
// hostile file must not exhaust the stack.
constexpr int kMaxDepth = 64;

struct Parser {
    const std::string& text;
    std::size_t at = 0;
    std::string* error;

    bool Fail(const std::string& what) {
        *error = what + " at byte " + std::to_string(at);
        return false;
    }

    void SkipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }

    bool Literal(const char* word) {
        std::size_t length = std::char_traits<char>::length(word);
        if (text.compare(at, length, word) != 0) return Fail("unknown word");
        at += length;
        return true;
    }

    static void AppendUtf8(std::string* out, std::uint32_t point) {
        if (point < 0x80) {
            *out += static_cast<char>(point);
        } else if (point < 0x800) {
            *out += static_cast<char>(0xC0 | (point >> 6));
            *out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            *out += static_cast<char>(0xE0 | (point >> 12));
            *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (point >> 18));
            *out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    bool Hex4(std::uint32_t* value) {
        if (text.size() - at < 4) return Fail("short \\u escape");
        *value = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[at++];
            std::uint32_t digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return Fail("bad \\u escape");
            }
            *value = *value * 16 + digit;
        }
        return true;
    }

    bool String(std::string* out) {
        ++at;  // the opening quote
        out->clear();
        for (;;) {
            if (at >= text.size()) return Fail("unterminated string");
            auto c = static_cast<unsigned char>(text[at]);
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20) return Fail("control character in a string");
            if (c != '\\') {
                *out += static_cast<char>(c);
                ++at;
                continue;
            }
            if (++at >= text.size()) return Fail("unterminated string");
            char e = text[at++];
            switch (e) {
                case '"': *out += '"'; break;
                case '\\': *out += '\\'; break;
                case '/': *out += '/'; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'n': *out += '\n'; break;
                case 'r': *out += '\r'; break;
                case 't': *out += '\t'; break;
                case 'u': {
                    std::uint32_t point = 0;
                    if (!Hex4(&point)) return false;
                    if (point >= 0xD800 && point <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (text.compare(at, 2, "\\u") != 0) return Fail("lone surrogate");
                        at += 2;
                        if (!Hex4(&low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return Fail("lone surrogate");
                        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
                    } else if (point >= 0xDC00 && point <= 0xDFFF) {
                        return Fail("lone surrogate");
                    }
                    AppendUtf8(out, point);
                    break;
                }
                default: return Fail("unknown escape");
            }
        }
    }

    bool Number(std::int64_t* out) {
        bool negative = text[at] == '-';
        if (negative) ++at;
        if (at >= text.size() || text[at] < '0' || text[at] > '9') return Fail("bad number");
        if (text[at] == '0' && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9') {
            return Fail("leading zero");
        }
        // Gathered as a negative value, whose range is the larger one.
        std::int64_t value = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            int digit = text[at] - '0';
            if (value < (INT64_MIN + digit) / 10) return Fail("number out of range");
            value = value * 10 - digit;
        }
        if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E')) {
            return Fail("not an integer");
        }
        if (!negative) {
            if (value == INT64_MIN) return Fail("number out of range");
            value = -value;
        }
        *out = value;
        return true;
    }

    bool Value(JsonValue* value, int depth) {
        if (depth > kMaxDepth) return Fail("nested too deeply");
        SkipSpace();
        if (at >= text.size()) return Fail("value expected");
        *value = JsonValue{};
        char c = text[at];
        if (c == 'n') return Literal("null");
        if (c == 't' || c == 'f') {
            value->kind = JsonValue::Kind::Bool;
            value->boolean = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        if (c == '"') {
            value->kind = JsonValue::Kind::String;
            return String(&value->text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            value->kind = JsonValue::Kind::Number;
            return Number(&value->number);
        }
        if (c == '[') {
            value->kind = JsonValue::Kind::Array;
            ++at;
            SkipSpace();
            if (at < text.size() && text[at] == ']') {
                ++at;
                return true;
            }
            for (;;) {
                value->items.emplace_back();
                if (!Value(&value->items.back(), depth + 1)) return false;
                SkipSpace();
                if (at < text.size() && text[at] == ',') {
                    ++at;
                } else if (at < text.size() && text[at] == ']') {
                    ++at;
                    return true;
                } else {
                    return Fail("',' or ']' expected");
                }
            }
        }
        if (c == '{') {
            value->kind = JsonValue::Kind::Object;
            ++at;
            SkipSpace();
            if (at < text.size() && text[at] == '}') {
                ++at;
                return true;
            }
            for (;;) {
                SkipSpace();
                if (at >= text.size() || text[at] != '"') return Fail("member name expected");
                std::string name;
                if (!String(&name)) return false;
                SkipSpace();
                if (at >= text.size() || text[at] != ':') return Fail("':' expected");
                ++at;
                value->members.push_back(JsonMember{std::move(name), JsonValue{}});
                if (!Value(&value->members.back().value, depth + 1)) return false;
                SkipSpace();
                if (at < text.size() && text[at] == ',') {
                    ++at;
                } else if (at < text.size() && text[at] == '}') {
                    ++at;
                    return true;
                } else {
                    return Fail("',' or '}' expected");
                }
            }
        }
        return Fail("value expected");
    }
};

}  // namespace

const JsonValue* JsonValue::Find(const std::string& name) const {
    if (kind != Kind::Object) return nullptr;
    for (const JsonMember& member : members) {
        if (member.name == name) return &member.value;
    }
    return nullptr;
}

bool ParseJson(const std::string& text, JsonValue* value, std::string* error) {
    Parser parser{text, 0, error};
    if (!parser.Value(value, 0)) return false;
    parser.SkipSpace();
    if (parser.at != text.size()) return parser.Fail("text behind the value");
    return true;
}
