/*
 * Runs chains of fullscreen passes over two render targets of one size, then presents, copies or
 * reads back the picture. Materials are registered first and get ids, a chain records passes that
 * name those ids, and run fills the uniform buffers, records every pass into one encoder and
 * submits it once. current_ tells which target holds the picture: a replacing or fill pass writes
 * the other target and flips it, while a blended pass draws onto the current one. Presenting,
 * copying and reading all start from the target current_ names, so they come after run.
 */
#include "engine/gpu/compositor.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "engine/core/panic.hpp"
#include "engine/gpu/device.hpp"
#include "engine/gpu/encoder.hpp"
#include "engine/gpu/shaders.hpp"

namespace engine_gpu::shaders {
// The size is a separate symbol because an array declared without a bound does not carry its
// length.
extern const std::uint32_t present_same_size_frag[];
extern const std::size_t present_same_size_frag_size;
}  // namespace engine_gpu::shaders

namespace engine_gpu::compositor {

using engine_core::Result;

namespace {

using shaders::fullscreen_vertex;
using shaders::present_fragment;

// Registry and compositor both build their sampling layout here, so the sample group of a target
// fits set 0 of the material and present pipelines as well as set 2 of a material that reads a
// second picture.
resource::BindGroupLayout make_sample_layout(const context::GpuContext& ctx,
                                             std::string_view label) {
    return resource::BindGroupLayout::create(
        ctx, label,
        {{resource::BindingKind::Texture, VK_SHADER_STAGE_FRAGMENT_BIT},
         {resource::BindingKind::Sampler, VK_SHADER_STAGE_FRAGMENT_BIT}});
}

/// One fullscreen triangle in an open render pass, reading `source` in set 0.
void draw_with(encoder::RenderPass& pass, const pipeline::RenderPipeline& pipeline,
               const target::RenderTarget& source, const resource::BindGroup* uniforms,
               const target::RenderTarget* aux) {
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, source.sample_group());
    // The set numbers must match the order in which register_material pushes its layouts. With aux
    // but no uniforms, set 1 stays unbound, and its layout there has no bindings.
    if (uniforms != nullptr) pass.set_bind_group(1, *uniforms);
    if (aux != nullptr) pass.set_bind_group(2, aux->sample_group());
    pass.draw(0, 3);
}

/// One fullscreen triangle into `color`, reading `source` in set 0; the
/// triangle's corners come from the vertex index alone. With an `area` only
/// those pixels are drawn.
void fullscreen_draw(encoder::CommandEncoder& encoder, std::string_view label,
                     const encoder::ColorAttachment& color,
                     const pipeline::RenderPipeline& pipeline, const target::RenderTarget& source,
                     const resource::BindGroup* uniforms, const target::RenderTarget* aux,
                     std::optional<PixelRect> area = std::nullopt) {
    auto pass = encoder.begin_render_pass(label, color);
    // The scissor limits the triangle only; a clear of the attachment when the pass begins is not
    // cut by it.
    if (area) pass.set_scissor(area->x, area->y, area->width, area->height);
    draw_with(pass, pipeline, source, uniforms, aux);
    pass.end();
}

/// The part of `area` inside a width x height target; none for the whole target.
std::optional<PixelRect> cut_to(std::optional<PixelRect> area, std::uint32_t width,
                                std::uint32_t height) {
    if (!area) return std::nullopt;
    // Clamping x and y first keeps width - x and height - y from wrapping below zero. In a target
    // 100 wide, an area at x 90 with width 20 becomes 10 wide, and one at x 150 becomes x 100 with
    // width 0.
    const std::uint32_t x = std::min(area->x, width);
    const std::uint32_t y = std::min(area->y, height);
    const std::uint32_t w = std::min<std::uint64_t>(area->width, width - x);
    const std::uint32_t h = std::min<std::uint64_t>(area->height, height - y);
    return PixelRect{x, y, w, h};
}

}  // namespace

// Rounds up to a multiple of 16: 20 gives 32, 16 stays 16, and 0 stays 0, which register_material
// and prepare_uniforms read as no uniforms. Dividing first avoids the overflow that adding 15
// could cause near the largest value.
std::uint64_t rounded_uniform_size(std::uint64_t size) {
    return (size / 16 + (size % 16 != 0 ? 1 : 0)) * 16;
}

