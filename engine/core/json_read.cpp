#include "engine/core/json_read.hpp"

#include <charconv>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "engine/core/float_parse.hpp"
#include "engine/core/text.hpp"

namespace engine_core::json {

const Value* Value::find(std::string_view key) const {
    for (const Member& m : members_) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

EngineError error_at(std::string_view message, Position at) {
    return EngineError(ErrorCode::InvalidArgument,
                       fmt::format("{} at line {} column {}", message, at.line, at.column))
        .with_file(std::string(), at.line);
}

// ---- parser ---------------------------------------------------------------

class Parser {
public:
    explicit Parser(std::string_view text)
        : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

    Result<Value> run() {
        Value root;
        skip_ws();
        if (!parse_value(root, 0)) return std::move(*error_);
        skip_ws();
        if (p_ != end_) return error_at("trailing characters", here());
        return root;
    }

private:
    // Position of the character at p_ (or one past the end).
    Position here() const { return position_of(p_); }
    // Valid for `at` at or just before p_: continuation bytes are counted as strings consume them.
    Position position_of(const char* at) const {
        const auto bytes = static_cast<std::size_t>(at - line_start_);
        return Position{line_, static_cast<std::uint32_t>(bytes - line_continuations_ + 1)};
    }
    // Position of the last consumed character.
    Position last() const { return p_ > begin_ ? position_of(p_ - 1) : position_of(p_); }

    bool fail(std::string_view message, Position at) {
        if (!error_) error_.emplace(error_at(message, at));
        return false;
    }

    void skip_ws() {
        while (p_ != end_) {
            const char c = *p_;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++p_;
            } else if (c == '\n') {
                ++p_;
                ++line_;
                line_start_ = p_;
                line_continuations_ = 0;
            } else {
                break;
            }
        }
    }

    bool parse_value(Value& out, std::size_t depth) {
        if (p_ == end_) return fail("EOF while parsing a value", here());
        out.begin_ = here();
        switch (*p_) {
            case '{': return parse_object(out, depth + 1);
            case '[': return parse_array(out, depth + 1);
            case '"':
                out.kind_ = Kind::String;
                if (!parse_string(out.text_)) return false;
                out.end_ = last();
                return true;
            case 't': return parse_literal(out, "true", Kind::Bool, true);
            case 'f': return parse_literal(out, "false", Kind::Bool, false);
            case 'n': return parse_literal(out, "null", Kind::Null, false);
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return parse_number(out);
                return fail("expected value", here());
        }
    }

    bool parse_literal(Value& out, std::string_view word, Kind kind, bool flag) {
        for (char c : word) {
            if (p_ == end_) return fail("EOF while parsing a value", here());
            if (*p_ != c) return fail("expected ident", here());
            ++p_;
        }
        out.kind_ = kind;
        out.bool_ = flag;
        out.end_ = last();
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool parse_number(Value& out) {
        const char* start = p_;
        bool integer = true;
        if (*p_ == '-') ++p_;
        if (p_ == end_) return fail("EOF while parsing a value", here());
        if (*p_ == '0') {
            ++p_;
            if (p_ != end_ && digit(*p_)) return fail("invalid number", here());
        } else if (digit(*p_)) {
            while (p_ != end_ && digit(*p_)) ++p_;
        } else {
            return fail("invalid number", here());
        }
        if (p_ != end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_) return fail("EOF while parsing a value", here());
            if (!digit(*p_)) return fail("invalid number", here());
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_) return fail("EOF while parsing a value", here());
            if (!digit(*p_)) return fail("invalid number", here());
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        out.kind_ = Kind::Number;
        out.integer_ = integer;
        out.text_.assign(start, p_);
        out.end_ = last();
        return true;
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool read_hex4(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ == end_) return fail("EOF while parsing a string", here());
            const int h = hex_value(*p_);
            if (h < 0) return fail("invalid escape", here());
            out = out * 16 + static_cast<std::uint32_t>(h);
            ++p_;
        }
        return true;
    }

