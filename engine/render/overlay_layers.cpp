/*
 * Finds where the overlay list must be cut and then draws each run through the shared passes. For
 * cutting, every item is reduced to parts, each a rank in the drawing order plus a bounding box,
 * and compared with the parts already in the run. `draw_layers` then sends each run through
 * bitmap, image, icon and TrueType passes in turn. The ranks restate that pass order, so a change
 * to one has to be made in the other as well.
 */
#include "engine/render/overlay_layers.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "engine/render/ttf_font.hpp"

namespace engine_render::overlay_layers {

using sprite::SpriteBatch;
using text::Overlay;

namespace {

// Where a part of an item falls in the drawing order of one run: the pass set
// (bitmap backgrounds, bitmap glyphs, images, icons, TrueType glyphs) times ten,
// plus the kind's turn inside that pass set. Quads of equal rank keep list order.
constexpr std::size_t kRanks = 42;
// `Run` keeps one bit per rank in a 64-bit word. The highest rank in use is 41, the TrueType label
// of a button.
static_assert(kRanks <= 64, "the ranks of a run fit one bit mask");
// Steps of ten leave room for the turns 0 to 9 inside a pass set. A button, whose turn is 4, has
// its background at rank 4, its bitmap glyphs at 14 and its TrueType label at 41.
constexpr std::size_t kBitmapBack = 0, kBitmapGlyph = 10, kImage = 20, kIcon = 30, kTrueType = 40;

// A half-open rectangle. The default is inside out, with its minimum at the largest value and its
// maximum at the smallest, so it counts as empty and the first box added replaces it entirely. The
// sums in `of` are made in 64 bits, so a position near the 32-bit limit plus a width does not
// wrap.
struct Box {
    std::int64_t x0 = std::numeric_limits<std::int64_t>::max();
    std::int64_t y0 = std::numeric_limits<std::int64_t>::max();
    std::int64_t x1 = std::numeric_limits<std::int64_t>::min();
    std::int64_t y1 = std::numeric_limits<std::int64_t>::min();

    static Box of(std::int64_t x, std::int64_t y, std::uint32_t w, std::uint32_t h) {
        if (w == 0 || h == 0) return {};
        return {x, y, x + w, y + h};
    }
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    void add(const Box& b) {
        if (b.empty()) return;
        x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0), x1 = std::max(x1, b.x1),
        y1 = std::max(y1, b.y1);
    }
    // Boxes that only share an edge do not overlap: 0 to 10 and 10 to 20 fail the strict
    // comparison, so items placed side by side do not force a cut.
    bool overlaps(const Box& b) const {
        return !empty() && !b.empty() && x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1;
    }
};

struct Part {
    std::size_t rank = 0;
    Box box;
};

// The turn of an item's kind inside the bitmap layout's passes.
std::size_t bitmap_turn(const Overlay& item) {
    // A lower turn counts as drawn earlier in the run, whatever the list order. These numbers have
    // to follow the order in which the bitmap layout emits the kinds, or cuts are missed or made
    // needlessly.
    return std::visit(
        [](const auto& v) -> std::size_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Overlay::Bar>)
                return 1;
            else if constexpr (std::is_same_v<T, Overlay::Rect>)
                return 2;
            else if constexpr (std::is_same_v<T, Overlay::Text>)
                return 3;
            else if constexpr (std::is_same_v<T, Overlay::Button>)
                return 4;
            else if constexpr (std::is_same_v<T, Overlay::Slider>)
                return 5;
            else if constexpr (std::is_same_v<T, Overlay::TextField>)
                return 6;
            else if constexpr (std::is_same_v<T, Overlay::ScrollBar>)
                return 7;
            else if constexpr (std::is_same_v<T, Overlay::TextBlock>)
                return 8;
            else
                return 9;
        },
        item.kind);
}

// Joins the chosen quads into one box, gaps included, so an item lying in a gap also counts as
// overlapping. Without a layer every quad is taken.
Box quads_box(std::span<const text::SpriteQuad> quads, std::optional<std::uint8_t> layer) {
    Box box;
    for (const auto& q : quads) {
        if (!layer || q.key.layer == *layer) box.add(Box::of(q.x, q.y, q.width, q.height));
    }
    return box;
}

// The parts one item draws, each with its rank and the box it covers.
void parts_of(const Overlay& item, std::vector<text::SpriteQuad>& scratch,
              std::vector<Part>& parts) {
    parts.clear();
    const std::span<const Overlay> one(&item, 1);
    if (const auto* image = item.as<Overlay::Image>()) {
        parts.push_back({kImage, Box::of(image->x, image->y, image->width, image->height)});
        return;
    }
    if (const auto* icon = item.as<Overlay::Icon>()) {
        parts.push_back({kIcon, Box::of(icon->x, icon->y, icon->size, icon->size)});
        return;
    }
    // Plain rectangles are most of a busy frame (selection rings): one quad each.
    if (const auto* rect = item.as<Overlay::Rect>()) {
        parts.push_back({kBitmapBack + bitmap_turn(item),
                         Box::of(rect->x, rect->y, rect->width, rect->height)});
        return;
    }
    // The item is laid out alone, with the same layout functions as the bitmap and TrueType passes
    // use, to learn what it covers. Parts without quads get an empty box, which `Run` ignores.
    scratch.clear();
    text::layout_overlay(one, 0, scratch);
    const std::size_t turn = bitmap_turn(item);
    parts.push_back({kBitmapBack + turn, quads_box(scratch, 0)});
    parts.push_back({kBitmapGlyph + turn, quads_box(scratch, 1)});
    // Keeps the bitmap quads out of the TrueType box.
    scratch.clear();
    text::layout_overlay_ttf(one, ttf_font::kGlyphWidth, ttf_font::kGlyphHeight, 0, scratch);
    parts.push_back(
        {kTrueType + (item.as<Overlay::Button>() ? 1u : 0u), quads_box(scratch, std::nullopt)});
}