// Makes the record exactly as long as the buffer. For size 32, a 20-byte input is followed by 12
// zero bytes, and of a 40-byte input only the first 32 are kept.
std::vector<std::uint8_t> fitted_uniforms(std::span<const std::uint8_t> bytes, std::uint64_t size) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size), 0);
    const std::size_t n = std::min<std::size_t>(bytes.size(), out.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n > 0) std::memcpy(out.data(), bytes.data(), n);
    return out;
}

// Writes each float lowest byte first whatever the byte order of the host: 1.0f has the bits
// 0x3f800000 and becomes 00 00 80 3f.
std::vector<std::uint8_t> uniform_bytes(std::span<const float> floats) {
    std::vector<std::uint8_t> out;
    out.reserve(floats.size() * 4);
    for (float f : floats) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>((bits >> shift) & 0xffu));
    }
    return out;
}

// ---- Registry ----

MaterialRegistry::MaterialRegistry(resource::BindGroupLayout sample,
                                   resource::BindGroupLayout uniform,
                                   resource::BindGroupLayout empty)
    : sample_layout_(std::move(sample)),
      uniform_layout_(std::move(uniform)),
      empty_layout_(std::move(empty)) {}

MaterialRegistry MaterialRegistry::create(const context::GpuContext& ctx) {
    auto uniform = resource::BindGroupLayout::create(
        ctx, "fullscreen uniform layout",
        {{resource::BindingKind::UniformBuffer, VK_SHADER_STAGE_FRAGMENT_BIT}});
    // Fills set 1 for materials that read a second picture but have no uniforms, so that picture
    // stays in set 2.
    auto empty = resource::BindGroupLayout::create(ctx, "fullscreen empty layout", {});
    return MaterialRegistry(make_sample_layout(ctx, "fullscreen sample layout"), std::move(uniform),
                            std::move(empty));
}

std::uint32_t MaterialRegistry::register_material(const context::GpuContext& ctx,
                                                  std::string_view label,
                                                  pipeline::ShaderCode fragment,
                                                  std::uint64_t uniform_size, bool reads_aux) {
    // Leaves write_alpha at its default.
    return register_material(ctx, label, fragment, uniform_size, reads_aux,
                             pipeline::Blend::Replace);
}

std::uint32_t MaterialRegistry::register_material(const context::GpuContext& ctx,
                                                  std::string_view label,
                                                  pipeline::ShaderCode fragment,
                                                  std::uint64_t uniform_size, bool reads_aux,
                                                  pipeline::Blend blend, bool write_alpha) {
    // The rounded size is what the material keeps, so buffers and fitted records follow it and not
    // the size the caller gave.
    const std::uint64_t size = rounded_uniform_size(uniform_size);
    pipeline::PipelineDesc desc;
    desc.label = std::string(label);
    desc.vertex = fullscreen_vertex();
    desc.fragment = fragment;
    // A layout's position in groups is its set number, so the order of these pushes is fixed:
    // source picture 0, uniforms 1, second picture 2.
    desc.groups.push_back(&sample_layout_);
    if (size > 0) desc.groups.push_back(&uniform_layout_);
    if (reads_aux) {
        // Set 2 holds the auxiliary picture whether or not there are uniforms.
        if (size == 0) desc.groups.push_back(&empty_layout_);
        desc.groups.push_back(&sample_layout_);
    }
    // A pipeline draws only into attachments of its declared format, so every target a chain
    // writes needs this one.
    desc.color_format = VK_FORMAT_R8G8B8A8_UNORM;
    desc.blend = blend;
    desc.write_alpha = write_alpha;
    // The id is the index the material is about to take, which holds as long as materials are only
    // appended.
    const auto id = static_cast<std::uint32_t>(materials_.size());
    // Any blend other than Replace marks the material as in place, which makes run draw it onto
    // the current target without a flip.
    materials_.push_back(Material{pipeline::RenderPipeline::create(ctx, desc), size, reads_aux,
                                  blend != pipeline::Blend::Replace, std::string(label)});
    return id;
}

