/*
 * Draws one unit or building into an RGBA8 cell from simple solids. paint fits a projection to the
 * cell and footprint, bundles it with the canvas and owner colours in a Painter, runs the recipe
 * for the kind and lets the canvas write the pixels. The canvas has no depth test, so the order of
 * calls within a recipe decides what covers what: lower and hidden parts first, details last.
 * Building heights are fractions of the headroom that Painter::z reports, which makes the recipes
 * fit cells of different proportions.
 */
#include "spiele/morvane/look/painted_sprites.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/panic.hpp"
#include "spiele/morvane/look/look_hash.hpp"
#include "spiele/morvane/rules/katalog.hpp"

namespace morvane::look {

namespace {

constexpr Rgb kSteel{110, 114, 119};
constexpr Rgb kBlack{24, 21, 16};
constexpr Rgb kDarkConcrete{96, 94, 88};
constexpr Rgb kOlive{118, 122, 99};
constexpr Rgb kBrown{138, 90, 51};
constexpr Rgb kLightConcrete{141, 138, 129};
constexpr Rgb kSlate{76, 82, 87};
constexpr Rgb kBlueGrey{126, 137, 143};
constexpr Rgb kHazard{216, 177, 58};
constexpr Rgb kGlass{96, 148, 168};
constexpr Rgb kDarkGlass{44, 62, 71};
constexpr Rgb kSkin{196, 170, 140};

constexpr float kBeaconRadius = 0.055f;

/// min that keeps `a` when the comparison is unordered.
float fmin_a(float a, float b) { return b < a ? b : a; }

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

/// What a recipe draws with: the canvas, the projection, the owner's colours and
/// the headroom function of the cell.
struct Painter {
    // Canvas and projection are held by reference and must outlive the painter.
    Canvas& c;
    const Projection& p;
    Rgb player;
    Rgb dark;
    float headroom_less;

