/*
 * Supplies small component types that let world and snapshot tests exercise different storage
 * needs: plain numbers, empty markers, owned heap memory and references to other entities. A
 * type's checksum writer feeds world checksums, its compact pair carries values through snapshots
 * and merges, and from_ron builds a value from prefab text, mostly through the shared parse_call.
 * The static name strings end up in component manifests and error texts, so changing one also
 * changes expected bytes and messages in the snapshot tests.
 */
#pragma once
// Small component types for the world's tests, with compact and RON forms.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/compact.hpp"
#include "engine/core/result.hpp"
#include "engine/ecs/entity.hpp"

namespace ecs_test {

using engine_core::Result;
using engine_core::checksum::ChecksumHasher;
using engine_core::compact::Reader;
using engine_core::compact::Writer;
using engine_ecs::entity::EntityId;

// RON stand-in for the tests: "Name(a, b, ...)" with integers, the name required.
inline Result<std::vector<std::int64_t>> parse_call(std::string_view text, std::string_view name,
                                                    std::size_t arity) {
    // Builds every refusal with the fixed position 1:1, whichever character caused it. The
    // returned EngineError converts into the Result of parse_call.
    auto fail = [&](std::string what) {
        return engine_core::EngineError(engine_core::ErrorCode::InvalidArgument, what + " at 1:1");
    };
    // The length test comes before text[name.size()] is read and guarantees room for both
    // parentheses. substr clamps a text shorter than the name, so that case simply compares
    // unequal.
    if (text.substr(0, name.size()) != name || text.size() < name.size() + 2 ||
        text[name.size()] != '(' || text.back() != ')') {
        return fail(std::string("Expected ") + std::string(name));
    }
    // Cuts out what stands between the parentheses: for "Hp(1, 2)" that is four characters from
    // position 3, "1, 2".
    std::string_view inner = text.substr(name.size() + 1, text.size() - name.size() - 2);
    std::vector<std::int64_t> out;
    while (!inner.empty()) {
        while (!inner.empty() && (inner.front() == ' ' || inner.front() == ','))
            inner.remove_prefix(1);
        // Separators may follow the last value. Without this exit from_chars would get an empty
        // range and report a missing integer.
        if (inner.empty()) break;
        std::int64_t v = 0;
        auto [ptr, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), v);
        // Also covers numbers beyond 64 bits. A fraction fails one round later: "0.5" yields 0,
        // and the next round starts at ".5".
        if (ec != std::errc()) return fail("Expected integer");
        out.push_back(v);
        inner.remove_prefix(static_cast<std::size_t>(ptr - inner.data()));
    }
    // Counted only after all values are read, so "Hp(1)" gives "Expected 2 values at 1:1".
    if (out.size() != arity) return fail("Expected " + std::to_string(arity) + " values");
    return out;
}

struct Pos {
    static constexpr std::string_view name = "ecs_test::Pos";
    float x = 0.0f;
    float y = 0.0f;
    void write_checksum(ChecksumHasher& h) const {
        h.write_f32(x);
        h.write_f32(y);
    }
    void write_compact(Writer& w) const {
        w.f32(x);
        w.f32(y);
    }
    // Reads must follow the order of write_compact, as the bytes carry no field names. A failed
    // read returns its error before a Pos is built.
    static Result<Pos> read_compact(Reader& r) {
        ENGINE_TRY_ASSIGN(float x, r.f32());
        ENGINE_TRY_ASSIGN(float y, r.f32());
        return Pos{x, y};
    }
    static Result<Pos> from_ron(std::string_view text) {
        ENGINE_TRY_ASSIGN(auto v, parse_call(text, "Pos", 2));
        // parse_call yields integers only, so tests can write whole coordinates but no fractions
        // in RON.
        return Pos{static_cast<float>(v[0]), static_cast<float>(v[1])};
    }
    bool operator==(const Pos&) const = default;
};

// Same layout as Pos but a separate type, so a world gives it its own component id.
struct Vel {
    static constexpr std::string_view name = "ecs_test::Vel";
    float x = 0.0f;
    float y = 0.0f;
    void write_checksum(ChecksumHasher& h) const {
        h.write_f32(x);
        h.write_f32(y);
    }
    void write_compact(Writer& w) const {
        w.f32(x);
        w.f32(y);
    }
    static Result<Vel> read_compact(Reader& r) {
        ENGINE_TRY_ASSIGN(float x, r.f32());
        ENGINE_TRY_ASSIGN(float y, r.f32());
        return Vel{x, y};
    }
    static Result<Vel> from_ron(std::string_view text) {
        ENGINE_TRY_ASSIGN(auto v, parse_call(text, "Vel", 2));
        return Vel{static_cast<float>(v[0]), static_cast<float>(v[1])};
    }
    bool operator==(const Vel&) const = default;
};

