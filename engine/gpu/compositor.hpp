#pragma once
// Fullscreen passes: materials (a fragment shader over every pixel, with an
// optional uniform record and an optional second picture), ordered chains of
// passes, and the compositor that runs a chain on two targets in turn and then
// presents or reads back the latest picture.
//
// Bindings a material's fragment shader sees: set 0 the input picture (binding
// 0) and its linear clamping sampler (binding 1); set 1 binding 0 the uniform
// record when the material has one; set 2 the auxiliary picture and its sampler
// when the material reads one (set 1 then stays empty if there are no uniforms).
// Every material shares the fullscreen vertex stage, whose texture coordinate
// is (0, 0) at the top-left pixel corner with v growing downward.
//
// A blended material draws onto the current target in place instead of into
// the other one: it reads no input picture (set 0 is bound to the other target
// only to fill the layout), its output is blended onto what is there, and the
// current target stays. A pass may be limited to a rectangle of pixels; a
// blended pass then leaves every other pixel as it was, which is what makes a
// small light cheap on a large picture.
//
// A pass that draws every pixel of the other target neither keeps nor clears
// its old contents first; a pass limited to a rectangle clears them.
//
// A run records every pass into one command buffer and submits it once; the
// passes still execute in chain order, each ordered after the one before.
// Consecutive blended passes share one render pass on the current target: the
// blending of their draws is ordered as the draws are, so they need no barrier
// between them. With a pass timer, each render pass of a run (a run of blended
// passes counting as one), each present and each copy is timed on the GPU
// under its material's label.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/pipeline.hpp"
#include "engine/gpu/profiler_passes.hpp"
#include "engine/gpu/resources.hpp"
#include "engine/gpu/target.hpp"
#include "engine/gpu/window.hpp"

namespace engine_gpu::compositor {

/// A uniform size rounded up to a multiple of 16 bytes (0 stays 0).
std::uint64_t rounded_uniform_size(std::uint64_t size);
/// The bytes a pass hands its material: cut or zero-padded to exactly `size`.
std::vector<std::uint8_t> fitted_uniforms(std::span<const std::uint8_t> bytes, std::uint64_t size);
/// 32-bit floats as little-endian bytes, in order: the image of a uniform record.
std::vector<std::uint8_t> uniform_bytes(std::span<const float> floats);

struct Material {
    pipeline::RenderPipeline pipeline;
    /// Rounded to a multiple of 16; 0 means no uniform record.
    std::uint64_t uniform_size = 0;
    bool reads_aux = false;
    /// Blends onto the current target in place (see above).
    bool in_place = false;
    /// The label it was registered with; its passes are timed under it.
    std::string label;
};

/// A rectangle of target pixels, origin top left, y down.
struct PixelRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelRect&) const = default;
};

class MaterialRegistry {
  public:
    static MaterialRegistry create(const context::GpuContext& ctx);

    /// Builds the material's pipeline (output format Rgba8Unorm, no blending) and
    /// returns its id: the number of materials registered before it.
    std::uint32_t register_material(const context::GpuContext& ctx, std::string_view label,
                                    pipeline::ShaderCode fragment, std::uint64_t uniform_size,
                                    bool reads_aux);
    /// The same with a blend mode: anything but Replace makes a blended material
    /// that draws in place onto the current target.
    /// Without `write_alpha` the target keeps its alpha whatever the blend says.
    std::uint32_t register_material(const context::GpuContext& ctx, std::string_view label,
                                    pipeline::ShaderCode fragment, std::uint64_t uniform_size,
                                    bool reads_aux, pipeline::Blend blend, bool write_alpha = true);

    /// The material of `id`; an id this registry never gave out stops the program.
    const Material& material(std::uint32_t id) const;
    std::size_t size() const { return materials_.size(); }

    const resource::BindGroupLayout& sample_layout() const { return sample_layout_; }
    const resource::BindGroupLayout& uniform_layout() const { return uniform_layout_; }

  private:
    MaterialRegistry(resource::BindGroupLayout sample, resource::BindGroupLayout uniform,
                     resource::BindGroupLayout empty);
    std::vector<Material> materials_;
    resource::BindGroupLayout sample_layout_;
    resource::BindGroupLayout uniform_layout_;
    resource::BindGroupLayout empty_layout_;
};

struct PassSpec {
    /// An owned copy of the uniform record's bytes.
    std::vector<std::uint8_t> uniforms;
    std::uint32_t material = 0;
    /// Borrowed: must outlive the run and be none of the running compositor's targets.
    const target::RenderTarget* aux = nullptr;
    /// The pixels the pass draws; none: all of them. Cut to the target's size.
    std::optional<PixelRect> area;
    /// A fill pass: every pixel of the other target becomes this colour, as a
    /// render-pass clear (nothing is shaded; the material only names the pass).
    std::optional<std::array<float, 4>> fill;
};

