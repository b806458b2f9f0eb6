#pragma once
// The picture of a clearing draw that came twice in a row with the same inputs,
// kept on the GPU. A clearing draw's picture depends only on its inputs (clear
// colour, matrix, vertices, runs, blend, sheets, target size), so a third
// identical draw copies the kept picture instead of shading every fragment
// again: a map's terrain under a camera at rest is drawn once, not per frame.
// A draw whose picture is the last one moved by whole pixels (a scrolling
// camera) is kept too, and the next such draw moves the kept picture and draws
// only the strips it uncovers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/gpu/resources.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/sprite_scroll.hpp"

namespace engine_render::sprite_repeat {

/// Everything a clearing draw's picture depends on, besides the sheets.
struct DrawInputs {
    std::uint32_t clear_rgb = 0;
    camera::Mat4 matrix{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    sprite::BlendMode blend = sprite::BlendMode::Opaque;
    std::span<const sprite::SpriteVertex> vertices;
    std::span<const sprite::SpriteRun> runs;
    /// The sheets' geometry, for telling a moved picture (none: never moved).
    std::span<const sheet::SheetGeometry> geometry;
};

class RepeatedPicture {
  public:
    enum class Step : std::uint8_t {
        Draw,         // new inputs: draw
        DrawAndKeep,  // the same inputs a second time: draw, then keep the picture
        CopyKept,     // the same inputs again: copy the kept picture
        MoveKept,     // the kept picture moved by `moved()`: copy it moved, draw the
                      // strips it leaves uncovered, keep the result
    };

    /// What to do for a draw with these inputs (and remembers them).
    Step next(const DrawInputs& inputs);
    /// How far the last MoveKept moves the kept picture.
    sprite_scroll::Move moved() const { return moved_; }
    /// Where the kept picture starts (see `sprite_scroll::wrapped_copies`): zero
    /// after DrawAndKeep, moved along with every MoveKept.
    sprite_scroll::Move origin() const { return origin_; }
    /// The picture was kept (after DrawAndKeep or MoveKept) into `kept()`.
    void mark_kept() { kept_ready_ = true; }
    /// Forgets everything (the sheets changed).
    void forget();

    /// The texture the picture is kept in, created for the current size when needed.
    engine_core::Result<const engine_gpu::resource::Texture*> kept(
        const engine_gpu::context::GpuContext& ctx);

  private:
    std::uint32_t clear_rgb_ = 0;
    camera::Mat4 matrix_{};
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    sprite::BlendMode blend_ = sprite::BlendMode::Opaque;
    std::vector<sprite::SpriteVertex> vertices_;
    std::vector<sprite::SpriteRun> runs_;
    bool known_ = false;
    bool kept_ready_ = false;
    sprite_scroll::Move moved_;
    sprite_scroll::Move origin_;
    std::optional<engine_gpu::resource::Texture> texture_;
};

}  // namespace engine_render::sprite_repeat