    // p_ at the opening quote; leaves p_ after the closing quote.
    bool parse_string(std::string& out) {
        ++p_;
        out.clear();
        for (;;) {
            // Copy a run of plain ASCII in one go.
            const char* run = p_;
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p_;
            }
            out.append(run, p_);
            if (p_ == end_) return fail("EOF while parsing a string", here());
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string", here());
            if (c >= 0x80) {
                std::size_t pos = static_cast<std::size_t>(p_ - begin_);
                const std::string_view all(begin_, static_cast<std::size_t>(end_ - begin_));
                if (!text::decode_utf8(all, pos)) return fail("invalid unicode code point", here());
                out.append(p_, begin_ + pos);
                line_continuations_ += static_cast<std::size_t>(begin_ + pos - p_) - 1;
                p_ = begin_ + pos;
                continue;
            }
            // Escape.
            ++p_;
            if (p_ == end_) return fail("EOF while parsing a string", here());
            const char e = *p_++;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!read_hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape", last());
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                            return fail("unexpected end of hex escape", here());
                        }
                        p_ += 2;
                        std::uint32_t low = 0;
                        if (!read_hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape", last());
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    text::append_utf8(out, static_cast<char32_t>(cp));
                    break;
                }
                default: return fail("invalid escape", last());
            }
        }
    }

    bool parse_array(Value& out, std::size_t depth) {
        if (depth > kMaxDepth) return fail("recursion limit exceeded", here());
        out.kind_ = Kind::Array;
        ++p_;
        skip_ws();
        if (p_ != end_ && *p_ == ']') {
            out.end_ = here();
            ++p_;
            return true;
        }
        for (;;) {
            out.items_.emplace_back();
            if (!parse_value(out.items_.back(), depth)) return false;
            skip_ws();
            if (p_ == end_) return fail("EOF while parsing a list", here());
            if (*p_ == ',') {
                ++p_;
                skip_ws();
                if (p_ != end_ && *p_ == ']') return fail("trailing comma", here());
                continue;
            }
            if (*p_ == ']') {
                out.end_ = here();
                ++p_;
                return true;
            }
            return fail("expected `,` or `]`", here());
        }
    }

    bool parse_object(Value& out, std::size_t depth) {
        if (depth > kMaxDepth) return fail("recursion limit exceeded", here());
        out.kind_ = Kind::Object;
        ++p_;
        skip_ws();
        if (p_ != end_ && *p_ == '}') {
            out.end_ = here();
            ++p_;
            return true;
        }
        for (;;) {
            if (p_ == end_) return fail("EOF while parsing an object", here());
            if (*p_ != '"') return fail("key must be a string", here());
            Member& m = out.members_.emplace_back();
            if (!parse_string(m.key)) return false;
            m.key_end = last();
            skip_ws();
            if (p_ == end_) return fail("EOF while parsing an object", here());
            if (*p_ != ':') return fail("expected `:`", here());
            ++p_;
            skip_ws();
            if (!parse_value(m.value, depth)) return false;
            skip_ws();
            if (p_ == end_) return fail("EOF while parsing an object", here());
            if (*p_ == ',') {
                ++p_;
                skip_ws();
                if (p_ != end_ && *p_ == '}') return fail("trailing comma", here());
                continue;
            }
            if (*p_ == '}') {
                out.end_ = here();
                ++p_;
                return true;
            }
            return fail("expected `,` or `}`", here());
        }
    }

    const char* p_;
    const char* begin_;
    const char* end_;
    const char* line_start_ = p_;
    std::uint32_t line_ = 1;
    std::size_t line_continuations_ = 0;
    std::optional<EngineError> error_;
};

Result<Value> parse(std::string_view text) {
    try {
        return Parser(text).run();
    } catch (const std::bad_alloc&) {
        return EngineError(ErrorCode::InvalidArgument, "out of memory while parsing JSON");
    }
}

// ---- messages -------------------------------------------------------------