class PassChain {
  public:
    PassChain& add_fullscreen_pass(std::uint32_t material, std::span<const std::uint8_t> uniforms);
    PassChain& add_fullscreen_pass_with_aux(std::uint32_t material,
                                            std::span<const std::uint8_t> uniforms,
                                            const target::RenderTarget& aux);
    /// A pass limited to `area`; meant for blended materials, since a ping-pong
    /// pass leaves the pixels outside the area transparent black.
    PassChain& add_pass_within(std::uint32_t material, std::span<const std::uint8_t> uniforms,
                               PixelRect area);

    /// A pass that sets every pixel of the other target to `rgba` and makes it
    /// current, as a material writing that constant colour would (the same
    /// 8-bit rounding) at the cost of a clear. `material` only names the pass
    /// for timing; its uniforms and second picture are not used.
    PassChain& add_fill_pass(std::uint32_t material, std::array<float, 4> rgba);

    const std::vector<PassSpec>& passes() const { return passes_; }
    bool empty() const { return passes_.empty(); }
    std::size_t size() const { return passes_.size(); }

  private:
    std::vector<PassSpec> passes_;
};

class Compositor {
  public:
    /// Two fresh targets of width x height; sides outside 1 to the context's 2D
    /// limit are INVALID_DIMENSIONS.
    static engine_core::Result<Compositor> create(const context::GpuContext& ctx,
                                                  std::uint32_t width, std::uint32_t height);

    Compositor(Compositor&&) noexcept = default;
    Compositor& operator=(Compositor&&) noexcept = default;

    /// Runs the passes in order in one submission: every pass reads the current
    /// target and writes the other, which becomes current, except blended passes,
    /// which draw onto the current target. An empty chain submits nothing.
    void run(const context::GpuContext& ctx, const MaterialRegistry& registry,
             const PassChain& chain);
    /// Draws the latest picture onto `destination` (stretched to its size) and submits.
    /// A destination of the compositor's size gets the picture pixel for pixel.
    void present(const context::GpuContext& ctx, const window::ColorTarget& destination);
    /// Copies the latest picture into `destination`, a render target of the
    /// compositor's size that is none of its own, and submits.
    void copy_current_to(const context::GpuContext& ctx, const target::RenderTarget& destination);
    /// Times the GPU work of later runs, presents and copies with `timer`
    /// (none: untimed). The timer must outlive its use here.
    void time_passes_with(profiler::PassTimer* timer) { timer_ = timer; }
    /// The latest picture as tight RGBA8 rows, top to bottom.
    std::vector<std::uint8_t> read_final(const context::GpuContext& ctx) const;

    /// The target that holds the latest picture; callers draw their scene into it.
    const target::RenderTarget& current_target() const { return targets_[current_]; }
    const target::RenderTarget& target(std::uint32_t index) const { return targets_[index & 1u]; }
    std::uint32_t current() const { return current_; }
    /// Makes target 0 or 1 the current one.
    void set_current(std::uint32_t index);
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    /// How many present pipelines (one per destination format) have been built.
    std::size_t present_pipeline_count() const { return present_pipelines_.size(); }

  private:
    Compositor(std::vector<target::RenderTarget> targets, resource::BindGroupLayout present_layout,
               std::uint32_t width, std::uint32_t height);
    std::vector<target::RenderTarget> targets_;
    std::uint32_t current_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    resource::BindGroupLayout present_layout_;
    /// Present pipelines by destination format and whether it has the compositor's size.
    struct PresentPipeline {
        VkFormat format;
        bool same_size;
        pipeline::RenderPipeline pipeline;
    };
    std::vector<PresentPipeline> present_pipelines_;
    const pipeline::RenderPipeline& present_pipeline(const context::GpuContext& ctx,
                                                     VkFormat format, bool same_size);
    /// Writes the uniform records of `chain` into kept buffers; the slot of each
    /// pass, or none for a material without uniforms.
    std::vector<std::optional<std::size_t>> prepare_uniforms(const context::GpuContext& ctx,
                                                             const MaterialRegistry& registry,
                                                             const PassChain& chain);
    profiler::PassTimer* timer_ = nullptr;
    /// Uniform buffers and their groups, reused run after run by pass order.
    struct UniformSlot {
        resource::Buffer buffer;
        resource::BindGroup group;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<UniformSlot> uniform_slots_;
};

}  // namespace engine_gpu::compositor
