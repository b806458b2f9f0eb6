#pragma once
// The generic RON value tree: what the reader produces (with positions) and what the
// pretty writer consumes. Typed reading goes through ron_decode.hpp, writing through
// ron_write.hpp.
//
// Usage (building a value to write):
//   using namespace engine_core::ron;
//   Value scene = Value::structure("Scene", {
//       {"format", Value::integer(1)},
//       {"name", Value::string("morvane-2p")},
//       {"view", Value::none()},
//   });
//   Value layers = Value::list({Value::ident("Ground"), Value::ident("Cliffs")});
//   Value key = Value::tuple("Key", {Value::ident("Escape")});     // Key(Escape)
//   Value pair = Value::tuple("", {Value::integer(64), Value::integer(32)});  // (64, 32)

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/deferred_text.hpp"

namespace engine_core::ron {

/// 1-based line and column; columns count characters (Unicode scalars), not bytes.
struct Position {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    bool operator==(const Position&) const = default;
};

/// The extensions a `#![enable(...)]` attribute at the head of a text switches on.
struct Extensions {
    bool implicit_some = false;            // an optional may be given as its bare value
    bool unwrap_newtypes = false;          // a newtype struct may be given as its bare content
    bool unwrap_variant_newtypes = false;  // Variant(Inner(a: 1)) may be given as Variant(a: 1)
    bool explicit_struct_names = false;    // every struct must carry its name
    bool operator==(const Extensions&) const = default;
};

enum class Kind : std::uint8_t {
    Bool,
    Integer,  // decimal, 0x, 0o or 0b form, optional sign, `_` separators
    Float,    // decimal with a fraction or exponent, inf, NaN
    String,
    Char,
    Ident,    // a bare identifier: unit struct, unit enum variant
    None,     // None
    Some,     // Some(value): items holds the one value
    List,     // [a, b]
    Map,      // {k: v}
    Tuple,    // (a, b) or Name(a, b); `()` is an empty unnamed tuple (unit)
    Struct,   // (f: v) or Name(f: v)
};

struct Field;
struct Entry;
struct ValueParts;

/// One RON value. A plain tree: every node owns its children, except that a list,
/// map, tuple or struct read from a text spanning more than kDeferBytes keeps none
/// until they are asked for: items(), fields() and entries() build them then from the
/// text it was read from (ron_read.hpp also walks them one at a time, unkept). A copy
/// is a value of its own, with its own name, kind and children: it shares with the
/// original only that text, which never changes. Since asking builds the children,
/// one value must not be read from two threads at once; two copies may be.
struct Value {
    // Provided rather than defaulted: a new element (`emplace_back()`) is then
    // built from the member initialisers alone instead of being zero-filled first.
    // Defined below, where Field and Entry are complete.
    Value() noexcept;

    Kind kind = Kind::Tuple;
    Position begin;  // first character
    Position end;    // last character (the closing bracket of a compound)

    bool boolean = false;
    // Integer: sign and magnitude; too_large when the magnitude exceeds 64 bits.
    bool negative = false;
    bool too_large = false;
    std::uint64_t magnitude = 0;
    /// Ident: the identifier. Tuple/Struct: the name before `(`, or empty.
    std::string name;
    /// String/Char: the decoded UTF-8 text. Float: its text without `_` ("1.5", "-inf", "NaN").
    /// Integer: its source text without `_` ("0xFF", "-12"), which the writer keeps; empty
    /// for built integers, which are written in plain decimal.
    std::string text;

    /// The elements of a List or Tuple, the one value of a Some (empty for other kinds).
    const std::vector<Value>& items() const {
        if (deferred_) build();
        return items_;
    }
    /// The fields of a Struct (empty for other kinds).
    const std::vector<Field>& fields() const {
        if (deferred_) build();
        return fields_;
    }
    /// The entries of a Map (empty for other kinds).
    const std::vector<Entry>& entries() const {
        if (deferred_) build();
        return entries_;
    }

    // Builders for writing (positions stay at 1:1).
    static Value boolean_value(bool value);
    static Value integer(std::int64_t value);
    static Value unsigned_integer(std::uint64_t value);
    /// The shortest text that reads back as the same f32, with ".0" on whole numbers.
    static Value float32(float value);
    static Value string(std::string text);
    static Value character(char32_t c);
    static Value ident(std::string name);
    static Value none();
    static Value some(Value inner);
    static Value list(std::vector<Value> items);
    static Value map(std::vector<Entry> entries);
    /// `Name(a, b)`, or `(a, b)` for an empty name; `()` when both are empty.
    static Value tuple(std::string name, std::vector<Value> items);
    static Value unit();
    /// `Name(f: v, ...)`; the name may be empty.
    static Value structure(std::string name, std::vector<Field> fields);

  private:
    friend struct ValueParts;  // the reader's way in (ron_read.cpp)
    // Builds the children of a container read without them, once.
    void build() const;
    // The children, built on first use for a container read without them.
    mutable std::vector<Value> items_;    // List, Tuple, Some
    mutable std::vector<Field> fields_;   // Struct
    mutable std::vector<Entry> entries_;  // Map
    mutable deferred_text::State<Value> deferred_;
};

struct Entry {
    Value key;
    Value value;
};

struct Field {
    std::string name;
    Value value;
    Position begin{};  // the field name's first character
    Field() noexcept {}  // as for Value: no zero-fill before the initialisers
    Field(std::string n, Value v) : name(std::move(n)), value(std::move(v)) {}
};

inline Value::Value() noexcept {}

/// The product of reading one RON text.
struct Document {
    Extensions extensions;
    Value root;
};

/// True when two values are equal in content (positions and integer spelling ignored).
bool same_content(const Value& a, const Value& b);

}  // namespace engine_core::ron