const Material& MaterialRegistry::material(std::uint32_t id) const {
    // Only the range is checked, so an id has to be used with the registry that returned it.
    if (id >= materials_.size())
        engine_core::panic("a fullscreen pass names a material of the registry it runs with");
    return materials_[id];
}

// ---- Chains ----

PassChain& PassChain::add_fullscreen_pass(std::uint32_t material,
                                          std::span<const std::uint8_t> uniforms) {
    // The uniform bytes are copied into the chain, so the caller's buffer may go away once this
    // returns.
    passes_.push_back(
        PassSpec{std::vector<std::uint8_t>(uniforms.begin(), uniforms.end()), material, nullptr});
    return *this;
}

PassChain& PassChain::add_fullscreen_pass_with_aux(std::uint32_t material,
                                                   std::span<const std::uint8_t> uniforms,
                                                   const target::RenderTarget& aux) {
    // Unlike the uniforms, aux is kept as a pointer: the target must stay alive and in place until
    // run has used it.
    passes_.push_back(
        PassSpec{std::vector<std::uint8_t>(uniforms.begin(), uniforms.end()), material, &aux});
    return *this;
}

PassChain& PassChain::add_pass_within(std::uint32_t material,
                                      std::span<const std::uint8_t> uniforms, PixelRect area) {
    // The area is stored as given; run cuts it to the target size.
    passes_.push_back(PassSpec{std::vector<std::uint8_t>(uniforms.begin(), uniforms.end()),
                               material, nullptr, area});
    return *this;
}

// run takes only the label from the material of a fill pass, but still looks it up, so the id must
// be valid.
PassChain& PassChain::add_fill_pass(std::uint32_t material, std::array<float, 4> rgba) {
    passes_.push_back(PassSpec{{}, material, nullptr, std::nullopt, rgba});
    return *this;
}

// ---- Compositor ----

Compositor::Compositor(std::vector<target::RenderTarget> targets,
                       resource::BindGroupLayout present_layout, std::uint32_t width,
                       std::uint32_t height)
    : targets_(std::move(targets)),
      width_(width),
      height_(height),
      present_layout_(std::move(present_layout)) {}

Result<Compositor> Compositor::create(const context::GpuContext& ctx, std::uint32_t width,
                                      std::uint32_t height) {
    std::vector<target::RenderTarget> targets;
    for (int i = 0; i < 2; ++i) {
        // If the second target fails, the error returns at once and the first target is destroyed
        // with the vector.
        ENGINE_TRY_ASSIGN(auto t, target::RenderTarget::create(ctx, width, height));
        targets.push_back(std::move(t));
    }
    return Compositor(std::move(targets), make_sample_layout(ctx, "compositor present"), width,
                      height);
}

void Compositor::set_current(std::uint32_t index) {
    // The other target is always found as 1u - current_, which would wrap to a huge index for 2 or
    // more.
    if (index > 1) engine_core::panic("a compositor's current target is 0 or 1");
    current_ = index;
}