struct Hp {
    static constexpr std::string_view name = "ecs_test::Hp";
    std::int32_t current = 0;
    std::int32_t max = 0;
    void write_checksum(ChecksumHasher& h) const {
        h.write_i32(current);
        h.write_i32(max);
    }
    void write_compact(Writer& w) const {
        // Signed numbers take a zigzag varint: 1 is written as 0x02, 2 as 0x04 and 3 as 0x06.
        // Small values therefore need one byte each, where a float takes four.
        w.i32(current);
        w.i32(max);
    }
    static Result<Hp> read_compact(Reader& r) {
        ENGINE_TRY_ASSIGN(std::int32_t c, r.i32());
        ENGINE_TRY_ASSIGN(std::int32_t m, r.i32());
        return Hp{c, m};
    }
    static Result<Hp> from_ron(std::string_view text) {
        ENGINE_TRY_ASSIGN(auto v, parse_call(text, "Hp", 2));
        return Hp{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1])};
    }
    bool operator==(const Hp&) const = default;
};

// A marker: one boolean write of true, an empty compact form.
struct Mark {
    static constexpr std::string_view name = "ecs_test::Mark";
    void write_checksum(ChecksumHasher& h) const { h.write_bool(true); }
    // Nothing is written, so a snapshot block for this type has length zero and its presence alone
    // says that the entity holds the marker.
    void write_compact(Writer&) const {}
    static Result<Mark> read_compact(Reader&) { return Mark{}; }
    static Result<Mark> from_ron(std::string_view text) {
        if (text != "Mark" && text != "()") {
            return engine_core::EngineError(engine_core::ErrorCode::InvalidArgument,
                                            "Expected unit struct Mark at 1:1");
        }
        return Mark{};
    }
    bool operator==(const Mark&) const = default;
};

// A value that owns a list, so copies and moves can be told apart.
struct Bag {
    static constexpr std::string_view name = "ecs_test::Bag";
    std::vector<std::uint8_t> items;
    void write_checksum(ChecksumHasher& h) const {
        // The length goes in first, so the end of one list cannot be confused with the start of
        // what is hashed next.
        h.write_u32(static_cast<std::uint32_t>(items.size()));
        h.write_bytes(std::span<const std::uint8_t>(items));
    }
    void write_compact(Writer& w) const { w.byte_list(items); }
    static Result<Bag> read_compact(Reader& r) {
        ENGINE_TRY_ASSIGN(auto items, r.byte_list());
        // Hands the decoded buffer over to the Bag without copying its bytes.
        return Bag{std::move(items)};
    }
    static Result<Bag> from_ron(std::string_view text) {
        ENGINE_TRY_ASSIGN(auto v, parse_call(text, "Bag", 1));
        // The single argument is a length, not an item: "Bag(3)" gives three bytes of value 7.
        return Bag{std::vector<std::uint8_t>(static_cast<std::size_t>(v[0]), 7)};
    }
    bool operator==(const Bag&) const = default;
};

// A value that holds an entity id.
struct Ref {
    static constexpr std::string_view name = "ecs_test::Ref";
    // Stored and encoded as a plain id. A merge leaves it naming the source's entity unless a
    // remap callback rewrites it.
    EntityId entity;
    void write_checksum(ChecksumHasher& h) const { entity.write_checksum(h); }
    void write_compact(Writer& w) const { entity.write_compact(w); }
    static Result<Ref> read_compact(Reader& r) {
        ENGINE_TRY_ASSIGN(EntityId e, EntityId::read_compact(r));
        return Ref{e};
    }
    static Result<Ref> from_ron(std::string_view text) {
        ENGINE_TRY_ASSIGN(auto v, parse_call(text, "Ref", 2));
        return Ref{EntityId{static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1])}};
    }
    bool operator==(const Ref&) const = default;
};

// A value that owns heap memory through a string: a value left behind in a slot
// that no longer holds it shows as a wrong text or, written to, as a leak.
struct Name {
    static constexpr std::string_view name = "ecs_test::Name";
    std::string text;
    // Only the checksum form exists for this type; unlike its neighbours it has no compact or RON
    // form.
    void write_checksum(ChecksumHasher& h) const {
        h.write_u32(static_cast<std::uint32_t>(text.size()));
        h.write_bytes(std::string_view(text));
    }
    bool operator==(const Name&) const = default;
};

// The skirmish demo's marker as the snapshot examples name it.
struct DemoHeld {
    // These 22 characters appear byte for byte in the snapshot example, where their length is
    // written as 0x16.
    static constexpr std::string_view name = "engine_sim::demo::Held";
    void write_checksum(ChecksumHasher& h) const { h.write_bool(true); }
    void write_compact(Writer&) const {}
    static Result<DemoHeld> read_compact(Reader&) { return DemoHeld{}; }
    static Result<DemoHeld> from_ron(std::string_view) { return DemoHeld{}; }
};

}  // namespace ecs_test
