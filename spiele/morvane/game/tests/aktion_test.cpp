/*
 * Pins down the text form of the actions and the two lists built from them. Slugs must parse back
 * to the action they came from and malformed ones must be refused, because the default key map
 * stores its actions as slugs. The controls rows and the default bindings are then checked for
 * their size, order and content.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "spiele/morvane/game/aktion.hpp"

namespace morvane::game {
namespace {

using engine_input::actionmap::RawInput;
using engine_input::live::Key;

TEST(Aktion, SlugsLabelsAndVerbsRoundTrip) {
    struct Case {
        Aktion action;
        const char* slug;
        const char* label;
        std::optional<std::uint16_t> verb;
    };
    // An empty verb marks actions that cell_verb() has no number for, such as Stance and the
    // control groups.
    const Case cases[] = {
        {Aktion::fixed(Aktion::BuildRefinery), "build_refinery", "Raffinerie bauen", 1},
        {Aktion::fixed(Aktion::BuildTechCenter), "build_techcenter", "Technikzentrum bauen", 14},
        {Aktion::fixed(Aktion::TrainHeavyTank), "train_heavytank", "schwerer Panzer ausbilden", 17},
        {Aktion::fixed(Aktion::Rally), "rally", "Sammelpunkt setzen", 10},
        {Aktion::fixed(Aktion::Place), "place", "Gebäude absetzen", 9},
        {Aktion::fixed(Aktion::Deploy), "deploy", "Entfalten/Abbauen", 18},
        {Aktion::fixed(Aktion::Stance), "stance", "Stellung wechseln", std::nullopt},
        {Aktion::fixed(Aktion::Repair), "repair", "Gebäude reparieren", std::nullopt},
        {Aktion::recall(0), "control_group_recall_0", "Gruppe 0 abrufen", std::nullopt},
        {Aktion::assign(9), "control_group_assign_9", "Gruppe 9 zuordnen", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.action.slug(), c.slug);
        EXPECT_EQ(c.action.label(), c.label);
        EXPECT_EQ(c.action.cell_verb(), c.verb) << c.slug;
        EXPECT_EQ(Aktion::from_slug(c.slug), c.action) << c.slug;
    }
}

TEST(Aktion, FromSlugRefusesEverythingElse) {
    const std::string recall = "control_group_recall_";
    // Groups end at 9, so "10" is refused. "256" would turn into group 0 if it were narrowed to
    // eight bits before the range check. Case and stray spaces count as well.
    for (const std::string& text : {recall + "10", recall + "256", recall + "-1", recall, recall + "+",
                                    recall + " 1", std::string("Rally"), std::string("rally "), std::string(""),
                                    std::string("vor")}) {
        EXPECT_EQ(Aktion::from_slug(text), std::nullopt) << text;
    }
    // A plus sign or leading zeros before the digits are accepted, so several texts can name one
    // action although slug() writes just one form.
    EXPECT_EQ(Aktion::from_slug(recall + "+4"), Aktion::recall(4));
    EXPECT_EQ(Aktion::from_slug(recall + "007"), Aktion::recall(7));
    EXPECT_EQ(Aktion::from_slug("control_group_assign_3"), Aktion::assign(3));
}

TEST(Aktion, ControlsScreenRows) {
    const auto rows = steuerung_actions();
    ASSERT_EQ(rows.size(), 30u);
    // The first 20 rows follow the tag values 0 to 19, so renumbering the actions also reorders
    // the screen.
    for (std::uint8_t tag = 0; tag < 20; ++tag) EXPECT_EQ(rows[tag].tag, tag);
    // The ten recall rows come after them, running from group 1 to 9 with group 0 last, as on a
    // keyboard's digit row.
    EXPECT_EQ(rows[20], Aktion::recall(1));
    EXPECT_EQ(rows[28], Aktion::recall(9));
    EXPECT_EQ(rows[29], Aktion::recall(0));
    // Assigning a group gets no row of its own, and the default map below leaves it unbound too.
    for (const Aktion& row : rows) EXPECT_NE(row.tag, Aktion::ControlGroupAssign);
}

TEST(Aktion, DefaultKeyMap) {
    const auto map = morvane_default_controls();
    EXPECT_EQ(map.bindings.size(), 30u);
    EXPECT_EQ(map.action_for(RawInput::of_key(Key::make_digit(0))), "control_group_recall_0");
    EXPECT_EQ(map.action_for(RawInput::of_key(Key::make_digit(7))), "control_group_recall_7");
    EXPECT_EQ(map.action_for(RawInput::of_key(Key::make_letter(U'z'))), "build_techcenter");
    EXPECT_EQ(map.action_for(RawInput::of_key(Key::make_letter(U'o'))), "repair");
    for (const auto& binding : map.bindings) {
        const auto action = Aktion::from_slug(binding.action);
        // Must stop the test on failure, since the next line reads through the optional.
        ASSERT_TRUE(action.has_value()) << binding.action;
        EXPECT_NE(action->tag, Aktion::ControlGroupAssign);
    }
}

}  // namespace
}  // namespace morvane::game