// What the current run already draws, by rank.
class Run {
  public:
    // Tells whether something already in the run would end up over this part although it comes
    // earlier in the list. For rank 4 the mask clears bits 0 to 4 and leaves the ranks from 5 up.
    // Equal ranks are left out because they keep list order.
    bool covered_later(const Part& part) const {
        if (part.box.empty()) return false;
        // Only the ranks above this part's that hold anything.
        for (std::uint64_t later = present_ & ~((std::uint64_t{2} << part.rank) - 1); later != 0;
             later &= later - 1) {
            const auto r = static_cast<std::size_t>(std::countr_zero(later));
            // The joint bounds dismiss a whole rank before its boxes are tested one by one.
            if (!bounds_[r].overlaps(part.box)) continue;
            for (const Box& b : boxes_[r]) {
                if (b.overlaps(part.box)) return true;
            }
        }
        return false;
    }
    void add(const Part& part) {
        if (part.box.empty()) return;
        boxes_[part.rank].push_back(part.box);
        bounds_[part.rank].add(part.box);
        present_ |= std::uint64_t{1} << part.rank;
    }
    // The vectors keep their capacity, so later runs reuse the memory.
    void clear() {
        for (auto& b : boxes_) b.clear();
        bounds_.fill(Box{});
        present_ = 0;
    }

  private:
    // Bit r is set exactly when `boxes_[r]` holds a box, and `bounds_[r]` encloses all of them.
    // The three must change together.
    std::uint64_t present_ = 0;
    std::array<std::vector<Box>, kRanks> boxes_;
    std::array<Box, kRanks> bounds_;
};

}  // namespace

// Walks the list once and extends the current run until an item would be covered. A text with
// glyphs at rank 13 followed by an overlapping rectangle at rank 2 starts a new run; the rectangle
// followed by the text stays in one.
std::vector<LayerSpan> cut_layers(std::span<const Overlay> items) {
    std::vector<LayerSpan> layers;
    std::vector<text::SpriteQuad> scratch;
    std::vector<Part> parts;
    Run run;
    for (std::size_t i = 0; i < items.size(); ++i) {
        parts_of(items[i], scratch, parts);
        // All parts are tested before any is added, so an item is never cut against itself.
        const bool cut = std::any_of(parts.begin(), parts.end(),
                                     [&](const Part& p) { return run.covered_later(p); });
        if (layers.empty() || cut) {
            layers.push_back({i, i});
            run.clear();
        }
        for (const Part& p : parts) run.add(p);
        layers.back().last = i + 1;
    }
    return layers;
}

bool wants_ttf(std::span<const Overlay> items) {
    return std::any_of(items.begin(), items.end(), [](const Overlay& item) {
        const auto* t = item.as<Overlay::Text>();
        const auto* b = item.as<Overlay::Button>();
        return (t != nullptr && t->ttf) || (b != nullptr && b->ttf);
    });
}

std::size_t draw_layers(const engine_gpu::context::GpuContext& ctx,
                        const engine_gpu::window::ColorTarget& target, std::uint32_t width,
                        std::uint32_t height, std::span<const Overlay> items,
                        std::optional<std::uint32_t> hovered, const Painters& painters,
                        std::vector<text::SpriteQuad>& quads) {
    const camera::Mat4 pixels = camera::pixel_space_matrix(width, height);
    quads.clear();
    std::vector<std::uint8_t> bytes;
    std::size_t draws = 0;
    // Draws the collected quads and leaves `quads` empty for the next pass. The batch takes the
    // vector by move and `recycle` hands the storage back. An empty pass returns early and is not
    // counted as a draw.
    const auto draw = [&](sprite_renderer::SpriteRenderer& renderer,
                          const sheet::SpriteSheet& sheet) {
        if (quads.empty()) return;
        auto batch = SpriteBatch::build(std::move(quads), sheet, width, height, true);
        batch.blend = painters.blend;
        renderer.draw_overlay(ctx, target, pixels, batch);
        quads = std::move(batch).recycle();
        quads.clear();
        ++draws;
    };
    for (const LayerSpan& layer : cut_layers(items)) {
        const auto run = items.subspan(layer.first, layer.last - layer.first);
        text::layout_overlay_hovered(run, 0, hovered, quads);
        draw(painters.bitmap, painters.bitmap_sheet);
        for (const Overlay& item : run) {
            const auto* image = item.as<Overlay::Image>();
            if (image == nullptr) continue;
            bytes.clear();
            bytes.reserve(image->pixels.size() * 4);
            // Splits each packed pixel into bytes, lowest first, whatever the byte order of the
            // host: 0x04030201 becomes 1, 2, 3, 4.
            for (const std::uint32_t p : image->pixels) {
                for (int k = 0; k < 4; ++k)
                    bytes.push_back(static_cast<std::uint8_t>(p >> (8 * k)));
            }
            painters.sprites.draw_image(ctx, target, pixels, image->x, image->y, image->width,
                                        image->height, image->image_width, image->image_height,
                                        bytes);
            ++draws;
        }
        text::layout_icons(run, quads);
        draw(painters.sprites, painters.icon_sheet);
        // With either pointer null, the TrueType glyphs are skipped and the other passes still
        // draw.
        if (painters.ttf != nullptr && painters.ttf_sheet != nullptr) {
            text::layout_overlay_ttf(run, ttf_font::kGlyphWidth, ttf_font::kGlyphHeight, 0, quads);
            draw(*painters.ttf, *painters.ttf_sheet);
        }
    }
    return draws;
}

}  // namespace engine_render::overlay_layers
