// The game in a real window at 1280 x 720, played as a new player would: a
// Raffinerie queued from the Basis's build list and partly paid is taken back by
// a right click on its row, and the credits read as before it was queued; a
// Kraftwerk ordered by key and taken back by its row in one burst with a click
// on the Raffinerie row leaves the Raffinerie alone in the line.
#include <string>
#include <vector>

#include "spiele/morvane/game/menue.hpp"
#include "spiele/morvane/game/tests/gpu/scripted_window.hpp"
#include "spiele/morvane/look/sprite_feed.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::testing {
namespace {

constexpr std::uint32_t kRaffinerieRow = 4;
constexpr std::uint32_t kKraftwerkRow = 6;
constexpr std::uint32_t kStepsPaid = 60;

// Selects the Basis with a click on it, queues a Raffinerie from its row (after
// `burst` ordered a Kraftwerk with `c` and took it back on its row in the same
// frame), lets it be paid for a while, takes it back with a right click on the
// same row and leaves.
class TakingBackAnOrder final : public ScriptedGame {
  public:
    enum class Phase { Menu, Selecting, Queueing, Paying, TakingBack };

    TakingBackAnOrder(FakeTime& time, bool burst) : ScriptedGame(time), burst_(burst) {}

    Phase phase = Phase::Menu;
    /// What the line held while the Raffinerie was being paid for.
    std::vector<parts::Bauart> line_paying;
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

    std::vector<parts::Bauart> line() const {
        std::vector<parts::Bauart> kinds;
        for (const auto& [id, treasury] : world().ecs.collect1<parts::Treasury>()) {
            if (treasury.player != 0) continue;
            if (const auto* queue = world().ecs.get<parts::ProductionQueue>(id))
                for (const parts::QueueEntry& entry : queue->entries) kinds.push_back(entry.what);
        }
        return kinds;
    }

    /// Both rows are drawn: a burst must not lose a click on one of them.
    bool rows_drawn() const {
        int drawn = 0;
        for (const auto& b : shell->button_rects)
            drawn += b.id == kRaffinerieRow || b.id == kKraftwerkRow ? 1 : 0;
        return drawn == 2;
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
                if (!burst_) {
                    if (click(kRaffinerieRow)) phase = Phase::Paying;
                } else if (rows_drawn()) {
                    press_key(SDL_SCANCODE_C, SDLK_c);
                    click(kKraftwerkRow, SDL_BUTTON_RIGHT);
                    click(kRaffinerieRow);
                    phase = Phase::Paying;
                }
                break;
            case Phase::Paying:
                // Anything beside the Raffinerie in the line ends the script here.
                if (const auto now = line();
                    !now.empty() &&
                    now != std::vector{parts::Bauart::building(parts::BuildingKind::Raffinerie)}) {
                    line_paying = now;
                    leave();
                } else if (const parts::QueueEntry* entry = queued_raffinerie();
                           entry != nullptr && entry->steps >= kStepsPaid) {
                    paid = entry->paid;
                    credits_paying = credits();
                    line_paying = line();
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

    bool burst_;
};

TEST_F(MorvaneWindow, ARightClickOnItsRowTakesBackAPartlyPaidRaffinerie) {
    for (const bool burst : {false, true}) {
        const char* how =
            burst ? "after a Kraftwerk ordered and taken back in the same burst" : "queued alone";
        TakingBackAnOrder game(time, burst);
        play_through(game, {1280, 720});
        if (IsSkipped() || HasFatalFailure()) return;
        EXPECT_EQ(game.credits_before, 1500u) << how;
        EXPECT_GT(game.paid, 0u) << how;
        EXPECT_EQ(game.line_paying,
                  std::vector{parts::Bauart::building(parts::BuildingKind::Raffinerie)})
            << how;
        EXPECT_EQ(game.credits_paying, game.credits_before - game.paid) << how;
        EXPECT_EQ(game.credits_after, game.credits_before) << how;
        EXPECT_EQ(game.credits_shown, "Credits: " + std::to_string(game.credits_before)) << how;
    }
}

}  // namespace
}  // namespace morvane::testing
