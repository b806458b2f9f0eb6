/*
 * Builds the nodes of a value tree in memory and compares two trees. Each builder starts from a
 * default Value and sets the kind with just the members that kind uses, so the rest keep their
 * initial values. Containers given by value are moved in, and their children count as built. The
 * comparison reads children through the accessors, which may build pending ones, so it falls under
 * the rule that one value is not read from two threads at once.
 */
#include "engine/core/ron_value.hpp"

#include "engine/core/text.hpp"

namespace engine_core::ron {

Value Value::boolean_value(bool value) {
    Value v;
    v.kind = Kind::Bool;
    v.boolean = value;
    return v;
}

Value Value::integer(std::int64_t value) {
    Value v;
    v.kind = Kind::Integer;
    v.negative = value < 0;
    // Negating in unsigned arithmetic also covers the smallest value: -9223372036854775808 gives
    // the magnitude 9223372036854775808, where a signed negation would overflow.
    v.magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return v;
}

Value Value::unsigned_integer(std::uint64_t value) {
    Value v;
    v.kind = Kind::Integer;
    v.magnitude = value;
    return v;
}

Value Value::float32(float value) {
    Value v;
    v.kind = Kind::Float;
    // A float lives on as text alone; the writer and same_content use that text, never a binary
    // number.
    v.text = text::float_text_with_point(value);
    return v;
}

Value Value::string(std::string s) {
    Value v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
}

Value Value::character(char32_t c) {
    Value v;
    v.kind = Kind::Char;
    text::append_utf8(v.text, c);
    return v;
}

Value Value::ident(std::string name) {
    Value v;
    v.kind = Kind::Ident;
    v.name = std::move(name);
    return v;
}

Value Value::none() {
    Value v;
    v.kind = Kind::None;
    return v;
}

Value Value::some(Value inner) {
    Value v;
    v.kind = Kind::Some;
    // The writer takes element 0 of a Some without checking, so exactly one child must be present.
    v.items_.push_back(std::move(inner));
    return v;
}

Value Value::list(std::vector<Value> items) {
    Value v;
    v.kind = Kind::List;
    v.items_ = std::move(items);
    return v;
}

Value Value::map(std::vector<Entry> entries) {
    Value v;
    v.kind = Kind::Map;
    v.entries_ = std::move(entries);
    return v;
}

Value Value::tuple(std::string name, std::vector<Value> items) {
    Value v;
    v.kind = Kind::Tuple;
    v.name = std::move(name);
    v.items_ = std::move(items);
    return v;
}

Value Value::unit() { return tuple(std::string(), {}); }

Value Value::structure(std::string name, std::vector<Field> fields) {
    Value v;
    v.kind = Kind::Struct;
    v.name = std::move(name);
    v.fields_ = std::move(fields);
    return v;
}

bool same_content(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Kind::Bool: return a.boolean == b.boolean;
        case Kind::Integer:
            // The sign is ignored for a zero magnitude, so -0 equals 0; the source text is not
            // compared, so 0xFF equals 255.
            return a.too_large == b.too_large && a.magnitude == b.magnitude &&
                   (a.negative == b.negative || a.magnitude == 0);
        // Floats compare by spelling: "1.5" and "1.50" differ, while "NaN" equals "NaN".
        case Kind::Float:
        case Kind::String:
        case Kind::Char: return a.text == b.text;
        case Kind::Ident: return a.name == b.name;
        case Kind::None: return true;
        case Kind::Some:
        case Kind::List:
        case Kind::Tuple: {
            if (a.name != b.name) return false;
            const std::vector<Value>& x = a.items();
            const std::vector<Value>& y = b.items();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!same_content(x[i], y[i])) return false;
            }
            return true;
        }
        case Kind::Struct: {
            if (a.name != b.name) return false;
            const std::vector<Field>& x = a.fields();
            const std::vector<Field>& y = b.fields();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                // Fields are matched by position, so the same fields in another order make the
                // structs unequal.
                if (x[i].name != y[i].name || !same_content(x[i].value, y[i].value)) return false;
            }
            return true;
        }
        case Kind::Map: {
            const std::vector<Entry>& x = a.entries();
            const std::vector<Entry>& y = b.entries();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                // Entries too are matched in stored order, without looking up keys: {1: a, 2: b}
                // differs from {2: b, 1: a}.
                if (!same_content(x[i].key, y[i].key) || !same_content(x[i].value, y[i].value))
                    return false;
            }
            return true;
        }
    }
    return false;
}

}  // namespace engine_core::ron
