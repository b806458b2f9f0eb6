#pragma once
// Strict JSON reading: a DOM that keeps member order (duplicates included), the
// position of every value, numbers as their source text, a nesting limit of 128,
// and typed access helpers whose messages read like
//   "missing field `x` at line 3 column 1", "invalid type: string \"a\", expected u32 at line 1 column 9".
//
// Usage:
//   ENGINE_TRY_ASSIGN(json::Value doc, json::parse(text));
//   static constexpr std::string_view kFields[] = {"tick", "player", "command"};
//   ENGINE_TRY_ASSIGN(auto fields, json::Fields::read(doc, "struct Line", kFields, json::Unknown::Refuse));
//   ENGINE_TRY_ASSIGN(const json::Value& tick_v, fields.require("tick"));
//   ENGINE_TRY_ASSIGN(std::uint64_t tick, json::get_int<std::uint64_t>(tick_v));
//   const json::Value* opt = fields.find("input");   // nullptr when absent
//
// Memory: an array or object spanning more than kDeferBytes of text keeps no children
// after parsing; it is parsed once to check it, and its children are built when first
// asked for (items(), members(), find()). A member nobody asks for, such as a field the
// reader ignores, therefore costs nothing however large it is. each_item/each_member and
// Fields::read walk a large container one child at a time without keeping the children;
// a long string met on such a walk is decoded only when its text() is asked for.
//
// Sharing: a copy of a value is a value of its own. It shares with the original only
// the text they were read from, which never changes after parse(); children built for
// one are its own. Since asking builds them, one value (with what it handed out) must
// not be read from two threads at once; two copies may be.
//
// Every error is EngineError(INVALID_ARGUMENT, "<description> at line L column C")
// with its line also stored through with_file("", L): callers wrap the message
// ("cannot read this run record: " + e.message()) and take the line from e.line().

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/deferred_text.hpp"
#include "engine/core/ids.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"

namespace engine_core::json {

/// 1-based line and column; columns count characters (UTF-8 scalars).
struct Position {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    bool operator==(const Position&) const = default;
};

inline constexpr std::size_t kMaxDepth = 128;
/// Containers spanning more text than this build their children on first use. Small
/// enough that the children built while parsing, at most this much text per open
/// nesting level, stay a few tens of megabytes even at the deepest nesting.
inline constexpr std::size_t kDeferBytes = 1024;

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

struct Member;
class Parser;

class Value {
public:
    // Provided rather than defaulted: a new element (`emplace_back()`) is then
    // built from the member initialisers alone instead of being zero-filled first.
    // Defined below, where Member is complete.
    Value() noexcept;

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool is_bool() const { return kind_ == Kind::Bool; }
    bool is_number() const { return kind_ == Kind::Number; }
    bool is_string() const { return kind_ == Kind::String; }
    bool is_array() const { return kind_ == Kind::Array; }
    bool is_object() const { return kind_ == Kind::Object; }

    /// Position of the value's first character.
    Position begin() const { return begin_; }
    /// Position of the value's last character (closing quote, bracket, digit...).
    Position end() const { return end_; }

    bool boolean() const { return bool_; }
    /// A number's source text ("-12", "3.50e1") or a string's decoded UTF-8 text.
    const std::string& text() const {
        if (deferred_) build();
        return text_;
    }
    /// A number with no fraction and no exponent.
    bool is_integer() const { return kind_ == Kind::Number && integer_; }
    /// The elements of an array (empty for other kinds); built on first use.
    const std::vector<Value>& items() const {
        if (deferred_) build();
        return items_;
    }
    /// The members of an object (empty for other kinds); built on first use.
    const std::vector<Member>& members() const {
        if (deferred_) build();
        return members_;
    }
    /// The first member named `key`, or nullptr (also for non-objects).
    const Value* find(std::string_view key) const;

