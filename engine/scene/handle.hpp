#pragma once
// Turning a scene path into loaded data: the scene, its asset roots, the map its
// view names, and a watcher over every file the scene depends on.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/assets/fingerprint.hpp"
#include "engine/assets/roots.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/result.hpp"
#include "engine/scene/format.hpp"

namespace engine_scene::handle {

using engine_core::Result;
using Path = std::filesystem::path;

/// A scene with its roots: the scene file's directory as base, mods on top.
struct SceneAndRoots {
    format::Scene scene;
    engine_assets::roots::AssetRoots roots;
};

/// Reads and checks the scene file, then builds its roots ("." for a bare file
/// name) and stacks the mods in the order given.
Result<SceneAndRoots> load_scene_only(const Path& scene_path, const std::vector<Path>& mods);

struct LoadedScene {
    format::Scene scene;
    /// The scene file's path, as the caller passed it.
    Path path;
    engine_assets::roots::AssetRoots roots;
    /// The loaded map; present exactly when the scene has a view.
    std::optional<engine_assets::terrain::Terrain> terrain;
    /// The file the view's map resolved to; present exactly when the scene has a view.
    std::optional<Path> map;
    /// Every place the view's map could be found, in search order.
    std::vector<Path> candidates;

    /// The scene file, then the map when present.
    std::vector<Path> files() const;
    /// The scene file, then every candidate of the map.
    std::vector<Path> watched() const;
};

/// load_scene_only, then the view's map through the roots, checked against the view.
Result<LoadedScene> load(const Path& scene_path, const std::vector<Path>& mods);

/// A loaded scene with a watcher over its files.
struct SceneHandle {
    LoadedScene loaded;
    /// Mod directories given at opening, in stacking order; every reload reuses them.
    std::vector<Path> mods;
    engine_assets::fingerprint::Watcher watcher;

    static Result<SceneHandle> open(const Path& scene_path, std::vector<Path> mods);

    /// Whether the fingerprint taken at opening or at the last reload differs from
    /// `fingerprint` ("0x" and 16 hex digits). Reads nothing from disk.
    Result<bool> changed_since_hex(std::string_view fingerprint) const;

    /// Reloads the scene when a watched file changed and gives the changed paths
    /// (empty when nothing changed). A failed reload keeps the old scene and
    /// reports the same change again at the next call.
    Result<std::vector<Path>> reload_if_changed();
};

}  // namespace engine_scene::handle
