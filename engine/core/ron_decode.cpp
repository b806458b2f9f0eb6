/*
 * Checks the nodes of a parsed RON tree against the shape a caller expects and hands back plain
 * values, or references and spans into the tree. Structs pass through read_fields, which sorts
 * field values into slots parallel to the caller's name list; Fields then looks them up by name.
 * Enums start at variant, whose result is passed to one of the payload readers. A Decoder holds
 * just the document's extensions, so calls do not affect one another through it, but the tree must
 * outlive the references taken from it.
 */
#include "engine/core/ron_decode.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/float_parse.hpp"
#include "engine/core/text.hpp"

namespace engine_core::ron {

std::string expected_list(std::span<const std::string_view> names, std::string_view none_text) {
    if (names.empty()) return std::string(none_text);
    if (names.size() == 1) return fmt::format("expected `{}` instead", names[0]);
    if (names.size() == 2) return fmt::format("expected either `{}` or `{}` instead", names[0], names[1]);
    std::string out = "expected one of ";
    // The loop stops before the last name, which takes the "or" instead: for a, b, c it writes
    // "`a`, `b`, " and the lines below add "or `c` instead".
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        out += '`';
        out += names[i];
        out += "`, ";
    }
    out += "or `";
    out += names.back();
    out += "` instead";
    return out;
}

std::string describe(const Value& v) {
    switch (v.kind) {
        case Kind::Bool: return v.boolean ? "the boolean `true`" : "the boolean `false`";
        case Kind::Integer: return "an integer";
        case Kind::Float: return "a float";
        case Kind::String: return "a string";
        case Kind::Char: return "a char";
        case Kind::Ident: return fmt::format("the identifier `{}`", v.name);
        case Kind::None: return "`None`";
        case Kind::Some: return "`Some(..)`";
        case Kind::List: return "a list";
        case Kind::Map: return "a map";
        case Kind::Tuple:
            // A name wins over the child count, so `Name()` is described as `Name(..)` and just
            // the nameless `()` as the unit value.
            if (!v.name.empty()) return fmt::format("`{}(..)`", v.name);
            return child_count(v) == 0 ? "the unit value" : "a tuple";
        case Kind::Struct:
            return v.name.empty() ? std::string("a struct") : fmt::format("the struct `{}`", v.name);
    }
    return "a value";
}

EngineError mismatch(const Value& found, std::string_view expected) {
    return error_at(found.begin, fmt::format("Expected {} but found {} instead", expected, describe(found)));
}

namespace {

std::string element_count(std::size_t n) {
    if (n == 0) return "zero elements";
    if (n == 1) return "one element";
    return fmt::format("{} elements", n);
}

// Reported at the end of the value, where the count is known, whereas mismatch points at its
// beginning.
EngineError wrong_length(const Value& v, std::string_view expected, std::size_t found) {
    return error_at(v.end, fmt::format("Expected {} but found {}", expected, element_count(found)));
}

// An absent name gives names.size(), so callers must compare the result with the size before they
// index with it.
std::size_t index_of(std::span<const std::string_view> names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return names.size();
}

// The position just after a Tuple/Struct's name (where its `(` stands, give or take blanks).
Position after_name(const Value& v) {
    // Columns advance by characters, not bytes, and the name stays on one line: `Iso(1)` starting
    // at column 5 gives column 8.
    return Position{v.begin.line, v.begin.column + static_cast<std::uint32_t>(text::utf8_length(v.name))};
}

}  // namespace

// ---- Fields ----------------------------------------------------------------

const Value* Fields::find(std::string_view name) const {
    // The slot index is shared by names_ and values_. A name that was not in the list given to the
    // Decoder also yields nullptr, so a misspelt lookup looks just like an absent field.
    const std::size_t i = index_of(names_, name);
    return i < names_.size() ? values_[i] : nullptr;
}

Result<std::reference_wrapper<const Value>> Fields::require(std::string_view name) const {
    const Value* v = find(name);
    if (v == nullptr) {
        return error_at(node_->end, fmt::format("Unexpected missing field named `{}` in `{}`", name, struct_name_));
    }
    return std::cref(*v);
}

// ---- Decoder ---------------------------------------------------------------

Result<std::uint64_t> Decoder::unsigned_integer(const Value& v, std::uint64_t max) const {
    if (v.kind != Kind::Integer) return error_at(v.begin, "Expected integer");
    // A minus sign is refused unless the magnitude is zero, so `-0` reads as 0. With a max of 255,
    // 255 passes and 256 is out of bounds.
    if (v.too_large || (v.negative && v.magnitude != 0) || v.magnitude > max) {
        return error_at(v.begin, "Integer is out of bounds");
    }
    return v.magnitude;
}

