#pragma once
// Typed reading of a RON value tree. Every error is a RON error (see ron_read.hpp):
// EngineError(INVALID_ARGUMENT, "L:C: description").
//
// Usage (a struct with a refuse-unknown policy, fields in any order):
//   ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
//   const ron::Decoder d(doc.extensions);
//   static constexpr std::string_view kFields[] = {"format", "name", "view"};
//   ENGINE_TRY_ASSIGN(ron::Fields f, d.fields(doc.root, "Scene", kFields, ron::Unknown::Refuse));
//   ENGINE_TRY_ASSIGN(const ron::Value& format_v, f.require("format"));
//   ENGINE_TRY_ASSIGN(std::uint32_t format, d.integer<std::uint32_t>(format_v));
//   if (const ron::Value* view = f.find("view")) {            // absent field: nullptr
//       ENGINE_TRY_ASSIGN(const ron::Value* inner, d.option(*view));   // None: nullptr
//   }
//   ENGINE_TRY_ASSIGN(std::size_t kind, d.unit_variant(v, "GridKind", kGridKindNames));
//   ENGINE_TRY_ASSIGN(ron::Variant input, d.variant(v, "RawInput", kInputNames));
//   ENGINE_TRY_ASSIGN(const ron::Value& payload, d.newtype_payload(input));   // Key(Escape)
//   ENGINE_TRY_ASSIGN(ron::Fields axis, d.variant_fields(input, kAxisFields, ron::Unknown::Skip));
//
// Messages: "Unexpected field named `f` in `S`, expected one of `a`, `b`, or `c` instead",
// "Unexpected missing field named `f` in `S`", "Unexpected duplicate field named `f` in `S`",
// "Unexpected variant named `v` in enum `E`, expected either `a` or `b` instead",
// "Expected struct `S` but found `T`", "Expected opening `(` for struct `S`",
// "Expected opening `[`", "Expected integer", "Integer is out of bounds", ...

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/ron_read.hpp"
#include "engine/core/ron_value.hpp"

namespace engine_core::ron {

/// What a struct does with a field name it does not define.
enum class Unknown : std::uint8_t { Refuse, Skip };

/// "expected one of `a`, `b`, or `c` instead", "expected either `a` or `b` instead",
/// "expected `a` instead"; `none_text` ("there are no fields") for an empty list.
std::string expected_list(std::span<const std::string_view> names, std::string_view none_text);

/// How a found value is named in mismatch messages ("an integer", "a string", ...).
std::string describe(const Value& value);

/// "Expected <expected> but found <describe(found)> instead" at the value.
EngineError mismatch(const Value& found, std::string_view expected);

/// The fields of one struct, sorted out by name in one pass in file order.
class Fields {
public:
    /// The field's value, or nullptr when it was not given.
    const Value* find(std::string_view name) const;
    /// The field's value, or "Unexpected missing field named `f` in `S`" at the `)`.
    Result<std::reference_wrapper<const Value>> require(std::string_view name) const;
    /// The struct node itself.
    const Value& node() const { return *node_; }
    std::string_view struct_name() const { return struct_name_; }

private:
    friend class Decoder;
    const Value* node_ = nullptr;
    std::string struct_name_;
    std::span<const std::string_view> names_;
    std::vector<const Value*> values_;
};

/// An enum value: the index of its variant and the node that names it (an Ident for
/// a unit variant, a named Tuple or Struct for one with a payload).
struct Variant {
    std::size_t index = 0;
    std::string_view name;
    const Value* node = nullptr;
    std::shared_ptr<const Value> unwrapped;  // internal: unwrap_variant_newtypes payload
    bool has_payload() const { return node->kind != Kind::Ident; }
};

class Decoder {
public:
    explicit Decoder(Extensions extensions = {}) : ext_(extensions) {}
    const Extensions& extensions() const { return ext_; }

