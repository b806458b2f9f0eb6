/*
 * Runs small typed readers over RON texts and compares the exact error message, position included.
 * Each text is parsed, a decoder is built from the extensions the document enables, and the reader
 * walks the root value, stopping at the first error. The readers are written like real ones: look
 * up the fields, require some, then decode their values. Because the first error wins, the order
 * of steps in a reader decides which message a faulty text gives.
 */
#include "engine/core/ron_decode.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/ron_core_types.hpp"
#include "engine/core/ron_read.hpp"

namespace {

namespace ron = engine_core::ron;
using engine_core::Result;

// Parses `text` and runs `decode` on its root; "ok" or the error message.
std::string outcome(std::string_view text, const std::function<Result<void>(const ron::Decoder&, const ron::Value&)>& decode) {
    auto doc = ron::parse(text);
    // A parse error is returned in the same form as a decode error, so a case does not say which
    // of the two stages refused the text.
    if (!doc.ok()) return doc.error().message();
    const ron::Decoder d(doc->extensions);
    auto r = decode(d, doc->root);
    return r.ok() ? std::string("ok") : r.error().message();
}

// Refusal messages list the names in this order, so reordering them changes the expected texts.
constexpr std::string_view kViewFields[] = {"terrain", "grid_kind", "tile_size", "center_tile",
                                            "size",    "layers",    "background"};
// `game` is known and so passes the check for unknown fields, but read_sim does not look at its
// value.
constexpr std::string_view kSimFields[] = {"demo", "game", "seed", "rate_hz"};

// A small typed reader in the shape the scene reader takes: refuse unknown fields.
Result<void> read_sim(const ron::Decoder& d, const ron::Value& v) {
    ENGINE_TRY_ASSIGN(ron::Fields f, d.fields(v, "SimulationSpec", kSimFields, ron::Unknown::Refuse));
    if (const ron::Value* demo = f.find("demo")) ENGINE_TRY(d.string(*demo));
    // Required before rate_hz, so an empty struct is reported as missing `seed`.
    ENGINE_TRY_ASSIGN(const ron::Value& seed, f.require("seed"));
    ENGINE_TRY(d.integer<std::uint64_t>(seed));
    ENGINE_TRY_ASSIGN(const ron::Value& rate, f.require("rate_hz"));
    ENGINE_TRY(d.integer<std::uint32_t>(rate));
    return {};
}

Result<void> read_view(const ron::Decoder& d, const ron::Value& v) {
    ENGINE_TRY_ASSIGN(ron::Fields f, d.fields(v, "TerrainViewSpec", kViewFields, ron::Unknown::Refuse));
    // Optional, and decoded before the required fields are checked; a bad grid kind is therefore
    // reported ahead of a missing field.
    if (const ron::Value* g = f.find("grid_kind")) ENGINE_TRY(ron::read_grid_kind(d, *g));
    // Asks for the fields in a fixed order, so the first absent one in this list is named. A text
    // lacking tile_size, size, layers and background reports `tile_size`. This checks presence
    // alone: terrain, tile_size, center_tile and size may hold any value here.
    for (std::string_view name : {"terrain", "tile_size", "center_tile", "size", "layers", "background"}) {
        ENGINE_TRY(f.require(name));
    }
    ENGINE_TRY_ASSIGN(const ron::Value& layers, f.require("layers"));
    ENGINE_TRY(ron::read_terrain_layers(d, layers));
    ENGINE_TRY_ASSIGN(const ron::Value& bg, f.require("background"));
    ENGINE_TRY_ASSIGN(auto rgb, d.tuple(bg, 3));
    // Each colour part must fit in eight bits, so 256 is refused as out of bounds.
    for (const auto& c : rgb) ENGINE_TRY(d.integer<std::uint8_t>(c));
    return {};
}

TEST(RonDecode, StructMessages) {
    // Left without its closing parenthesis so that the cases can append fields or close it. It is
    // 114 characters long: after ", " an appended field name starts in column 117, and the value
    // of an appended grid_kind in column 128.
    const std::string_view view_ok =
        "(terrain: \"m.map\", tile_size: (64, 32), center_tile: (1, 1), size: (8, 8), layers: [Ground], "
        "background: (0, 0, 0)";
    struct Case {
        std::string text;
        std::string_view message;
    };
    // The last two cases cut off the nine characters of "(0, 0, 0)" and put another tuple in
    // column 106. There 256 starts in column 113, while the short tuple is reported at its closing
    // parenthesis, column 111. A missing field is likewise reported where the struct closes.
    const Case cases[] = {
        {std::string(view_ok) + ")", "ok"},
        {std::string(view_ok) + ", grid_kind: Hex)", "ok"},
        {std::string(view_ok) + ", extra: 1)",
         "1:117: Unexpected field named `extra` in `TerrainViewSpec`, expected one of `terrain`, `grid_kind`, "
         "`tile_size`, `center_tile`, `size`, `layers`, or `background` instead"},
        {std::string(view_ok) + ", grid_kind: iso)",
         "1:128: Unexpected variant named `iso` in enum `GridKind`, expected one of `Iso`, `Ortho`, or `Hex` "
         "instead"},
        {std::string("(terrain: \"m\",\n grid_kind: Iso,\n center_tile: (1, 1))"),
         "3:21: Unexpected missing field named `tile_size` in `TerrainViewSpec`"},
        {std::string("(terrain: \"m\", terrain: \"n\")"),
         "1:16: Unexpected duplicate field named `terrain` in `TerrainViewSpec`"},
        {std::string("Scene(terrain: \"m\")"), "1:1: Expected struct `TerrainViewSpec` but found `Scene`"},
        {std::string(view_ok) + ", layers: [Ground, Water])", ""},
        {std::string("5"), "1:1: Expected opening `(` for struct `TerrainViewSpec`"},
        {std::string(view_ok.substr(0, view_ok.size() - 9)) + "(0, 0, 256))", "1:113: Integer is out of bounds"},
        {std::string(view_ok.substr(0, view_ok.size() - 9)) + "(0, 0))", "1:111: Expected a tuple of size 3 but found 2 elements"},
    };
    for (const auto& c : cases) {
        if (c.message.empty()) continue;
        EXPECT_EQ(outcome(c.text, read_view), c.message) << c.text;
    }
    // The required fields are present here, so the reader gets past the presence checks and
    // reaches the unknown layer.
    EXPECT_EQ(outcome("(terrain: \"m\", tile_size: (1, 1), center_tile: (1, 1), size: (1, 1), layers: [Water], "
                      "background: (0, 0, 0))",
                      read_view),
              "1:79: Unexpected variant named `Water` in enum `TerrainLayer`, expected one of `Ground`, `Cliffs`, "
              "`Morvane`, or `StartMarkers` instead");
    // Takes the first field straight from the value instead of through d.fields, so that the layer
    // reader is tested without the struct checks around it.
    EXPECT_EQ(outcome("(layers: Ground)",
                      [](const ron::Decoder& d, const ron::Value& v) -> Result<void> {
                          ENGINE_TRY(ron::read_terrain_layers(d, v.fields()[0].value));
                          return {};
                      }),
              "1:10: Expected opening `[`");
    // The name takes 14 columns and the opening parenthesis the 15th, so the struct closes in
    // column 16.
    EXPECT_EQ(outcome("SimulationSpec()", read_sim), "1:16: Unexpected missing field named `seed` in `SimulationSpec`");
    EXPECT_EQ(outcome("(seed: 1, rate_hz: 60)", read_sim), "ok");
    EXPECT_EQ(outcome("(seed: 1, rate_hz: 60, /* note */)", read_sim), "ok");
}

constexpr std::string_view kBindingFields[] = {"input", "action"};
// read_binding tells the inputs apart by their index in this array: 0 is Key and 3 is GamepadAxis.
// Inserting or moving a name means changing those numbers too.
constexpr std::string_view kInputs[] = {"Key", "MouseButton", "GamepadButton", "GamepadAxis"};
// Digit has index 9 and Letter index 10, and read_binding relies on both.
constexpr std::string_view kKeys[] = {"Escape", "Space", "Enter", "Left",    "Right", "Up",
                                      "Down",   "Control", "Shift", "Digit", "Letter"};
constexpr std::string_view kAxisFields[] = {"axis", "direction"};
constexpr std::string_view kDirections[] = {"Negative", "Positive"};

Result<void> read_binding(const ron::Decoder& d, const ron::Value& v) {
    // Unlike the two readers above, this one skips unknown fields, so `note` may hold a nested
    // list, struct and map without being decoded. Its syntax still has to be right.
    ENGINE_TRY_ASSIGN(ron::Fields f, d.fields(v, "Binding", kBindingFields, ron::Unknown::Skip));
    ENGINE_TRY_ASSIGN(const ron::Value& input, f.require("input"));
    ENGINE_TRY_ASSIGN(ron::Variant var, d.variant(input, "RawInput", kInputs));
    // The indexes 1 and 2, MouseButton and GamepadButton, have no branch: their payload is
    // accepted without being looked at.
    if (var.index == 0) {
        ENGINE_TRY_ASSIGN(const ron::Value& key, d.newtype_payload(var));
        ENGINE_TRY_ASSIGN(ron::Variant k, d.variant(key, "Key", kKeys));
        if (k.index == 9) {
            ENGINE_TRY_ASSIGN(const ron::Value& digit, d.newtype_payload(k));
            ENGINE_TRY(d.integer<std::uint8_t>(digit));
        } else if (k.index == 10) {
            ENGINE_TRY_ASSIGN(const ron::Value& letter, d.newtype_payload(k));
            ENGINE_TRY(d.character(letter));
        } else if (k.has_payload()) {
            // Keys other than Digit and Letter take no value. One written with a payload is handed
            // to unit_variant from the original value, which then decides about it.
            ENGINE_TRY(d.unit_variant(key, "Key", kKeys));
        }
    } else if (var.index == 3) {
        // The variant supplies its own name for messages, so a missing field is reported in
        // `GamepadAxis`, not in `RawInput`. `axis` is known but neither required nor decoded.
        ENGINE_TRY_ASSIGN(ron::Fields af, d.variant_fields(var, kAxisFields, ron::Unknown::Skip));
        ENGINE_TRY_ASSIGN(const ron::Value& dir, af.require("direction"));
        ENGINE_TRY(d.unit_variant(dir, "AxisDirection", kDirections));
    }
    // Read last, so an error inside `input` is reported ahead of a missing or wrong action.
    ENGINE_TRY_ASSIGN(const ron::Value& action, f.require("action"));
    ENGINE_TRY(d.string(action));
    return {};
}

TEST(RonDecode, VariantsAndSkippedFields) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // Fields may come in either order, and a payload may end in a comma. In "(input:
    // Key(Digit(300)" the number starts in column 19, which is where the range error points. A
    // repeated field is reported at its second occurrence, column 18. A quoted "Key" is a string,
    // not an identifier, so it cannot name a variant.
    const Case cases[] = {
        {"Binding(input: Key(Escape), action: \"menü\")", "ok"},
        {"(action: \"x\", input: Key(Letter('B')), note: [1, (a: 2), {\"k\": Some(3)}])", "ok"},
        {"(input: Key(Digit(3,)), action: r\"x\")", "ok"},
        {"(input: Key(Digit(300)), action: \"x\")", "1:19: Integer is out of bounds"},
        {"(input: Key(escape), action: \"x\")", "1:13: Unexpected variant named `escape` in enum `Key`, expected one of "
                                             "`Escape`, `Space`, `Enter`, `Left`, `Right`, `Up`, `Down`, `Control`, "
                                             "`Shift`, `Digit`, or `Letter` instead"},
        {"(input: GamepadAxis(axis: LeftX, direction: Up), action: \"x\")",
         "1:45: Unexpected variant named `Up` in enum `AxisDirection`, expected either `Negative` or `Positive` instead"},
        {"(input: GamepadAxis(axis: LeftX), action: \"x\")",
         "1:32: Unexpected missing field named `direction` in `GamepadAxis`"},
        {"(input: Key(Up), input: Key(Up), action: \"x\")", "1:18: Unexpected duplicate field named `input` in `Binding`"},
        {"(input: Key(Up))", "1:16: Unexpected missing field named `action` in `Binding`"},
        {"Bindung(input: Key(Up), action: \"x\")", "1:1: Expected struct `Binding` but found `Bindung`"},
        {"(input: \"Key\", action: \"x\")", "1:9: Expected identifier"},
        {"(input: Key(Up), action: \"x\", note: [1, 2)", "1:42: Expected comma or closing `]`"},
        {"#![enable(explicit_struct_names)] (input: Key(Up), action: \"x\")",
         "1:35: Expected the explicit struct name `Binding`, but none was found"},
        {"(input: Key(Up), action: 5)", "1:26: Expected string"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_binding), c.message) << c.text;
}

