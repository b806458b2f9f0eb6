/*
 * Renders a small two-pass frame and reports what it cost. One pass clears a scene target, and the
 * other draws that target into a second one. CPU time is taken around each step with a steady
 * clock; GPU time comes from timestamps written around each pass, when the context supports them.
 * The steps must run in order: build, encode, submit and wait, then read back the ticks and hash
 * the final pixels.
 */
#include "engine/gpu/profiler.hpp"

#include <array>
#include <chrono>
#include <utility>

#include "engine/core/checksum.hpp"
#include "engine/core/panic.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/encoder.hpp"
#include "engine/gpu/pipeline.hpp"
#include "engine/gpu/profiler_passes.hpp"
#include "engine/gpu/resources.hpp"
#include "engine/gpu/shaders.hpp"
#include "engine/gpu/target.hpp"

namespace engine_gpu::profiler {

namespace {

constexpr std::uint32_t kQueries = 4;  // begin and end of "clear" and "present"
// Four 64-bit ticks, 32 bytes in all. Pass i owns queries 2i and 2i + 1, a pairing that encoding
// and reading both rely on.
constexpr std::uint64_t kTimestampBytes = kQueries * sizeof(std::uint64_t);
constexpr std::array<float, 4> kSceneColor{0.2f, 0.4f, 0.6f, 1.0f};

/// Milliseconds of a steady-clock span, from whole seconds and the nanoseconds beyond them.
double milliseconds(std::chrono::steady_clock::duration elapsed) {
    // A span of 1.5 s splits into 1 s and 500,000,000 ns, which gives 1500.0.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
    return (static_cast<double>(whole.count()) +
            static_cast<double>(nanos.count()) / 1'000'000'000.0) *
           1000.0;
}

/// Times the steps of the probe, one section per step, in the order they run.
class Sections {
  public:
    // Runs the step and passes its result through unchanged, including void and references, so
    // fallible steps can be wrapped directly.
    template <typename Step>
    decltype(auto) time(std::string_view name, Step&& step) {
        const auto start = std::chrono::steady_clock::now();
        struct Record {
            Sections* self;
            std::string_view name;
            std::chrono::steady_clock::time_point start;
            // Recording in a destructor puts it after the step has produced its result, on early
            // error results too, without having to store a result that may be void.
            ~Record() {
                self->list_.push_back(
                    {std::string(name), milliseconds(std::chrono::steady_clock::now() - start)});
            }
        } record{this, name, start};
        return step();
    }
    // Empties the list, so it belongs after the last timed step.
    std::vector<CpuSection> take() { return std::move(list_); }

  private:
    std::vector<CpuSection> list_;
};

/// What the probe builds on its context; members go in reverse order.
struct ProbeFrame {
    target::RenderTarget scene;
    target::RenderTarget present;
    pipeline::RenderPipeline passthrough;
    // These three are set together or not at all. Later code tests only the queries before it uses
    // the two buffers.
    std::optional<TimestampQueries> queries;
    std::optional<resource::Buffer> resolve;
    std::optional<resource::Buffer> readback;
};

engine_core::Result<ProbeFrame> build(const context::GpuContext& ctx, std::uint32_t width,
                                      std::uint32_t height) {
    ENGINE_TRY_ASSIGN(auto scene, target::RenderTarget::create(ctx, width, height));
    ENGINE_TRY_ASSIGN(auto present, target::RenderTarget::create(ctx, width, height));
    pipeline::PipelineDesc desc;
    desc.label = "profiler passthrough";
    desc.vertex = shaders::fullscreen_vertex();
    desc.fragment = shaders::present_fragment();
    // The scene's sampling layout becomes set 0, the index at which the present pass binds the
    // scene's group.
    desc.groups = {&scene.sample_layout()};
    desc.color_format = VK_FORMAT_R8G8B8A8_UNORM;
    desc.blend = pipeline::Blend::Replace;
    auto passthrough = pipeline::RenderPipeline::create(ctx, desc);
    ProbeFrame frame{std::move(scene), std::move(present), std::move(passthrough),
                     std::nullopt,     std::nullopt,       std::nullopt};
    // Without timestamp support the frame is still built and drawn, and only the measurements are
    // left out.
    if (ctx.timestamps()) {
        frame.queries.emplace(ctx, kQueries, "profiler timestamps");
        ENGINE_TRY_ASSIGN(auto resolve,
                          resource::Buffer::create(ctx, "profiler timestamp resolve",
                                                   kTimestampBytes, resource::kCopySrc));
        ENGINE_TRY_ASSIGN(auto readback, resource::Buffer::create(
                                             ctx, "profiler timestamp readback", kTimestampBytes,
                                             resource::kMapRead | resource::kCopyDst));
        frame.resolve.emplace(std::move(resolve));
        frame.readback.emplace(std::move(readback));
    }
    return frame;
}

void write_timestamp(VkCommandBuffer commands, const ProbeFrame& frame, std::uint32_t query) {
    if (frame.queries) write_pass_timestamp(commands, *frame.queries, query);
}

void encode(encoder::CommandEncoder& encoder, const ProbeFrame& frame) {
    VkCommandBuffer commands = encoder.commands();
    // Queries have to be reset before they are written again, and the reset must be recorded
    // outside a render pass.
    if (frame.queries) vkCmdResetQueryPool(commands, frame.queries->handle(), 0, kQueries);

    write_timestamp(commands, frame, 0);
    {
        // Nothing is drawn here; the pass only clears colour and depth, the latter to the far
        // value 1. The braces destroy the pass object before the closing timestamp is written.
        auto clear =
            encoder.begin_render_pass("clear", frame.scene.attachment(kSceneColor),
                                      encoder::DepthAttachment{&frame.scene.depth(), 1.0f});
    }
    write_timestamp(commands, frame, 1);

    // A separate start tick keeps whatever happens between the passes out of both times.
    write_timestamp(commands, frame, 2);
    {
        auto present = encoder.begin_render_pass(
            "present", frame.present.attachment(std::array{0.0f, 0.0f, 0.0f, 1.0f}));
        present.set_pipeline(frame.passthrough);
        present.set_bind_group(0, frame.scene.sample_group());
        // A single triangle with no vertex buffer, its corners coming from the vertex index.
        present.draw(0, 3);
    }
    write_timestamp(commands, frame, 3);

    if (frame.queries) {
        // The results are packed 8 bytes apart. The wait flag holds the copy back until all four
        // are available, so no unfinished value is read.
        vkCmdCopyQueryPoolResults(commands, frame.queries->handle(), 0, kQueries,
                                  frame.resolve->handle(), 0, sizeof(std::uint64_t),
                                  VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
        // Makes the resolved ticks visible to the copy that reads them next.
        device::full_barrier(commands);
        const VkBufferCopy region{0, 0, kTimestampBytes};
        vkCmdCopyBuffer(commands, frame.resolve->handle(), frame.readback->handle(), 1, &region);
    }
}

// Starts at the last byte, since the first is the least significant: 01 02 followed by zeros gives
// 0x0201, or 513.
std::uint64_t little_endian_u64(const std::uint8_t* bytes) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[i];
    return v;
}

std::vector<GpuPass> read_pass_times(const context::GpuContext& ctx, const ProbeFrame& frame) {
    // Both names are listed even when nothing was measured, so an empty time means unknown and not
    // zero.
    std::vector<GpuPass> passes{{"clear", std::nullopt}, {"present", std::nullopt}};
    if (!frame.queries) return passes;
    const double period = static_cast<double>(ctx.timestamp_period_ns());
    // The ticks may be read only once the GPU has finished copying them.
    device::check(vkQueueWaitIdle(ctx.core()->queue()), "mapping the timestamp buffer");
    const std::uint8_t* mapped = frame.readback->mapped();
    if (mapped == nullptr) engine_core::panic("timestamp buffer was just mapped");
    std::array<std::uint64_t, kQueries> ticks{};
    for (std::uint32_t i = 0; i < kQueries; ++i)
        ticks[i] = little_endian_u64(mapped + i * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < passes.size(); ++i) {
        // The second pass, for example, takes ticks 2 and 3.
        passes[i].milliseconds = pass_milliseconds(ticks[2 * i], ticks[2 * i + 1], period);
    }
    return passes;
}

}  // namespace

// FNV-1a: each byte is mixed in before the multiplication, so byte order matters. The product
// wraps modulo 2^64 by design, and empty input returns the offset basis.
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = engine_core::checksum::kOffsetBasis;
    for (std::uint8_t b : bytes) {
        hash ^= b;
        hash *= engine_core::checksum::kPrime;
    }
    return hash;
}

double pass_milliseconds(std::uint64_t begin_tick, std::uint64_t end_tick, double period_ns) {
    // An end before its begin counts as zero; plain unsigned subtraction would wrap to a huge
    // time. With a period of 10 ns, ticks 1000 to 251000 give 250000 * 10 / 1,000,000 = 2.5 ms.
    const std::uint64_t ticks = end_tick < begin_tick ? 0 : end_tick - begin_tick;
    return static_cast<double>(ticks) * period_ns / 1'000'000.0;
}

engine_core::Result<FrameProfile> profile_probe(std::uint32_t width, std::uint32_t height,
                                                bool timestamps) {
    Sections sections;
    // The step returns a Result that is unpacked outside the timer, so a failure here or in the
    // build leaves the function with that error.
    ENGINE_TRY_ASSIGN(context::GpuContext ctx, sections.time("context", [&] {
        return context::GpuContext::new_with_backends_and_timestamps(context::kVulkanOnly,
                                                                     timestamps, false);
    }));
    ENGINE_TRY_ASSIGN(ProbeFrame frame,
                      sections.time("build", [&] { return build(ctx, width, height); }));

    // The encoder can be neither copied nor moved, so it is constructed in place inside the timed
    // step and outlives it for the submission.
    std::optional<encoder::CommandEncoder> commands;
    sections.time("encode", [&] {
        commands.emplace(ctx);
        encode(*commands, frame);
    });
    sections.time("submit", [&] {
        commands->submit();
        // Waiting inside the section makes its time include the GPU's work and not just the
        // queueing.
        device::check(vkQueueWaitIdle(ctx.core()->queue()), "waiting for the profiled frame");
        ctx.wait_idle();
    });

    FrameProfile profile;
    sections.time("readback", [&] {
        profile.gpu_passes = read_pass_times(ctx, frame);
        profile.checksum = fnv1a64(frame.present.read_rgba8(ctx));
    });
    commands.reset();

    profile.adapter = ctx.adapter_description();
    // Taken after the last timed step, so the list holds context, build, encode, submit and
    // readback in that order.
    profile.cpu_sections = sections.take();
    // Goes by what the context reports and not by the argument, so a request that could not be met
    // gets the note too.
    if (!ctx.timestamps()) profile.timestamp_note = std::string(kNoTimestampsNote);
    profile.width = width;
    profile.height = height;
    profile.timestamps_available = ctx.timestamps();
    return profile;
}

}  // namespace engine_gpu::profiler
