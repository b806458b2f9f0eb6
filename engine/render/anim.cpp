#include "engine/render/anim.hpp"

namespace engine_render::anim {

using engine_core::EngineError;
using engine_core::error::ErrorCode;

engine_core::Result<Clip> Clip::create(std::vector<std::uint32_t> cells, std::uint32_t ticks_per_frame) {
    if (cells.empty()) return EngineError(ErrorCode::InvalidArgument, "a clip needs at least one cell");
    if (ticks_per_frame == 0) {
        return EngineError(ErrorCode::InvalidArgument, "a clip frame is shown for at least one tick");
    }
    Clip clip;
    clip.cells = std::move(cells);
    clip.ticks_per_frame = ticks_per_frame;
    return clip;
}

std::uint64_t Clip::duration_ticks() const {
    return static_cast<std::uint64_t>(cells.size()) * ticks_per_frame;
}

}  // namespace engine_render::anim