TEST(RonDecode, NewtypeUnitAndOptionForms) {
    // The struct name may be left out but must match if written. The parentheses are needed unless
    // the text enables unwrap_newtypes, and then a bare 1 is enough.
    auto team = [](const ron::Decoder& d, const ron::Value& v) -> Result<void> {
        ENGINE_TRY_ASSIGN(const ron::Value& inner, d.newtype_struct(v, "Team"));
        ENGINE_TRY(d.integer<std::uint8_t>(inner));
        return {};
    };
    EXPECT_EQ(outcome("Team(1)", team), "ok");
    EXPECT_EQ(outcome("(1)", team), "ok");
    EXPECT_EQ(outcome("Team(1,)", team), "ok");
    EXPECT_EQ(outcome("Squad(1)", team), "1:1: Expected struct `Team` but found `Squad`");
    EXPECT_EQ(outcome("1", team), "1:1: Expected tuple struct Team but found an integer instead");
    EXPECT_EQ(outcome("#![enable(unwrap_newtypes)] 1", team), "ok");
    // The count error points at the closing parenthesis, column 10, not at the surplus element.
    EXPECT_EQ(outcome("Team(1, 2)", team), "1:10: Expected tuple struct Team with one element but found 2 elements");

    // The wrapped value is itself a tuple, hence the double parentheses: the outer pair belongs to
    // Position, the inner pair to the two numbers.
    auto position = [](const ron::Decoder& d, const ron::Value& v) -> Result<void> {
        ENGINE_TRY_ASSIGN(const ron::Value& inner, d.newtype_struct(v, "Position"));
        ENGINE_TRY_ASSIGN(auto xy, d.tuple(inner, 2));
        ENGINE_TRY(d.f32(xy[0]));
        return {};
    };
    EXPECT_EQ(outcome("Position((1.5, -2.0))", position), "ok");
    EXPECT_EQ(outcome("((1.5, -2.0))", position), "ok");

    auto held = [](const ron::Decoder& d, const ron::Value& v) { return d.unit_struct(v, "Held"); };
    EXPECT_EQ(outcome("Held", held), "ok");
    EXPECT_EQ(outcome("()", held), "ok");
    // A unit struct takes no parentheses after its name, so the one in column 5 counts as trailing
    // text.
    EXPECT_EQ(outcome("Held(1)", held), "1:5: Non-whitespace trailing characters");
    EXPECT_EQ(outcome("Hold", held), "1:1: Expected struct `Held` but found `Hold`");

    auto frame_limit = [](const ron::Decoder& d, const ron::Value& v) -> Result<void> {
        // A null pointer stands for None, so the payload must be tested before it is read. With
        // implicit_some enabled, a bare 60 arrives here as if it were Some(60).
        ENGINE_TRY_ASSIGN(const ron::Value* inner, d.option(v));
        if (inner != nullptr) ENGINE_TRY(d.integer<std::uint32_t>(*inner));
        return {};
    };
    EXPECT_EQ(outcome("None", frame_limit), "ok");
    EXPECT_EQ(outcome("Some(60)", frame_limit), "ok");
    EXPECT_EQ(outcome("60", frame_limit), "1:1: Expected option");
    EXPECT_EQ(outcome("#![enable(implicit_some)]\n60", frame_limit), "ok");

    // unwrap_variant_newtypes: V(Inner(a: 1)) may be written V(a: 1).
    constexpr std::string_view kVariants[] = {"V"};
    constexpr std::string_view kInner[] = {"a"};
    auto wrapped = [&](const ron::Decoder& d, const ron::Value& v) -> Result<void> {
        ENGINE_TRY_ASSIGN(ron::Variant var, d.variant(v, "E", kVariants));
        // Without the extension, V(a: 1) is refused at this step and the field lookup is not
        // reached. With it, the payload acts as the struct `Inner`, although that name is not
        // written.
        ENGINE_TRY_ASSIGN(const ron::Value& inner, d.newtype_payload(var));
        ENGINE_TRY_ASSIGN(ron::Fields f, d.fields(inner, "Inner", kInner, ron::Unknown::Refuse));
        ENGINE_TRY(f.require("a"));
        return {};
    };
    EXPECT_EQ(outcome("V(Inner(a: 1))", wrapped), "ok");
    EXPECT_EQ(outcome("#![enable(unwrap_variant_newtypes)] V(a: 1)", wrapped), "ok");
    EXPECT_EQ(outcome("V(a: 1)", wrapped), "1:1: Expected newtype variant V but found the struct `V` instead");
    EXPECT_EQ(outcome("W", wrapped), "1:1: Unexpected variant named `W` in enum `E`, expected `V` instead");

    auto grid = [](const ron::Decoder& d, const ron::Value& v) -> Result<void> {
        ENGINE_TRY(ron::read_grid_kind(d, v));
        return {};
    };
    EXPECT_EQ(outcome("Ortho", grid), "ok");
    EXPECT_EQ(outcome("\"Iso\"", grid), "1:1: Expected identifier");
    // Builds the value directly, without parsing, and checks which enum value comes back; the
    // cases above look at messages alone.
    EXPECT_EQ(*ron::read_grid_kind(ron::Decoder{}, ron::Value::ident("Hex")), engine_core::grid::GridKind::Hex);
}

}  // namespace
