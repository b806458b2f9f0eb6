#pragma once
// engine_assets::bake in one include: the shared record and naming rule, the baked
// terrain file and the bake manifest.

#include "engine/assets/bake_common.hpp"    // IWYU pragma: export
#include "engine/assets/bake_manifest.hpp"  // IWYU pragma: export
#include "engine/assets/baked_terrain.hpp"  // IWYU pragma: export
