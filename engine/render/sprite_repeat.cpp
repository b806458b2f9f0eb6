/*
 * Compares each clearing draw with the one remembered before it and picks the cheapest way to get
 * its picture. next() must run first, since it stores the inputs and the size that kept() uses for
 * its texture. The caller confirms a stored picture with mark_kept(); until then kept_ready_ stays
 * false and no later step copies from the texture.
 */
#include "engine/render/sprite_repeat.hpp"

#include <algorithm>
#include <cstring>

namespace engine_render::sprite_repeat {

namespace {

/// Vertices are plain floats without padding: compared byte for byte. Runs have
/// padding bytes of no defined value, so they are compared field by field.
bool same_vertices(std::span<const sprite::SpriteVertex> a,
                   const std::vector<sprite::SpriteVertex>& b) {
    // memcmp must not be given null pointers even for zero bytes, so empty spans are settled
    // first.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

}  // namespace

RepeatedPicture::Step RepeatedPicture::next(const DrawInputs& in) {
    const bool same = known_ && in.clear_rgb == clear_rgb_ && in.width == width_ &&
                      in.height == height_ && in.blend == blend_ &&
                      std::memcmp(in.matrix.data(), matrix_.data(), sizeof(camera::Mat4)) == 0 &&
                      std::equal(in.runs.begin(), in.runs.end(), runs_.begin(), runs_.end()) &&
                      same_vertices(in.vertices, vertices_);
    if (same) {
        if (kept_ready_) return Step::CopyKept;
        origin_ = {};
        return Step::DrawAndKeep;
    }
    // The search reads vertices_ and runs_ as the previous picture, so it has to finish before
    // they are overwritten below.
    std::optional<sprite_scroll::Move> moved;
    if (known_ && in.clear_rgb == clear_rgb_ && in.width == width_ && in.height == height_ &&
        in.blend == blend_) {
        const auto camera_before = sprite_scroll::camera_move(matrix_, width_, height_);
        const auto camera_now = sprite_scroll::camera_move(in.matrix, in.width, in.height);
        if (camera_before && camera_now) {
            moved = sprite_scroll::find_scroll({vertices_, runs_, *camera_before},
                                               {in.vertices, in.runs, *camera_now}, in.width,
                                               in.height, in.geometry);
        }
    }
    const bool was_kept = kept_ready_;
    known_ = true;
    kept_ready_ = false;
    clear_rgb_ = in.clear_rgb;
    matrix_ = in.matrix;
    width_ = in.width;
    height_ = in.height;
    blend_ = in.blend;
    vertices_.assign(in.vertices.begin(), in.vertices.end());
    runs_.assign(in.runs.begin(), in.runs.end());
    if (!moved) return Step::Draw;
    moved_ = *moved;
    // A first move has no kept picture to shift, so this draw is done whole and stored from origin
    // zero.
    if (!was_kept) {
        origin_ = {};
        return Step::DrawAndKeep;
    }
    // The origin shifts and wraps instead of the stored pixels: at width 320, origin x 318 and
    // move x 5 give 3.
    origin_ = sprite_scroll::wrap(origin_, moved_, width_, height_);
    return Step::MoveKept;
}

void RepeatedPicture::forget() {
    known_ = false;
    kept_ready_ = false;
}

engine_core::Result<const engine_gpu::resource::Texture*> RepeatedPicture::kept(
    const engine_gpu::context::GpuContext& ctx) {
    // If creation fails, texture_ stays empty and the next call tries again.
    if (!texture_ || texture_->width() != width_ || texture_->height() != height_) {
        texture_.reset();
        ENGINE_TRY_ASSIGN(auto t, engine_gpu::resource::Texture::create(
                                      ctx, "kept sprite picture", width_, height_,
                                      engine_gpu::resource::TextureFormat::Rgba8Unorm));
        texture_.emplace(std::move(t));
    }
    return &*texture_;
}

}  // namespace engine_render::sprite_repeat