    Result<std::uint64_t> unsigned_integer(const Value& v, std::uint64_t max) const;
    Result<std::int64_t> signed_integer(const Value& v, std::int64_t min, std::int64_t max) const;

    /// An integer literal in range: u8/u16/u32/u64/i32/i64...
    template <typename Int>
    Result<Int> integer(const Value& v) const {
        if constexpr (std::is_signed_v<Int>) {
            ENGINE_TRY_ASSIGN(std::int64_t x,
                              signed_integer(v, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
            return static_cast<Int>(x);
        } else {
            ENGINE_TRY_ASSIGN(std::uint64_t x, unsigned_integer(v, std::numeric_limits<Int>::max()));
            return static_cast<Int>(x);
        }
    }

    /// A float (or integer) literal, rounded straight from its text to f32.
    Result<float> f32(const Value& v) const;
    Result<bool> boolean(const Value& v) const;
    Result<std::string> string(const Value& v) const;
    Result<char32_t> character(const Value& v) const;

    /// None gives nullptr; Some(x) gives x; with implicit_some any other value is itself.
    Result<const Value*> option(const Value& v) const;
    /// The elements of a `[...]` list.
    Result<std::span<const Value>> list(const Value& v) const;
    /// Each element of a `[...]` list handed to `visit` in order, stopping at its first
    /// error; a long list is read one element at a time without keeping them.
    Result<void> each_element(const Value& v,
                              const std::function<Result<void>(const Value&)>& visit) const;
    /// The entries of a `{...}` map.
    Result<std::span<const Entry>> map(const Value& v) const;
    /// The elements of an unnamed tuple of exactly `arity` elements.
    Result<std::span<const Value>> tuple(const Value& v, std::size_t arity) const;
    /// A tuple struct `Name(a, b)` / `(a, b)` of exactly `arity` elements (a trailing
    /// comma is fine). With unwrap_newtypes a one-element struct may be its bare value.
    Result<std::span<const Value>> tuple_struct(const Value& v, std::string_view name, std::size_t arity) const;
    /// A newtype struct `Name(x)`, `(x)`, `Name(x,)`: the content.
    Result<std::reference_wrapper<const Value>> newtype_struct(const Value& v, std::string_view name) const;
    /// A unit struct `Name` or `()`.
    Result<void> unit_struct(const Value& v, std::string_view name) const;
    /// `()`.
    Result<void> unit(const Value& v) const;

    /// A struct `Name(f: v, ...)` or `(f: v, ...)` (`()`/`Name()` when it has no fields
    /// given). A written name must be `name`; duplicates are refused; unknown names are
    /// refused or skipped by `unknown`. `names` must outlive the Fields.
    Result<Fields> fields(const Value& v, std::string_view name, std::span<const std::string_view> names,
                          Unknown unknown) const;

    /// A bare unit variant: the index of its name in `variants`.
    Result<std::size_t> unit_variant(const Value& v, std::string_view enum_name,
                                     std::span<const std::string_view> variants) const;
    /// Any variant, bare or with a payload.
    Result<Variant> variant(const Value& v, std::string_view enum_name,
                            std::span<const std::string_view> variants) const;
    /// The payload of a newtype variant `V(x)`.
    Result<std::reference_wrapper<const Value>> newtype_payload(const Variant& variant) const;
    /// The elements of a tuple variant `V(a, b)` of exactly `arity` elements.
    Result<std::span<const Value>> tuple_payload(const Variant& variant, std::size_t arity) const;
    /// The fields of a struct variant `V(f: v, ...)`, named after the variant in messages.
    Result<Fields> variant_fields(const Variant& variant, std::span<const std::string_view> names,
                                  Unknown unknown) const;

private:
    Result<Fields> read_fields(const Value& v, std::string_view name, std::span<const std::string_view> names,
                               Unknown unknown, bool name_checked) const;
    Result<void> check_name(const Value& v, std::string_view name) const;
    Extensions ext_;
};

}  // namespace engine_core::ron
