#include "core/json_value.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "core/json_string.h"

namespace {

// Nesting deeper than this is refused: our files go four levels deep, and a
// hostile file must not exhaust the stack.
constexpr std::size_t kMaxDepth = 64;

// The text as nlohmann's lexer reads it, one character at a time, keeping
// the furthest byte read: the place our own refusals name.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at;
    const char** furthest;

    reference operator*() const { return *at; }
    CountingIterator& operator++() {
        ++at;
        if (at > *furthest) *furthest = at;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at == other.at; }
    bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

// Builds the tree from nlohmann's events, refusing what our files never
// hold: fractions and exponents, integers beyond 64 bits, a name twice in
// one object, deep nesting, and more tree than `budget` bytes.
class TreeBuilder {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    TreeBuilder(JsonValue* root, const char* begin, const char** furthest, std::size_t budget, std::string* error)
        : root_(root), begin_(begin), furthest_(furthest), budget_(budget), error_(error) {}

    bool null() { return Place(JsonValue::Kind::Null) != nullptr; }
    bool boolean(bool value) {
        JsonValue* placed = Place(JsonValue::Kind::Bool);
        if (placed != nullptr) placed->boolean = value;
        return placed != nullptr;
    }
    bool number_integer(std::int64_t value) {
        JsonValue* placed = Place(JsonValue::Kind::Number);
        if (placed != nullptr) placed->number = value;
        return placed != nullptr;
    }
    bool number_unsigned(std::uint64_t value) {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return FailAtToken("number out of range", std::to_string(value));
        }
        return number_integer(static_cast<std::int64_t>(value));
    }
    bool number_float(double, const std::string& token) {
        // An integer too long for 64 bits comes here as well.
        return FailAtToken(token.find_first_of(".eE") == std::string::npos ? "number out of range" : "not an integer",
                           token);
    }
    bool string(std::string& value) {
        if (!Spend(value.size())) return false;
        JsonValue* placed = Place(JsonValue::Kind::String);
        if (placed != nullptr) placed->text = std::move(value);
        return placed != nullptr;
    }
    bool binary(binary_t&) { return Fail("binary value"); }
    bool start_object(std::size_t) { return Open(JsonValue::Kind::Object); }
    bool key(std::string& name) {
        if (!Grow(&stack_.back()->members) || !Spend(name.size())) return false;
        stack_.back()->members.push_back(JsonMember{std::move(name), JsonValue{}});
        return true;
    }
    bool end_object() {
        // Each name once: a second value would be taken or dropped silently.
        const std::vector<JsonMember>& members = stack_.back()->members;
        std::vector<const std::string*> names;
        names.reserve(members.size());
        for (const JsonMember& member : members) names.push_back(&member.name);
        std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        auto twice = std::adjacent_find(names.begin(), names.end(),
                                        [](const std::string* a, const std::string* b) { return *a == *b; });
        // The name is the file's: shown as JSON writes it, every control escaped.
        if (twice != names.end()) return Fail(JsonString(**twice) + " given twice in the object that ends");
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return Open(JsonValue::Kind::Array); }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& exception) {
        if (!error_->empty()) return false;  // one of our own refusals stopped the parse
        // "[json.exception.parse_error.101] parse error at line 1, column 19: what", shown as
        // "what at byte N", N the byte at which the reader found it (the
        // position counts the bytes read).
        std::string what = exception.what();
        std::size_t column = what.find(", column ");
        std::size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
        if (colon != std::string::npos) what = what.substr(colon + 2);
        // The bytes read are left out: they are the file's, whatever it holds.
        std::size_t lastRead = what.find("; last read: '");
        if (lastRead != std::string::npos) {
            std::size_t expected = what.rfind("'; expected");
            what = what.substr(0, lastRead) +
                   (expected != std::string::npos && expected > lastRead ? what.substr(expected + 1) : "");
        }
        return FailAt(what, position > 0 ? position - 1 : 0);
    }

private:
    // The bytes the lexer has read.
    std::size_t Read() const { return static_cast<std::size_t>(*furthest_ - begin_); }

    bool FailAt(const std::string& what, std::size_t at) {
        *error_ = what + " at byte " + std::to_string(at);
        return false;
    }

    bool Fail(const std::string& what) { return FailAt(what, Read() > 0 ? Read() - 1 : 0); }

    // At the start of the number `token` just read (the lexer may have read
    // a byte past it).
    bool FailAtToken(const std::string& what, const std::string& token) {
        std::size_t at = std::string_view(begin_, Read()).rfind(token);
        return at == std::string_view::npos ? Fail(what) : FailAt(what, at);
    }

    bool Spend(std::size_t bytes) {
        if (bytes > budget_) return Fail("the JSON needs more memory than its size allows");
        budget_ -= bytes;
        return true;
    }

    // Room for one more record in `list`, its growth paid for first.
    template <typename T>
    bool Grow(std::vector<T>* list) {
        if (list->size() < list->capacity()) return true;
        std::size_t more = std::max<std::size_t>(4, list->capacity());
        if (!Spend(more * sizeof(T))) return false;
        list->reserve(list->capacity() + more);
        return true;
    }

    // A new value where the parse stands: the root, the next item of the
    // open array, or the value of the open object's last name.
    JsonValue* Place(JsonValue::Kind kind) {
        JsonValue* value = nullptr;
        if (stack_.empty()) {
            value = root_;
        } else if (stack_.back()->kind == JsonValue::Kind::Array) {
            if (!Grow(&stack_.back()->items)) return nullptr;
            value = &stack_.back()->items.emplace_back();
        } else {
            value = &stack_.back()->members.back().value;
        }
        value->kind = kind;
        return value;
    }

    bool Open(JsonValue::Kind kind) {
        if (stack_.size() >= kMaxDepth) return Fail("nested too deeply");
        JsonValue* value = Place(kind);
        if (value == nullptr) return false;
        stack_.push_back(value);
        return true;
    }

    JsonValue* root_;
    const char* begin_;
    const char** furthest_;
    std::size_t budget_;
    std::string* error_;
    // The open arrays and objects. Only the innermost grows, so the
    // pointers to the outer ones stay valid.
    std::vector<JsonValue*> stack_;
};

}  // namespace

const JsonValue* JsonValue::Find(const std::string& name) const {
    if (kind != Kind::Object) return nullptr;
    for (const JsonMember& member : members) {
        if (member.name == name) return &member.value;
    }
    return nullptr;
}

bool ParseJson(std::string_view text, JsonValue* value, std::string* error, std::size_t budget) {
    *value = JsonValue{};
    error->clear();
    const char* begin = text.data();
    const char* furthest = begin;
    TreeBuilder builder(value, begin, &furthest, budget, error);
    CountingIterator first{begin, &furthest};
    CountingIterator last{begin + text.size(), &furthest};
    // A byte order mark before the text is passed over by the lexer.
    bool read = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true);
    if (!read && error->empty()) *error = "not JSON";
    return read;
}
