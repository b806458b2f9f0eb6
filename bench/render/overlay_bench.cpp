// The overlay's per-frame CPU work: laying out a busy HUD frame (forty selected
// units with their rings, the sidebar with its build list, the options screen on
// top) in one go, against cutting it into layers and laying out each layer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/render/overlay_layers.hpp"
#include "engine/render/text.hpp"

namespace {

using engine_render::text::Overlay;
using engine_render::text::rgba;

std::vector<Overlay> busy_frame() {
    constexpr std::uint32_t kBlue = rgba(120, 220, 255, 255), kGrey = rgba(139, 151, 159, 255);
    std::vector<Overlay> items;
    for (std::int32_t unit = 0; unit < 40; ++unit) {
        for (std::int32_t dot = 0; dot < 48; ++dot) {
            // Eight units to a row, 30 pixels apart, with rows 40 apart. Each unit's 48 dots form
            // a block of 12 by 4, one pixel apart. Unit 9, dot 13 lands at x = 100 + 30 + 1 = 131
            // and y = 100 + 40 + 1 = 141. That makes 1,920 of the frame's 1,970 items.
            items.push_back(Overlay::Rect{100 + 30 * (unit % 8) + dot % 12,
                                          100 + 40 * (unit / 8) + dot / 12, 2, 2, kBlue});
        }
    }
    items.push_back(Overlay::Rect{1640, 0, 280, 1080, kGrey});
    items.push_back(
        Overlay::Image{std::vector<std::uint32_t>(96 * 96, kGrey), 1652, 12, 224, 224, 96, 96});
    items.push_back(Overlay::Text{"Credits: 1200", 1652, 264, 3, kGrey, false});
    items.push_back(Overlay::Text{"Einheiten: 40", 1652, 296, 1, kGrey, true});
    // Eight build rows of four items each, from y 368 to 648. The button numbers run from 4 to 11,
    // clear of the 200 to 211 used by the options rows.
    for (std::uint32_t row = 0; row < 8; ++row) {
        const std::int32_t y = 368 + 40 * static_cast<std::int32_t>(row);
        items.push_back(Overlay::Button{"", 4 + row, 1652, y, 256, 34, false});
        items.push_back(Overlay::Icon{1657, y + 5, 24, 60 + row});
        items.push_back(Overlay::Text{"Waffenfabrik", 1689, y, 2, kGrey, false});
        items.push_back(Overlay::Text{"2000", 1689, y + 18, 2, kGrey, false});
    }
    // The options panel and its rows go in last because the order of the items decides what lies
    // on top.
    items.push_back(Overlay::Rect{510, 200, 900, 680, kGrey});
    items.push_back(Overlay::Text{"OPTIONEN", 860, 214, 2, kGrey, true});
    for (std::uint32_t row = 0; row < 12; ++row) {
        items.push_back(Overlay::Button{"Raffinerie bauen: E", 200 + row, 538,
                                        318 + 30 * static_cast<std::int32_t>(row), 844, 26, false});
    }
    return items;
}

void BM_OverlayLayoutInOneGo(benchmark::State& state) {
    const std::vector<Overlay> items = busy_frame();
    std::vector<engine_render::text::SpriteQuad> quads;
    for (auto _ : state) {
        // Clearing keeps the capacity, so later iterations reuse the buffer and do not pay for its
        // growth again.
        quads.clear();
        engine_render::text::layout_overlay_hovered(items, 0, std::nullopt, quads);
        engine_render::text::layout_icons(items, quads);
        engine_render::text::layout_overlay_ttf(items, 12, 18, 0, quads);
        benchmark::DoNotOptimize(quads.data());
    }
}
BENCHMARK(BM_OverlayLayoutInOneGo)->Unit(benchmark::kMicrosecond);

void BM_OverlayLayoutInLayers(benchmark::State& state) {
    const std::vector<Overlay> items = busy_frame();
    // A view into items, which must stay alive and unresized while the layers are cut from it.
    const std::span<const Overlay> all(items);
    std::vector<engine_render::text::SpriteQuad> quads;
    for (auto _ : state) {
        quads.clear();
        // The cutting is inside the timed loop, so its cost counts against the layered way. quads
        // is cleared once per frame, not once per layer.
        for (const auto& layer : engine_render::overlay_layers::cut_layers(items)) {
            // last is one past the layer's final item: a layer from 1924 to 1956 would cover 32
            // items. The subspan copies nothing.
            const auto run = all.subspan(layer.first, layer.last - layer.first);
            // The same three passes with the same settings as in the one-go benchmark, so the two
            // timings differ only by the cutting and the repeated calls.
            engine_render::text::layout_overlay_hovered(run, 0, std::nullopt, quads);
            engine_render::text::layout_icons(run, quads);
            engine_render::text::layout_overlay_ttf(run, 12, 18, 0, quads);
        }
        benchmark::DoNotOptimize(quads.data());
    }
}
BENCHMARK(BM_OverlayLayoutInLayers)->Unit(benchmark::kMicrosecond);

}  // namespace

