/*
 * Builds value trees by hand, writes them with the pretty writer and compares the result byte for
 * byte with the expected text, in which lines are joined by CR LF and the last one ends in a bare
 * LF. Most of the tests also go the other way: they parse text and write the tree again, so reader
 * and writer are held to the same format. Expected layouts come from a shared joining helper or
 * are assembled line by line, which keeps the line ends exact. Changing indentation, trailing
 * commas or escapes in the writer breaks these comparisons.
 */
#include "engine/core/ron_write.hpp"

#include <gtest/gtest.h>

#include "engine/core/layer.hpp"
#include "engine/core/ron_core_types.hpp"
#include "engine/core/ron_read.hpp"
#include "engine/core/tests/scene_example_text.hpp"

namespace {

namespace ron = engine_core::ron;
using engine_core::layer::TerrainLayer;

using engine_core_test::crlf_text;
// Binding a reference does not read the string, so the order in which globals are initialised does
// not matter here.
const std::string& kScene = engine_core_test::kSceneExampleText;

// An unnamed tuple, written on one line: pair(64, 32) gives "(64, 32)".
ron::Value pair(std::uint64_t a, std::uint64_t b) {
    return ron::Value::tuple("", {ron::Value::unsigned_integer(a), ron::Value::unsigned_integer(b)});
}

TEST(RonWrite, SceneExampleByteForByte) {
    using V = ron::Value;
    // The layers are written in the order given here, one per line.
    const TerrainLayer layers[] = {TerrainLayer::Ground, TerrainLayer::Cliffs, TerrainLayer::Morvane,
                                   TerrainLayer::StartMarkers};
    // Fields are written in the order listed, and an empty string is still written, as `game: ""`.
    // An optional struct shares its brackets with Some: it opens as "Some(SimulationSpec(" and
    // closes as ")),".
    const V scene = V::structure(
        "Scene",
        {
            {"format", V::unsigned_integer(1)},
            {"name", V::string("morvane-2p")},
            {"simulation", V::some(V::structure("SimulationSpec", {
                                                                      {"demo", V::string("skirmish")},
                                                                      {"game", V::string("")},
                                                                      {"seed", V::unsigned_integer(7)},
                                                                      {"rate_hz", V::unsigned_integer(60)},
                                                                  }))},
            {"view", V::some(V::structure(
                         "TerrainViewSpec",
                         {
                             {"terrain", V::string("karten/morvane-2p.map")},
                             {"grid_kind", ron::grid_kind_value(engine_core::grid::GridKind::Iso)},
                             {"tile_size", pair(64, 32)},
                             {"center_tile", pair(48, 48)},
                             {"size", pair(640, 360)},
                             {"layers", ron::terrain_layers_value(layers)},
                             {"background", V::tuple("", {V::integer(18), V::integer(20), V::integer(26)})},
                         }))},
        });
    EXPECT_EQ(ron::to_pretty(scene), kScene);

    // Read back: the same tree, written again to the same bytes.
    auto doc = ron::parse(kScene);
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    // The numbers of `background` are built as signed and those of `size` as unsigned, a
    // difference the text does not show. The trees must still count as equal in content.
    EXPECT_TRUE(ron::same_content(doc->root, scene));
    EXPECT_EQ(ron::to_pretty(doc->root), kScene);
}

TEST(RonWrite, DefaultSettingsRoundTripThroughTheGenericValue) {
    // The lines are views. Those in this list point at literals, which live as long as the
    // program; the ones added later point into `owned`.
    std::vector<std::string_view> lines = {
        "Settings(",
        "    graphics: GraphicsSettings(",
        "        width: 1280,",
        "        height: 720,",
        "        fullscreen: false,",
        "        vsync: Fifo,",
        "        frame_limit: None,",
        "        resolution_chosen: false,",
        "        bloom: true,",
        "        lighting: true,",
        "        particle_density: 100,",
        "        ui_scale: 0,",
        "    ),",
        "    audio: AudioSettings(",
        "        master: 100,",
        "        music: 50,",
        "        effects: 90,",
        "        speech: 100,",
        "    ),",
        "    camera: CameraSettings(",
        "        edge_scroll_speed: 35,",
        "    ),",
        "    controls: ActionMap(",
        "        bindings: [",
    };
    // In "zur\xC3\xBC" "ck" the literal is split because c is a hex digit and would be taken into
    // the escape before it.
    const std::pair<std::string_view, std::string_view> bindings[] = {
        {"Key(Escape)", "men\xC3\xBC"}, {"Key(Space)", "feuern"}, {"Key(Left)", "links"},
        {"Key(Right)", "rechts"},       {"Key(Up)", "vor"},       {"Key(Down)", "zur\xC3\xBC" "ck"},
        {"MouseButton(Left)", "w\xC3\xA4hlen"},
    };
    // Holds the built lines for as long as `lines` refers to them, so it has to outlive the
    // joining loop.
    std::vector<std::string> owned;
    for (const auto& [input, action] : bindings) {
        owned.push_back("            Binding(");
        owned.push_back("                input: " + std::string(input) + ",");
        owned.push_back("                action: \"" + std::string(action) + "\",");
        owned.push_back("            ),");
    }
    // The views are taken only after `owned` is complete. Growing the vector moves its strings,
    // and a view of a short string stored inside its object would then dangle.
    for (const auto& l : owned) lines.push_back(l);
    lines.insert(lines.end(), {"        ],", "    ),", ")"});
    // 24 opening lines, 7 bindings of 4 lines each and 3 closing lines make 55.
    ASSERT_EQ(lines.size(), 55u);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        // CR LF between lines and a bare LF after the last, as the writer does it.
        text += i + 1 == lines.size() ? "\n" : "\r\n";
    }

