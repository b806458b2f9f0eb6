/*
 * Overlay items listed from back to front are split into runs that can each be drawn as one layer,
 * and these tests fix where the splits fall. Inside a run, kinds are drawn in a set order, so
 * panel, then text needs one run while text, then panel needs two. cut_layers returns half-open
 * index ranges that follow each other without gaps and together cover the list; wants_ttf scans
 * the same kind of list for items flagged for TrueType.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/overlay_layers.hpp"

namespace {

using engine_render::overlay_layers::cut_layers;
using engine_render::overlay_layers::LayerSpan;
using engine_render::overlay_layers::wants_ttf;
using engine_render::text::Overlay;
using engine_render::text::rgba;

constexpr std::uint32_t kGrey = rgba(40, 40, 40, 255);

// A run ends only where a later item would otherwise be drawn beneath an earlier
// one that it overlaps.
TEST(OverlayLayers, CutsWhereALaterItemMustCoverAnEarlierOne) {
    struct Case {
        const char* name;
        std::vector<Overlay> items;
        std::vector<LayerSpan> layers;
    };
    // The sizes in these comments decide the overlaps below: the items at or near the origin
    // collide with one another, and the far ones with none of them.
    const Overlay text = Overlay::Text{"AB", 0, 0, 1, kGrey, false};  // 12 x 8 at the origin
    const Overlay ttf = Overlay::Text{"AB", 0, 0, 1, kGrey, true};    // 24 x 18 at the origin
    const Overlay panel = Overlay::Rect{0, 0, 100, 100, kGrey};       // over all of them
    const Overlay far_rect = Overlay::Rect{200, 200, 10, 10, kGrey};  // over none
    const Overlay icon = Overlay::Icon{2, 2, 8, 5};
    const Overlay image = Overlay::Image{{kGrey}, 0, 0, 4, 4, 1, 1};
    const Overlay button = Overlay::Button{"OK", 7, 0, 0, 60, 30, false};
    const Overlay far_button = Overlay::Button{"OK", 8, 0, 200, 60, 30, false};
    const Overlay ttf_button = Overlay::Button{"OK", 9, 0, 0, 60, 30, true};
    // It spans the text's height but has no width, so an overlap check on edges alone could
    // wrongly report a hit.
    const Overlay empty_rect = Overlay::Rect{0, 0, 0, 100, kGrey};
    // Each expected span is {first, one past last}. An empty list gives no span at all, not one
    // empty span. In the last case every panel after the first covers the text just before it, so
    // the cuts fall at 2 and 4, and the text after each panel joins that panel's run.
    const std::vector<Case> cases{
        {"nothing", {}, {}},
        {"a text over its panel", {panel, text}, {{0, 2}}},
        {"a panel over a text", {text, panel}, {{0, 1}, {1, 2}}},
        {"a rectangle beside a text", {text, far_rect}, {{0, 2}}},
        {"a panel over an icon", {icon, panel}, {{0, 1}, {1, 2}}},
        {"an icon on a panel", {panel, icon}, {{0, 2}}},
        {"a panel over an image", {image, panel}, {{0, 1}, {1, 2}}},
        {"a panel over TrueType text", {ttf, panel}, {{0, 1}, {1, 2}}},
        {"a button over TrueType text", {ttf, button}, {{0, 1}, {1, 2}}},
        {"TrueType text over a button", {button, ttf}, {{0, 2}}},
        {"a rectangle over a button body", {button, panel}, {{0, 1}, {1, 2}}},
        {"two buttons apart", {button, far_button, far_rect}, {{0, 3}}},
        {"a button over the label of another", {button, ttf_button}, {{0, 1}, {1, 2}}},
        {"an empty rectangle covers nothing", {text, empty_rect}, {{0, 2}}},
        {"three panels, each over the last text",
         {panel, text, panel, text, panel, text},
         {{0, 2}, {2, 4}, {4, 6}}},
    };
    // The case name is printed on failure, because the loop gives all cases the same source line.
    for (const Case& c : cases) EXPECT_EQ(cut_layers(c.items), c.layers) << c.name;
}

// The layout of a sidebar with a pause panel over it: the sidebar is one run, the
// panel and its buttons another.
TEST(OverlayLayers, APanelOverTheSidebarIsOneMoreRun) {
    std::vector<Overlay> items;
    items.push_back(Overlay::Rect{1000, 0, 280, 720, kGrey});
    items.push_back(Overlay::Image{std::vector<std::uint32_t>(4, kGrey), 1012, 12, 224, 224, 2, 2});
    items.push_back(Overlay::Text{"Credits: 1200", 1012, 264, 3, kGrey, false});
    items.push_back(Overlay::Text{"Einheiten: 3", 1012, 296, 1, kGrey, true});
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Rows are 40 apart and buttons 34 high, which leaves 6 pixels between them; a button that
        // reached the previous row's icon or text would force an extra cut.
        const std::int32_t y = 368 + 40 * static_cast<std::int32_t>(i);
        // The body comes before its icon and text, an order that one run can keep. The label is
        // empty because the text item supplies the words.
        items.push_back(Overlay::Button{"", 4 + i, 1012, y, 256, 34, false});
        items.push_back(Overlay::Icon{1017, y + 5, 24, 60 + i});
        items.push_back(Overlay::Text{"Kaserne", 1049, y, 2, kGrey, false});
    }
    // Taken before the panel is added, this is both the end of the first run and the start of the
    // second: 4 + 3 * 3 = 13.
    const std::size_t sidebar = items.size();
    // The panel spans x 190 to 1090 and so covers sidebar texts that start at x 1012, which forces
    // the cut. The title and the two buttons after it lie on the panel without covering each
    // other, so no third run starts.
    items.push_back(Overlay::Rect{190, 24, 900, 672, kGrey});
    items.push_back(Overlay::Text{"PAUSE", 580, 134, 2, kGrey, true});
    items.push_back(Overlay::Button{"Weiter", 110, 430, 300, 420, 60, false});
    items.push_back(Overlay::Button{"Beenden", 112, 430, 460, 420, 60, false});
    EXPECT_EQ(cut_layers(items), (std::vector<LayerSpan>{{0, sidebar}, {sidebar, items.size()}}));
}

TEST(OverlayLayers, WantsTrueTypeOnlyForFlaggedTextsAndLabels) {
    // One flagged item is enough for true, and a button's flag counts as much as a text's.
    EXPECT_FALSE(wants_ttf(std::vector<Overlay>{Overlay::Text{"a", 0, 0, 1, kGrey, false},
                                                Overlay::Button{"b", 1, 0, 0, 9, 9, false}}));
    EXPECT_TRUE(wants_ttf(std::vector<Overlay>{Overlay::Text{"a", 0, 0, 1, kGrey, true}}));
    EXPECT_TRUE(wants_ttf(std::vector<Overlay>{Overlay::Button{"b", 1, 0, 0, 9, 9, true}}));
}

}  // namespace