Result<std::int64_t> Decoder::signed_integer(const Value& v, std::int64_t min, std::int64_t max) const {
    if (v.kind != Kind::Integer) return error_at(v.begin, "Expected integer");
    if (v.too_large) return error_at(v.begin, "Integer is out of bounds");
    if (v.negative) {
        // The subtraction is done unsigned because negating the lowest int64 as a signed number
        // would overflow. A min of -128 gives a limit of 128, so -128 passes and -129 does not.
        // This needs min to be zero or below.
        const std::uint64_t limit = std::uint64_t{0} - static_cast<std::uint64_t>(min);
        if (v.magnitude > limit) return error_at(v.begin, "Integer is out of bounds");
        // Wraps to the two's complement pattern of the negative number, which also works for a
        // magnitude of 2^63, the lowest int64.
        return static_cast<std::int64_t>(std::uint64_t{0} - v.magnitude);
    }
    if (v.magnitude > static_cast<std::uint64_t>(max)) return error_at(v.begin, "Integer is out of bounds");
    return static_cast<std::int64_t>(v.magnitude);
}

Result<float> Decoder::f32(const Value& v) const {
    if (v.kind == Kind::Integer) {
        if (v.too_large) return error_at(v.begin, "Integer is out of bounds");
        // Integers beyond 24 significant bits may be rounded: 16777217 becomes 16777216. The sign
        // is applied afterwards, so `-0` becomes negative zero.
        const float f = static_cast<float>(v.magnitude);
        return v.negative ? -f : f;
    }
    if (v.kind != Kind::Float) return error_at(v.begin, "Expected float");
    const std::string& t = v.text;
    // The sign is split off just to recognise the words `inf` and `NaN`; parse_f32 below still
    // receives the whole text with its sign.
    const bool negative = !t.empty() && t[0] == '-';
    const std::string_view body = negative ? std::string_view(t).substr(1) : std::string_view(t);
    if (body == "inf") return negative ? -INFINITY : INFINITY;
    if (body == "NaN") return negative ? -NAN : NAN;
    const std::optional<float> f = parse_f32(t);
    if (!f) return error_at(v.begin, "Expected float");
    return *f;
}

Result<bool> Decoder::boolean(const Value& v) const {
    if (v.kind != Kind::Bool) return error_at(v.begin, "Expected boolean");
    return v.boolean;
}

Result<std::string> Decoder::string(const Value& v) const {
    if (v.kind != Kind::String) return error_at(v.begin, "Expected string");
    return v.text;
}

Result<char32_t> Decoder::character(const Value& v) const {
    if (v.kind != Kind::Char) return error_at(v.begin, "Expected char");
    std::size_t pos = 0;
    const auto cp = text::decode_utf8(v.text, pos);
    // Decoding moves pos past one code point. If text remains after it, the value holds more than
    // a single character and is refused.
    if (!cp || pos != v.text.size()) return error_at(v.begin, "Expected char");
    return *cp;
}

// A null pointer inside a successful Result means None, so callers must test the Result first and
// the pointer second. None is tested before implicit_some, so it stays None under that extension
// too.
Result<const Value*> Decoder::option(const Value& v) const {
    if (v.kind == Kind::None) return static_cast<const Value*>(nullptr);
    if (v.kind == Kind::Some) return &v.items()[0];
    if (ext_.implicit_some) return &v;
    return error_at(v.begin, "Expected option");
}

Result<std::span<const Value>> Decoder::list(const Value& v) const {
    if (v.kind != Kind::List) return error_at(v.begin, "Expected opening `[`");
    // The span borrows from the node and is valid no longer than the node's items are.
    return std::span<const Value>(v.items());
}

// As elements need not be kept after their visit, the callback should copy what it needs rather
// than store an element's address.
Result<void> Decoder::each_element(const Value& v,
                                   const std::function<Result<void>(const Value&)>& visit) const {
    if (v.kind != Kind::List) return error_at(v.begin, "Expected opening `[`");
    return each_item(v, visit);
}

// Repeated keys are not looked for here; the caller sees the entries as the node holds them.
Result<std::span<const Entry>> Decoder::map(const Value& v) const {
    if (v.kind != Kind::Map) return error_at(v.begin, "Expected opening `{`");
    return std::span<const Entry>(v.entries());
}

Result<std::span<const Value>> Decoder::tuple(const Value& v, std::size_t arity) const {
    const std::string expected = fmt::format("a tuple of size {}", arity);
    // The shape is settled before the count: `Name(1, 2)` is refused as a mismatch at its start,
    // while `(1, 2, 3)` read with arity 2 fails at its end.
    if (v.kind != Kind::Tuple || !v.name.empty()) return mismatch(v, expected);
    if (const std::size_t n = child_count(v); n != arity) return wrong_length(v, expected, n);
    return std::span<const Value>(v.items());
}