    auto doc = ron::parse(text);
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    // No settings type takes part: the generic tree alone must keep the names, the field order and
    // bare words such as Fifo and None.
    EXPECT_EQ(ron::to_pretty(doc->root), text);

    // The same settings on one line, LF only, unnamed, read to the same content.
    auto compact = ron::parse(
        "Settings(graphics: GraphicsSettings(width: 1280, height: 720, fullscreen: false, vsync: Fifo, "
        "frame_limit: None, resolution_chosen: false, bloom: true, lighting: true, particle_density: 100, "
        "ui_scale: 0), audio: AudioSettings(master: 100, music: 50, effects: 90, speech: 100), "
        "camera: CameraSettings(edge_scroll_speed: 35), controls: ActionMap(bindings: [Binding(input: "
        "Key(Escape), action: \"men\xC3\xBC\"), Binding(input: Key(Space), action: \"feuern\"), Binding(input: "
        "Key(Left), action: \"links\"), Binding(input: Key(Right), action: \"rechts\"), Binding(input: Key(Up), "
        "action: \"vor\"), Binding(input: Key(Down), action: \"zur\xC3\xBC" "ck\"), Binding(input: "
        "MouseButton(Left), action: \"w\xC3\xA4hlen\")]))");
    ASSERT_TRUE(compact.ok()) << compact.error().message();
    // The compact source has no line breaks or trailing commas, so the layout must come from the
    // tree and not from the text it was read from.
    EXPECT_EQ(ron::to_pretty(compact->root), text);
}

TEST(RonWrite, NestedLayoutsAndEscapes) {
    using V = ron::Value;
    const V axis = V::structure("GamepadAxis", {{"axis", V::ident("LeftX")}, {"direction", V::ident("Negative")}});
    // Structs and lists are broken over lines at each level, while a tuple such as
    // Key(Letter('\'')) stays on one line, even when nested in another.
    const V map = V::structure(
        "ActionMap", {{"bindings", V::list({V::structure("Binding", {{"input", axis}, {"action", V::string("links")}}),
                                            V::structure("Binding", {{"input", V::tuple("Key", {V::tuple("Letter", {V::character(U'\'')})})},
                                                                     {"action", V::string("a\"b\\c\td\x01\u00fc'")}})})}});
    EXPECT_EQ(ron::to_pretty(map), crlf_text({
                                       "ActionMap(",
                                       "    bindings: [",
                                       "        Binding(",
                                       "            input: GamepadAxis(",
                                       "                axis: LeftX,",
                                       "                direction: Negative,",
                                       "            ),",
                                       "            action: \"links\",",
                                       "        ),",
                                       "        Binding(",
                                       "            input: Key(Letter('\\'')),",
                                       "            action: \"a\\\"b\\\\c\\td\\u{1}\u00fc\\'\",",
                                       "        ),",
                                       "    ],",
                                       ")",
                                   }));
    // An empty list or struct closes on the line where it opens. "Empty()" is therefore its own
    // last line and ends in a bare LF.
    EXPECT_EQ(ron::to_pretty(V::structure("ActionMap", {{"bindings", V::list({})}})),
              crlf_text({"ActionMap(", "    bindings: [],", ")"}));
    EXPECT_EQ(ron::to_pretty(V::structure("Empty", {})), "Empty()\n");
    // Entries keep their order, and keys need not be strings. A whole float keeps its point as
    // "1.0", so that it does not read as an integer.
    EXPECT_EQ(ron::to_pretty(V::map({{V::string("k"), V::float32(1.0f)}, {V::integer(-3), V::float32(0.1f)}})),
              crlf_text({"{", "    \"k\": 1.0,", "    -3: 0.1,", "}"}));
    EXPECT_EQ(ron::char_literal(U'\\'), "'\\\\'");
    // A double quote needs no escape in a character literal, unlike in a string.
    EXPECT_EQ(ron::char_literal(U'"'), "'\"'");

    // Every escape the writer makes reads back to the same text.
    const std::string tricky = std::string("q\"s'b\\n\nt\tr\rz", 13) + std::string(1, '\0') + "\x7f\u00e9";
    auto doc = ron::parse(ron::string_literal(tricky));
    ASSERT_TRUE(doc.ok());
    // A lone string literal is a complete document, so its text sits directly in the root.
    EXPECT_EQ(doc->root.text, tricky);
}

}  // namespace