std::string describe(const Value& value) {
    switch (value.kind()) {
        case Kind::Null: return "null";
        case Kind::Bool: return value.boolean() ? "boolean `true`" : "boolean `false`";
        case Kind::Number:
            return value.is_integer() ? fmt::format("integer `{}`", value.text())
                                      : fmt::format("floating point `{}`", value.text());
        case Kind::String: return "string " + text::quoted(value.text());
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "null";
}

Position fault_position(const Value& value) {
    return (value.is_array() || value.is_object()) ? value.begin() : value.end();
}

EngineError invalid_type(const Value& found, std::string_view expected) {
    return error_at(fmt::format("invalid type: {}, expected {}", describe(found), expected), fault_position(found));
}

EngineError invalid_value(const Value& found, std::string_view expected) {
    return error_at(fmt::format("invalid value: {}, expected {}", describe(found), expected), fault_position(found));
}

EngineError invalid_length(const Value& container, std::size_t found, std::string_view expected) {
    return error_at(fmt::format("invalid length {}, expected {}", found, expected), container.end());
}

EngineError missing_field(const Value& object, std::string_view name) {
    return error_at(fmt::format("missing field `{}`", name), object.end());
}

EngineError duplicate_field(const Member& member) {
    return error_at(fmt::format("duplicate field `{}`", member.key), member.key_end);
}

std::string one_of(std::span<const std::string_view> names) {
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

EngineError unknown_field(const Member& member, std::span<const std::string_view> expected) {
    if (expected.empty()) {
        return error_at(fmt::format("unknown field `{}`, there are no fields", member.key), member.key_end);
    }
    return error_at(fmt::format("unknown field `{}`, expected {}", member.key, one_of(expected)), member.key_end);
}

EngineError unknown_variant(const Value& found, std::string_view name, std::span<const std::string_view> expected) {
    if (expected.empty()) {
        return error_at(fmt::format("unknown variant `{}`, there are no variants", name), fault_position(found));
    }
    return error_at(fmt::format("unknown variant `{}`, expected {}", name, one_of(expected)), fault_position(found));
}

// ---- typed access ---------------------------------------------------------

namespace {

// Parses an integer number's text; false when it does not fit 64 bits.
bool parse_u64(std::string_view digits, std::uint64_t& out) {
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

}  // namespace

Result<std::uint64_t> get_unsigned(const Value& value, std::uint64_t max, std::string_view expected) {
    if (!value.is_integer()) return invalid_type(value, expected);
    const std::string& t = value.text();
    if (t[0] == '-') {
        // "-0" is zero; any other negative integer is out of range.
        if (t == "-0") return std::uint64_t{0};
        return invalid_value(value, expected);
    }
    std::uint64_t v = 0;
    if (!parse_u64(t, v) || v > max) return invalid_value(value, expected);
    return v;
}

Result<std::int64_t> get_signed(const Value& value, std::int64_t min, std::int64_t max, std::string_view expected) {
    if (!value.is_integer()) return invalid_type(value, expected);
    const std::string& t = value.text();
    std::int64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || v < min || v > max) {
        return invalid_value(value, expected);
    }
    return v;
}

Result<float> get_f32(const Value& value, std::string_view expected) {
    if (!value.is_number()) return invalid_type(value, expected);
    const std::string& t = value.text();
    const std::optional<float> f = parse_f32(t);
    if (!f) return invalid_type(value, expected);
    return *f;
}

Result<bool> get_bool(const Value& value, std::string_view expected) {
    if (!value.is_bool()) return invalid_type(value, expected);
    return value.boolean();
}

Result<std::string> get_string(const Value& value, std::string_view expected) {
    if (!value.is_string()) return invalid_type(value, expected);
    return value.text();
}

Result<Fields> Fields::read(const Value& object, std::string_view expecting, std::span<const std::string_view> names,
                            Unknown unknown) {
    if (!object.is_object()) return invalid_type(object, expecting);
    Fields out;
    out.object_ = &object;
    out.names_ = names;
    out.values_.assign(names.size(), nullptr);
    const auto& members = object.members();
    for (std::size_t m = 0; m < members.size(); ++m) {
        const Member& member = members[m];
        std::size_t index = names.size();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == member.key) {
                index = i;
                break;
            }
        }
        if (index == names.size()) {
            if (unknown == Unknown::Refuse) return unknown_field(member, names);
            continue;
        }
        if (out.values_[index] != nullptr) return duplicate_field(member);
        out.values_[index] = &member.value;
    }
    return out;
}

const Value* Fields::find(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return values_[i];
    }
    return nullptr;
}

Result<std::reference_wrapper<const Value>> Fields::require(std::string_view name) const {
    const Value* v = find(name);
    if (v == nullptr) return missing_field(*object_, name);
    return std::cref(*v);
}

std::string_view Fields::first_missing() const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (values_[i] == nullptr) return names_[i];
    }
    return {};
}

}  // namespace engine_core::json