// An omitted name is accepted unless explicit_struct_names demands one; a written name must match
// in either case.
Result<void> Decoder::check_name(const Value& v, std::string_view name) const {
    if (v.name.empty()) {
        if (ext_.explicit_struct_names) {
            return error_at(v.begin, fmt::format("Expected the explicit struct name `{}`, but none was found", name));
        }
        return {};
    }
    if (v.name != name) return error_at(v.begin, fmt::format("Expected struct `{}` but found `{}`", name, v.name));
    return {};
}

Result<std::span<const Value>> Decoder::tuple_struct(const Value& v, std::string_view name, std::size_t arity) const {
    if (v.kind != Kind::Tuple) {
        // The bare value stands for its own wrapper, so the result is a span of one that points at
        // v itself rather than at a child.
        if (ext_.unwrap_newtypes && arity == 1) return std::span<const Value>(&v, 1);
        // A struct with the wrong name reports that name first; with the right name, or none where
        // that is allowed, the error is about the shape.
        if (v.kind == Kind::Struct) ENGINE_TRY(check_name(v, name));
        return mismatch(v, fmt::format("tuple struct {}", name));
    }
    const std::size_t count = child_count(v);
    // A nameless tuple whose count is not one cannot be the wrapper's parentheses, so it is taken
    // as the content: `(1, 2)` is a newtype around a pair. `(7)` has one child, so it goes on
    // below and yields 7.
    if (ext_.unwrap_newtypes && arity == 1 && v.name.empty() && count != 1) {
        return std::span<const Value>(&v, 1);
    }
    ENGINE_TRY(check_name(v, name));
    if (count != arity) {
        return wrong_length(v, fmt::format("tuple struct {} with {}", name, element_count(arity)), count);
    }
    return std::span<const Value>(v.items());
}

Result<std::reference_wrapper<const Value>> Decoder::newtype_struct(const Value& v, std::string_view name) const {
    ENGINE_TRY_ASSIGN(auto items, tuple_struct(v, name, 1));
    // Index 0 exists because a successful call with arity 1 returns exactly one element. Under
    // unwrap_newtypes the reference may be to v itself.
    return std::cref(items[0]);
}

Result<void> Decoder::unit_struct(const Value& v, std::string_view name) const {
    if (v.kind == Kind::Ident) {
        if (v.name != name) return error_at(v.begin, fmt::format("Expected struct `{}` but found `{}`", name, v.name));
        return {};
    }
    if (v.kind == Kind::Tuple && v.name.empty() && child_count(v) == 0) return {};
    if ((v.kind == Kind::Tuple || v.kind == Kind::Struct) && v.name == name) {
        // `Name` is the whole unit struct; the parenthesis after it is surplus text.
        return error_at(after_name(v), "Non-whitespace trailing characters");
    }
    return mismatch(v, fmt::format("unit struct {}", name));
}

Result<void> Decoder::unit(const Value& v) const {
    if (v.kind == Kind::Tuple && v.name.empty() && child_count(v) == 0) return {};
    return error_at(v.begin, "Expected unit");
}

Result<Fields> Decoder::fields(const Value& v, std::string_view name, std::span<const std::string_view> names,
                               Unknown unknown) const {
    return read_fields(v, name, names, unknown, false);
}

// Shared by plain structs and struct variants. Variants pass name_checked as true because their
// name was already matched against the variant list, which leaves check_name nothing to decide.
Result<Fields> Decoder::read_fields(const Value& v, std::string_view name, std::span<const std::string_view> names,
                                    Unknown unknown, bool name_checked) const {
    // Parentheses with nothing inside are held as an empty Tuple, not a Struct, so they are let
    // through here as a struct with no fields given.
    const bool empty_parens = v.kind == Kind::Tuple && child_count(v) == 0;
    if (v.kind != Kind::Struct && !empty_parens) {
        // A named tuple under the wrong name gets the name error, which says more than the
        // complaint about its form.
        if (v.kind == Kind::Tuple && !v.name.empty() && !name_checked) ENGINE_TRY(check_name(v, name));
        return error_at(v.begin, fmt::format("Expected opening `(` for struct `{}`", name));
    }
    if (!name_checked) ENGINE_TRY(check_name(v, name));
    Fields out;
    out.node_ = &v;
    out.struct_name_ = std::string(name);
    out.names_ = names;
    // Null marks a field not yet seen, which serves both the duplicate test and later lookups. For
    // names a, b and the text `(b: 1)`, slot 0 stays null and slot 1 points at the 1.
    out.values_.assign(names.size(), nullptr);
    // A large struct's fields are walked without being kept; the named values are
    // copied out and kept with the struct, so they live as long as it does.
    auto take = [&](const Field& f) -> Result<void> {
        const std::size_t i = index_of(names, f.name);
        if (i == names.size()) {
            if (unknown == Unknown::Refuse) {
                return error_at(f.begin, fmt::format("Unexpected field named `{}` in `{}`, {}", f.name, name,
                                                     expected_list(names, "there are no fields")));
            }
            // A skipped field has no slot, so repeats of an unknown name pass unnoticed under
            // Unknown::Skip.
            return {};
        }
        if (out.values_[i] != nullptr) {
            return error_at(f.begin, fmt::format("Unexpected duplicate field named `{}` in `{}`", f.name, name));
        }
        // The pointer must go to the kept value, since f may be gone once the walk moves to the
        // next field.
        out.values_[i] = &keep_child(v, f.value);
        return {};
    };
    // Both branches run the same closure, so the refusal, skip and duplicate rules do not depend
    // on whether the children have been read yet.
    if (children_pending(v)) {
        ENGINE_TRY(each_field(v, take));
    } else {
        for (const Field& f : v.fields()) ENGINE_TRY(take(f));
    }
    return out;
}

