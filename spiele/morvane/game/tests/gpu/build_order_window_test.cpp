// The game in a real window at 1280 x 720, played as a new player would: a
// Raffinerie queued from the Basis's build list and partly paid is taken back by
// a right click on its row, and the credits read as before it was queued.
#include <string>

#include "spiele/morvane/game/menue.hpp"
#include "spiele/morvane/game/tests/gpu/scripted_window.hpp"
#include "spiele/morvane/look/sprite_feed.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::testing {
namespace {

constexpr std::uint32_t kRaffinerieRow = 4;
constexpr std::uint32_t kStepsPaid = 60;

// Selects the Basis with a click on it, queues a Raffinerie from its row, lets
// it be paid for a while, takes it back with a right click on the same row and
// leaves.
class TakingBackAnOrder final : public ScriptedGame {
  public:
    enum class Phase { Menu, Selecting, Queueing, Paying, TakingBack };

    using ScriptedGame::ScriptedGame;

    Phase phase = Phase::Menu;
    /// Player 0's credits when the row was clicked, when it was right-clicked
    /// and once the order was gone.
    std::uint32_t credits_before = 0;
    std::uint32_t credits_paying = 0;
    std::uint32_t credits_after = 0;
    /// What the Raffinerie had paid when its row was right-clicked.
    std::uint32_t paid = 0;
    /// The sidebar's credits line once the order was gone.
    std::string credits_shown;

  private:
    engine_sim::world::World& world() const { return *shell->world; }

    std::uint32_t credits() const {
        for (const auto& [id, treasury] : world().ecs.collect1<parts::Treasury>()) {
            if (treasury.player == 0) return treasury.credits;
        }
        return 0;
    }

    const parts::QueueEntry* queued_raffinerie() const {
        for (const auto& [id, treasury] : world().ecs.collect1<parts::Treasury>()) {
            if (treasury.player != 0) continue;
            const auto* queue = world().ecs.get<parts::ProductionQueue>(id);
            if (queue == nullptr) return nullptr;
            for (const parts::QueueEntry& entry : queue->entries) {
                if (entry.what == parts::Bauart::building(parts::BuildingKind::Raffinerie)) {
                    return &entry;
                }
            }
        }
        return nullptr;
    }

    bool basis_selected() const {
        if (!selected_building) return false;
        const auto* building = world().ecs.get<parts::Building>(*selected_building);
        return building != nullptr && building->kind == parts::BuildingKind::Basis;
    }

    // A click on the upper half of the own Basis's picture, above the riflemen
    // standing in front of it.
    void click_basis() {
        for (const auto& [id, building, owner] :
             world().ecs.collect2<parts::Building, parts::Owner>()) {
            const auto* position = world().ecs.get<parts::Position>(id);
            if (owner.player != 0 || building.kind != parts::BuildingKind::Basis ||
                position == nullptr)
                continue;
            const look::SpriteBox box = look::building_sprite_box(
                *last_view, parts::byte_of(building.kind), 0, position->x, position->y);
            click_at(box.left + static_cast<std::int32_t>(box.width / 2),
                     box.top + static_cast<std::int32_t>(box.height / 3));
            return;
        }
    }

    std::string shown_credits() const {
        for (const auto& item : shell->overlays) {
            const auto* text = item.as<engine_app::game::Overlay::Text>();
            if (text != nullptr && text->text.starts_with("Credits: ")) return text->text;
        }
        return {};
    }

    void act() override {
        switch (phase) {
            case Phase::Menu:
                if (!shell->world && click(game::menue_id::kStart)) phase = Phase::Selecting;
                break;
            case Phase::Selecting:
                if (!shell->world || tick() < 12 || !last_view) break;
                if (basis_selected()) {
                    phase = Phase::Queueing;
                } else {
                    click_basis();
                }
                break;
            case Phase::Queueing:
                credits_before = credits();
                if (click(kRaffinerieRow)) phase = Phase::Paying;
                break;
            case Phase::Paying:
                if (const parts::QueueEntry* entry = queued_raffinerie();
                    entry != nullptr && entry->steps >= kStepsPaid) {
                    paid = entry->paid;
                    credits_paying = credits();
                    if (click(kRaffinerieRow, SDL_BUTTON_RIGHT)) phase = Phase::TakingBack;
                }
                break;
            case Phase::TakingBack:
                if (queued_raffinerie() != nullptr) break;
                credits_after = credits();
                credits_shown = shown_credits();
                leave();
                break;
        }
    }
};

TEST_F(MorvaneWindow, ARightClickOnItsRowTakesBackAPartlyPaidRaffinerie) {
    TakingBackAnOrder game(time);
    play_through(game, {1280, 720});
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(game.credits_before, 1500u);
    EXPECT_GT(game.paid, 0u);
    EXPECT_EQ(game.credits_paying, game.credits_before - game.paid);
    EXPECT_EQ(game.credits_after, game.credits_before);
    EXPECT_EQ(game.credits_shown, "Credits: " + std::to_string(game.credits_before));
}

}  // namespace
}  // namespace morvane::testing
