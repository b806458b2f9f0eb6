/*
 * Forwards whole-file reads to engine_core's bounded reader, returning its outcome unchanged.
 */
#include "engine/assets/whole_file.hpp"

namespace engine_assets::whole_file {

ReadOutcome read(const std::filesystem::path& path, engine_core::files::SizeBound bound) {
    return engine_core::files::read_file(path, bound);
}

}  // namespace engine_assets::whole_file
