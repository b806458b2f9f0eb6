#include "engine/scene/prefab.hpp"

#include <fmt/format.h>
#include <functional>

#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_read.hpp"

namespace engine_scene::prefab {

namespace ron = engine_core::ron;
using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

constexpr std::string_view kComponentFields[] = {"name", "value"};
constexpr std::string_view kPrefabFields[] = {"name", "components"};
constexpr std::string_view kSceneFields[] = {"entities"};

// Reads one struct whose fields are all required: the known ones in file order,
// others skipped, then the first missing one in declaration order.
Result<void> read_struct(
    const ron::Decoder& d, const ron::Value& node, std::string_view name,
    std::span<const std::string_view> names,
    const std::function<Result<void>(std::string_view, const ron::Value&)>& handle) {
    ENGINE_TRY_ASSIGN(ron::Fields fields, d.fields(node, name, names, ron::Unknown::Skip));
    for (const ron::Field& field : fields.node().fields) {
        for (std::string_view n : names) {
            if (n == field.name) {
                ENGINE_TRY(handle(n, field.value));
                break;
            }
        }
    }
    for (std::string_view n : names) ENGINE_TRY(fields.require(n));
    return {};
}

Result<PrefabComponent> read_component(const ron::Decoder& d, const ron::Value& node) {
    PrefabComponent c;
    ENGINE_TRY(read_struct(d, node, "PrefabComponent", kComponentFields,
                           [&](std::string_view field, const ron::Value& v) -> Result<void> {
                               ENGINE_TRY_ASSIGN(std::string text, d.string(v));
                               (field == "name" ? c.name : c.value) = std::move(text);
                               return {};
                           }));
    return c;
}

Result<Prefab> read_prefab(const ron::Decoder& d, const ron::Value& node) {
    Prefab p;
    ENGINE_TRY(read_struct(d, node, "Prefab", kPrefabFields,
                           [&](std::string_view field, const ron::Value& v) -> Result<void> {
                               if (field == "name") {
                                   ENGINE_TRY_ASSIGN(p.name, d.string(v));
                                   return {};
                               }
                               ENGINE_TRY_ASSIGN(auto items, d.list(v));
                               p.components.clear();
                               for (const ron::Value& item : items) {
                                   ENGINE_TRY_ASSIGN(auto c, read_component(d, item));
                                   p.components.push_back(std::move(c));
                               }
                               return {};
                           }));
    return p;
}

Result<EntityScene> read_entity_scene(const ron::Decoder& d, const ron::Value& node) {
    EntityScene scene;
    ENGINE_TRY(read_struct(d, node, "EntityScene", kSceneFields,
                           [&](std::string_view, const ron::Value& v) -> Result<void> {
                               ENGINE_TRY_ASSIGN(auto items, d.list(v));
                               scene.entities.clear();
                               for (const ron::Value& item : items) {
                                   ENGINE_TRY_ASSIGN(auto p, read_prefab(d, item));
                                   scene.entities.push_back(std::move(p));
                               }
                               return {};
                           }));
    return scene;
}

// Reads the whole text as one value and hands the root to `read`; a refusal
// becomes INVALID_ARGUMENT with the reader's text (position included).
template <typename T, typename Read>
Result<T> from_text(std::string_view text, Read read, std::string_view what,
                    std::string_view hint) {
    auto result = [&]() -> Result<T> {
        ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
        const ron::Decoder d(doc.extensions);
        return read(d, doc.root);
    }();
    if (!result.ok()) {
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("{} is not valid RON: {}", what, result.error().message()))
            .with_hint(std::string(hint));
    }
    return result;
}

}  // namespace

Result<Prefab> Prefab::from_ron_str(std::string_view text) {
    return from_text<Prefab>(
        text, read_prefab, "a prefab template",
        "a prefab is (name: \"..\", components: [(name: \"..\", value: \"..\")])");
}

Result<EntityScene> EntityScene::from_ron_str(std::string_view text) {
    return from_text<EntityScene>(text, read_entity_scene, "an entity scene",
                                  "an entity scene is (entities: [<prefab>, <prefab>, ..])");
}

}  // namespace engine_scene::prefab