Result<std::size_t> Decoder::unit_variant(const Value& v, std::string_view enum_name,
                                          std::span<const std::string_view> variants) const {
    ENGINE_TRY_ASSIGN(Variant var, variant(v, enum_name, variants));
    if (var.has_payload()) {
        // Any parenthesis after the name counts as a payload, even an empty one: `Iso()` is
        // refused just behind `Iso`.
        return error_at(after_name(v), "Non-whitespace trailing characters");
    }
    return var.index;
}

Result<Variant> Decoder::variant(const Value& v, std::string_view enum_name,
                                 std::span<const std::string_view> variants) const {
    const bool named = v.kind == Kind::Ident || ((v.kind == Kind::Tuple || v.kind == Kind::Struct) && !v.name.empty());
    if (!named) return error_at(v.begin, "Expected identifier");
    const std::size_t i = index_of(variants, v.name);
    if (i == variants.size()) {
        return error_at(v.begin, fmt::format("Unexpected variant named `{}` in enum `{}`, {}", v.name, enum_name,
                                             expected_list(variants, "there are no variants")));
    }
    Variant out;
    out.index = i;
    // The name is a view into the caller's list and node points at v, so both must outlive the
    // Variant.
    out.name = variants[i];
    out.node = &v;
    // `V(a: 1)` can be a struct variant or a newtype variant whose inner struct dropped its own
    // parentheses. The copy without a name serves the second reading as `(a: 1)`; otherwise
    // check_name would compare V with the inner struct's name. The original node stays in place
    // for variant_fields.
    if (v.kind == Kind::Struct && ext_.unwrap_variant_newtypes) {
        auto inner = std::make_shared<Value>(v);
        inner->name.clear();
        out.unwrapped = std::move(inner);
    }
    return out;
}

// A one-element tuple gives its child; failing that, the unwrapped copy is used. That copy belongs
// to the Variant, so the returned reference must not outlive the last Variant sharing it.
Result<std::reference_wrapper<const Value>> Decoder::newtype_payload(const Variant& variant) const {
    const Value& node = *variant.node;
    const std::size_t count = node.kind == Kind::Tuple ? child_count(node) : 0;
    if (node.kind == Kind::Tuple && count == 1) return std::cref(node.items()[0]);
    if (variant.unwrapped) return std::cref(*variant.unwrapped);
    const std::string expected = fmt::format("newtype variant {}", variant.name);
    if (node.kind == Kind::Tuple) return wrong_length(node, expected, count);
    return mismatch(node, expected);
}

Result<std::span<const Value>> Decoder::tuple_payload(const Variant& variant, std::size_t arity) const {
    const Value& node = *variant.node;
    const std::string expected = fmt::format("tuple variant {} with {}", variant.name, element_count(arity));
    // A bare `V` is an Ident and ends here as a mismatch, even when arity is zero; `V()` passes
    // for that arity.
    if (node.kind != Kind::Tuple) return mismatch(node, expected);
    if (const std::size_t n = child_count(node); n != arity) return wrong_length(node, expected, n);
    return std::span<const Value>(node.items());
}

// Reads the original node, not the unwrapped copy, so its fields stay tied to the tree. A bare
// name is caught first to place the error where the `(` was due.
Result<Fields> Decoder::variant_fields(const Variant& variant, std::span<const std::string_view> names,
                                       Unknown unknown) const {
    const Value& node = *variant.node;
    if (node.kind == Kind::Ident) {
        return error_at(after_name(node), fmt::format("Expected opening `(` for struct `{}`", variant.name));
    }
    return read_fields(node, variant.name, names, unknown, true);
}

}  // namespace engine_core::ron