    /// The number of elements or members, counted without keeping them.
    std::size_t size() const;
    /// Hands each element (each member) to `visit` in order, stopping at its first
    /// error, without keeping more than one of them at a time.
    Result<void> each_item(const std::function<Result<void>(const Value&)>& visit) const;
    Result<void> each_member(const std::function<Result<void>(const Member&)>& visit) const;
    /// each_item/each_member for any callable: children in memory are handed over in a
    /// plain loop, without a std::function call apiece (the common case of a small
    /// container), and a large container's one at a time as above.
    template <typename Visit>
    Result<void> for_each_item(const Visit& visit) const;
    template <typename Visit>
    Result<void> for_each_member(const Visit& visit) const;

private:
    friend class Parser;
    friend class Fields;
    // Builds the children (a string's text) of a value read without them, once.
    void build() const;
    // True while the children (a string's text) are not in memory.
    bool pending() const;
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    bool integer_ = false;
    Position begin_{};
    Position end_{};
    // The content, built on first use for a value read without it.
    mutable std::string text_;
    mutable std::vector<Value> items_;
    mutable std::vector<Member> members_;
    mutable deferred_text::State<Value> deferred_;  // set while the content is not built
};

struct Member {
    Member() noexcept {}  // as for Value: no zero-fill before the initialisers
    std::string key;
    Position key_end;  // the key's closing quote
    Value value;
};

inline Value::Value() noexcept {}

template <typename Visit>
inline Result<void> Value::for_each_item(const Visit& visit) const {
    if (deferred_ && kind_ == Kind::Array && pending()) return each_item(std::cref(visit));
    for (const Value& item : items_) ENGINE_TRY(visit(item));
    return {};
}

template <typename Visit>
inline Result<void> Value::for_each_member(const Visit& visit) const {
    if (deferred_ && kind_ == Kind::Object && pending()) return each_member(std::cref(visit));
    for (const Member& member : members_) ENGINE_TRY(visit(member));
    return {};
}

/// Parses one JSON text; only spaces, tabs, LF and CR may follow the value.
Result<Value> parse(std::string_view text);

// ---- messages -------------------------------------------------------------

/// EngineError(INVALID_ARGUMENT, message + " at line L column C"), line kept via with_file("", L).
EngineError error_at(std::string_view message, Position at);

/// How a found value is named in "invalid type"/"invalid value" messages:
/// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"a\"",
/// "sequence", "map".
std::string describe(const Value& value);

/// Where a value-level fault is reported: a scalar's last character, a container's first.
Position fault_position(const Value& value);

EngineError invalid_type(const Value& found, std::string_view expected);
EngineError invalid_value(const Value& found, std::string_view expected);
/// "invalid length N, expected ..." reported at the container.
EngineError invalid_length(const Value& container, std::size_t found, std::string_view expected);
/// "missing field `name`", reported at the object's closing brace.
EngineError missing_field(const Value& object, std::string_view name);
/// "duplicate field `name`", reported at the key.
EngineError duplicate_field(const Member& member);
/// "unknown field `name`, expected one of `a`, `b`" ("expected `a`" for one name,
/// "there are no fields" for none), reported at the key.
EngineError unknown_field(const Member& member, std::span<const std::string_view> expected);
/// "unknown variant `name`, expected one of `a`, `b`" reported at the value.
EngineError unknown_variant(const Value& found, std::string_view name, std::span<const std::string_view> expected);
/// "one of `a`, `b`, `c`" ("`a`" alone for one name).
std::string one_of(std::span<const std::string_view> names);

// ---- typed access ---------------------------------------------------------

/// The name a type takes in "expected ..." ("u8", "u16", "u32", "u64", "i32", "i64").
template <typename Int>
constexpr std::string_view int_name() {
    if constexpr (std::is_same_v<Int, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<Int, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<Int, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
    else if constexpr (std::is_same_v<Int, std::int64_t>) return "i64";
    else static_assert(sizeof(Int) == 0, "unsupported integer type");
}

/// An integer in [min, max]: a non-number or a decimal is an invalid type, an
/// integer out of range an invalid value (both naming `expected`).
Result<std::int64_t> get_signed(const Value& value, std::int64_t min, std::int64_t max, std::string_view expected);
Result<std::uint64_t> get_unsigned(const Value& value, std::uint64_t max, std::string_view expected);

template <typename Int>
Result<Int> get_int(const Value& value, std::string_view expected = int_name<Int>()) {
    if constexpr (std::is_signed_v<Int>) {
        ENGINE_TRY_ASSIGN(std::int64_t v, get_signed(value, std::numeric_limits<Int>::min(),
                                                      std::numeric_limits<Int>::max(), expected));
        return static_cast<Int>(v);
    } else {
        ENGINE_TRY_ASSIGN(std::uint64_t v, get_unsigned(value, std::numeric_limits<Int>::max(), expected));
        return static_cast<Int>(v);
    }
}

/// Any number, rounded straight from its text to the nearest f32 (out of range: ±inf).
Result<float> get_f32(const Value& value, std::string_view expected = "f32");
Result<bool> get_bool(const Value& value, std::string_view expected = "a boolean");
Result<std::string> get_string(const Value& value, std::string_view expected = "a string");

/// JSON form of a Tick: a bare unsigned 64-bit integer.
inline Result<time::Tick> read_tick(const Value& value) { return get_int<std::uint64_t>(value); }
/// JSON form of a PlayerId: a bare integer 0 to 255.
inline Result<ids::PlayerId> read_player_id(const Value& value) { return get_int<std::uint8_t>(value); }

/// What to do with object members no field names.
enum class Unknown : std::uint8_t { Refuse, Ignore };

/// The members of one object sorted out by field name, in one pass in member order:
/// a field given twice is a duplicate field, an unknown key is refused or ignored.
/// `names` (usually a static array) and the object must outlive the Fields.
class Fields {
public:
    /// `expecting` names the object for a non-object ("struct RunRecord").
    static Result<Fields> read(const Value& object, std::string_view expecting,
                               std::span<const std::string_view> names, Unknown unknown);

    /// The field's value, or nullptr when absent.
    const Value* find(std::string_view name) const;
    /// The field's value, or "missing field `name`" at the object's end.
    Result<std::reference_wrapper<const Value>> require(std::string_view name) const;
    /// The first field of `names` (declaration order) that is absent, or empty.
    std::string_view first_missing() const;
    const Value& object() const { return *object_; }

private:
    const Value* object_ = nullptr;
    std::span<const std::string_view> names_;
    std::vector<const Value*> values_;
};

}  // namespace engine_core::json