// Gives each pass that needs uniforms its own slot, counted in chain order, and returns one entry
// per pass so run can index by pass. A chain of uniform, fill, uniform yields 0, none, 1. Two
// passes must not share a slot: all writes land before the submission, so both would read the
// bytes written last. Indices are returned because uniform_slots_ can grow during the loop.
std::vector<std::optional<std::size_t>> Compositor::prepare_uniforms(
    const context::GpuContext& ctx, const MaterialRegistry& registry, const PassChain& chain) {
    // Uniform records go into buffers kept from earlier runs, written only when
    // their bytes changed; the writes land before this run's one submission.
    std::size_t slot = 0;
    std::vector<std::optional<std::size_t>> slot_of_pass;
    slot_of_pass.reserve(chain.size());
    for (const PassSpec& pass : chain.passes()) {
        const Material& material = registry.material(pass.material);
        if (material.uniform_size == 0 || pass.fill) {
            slot_of_pass.emplace_back(std::nullopt);
            continue;
        }
        const auto bytes = fitted_uniforms(pass.uniforms, material.uniform_size);
        // A slot kept from an earlier run is replaced when its size differs from what this pass
        // needs, as a buffer is made for one exact size.
        if (slot == uniform_slots_.size() || uniform_slots_[slot].bytes.size() != bytes.size()) {
            auto created =
                resource::Buffer::create(ctx, "fullscreen uniforms", material.uniform_size,
                                         resource::kUniform | resource::kCopyDst);
            if (!created.ok())
                engine_core::panic(
                    "a fullscreen uniform buffer of at most a few hundred bytes is created");
            auto group =
                resource::BindGroup::create(ctx, "fullscreen uniforms", registry.uniform_layout(),
                                            {{&created.value(), nullptr, nullptr}});
            // The remembered bytes start empty and therefore differ from any record, so the
            // comparison below always writes a fresh buffer once.
            UniformSlot fresh{std::move(created).value(), std::move(group), {}};
            if (slot == uniform_slots_.size()) {
                uniform_slots_.push_back(std::move(fresh));
            } else {
                uniform_slots_[slot] = std::move(fresh);
            }
        }
        UniformSlot& s = uniform_slots_[slot];
        if (s.bytes != bytes) {
            s.buffer.write(0, bytes);
            s.bytes = bytes;
        }
        slot_of_pass.emplace_back(slot);
        ++slot;
    }
    return slot_of_pass;
}

// Walks the chain once. Fill and replacing passes each get a render pass of their own, while
// neighbouring blended passes share one, which stays open across loop turns. An empty chain
// submits nothing and leaves current_ as it was.
void Compositor::run(const context::GpuContext& ctx, const MaterialRegistry& registry,
                     const PassChain& chain) {
    if (chain.empty()) return;
    const auto slot_of_pass = prepare_uniforms(ctx, registry, chain);
    encoder::CommandEncoder encoder(ctx);
    // The render pass of the blended passes drawn so far onto the current
    // target, open until a ping-pong pass or the end of the chain.
    std::optional<encoder::RenderPass> blending;
    std::optional<profiler::TimedPass> blending_time;
    // The render pass is dropped before its timer, so the timed span encloses it. Calling this
    // with nothing open does nothing.
    const auto close_blending = [&] {
        blending.reset();
        blending_time.reset();
    };
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const PassSpec& pass = chain.passes()[i];
        const Material& material = registry.material(pass.material);
        if (pass.fill) {
            // Render passes cannot nest in a command buffer, so an open blended pass has to end
            // before another begins.
            close_blending();
            profiler::TimedPass timed(timer_, encoder.commands(), material.label);
            // The clear colour does all the work, so the pass ends without a draw.
            encoder.begin_render_pass("fill pass", targets_[1u - current_].attachment(*pass.fill))
                .end();
            current_ = 1u - current_;
            continue;
        }
        const target::RenderTarget* aux = nullptr;
        if (material.reads_aux) {
            if (pass.aux == nullptr)
                engine_core::panic("a material that reads a second picture is given one");
            // Both targets are refused, not just the one written now, because which of them is
            // written depends on the flips before this pass.
            if (pass.aux == &targets_[0] || pass.aux == &targets_[1]) {
                engine_core::panic("a fullscreen pass never reads the target it writes");
            }
            aux = pass.aux;
        }
        // The pointer stays good for the whole loop, since uniform_slots_ no longer changes after
        // prepare_uniforms.
        const resource::BindGroup* uniforms =
            slot_of_pass[i] ? &uniform_slots_[*slot_of_pass[i]].group : nullptr;
        const auto area = cut_to(pass.area, width_, height_);
        // A blended pass over no pixels changes nothing.
        if (material.in_place && area && (area->width == 0 || area->height == 0)) continue;
        const std::uint32_t other = 1u - current_;
        if (material.in_place) {
            // The first blended pass of a group opens the render pass without a clear colour,
            // because the picture already there is what gets blended onto. The time of the whole
            // group is recorded under the label of this first material.
            if (!blending) {
                blending_time.emplace(timer_, encoder.commands(), material.label);
                blending.emplace(encoder.begin_render_pass(
                    "fullscreen pass", targets_[current_].attachment(std::nullopt)));
            }
            // The other target fills set 0; the blended shader reads no input.
            const PixelRect drawn = area.value_or(PixelRect{0, 0, width_, height_});
            // Set for every pass, even a full-size one, because the scissor of the previous pass
            // would otherwise still apply in the shared render pass.
            blending->set_scissor(drawn.x, drawn.y, drawn.width, drawn.height);
            draw_with(*blending, material.pipeline, targets_[other], uniforms, aux);
        } else {
            close_blending();
            profiler::TimedPass timed(timer_, encoder.commands(), material.label);
            // With an area, pixels outside it end up transparent black rather than a copy of the
            // source. Without one the triangle covers every pixel, so the clear is dropped. An
            // empty area still clears and flips here, unlike for a blended pass.
            auto attachment = targets_[other].attachment(std::array<float, 4>{0, 0, 0, 0});
            if (!area) {
                attachment.clear.reset();
                attachment.overwrites = true;
            }
            fullscreen_draw(encoder, "fullscreen pass", attachment, material.pipeline,
                            targets_[current_], uniforms, aux, area);
            // Starting at target 0, a chain of replace, blend, fill moves current_ to 1, keeps it
            // at 1, then returns it to 0.
            current_ = other;
        }
    }
    // A chain that ends in blended passes still has its render pass open here, and it must end
    // before the commands are submitted.
    close_blending();
    encoder.submit();
}

