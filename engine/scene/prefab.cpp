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
// others skipped, then the first missing one in declaration order. The fields are
// walked one at a time, so a struct with a great many skipped fields is never built.
Result<void> read_struct(
    const ron::Decoder& d, const ron::Value& node, std::string_view name,
    std::span<const std::string_view> names,
    const std::function<Result<void>(std::string_view, const ron::Value&)>& handle) {
    ENGINE_TRY_ASSIGN(ron::Fields fields, d.fields(node, name, names, ron::Unknown::Skip));
    ENGINE_TRY(ron::each_field(node, [&](const ron::Field& field) -> Result<void> {
        for (std::string_view n : names) {
            if (n == field.name) return handle(n, field.value);
        }
        return {};
    }));
    for (std::string_view n : names) ENGINE_TRY(fields.require(n));
    return {};
}

// Reads the elements of a list into `out`, one at a time. A long list is read twice,
// first only to check and count it, so that `out` is allocated once at its final
// size instead of growing by doubling to up to three times that.
template <typename T>
Result<void> read_list(const ron::Decoder& d, const ron::Value& list, std::vector<T>& out,
                       Result<T> (*read)(const ron::Decoder&, const ron::Value&)) {
    out.clear();
    if (list.kind == ron::Kind::List && ron::children_pending(list)) {
        std::size_t count = 0;
        ENGINE_TRY(d.each_element(list, [&](const ron::Value& item) -> Result<void> {
            ENGINE_TRY(read(d, item));
            ++count;
            return {};
        }));
        out.reserve(count);
    }
    return d.each_element(list, [&](const ron::Value& item) -> Result<void> {
        ENGINE_TRY_ASSIGN(T element, read(d, item));
        out.push_back(std::move(element));
        return {};
    });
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
                               return read_list(d, v, p.components, read_component);
                           }));
    return p;
}

Result<EntityScene> read_entity_scene(const ron::Decoder& d, const ron::Value& node) {
    EntityScene scene;
    ENGINE_TRY(read_struct(d, node, "EntityScene", kSceneFields,
                           [&](std::string_view, const ron::Value& v) -> Result<void> {
                               return read_list(d, v, scene.entities, read_prefab);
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