    /// The height at which a model point with x + y = k touches the cell's top edge, less a margin.
    float z(float k) const { return (k * p.sy + p.oy) / p.sz - headroom_less; }
    void box(float x0, float x1, float y0, float y1, float z0, float z1, Rgb side, Rgb top) const {
        c.cuboid(p, x0, x1, y0, y1, z0, z1, side, top);
    }
    void beacon(float x, float y, float h) const { c.sphere(p, x, y, h, kBeaconRadius, player); }
};

// Stacks the figure from the feet up and adds the weapon last so that it overwrites the body. The
// rocket variant differs just in a thicker, slightly longer tube.
void infantry(const Painter& s, bool rocket) {
    s.box(0.4f, 0.6f, 0.4f, 0.6f, 0.0f, 0.08f, kDarkConcrete, kDarkConcrete);
    s.box(0.38f, 0.62f, 0.38f, 0.62f, 0.08f, 0.2f, s.player, s.player);
    s.c.sphere(s.p, 0.5f, 0.5f, 0.24f, 0.05f, kSkin);
    s.box(0.42f, 0.58f, 0.42f, 0.58f, 0.26f, 0.29f, kOlive, kOlive);
    if (rocket) {
        s.box(0.6f, 0.98f, 0.44f, 0.56f, 0.16f, 0.22f, kSteel, kSteel);
    } else {
        s.box(0.6f, 0.96f, 0.47f, 0.53f, 0.15f, 0.19f, kSteel, kSteel);
    }
}

// Recipes for an unturned unit, whose barrel points along +x; the projection turns the result.
// Neighbouring layers may overlap in height, as when a hull starts at 0.036 under a track top of
// 0.06, and the later box wins. An unknown kind draws nothing.
void paint_unit(const Painter& s, std::uint8_t kind) {
    switch (kind) {
        case 0:
            infantry(s, false);
            break;
        case 1:
            s.box(0.18f, 0.82f, 0.18f, 0.82f, 0.0f, 0.06f, kBlack, kDarkConcrete);
            s.box(0.22f, 0.78f, 0.22f, 0.78f, 0.036f, 0.17f, kOlive, kOlive);
            s.box(0.34f, 0.68f, 0.34f, 0.68f, 0.17f, 0.3f, kOlive, s.player);
            s.box(0.64f, 1.0f, 0.46f, 0.56f, 0.205f, 0.265f, kSteel, kSteel);
            break;
        case 2:
            s.box(0.16f, 0.84f, 0.16f, 0.84f, 0.0f, 0.06f, kBlack, kDarkConcrete);
            s.box(0.2f, 0.8f, 0.2f, 0.8f, 0.05f, 0.12f, kOlive, s.dark);
            s.box(0.24f, 0.62f, 0.24f, 0.62f, 0.12f, 0.22f, kBrown, s.player);
            s.box(0.72f, 0.96f, 0.72f, 0.96f, 0.0f, 0.07f, kSteel, kSteel);
            break;
        case 3:
            infantry(s, true);
            break;
        case 4:
            s.box(0.22f, 0.78f, 0.28f, 0.72f, 0.0f, 0.06f, kBlack, kDarkConcrete);
            s.box(0.26f, 0.74f, 0.32f, 0.68f, 0.04f, 0.13f, kOlive, kOlive);
            s.box(0.42f, 0.62f, 0.42f, 0.62f, 0.13f, 0.2f, kOlive, s.player);
            s.box(0.6f, 0.94f, 0.48f, 0.55f, 0.15f, 0.19f, kSteel, kSteel);
            break;
        case 5:
            s.box(0.12f, 0.88f, 0.12f, 0.88f, 0.0f, 0.06f, kBlack, kDarkConcrete);
            s.box(0.16f, 0.84f, 0.16f, 0.84f, 0.036f, 0.2f, kOlive, kOlive);
            s.box(0.3f, 0.7f, 0.3f, 0.7f, 0.2f, 0.35f, kOlive, s.player);
            s.box(0.64f, 1.08f, 0.46f, 0.56f, 0.245f, 0.305f, kSteel, kSteel);
            break;
        case 6:
            s.box(0.12f, 0.88f, 0.12f, 0.88f, 0.0f, 0.06f, kBlack, kDarkConcrete);
            s.box(0.16f, 0.84f, 0.16f, 0.84f, 0.05f, 0.16f, kLightConcrete, s.dark);
            s.box(0.3f, 0.7f, 0.3f, 0.7f, 0.16f, 0.24f, s.dark, s.player);
            break;
        default:
            break;
    }
}

// The plinth shared by both towers, up to height p0, with a strip of the owner's colour along the
// front of its top.
void tower_base(const Painter& s, float p0) {
    s.box(0.14f, 0.86f, 0.14f, 0.86f, 0.0f, p0, kLightConcrete, kDarkConcrete);
    s.c.top_patch(s.p, 0.14f, 0.86f, 0.62f, 0.86f, p0, s.player);
}

void paint_building(const Painter& s, std::uint8_t kind, float fw, float fh) {
    if (kind >= kBuildingKinds) return;
    Canvas& c = s.c;
    const Projection& p = s.p;
    // Both towers return before foot_props, so they get no props. With a 1 × 1 footprint in a 64 ×
    // 64 cell z is 0.53, the plinth ends at 0.223 and the drum at 0.413.
    if (kind == 7) {
        const float z = s.z(0.24f);
        const float p0 = 0.42f * z;
        tower_base(s, p0);
        const float t = fmin_a(p0 + 0.36f * z, z);
        c.cylinder(p, 0.5f, 0.5f, 0.32f, p0, t, kSteel);
        s.box(0.36f, 0.64f, 0.36f, 0.64f, t - 0.04f, t + 0.04f, s.dark, s.player);
        // The barrel sits at half the drum's height and reaches x = 1.08, a little past the tile.
        const float m = (p0 + t) / 2.0f;
        s.box(0.6f, 1.08f, 0.46f, 0.58f, m - 0.03f, m + 0.03f, kSteel, kSteel);
        return;
    }
    if (kind == 8) {
        const float z = s.z(0.24f);
        const float p0 = 0.4f * z;
        tower_base(s, p0);
        const float q = fmin_a(p0 + 0.3f * z, z - 0.14f);
        s.box(0.3f, 0.7f, 0.3f, 0.72f, p0, q, s.dark, s.player);
        s.box(0.6f, 1.0f, 0.34f, 0.44f, q - 0.02f, q + 0.1f * z, kSteel, kSteel);
        s.box(0.6f, 1.0f, 0.56f, 0.66f, q - 0.06f, q + 0.06f * z, kSteel, kSteel);
        return;
    }
    // Props go down before the building, so walls painted later cover those standing in their
    // place.
    foot_props(c, p, 512u + kind, fw, fh);
    switch (kind) {
        case 0: {
            // The argument is twice the block's inset, the x + y of its back corner. That corner
            // lies highest on screen and so limits the height; the other recipes that use
            // building_block follow the same rule.
            const float z = s.z(0.28f);
            // The returned height must be used from here on, since building_block may change the
            // requested one.
            const float b = building_block(c, p, 3.0f, 3.0f, 0.14f, 0.58f * z, kLightConcrete, s.player);
            c.gable(p, 0.14f, 2.86f, 0.14f, 2.86f, b, fmin_a(b + 0.2f * z, z));
            const float t = fmin_a(b + 0.28f * z, z - 0.06f);
            s.box(0.2f, 1.1f, 0.2f, 1.1f, 0.0f, t, kDarkConcrete, kSlate);
            c.top_patch(p, 0.2f, 1.1f, 0.75f, 1.1f, t, s.player);
            // The mast is capped at the headroom. For a 3 × 3 footprint in a 96 × 96 cell z is
            // 1.52 and t is 1.307, so the wanted 1.581 is cut to 1.52 and the beacon sits there.
            const float m = fmin_a(t + 0.18f * z, z);
            s.box(0.575f, 0.665f, 0.575f, 0.665f, t, m, kSteel, kSteel);
            s.beacon(0.62f, 0.62f, m);
            break;
        }
        case 1: {
            const float z = s.z(0.28f);
            // The block is just 1.74 wide, so its wall ends at x = 1.6, exactly where the tank of
            // radius 0.6 around x = 2.2 begins.
            const float b = building_block(c, p, 1.74f, 2.0f, 0.14f, 0.5f * z, kLightConcrete, s.player);
            const float t = fmin_a(0.82f * z, s.z(1.9f));
            c.cylinder(p, 2.2f, 1.0f, 0.6f, 0.0f, t, kBlueGrey);
            s.box(1.65f, 2.75f, 0.45f, 1.55f, 0.5f * t, 0.58f * t, kHazard, kHazard);
            c.dome(p, 2.2f, 1.0f, 0.58f, t, 0.14f * z, kSteel);
            s.box(1.65f, 1.8f, 0.9f, 1.1f, 0.4f * b, 0.55f * b, kSteel, kSteel);
            break;
        }
        case 2: {
            const float z = s.z(0.26f);
            const float b = building_block(c, p, 2.0f, 2.0f, 0.13f, 0.52f * z, kLightConcrete, s.player);
            // The gate lies in the front wall's plane, y = 2 - 0.13, and must move with the inset.
            // It is wider and taller than the door that building_block has already painted there,
            // and covers it.
            c.left_patch(p, 0.58f, 1.42f, 1.87f, 0.02f, 0.62f * b, kBlack, 1.0f);
            c.left_patch(p, 0.58f, 1.42f, 1.87f, 0.62f * b, 0.72f * b, kHazard, 1.0f);
            c.gable(p, 0.13f, 1.87f, 0.13f, 1.87f, b, fmin_a(b + 0.2f * z, z));
            s.box(0.4f, 0.7f, 0.5f, 0.8f, b, b + 0.1f * z, kSteel, kSteel);
            const float m = fmin_a(b + 0.24f * z, z);
            s.box(1.455f, 1.545f, 0.455f, 0.545f, b, m, kSteel, kSteel);
            s.beacon(1.5f, 0.5f, m);
            break;
        }
        case 3: {
            const float z = s.z(0.26f);
            building_block(c, p, 2.0f, 2.0f, 0.13f, 0.34f * z, kLightConcrete, s.player);
            c.cylinder(p, 1.0f, 1.0f, 0.66f, 0.0f, 0.55f * z, kDarkConcrete);
            const float t = fmin_a(0.94f * z, z - 0.04f);
            c.cylinder(p, 1.0f, 1.0f, 0.5f, 0.55f * z, t, kLightConcrete);
            // The rim can end up to 0.02 above z, which the margin of 0.05 inside z absorbs.
            c.cylinder(p, 1.0f, 1.0f, 0.54f, t, t + 0.06f, kBlueGrey);
            break;
        }
        case 4: {
            const float z = s.z(0.24f);
            const float b = building_block(c, p, 3.0f, 3.0f, 0.12f, 0.5f * z, kBlueGrey, s.player);
            c.left_patch(p, 0.8f, 2.2f, 2.88f, 0.02f, 0.72f * b, kSteel, 0.86f);
            c.left_patch(p, 0.8f, 2.2f, 2.88f, 0.72f * b, 0.84f * b, kHazard, 1.0f);
            s.box(0.5f, 2.5f, 1.2f, 1.8f, b, b + 0.14f * z, kBlueGrey, kSlate);
            c.cylinder(p, 0.7f, 2.2f, 0.2f, b, b + 0.26f * z, kSteel);
            c.cylinder(p, 1.15f, 2.3f, 0.16f, b, b + 0.2f * z, kBrown);
            const float crane = b + 0.22f * z;
            s.box(2.0f, 2.2f, 0.5f, 0.7f, b, crane + 0.14f, kSteel, kSteel);
            // Drawn after its pillar, so the beam passes in front of it.
            s.box(0.8f, 2.2f, 0.55f, 0.65f, crane, crane + 0.08f, kHazard, kHazard);
            break;
        }
        case 5: {
            const float z = s.z(0.28f);
            const float b = building_block(c, p, 2.0f, 2.0f, 0.14f, 0.42f * z, kBlueGrey, s.player);
            const float m = fmin_a(0.78f * z, z - 0.06f);
            s.box(0.88f, 1.12f, 0.88f, 1.12f, b, m, kSteel, kSteel);
            c.dome(p, 1.0f, 1.0f, 0.72f, m, 0.16f * z, kDarkConcrete);
            // Follows the dome because it starts inside the dome's height and would otherwise be
            // painted over.
            s.box(0.92f, 1.08f, 0.92f, 1.08f, m + 0.02f * z, m + 0.14f * z, s.dark, s.player);
            const float a = fmin_a(b + 0.5f * z, z);
            s.box(0.455f, 0.545f, 1.455f, 1.545f, b, a, kSteel, kSteel);
            s.beacon(0.5f, 1.5f, a);
            break;
        }
        case 6: {
            const float z = s.z(0.6f);
            // The low annex comes first, and the taller block overwrites it where the two overlap
            // on screen.
            s.box(1.0f, 1.84f, 1.0f, 1.84f, 0.0f, 0.3f * z, kLightConcrete, kSlate);
            const float b = building_block(c, p, 1.44f, 1.44f, 0.3f, 0.82f * z, kLightConcrete, s.player);
            c.left_patch(p, 0.42f, 1.1f, 1.14f, 0.24f * b, 0.86f * b, kGlass, 0.86f);
            c.dome(p, 0.72f, 0.72f, 0.42f, b, 0.16f * z, kLightConcrete);
            const float m = fmin_a(b + 0.2f * z, z);
            s.box(0.675f, 0.765f, 0.675f, 0.765f, b + 0.1f * z, m, kSteel, kSteel);
            s.beacon(0.72f, 0.72f, m);
            break;
        }
        default:
            break;
    }
}

// Red sits in the lowest byte, as in kPlayerColours; the top byte is ignored.
Rgb rgb_of(std::uint32_t colour) { return {colour & 0xffu, (colour >> 8) & 0xffu, (colour >> 16) & 0xffu}; }

// Integer arithmetic rounds down: 214, 196, 64 becomes 141, 129, 42.
Rgb darker(Rgb c) { return {c.r * 66 / 100, c.g * 66 / 100, c.b * 66 / 100}; }

}  // namespace

// Draws a walled block with plinth, roof trim, door and windows, and returns the height it really
// used. The front wall is the plane y = Y - m and the right wall x = X - m; the details are
// painted onto these planes after the cuboid, which would otherwise cover them.
float building_block(Canvas& canvas, const Projection& p, float x_extent, float y_extent, float inset,
                     float requested_height, Rgb wall, Rgb trim) {
    const float X = x_extent;
    const float Y = y_extent;
    const float m = inset;
    const float limit = (2.0f * m * p.sy + p.oy) / p.sz - 0.05f;
    // The request is cut to the headroom above the back corner, but the floor of 0.2 is applied
    // afterwards and wins even when the headroom is smaller.
    float b = fmin_a(requested_height, limit);
    if (b < 0.2f) b = 0.2f;
    canvas.cuboid(p, m, X - m, m, Y - m, 0.0f, b, wall, kSlate);
    const float lx = X - 2.0f * m;
    const float ly = Y - 2.0f * m;
    const float dw = clampf(0.2f * lx, 0.16f, 0.42f);
    const float o = clampf(0.12f * b, 0.06f, 0.18f);
    canvas.left_patch(p, m, X - m, Y - m, 0.0f, o, kDarkConcrete, 0.688f);
    canvas.right_patch(p, X - m, m, Y - m, 0.0f, o, kDarkConcrete, 0.48f);
    canvas.top_patch(p, m, X - m, Y - m - fmin_a(0.4f * ly, 0.32f), Y - m, b, trim);
    // The door starts on top of the plinth and stops at least 0.12 below the roof edge.
    canvas.left_patch(p, X / 2.0f - dw, X / 2.0f + dw, Y - m, o, fmin_a(0.4f * b + o, b - 0.12f), kBlack, 1.0f);
    // One to three window rows by height. At b = 1.3 there are two, starting at 0.416 and 0.896.
    std::int32_t n = static_cast<std::int32_t>(std::floor(b / 0.55f));
    if (n < 2) n = 1;
    if (n > 3) n = 3;
    for (std::int32_t i = 0; i < n; ++i) {
        const float z0 = o + 0.26f + 0.48f * static_cast<float>(i);
        // Rows rise steadily, so the first that does not fit under the roof edge ends the loop. A
        // block of height 0.5 gets none, because 0.32 + 0.2 is above 0.42.
        if (!(z0 + 0.2f < b - 0.08f)) break;
        // Wide walls get a window on each side of the door. Each would be 0.3 * lx - 0.28 wide,
        // about 0.08 at lx = 1.2 and nothing near 0.93, so narrower walls take a single strip
        // instead.
        if (lx > 1.2f) {
            canvas.left_patch(p, m + 0.16f, X / 2.0f - dw - 0.12f, Y - m, z0, z0 + 0.2f, kDarkGlass, 0.86f);
            canvas.left_patch(p, X / 2.0f + dw + 0.12f, X - m - 0.16f, Y - m, z0, z0 + 0.2f, kDarkGlass, 0.86f);
        } else {
            canvas.left_patch(p, m + 0.16f, X - m - 0.16f, Y - m, z0, z0 + 0.2f, kDarkGlass, 0.86f);
        }
        canvas.right_patch(p, X - m, m + 0.16f, m + 0.6f * ly, z0, z0 + 0.2f, kDarkGlass, 0.6f);
    }
    return b;
}

// Places two props, each a crate or a barrel, from a hash of the seed. Separate hash chains drive
// x, y and the choice of shape, so equal seeds and footprints always give the same scene.
void foot_props(Canvas& canvas, const Projection& p, std::uint32_t seed, float fw, float fh) {
    const std::uint32_t k = mix(seed ^ 0x811c9dc5u);
    const std::uint32_t u51 = stir(k ^ 0x51u);
    const std::uint32_t u52 = stir(k ^ 0x52u);
    const std::uint32_t u53 = stir(k ^ 0x53u);
    const std::uint32_t a51 = u51 * 625341585u;
    const std::uint32_t a52 = u52 * 625341585u;
    const std::uint32_t a53 = u53 * 625341585u;
    auto one = [&](std::uint32_t hx, std::uint32_t hy, std::uint32_t hbox) {
        // Steps of a thousandth keep the centre at least 0.3 inside the footprint: a width of 3
        // gives 0.3 to just under 2.7.
        const float x = 0.3f + (fw - 0.6f) * static_cast<float>(hx % 1000u) / 1000.0f;
        const float y = 0.3f + (fh - 0.6f) * static_cast<float>(hy % 1000u) / 1000.0f;
        if (hbox % 2u == 1u) {
            canvas.cuboid(p, x - 0.1f, x + 0.1f, y - 0.1f, y + 0.1f, 0.0f, 0.18f, kOlive, kDarkConcrete);
        } else {
            canvas.cylinder(p, x, y, 0.12f, 0.0f, 0.2f, kBrown);
        }
    };
    one(fin(mix_g(u51)), fin(mix_g(u52)), fin(mix_g(u53)));
    // The second prop mixes the chain values once more with the index 1, which gives it numbers of
    // its own.
    one(fin(mix(a51 ^ 1u)), fin(mix(a52 ^ 1u)), fin(mix(a53 ^ 1u)));
}

void paint(std::span<std::uint8_t> pixels, std::uint32_t cell_width, std::uint32_t cell_height, std::uint32_t colour,
           Thing thing, std::uint32_t direction) {
    const std::uint32_t w = std::max(cell_width, 1u);
    const std::uint32_t h = std::max(cell_height, 1u);
    if (thing.tag() == Thing::Tag::Field) engine_core::panic(kFieldNeverPainted);
    const bool is_unit = thing.tag() == Thing::Tag::Unit;
    const std::uint8_t kind = thing.kind();
    // The seed depends on the kind and on whether it is a unit, not on owner or direction.
    Canvas canvas(w, h, (is_unit ? 256u : 512u) + kind);

    float fw = 1.0f;
    float fh = 1.0f;
    // A building kind outside the catalogue is not looked up; it keeps the 1 × 1 footprint and
    // paint_building draws nothing for it.
    if (!is_unit && kind < kBuildingKinds) {
        const auto& entry = katalog::building_entry(static_cast<parts::BuildingKind>(kind));
        fw = static_cast<float>(entry.width);
        fh = static_cast<float>(entry.height);
    }
    const float l = fw + fh;
    Projection p;
    // Scales the footprint to the cell's full width. For 3 × 2 tiles and 100 pixels, sx is 20 and
    // ox is 50 - 10 = 40, so the corners fall on 40 - 2 * 20 = 0 and 40 + 3 * 20 = 100.
    p.sx = static_cast<float>(w) / l;
    p.sy = p.sx / 2.0f;
    p.sz = 2.0f * p.sx;
    p.ox = static_cast<float>(w) / 2.0f - p.sx * (fw - fh) / 2.0f;
    // Puts the front corner, where x + y = l, on the bottom edge of the cell; what remains above
    // is headroom.
    p.oy = static_cast<float>(h) - l * p.sy;
    if (is_unit && direction != 0) {
        // Eighths of a full turn about the tile's centre, so direction 2 is a right angle.
        // Buildings ignore the direction.
        const float angle = static_cast<float>(direction) * 6.2831855f * 0.125f;
        p.rotation = Rotation{std::sin(angle), std::cos(angle), 0.5f, 0.5f};
    }

    const Rgb player = rgb_of(colour);
    const bool tower = !is_unit && (kind == 7 || kind == 8);
    const Painter painter{canvas, p, player, darker(player), tower ? 0.03f : 0.05f};
    if (is_unit) {
        paint_unit(painter, kind);
    } else {
        paint_building(painter, kind, fw, fh);
    }
    canvas.finish(pixels);
}

}  // namespace morvane::look