// Builds a pipeline the first time a pair of format and same_size is asked for and finds it by
// linear search afterwards. Use the returned reference before the next call, which may append to
// the list.
const pipeline::RenderPipeline& Compositor::present_pipeline(const context::GpuContext& ctx,
                                                             VkFormat format, bool same_size) {
    for (const auto& p : present_pipelines_) {
        if (p.format == format && p.same_size == same_size) return p.pipeline;
    }
    pipeline::PipelineDesc desc;
    desc.label = "compositor present";
    desc.vertex = fullscreen_vertex();
    // The caller's same_size must compare the destination with the compositor's own size, as it
    // alone picks the shader.
    desc.fragment = same_size ? pipeline::ShaderCode{shaders::present_same_size_frag,
                                                     shaders::present_same_size_frag_size}
                              : present_fragment();
    desc.groups.push_back(&present_layout_);
    desc.color_format = format;
    desc.blend = pipeline::Blend::Replace;
    present_pipelines_.push_back({format, same_size, pipeline::RenderPipeline::create(ctx, desc)});
    return present_pipelines_.back().pipeline;
}

void Compositor::present(const context::GpuContext& ctx, const window::ColorTarget& destination) {
    const auto [w, h] = destination.size();
    const bool same_size = w == width_ && h == height_;
    const auto& chosen = present_pipeline(ctx, destination.format(), same_size);
    encoder::CommandEncoder encoder(ctx);
    {
        profiler::TimedPass timed(timer_, encoder.commands(), "compositor present");
        // No uniforms and no second picture are passed, matching the single layout of the present
        // pipeline.
        fullscreen_draw(encoder, "compositor present",
                        encoder::ColorAttachment{destination.color_view(), w, h,
                                                 std::array<float, 4>{0, 0, 0, 0}},
                        chosen, targets_[current_], nullptr, nullptr);
    }
    encoder.submit();
}

void Compositor::copy_current_to(const context::GpuContext& ctx,
                                 const target::RenderTarget& destination) {
    if (&destination == &targets_[0] || &destination == &targets_[1])
        engine_core::panic("a compositor copies its picture into a target of its own never");
    // The image copy does not scale, so both sizes must agree exactly.
    if (destination.width() != width_ || destination.height() != height_)
        engine_core::panic("a compositor copies its picture into a target of its own size");
    // The inner block ends the timer, which works on the encoder's commands, before they are
    // submitted.
    encoder::CommandEncoder encoder(ctx);
    {
        profiler::TimedPass timed(timer_, encoder.commands(), "compositor copy");
        encoder.copy_image(targets_[current_].color().image(), destination.color().image(), width_,
                           height_);
    }
    encoder.submit();
}

// Reads the same target that present would show, without changing current_.
std::vector<std::uint8_t> Compositor::read_final(const context::GpuContext& ctx) const {
    return targets_[current_].read_rgba8(ctx);
}

}  // namespace engine_gpu::compositor
