/*
 * Opens a scene file with the asset roots and map it needs, and reloads them when a watched file
 * changes. load_scene_only reads the text and sets up the roots, load adds the map for scenes with
 * a view, and open puts a watcher over the result. Reloading runs load again and replaces the held
 * scene and watcher only after both new ones exist.
 */
#include "engine/scene/handle.hpp"

#include <fmt/format.h>

#include "engine/assets/whole_file.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/text.hpp"

namespace engine_scene::handle {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::text::display_path;

Result<SceneAndRoots> load_scene_only(const Path& scene_path, const std::vector<Path>& mods) {
    const std::string shown = display_path(scene_path);
    const auto file = engine_assets::whole_file::read(scene_path, engine_core::files::bounds::kScene);
    if (!file.ok()) {
        return EngineError(ErrorCode::IoReadFailed,
                           fmt::format("cannot read scene {}: {}", shown, file.error_text()));
    }
    if (!engine_core::text::is_valid_utf8(file.bytes)) {
        return EngineError(ErrorCode::IoReadFailed,
                           fmt::format("cannot read scene {}: {}", shown,
                                       engine_assets::whole_file::kNotUtf8));
    }
    ENGINE_TRY_ASSIGN(format::Scene scene, format::Scene::parse(file.bytes, shown));
    // A bare file name has an empty parent path, so the current directory becomes the base root.
    Path base = scene_path.parent_path();
    if (base.empty()) base = ".";
    ENGINE_TRY_ASSIGN(auto roots, engine_assets::roots::AssetRoots::create(std::move(base)));
    for (const Path& mod : mods) ENGINE_TRY(roots.push_mod(mod));
    return SceneAndRoots{std::move(scene), std::move(roots)};
}

std::vector<Path> LoadedScene::files() const {
    std::vector<Path> out{path};
    if (map) out.push_back(*map);
    return out;
}

std::vector<Path> LoadedScene::watched() const {
    std::vector<Path> out{path};
    // Lists all candidate paths, not just the map in use, so a change at another candidate can
    // also trigger a reload.
    out.insert(out.end(), candidates.begin(), candidates.end());
    return out;
}

Result<LoadedScene> load(const Path& scene_path, const std::vector<Path>& mods) {
    ENGINE_TRY_ASSIGN(SceneAndRoots opened, load_scene_only(scene_path, mods));
    LoadedScene loaded{std::move(opened.scene), scene_path, std::move(opened.roots),
                       std::nullopt, std::nullopt, {}};
    // Without a view there is no map to find: terrain and map stay unset and only the scene file
    // is watched.
    if (!loaded.scene.view) return loaded;
    const format::TerrainViewSpec& view = *loaded.scene.view;
    ENGINE_TRY_ASSIGN(loaded.candidates, loaded.roots.candidates(view.terrain));
    ENGINE_TRY_ASSIGN(Path map, loaded.roots.resolve(view.terrain));
    ENGINE_TRY_ASSIGN(auto terrain, engine_assets::terrain::Terrain::load_text(map));
    ENGINE_TRY(view.validate_against_terrain(terrain, display_path(scene_path)));
    loaded.terrain = std::move(terrain);
    loaded.map = std::move(map);
    return loaded;
}

Result<SceneHandle> SceneHandle::open(const Path& scene_path, std::vector<Path> mods) {
    ENGINE_TRY_ASSIGN(LoadedScene loaded, load(scene_path, mods));
    ENGINE_TRY_ASSIGN(auto watcher, engine_assets::fingerprint::Watcher::create(loaded.watched()));
    return SceneHandle{std::move(loaded), std::move(mods), std::move(watcher)};
}

Result<bool> SceneHandle::changed_since_hex(std::string_view fingerprint) const {
    auto value = engine_core::checksum::from_hex64(fingerprint);
    if (!value.ok()) {
        return EngineError(ErrorCode::SceneInvalid,
                           fmt::format("{} is not a fingerprint: {}",
                                       engine_core::text::quoted(fingerprint),
                                       value.error().message()))
            .with_hint("pass the fingerprint a previous engine check printed, 0x and sixteen hex "
                       "digits");
    }
    return watcher.fingerprint().total.value != *value;
}

Result<std::vector<Path>> SceneHandle::reload_if_changed() {
    // Kept so that a failed reload can put the watcher back. Otherwise the change would count as
    // seen, and the next call might not try again.
    engine_assets::fingerprint::Fingerprint before = watcher.fingerprint();
    ENGINE_TRY_ASSIGN(auto changed, watcher.changed());
    if (changed.empty()) return changed;
    auto reloaded = load(loaded.path, mods);
    if (!reloaded.ok()) {
        watcher.restore(std::move(before));
        return std::move(reloaded).error();
    }
    // Built from the reloaded scene, because an edited scene may name another map and so have
    // other candidates.
    auto new_watcher = engine_assets::fingerprint::Watcher::create(reloaded->watched());
    if (!new_watcher.ok()) {
        watcher.restore(std::move(before));
        return std::move(new_watcher).error();
    }
    // Nothing held is replaced before this point, so the previous scene stays usable after either
    // failure above.
    loaded = std::move(reloaded).value();
    watcher = std::move(new_watcher).value();
    return changed;
}

}  // namespace engine_scene::handle
