/*
 * Checks how component types get their ids and how sets of ids are held as bits. A registry hands
 * out ids from 0 in the order of registration, and each id is a bit position in a 64-bit mask,
 * which is why the registry stops at 64 types. A numbered family of empty component types fills a
 * registry up to that limit.
 */
#include "engine/ecs/component.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "fixtures.hpp"

using engine_core::ErrorCode;
using engine_ecs::component::ComponentId;
using engine_ecs::component::ComponentMask;
using engine_ecs::component::ComponentRegistry;

namespace {
// Holds 65 names, 0 to 64: one more than a registry takes, so that the last can be refused. The
// array has static storage, so the views in Many stay valid for the whole run.
constexpr std::string_view kManyNames[] = {
    "ecs_test::Many0",  "ecs_test::Many1",  "ecs_test::Many2",  "ecs_test::Many3",
    "ecs_test::Many4",  "ecs_test::Many5",  "ecs_test::Many6",  "ecs_test::Many7",
    "ecs_test::Many8",  "ecs_test::Many9",  "ecs_test::Many10", "ecs_test::Many11",
    "ecs_test::Many12", "ecs_test::Many13", "ecs_test::Many14", "ecs_test::Many15",
    "ecs_test::Many16", "ecs_test::Many17", "ecs_test::Many18", "ecs_test::Many19",
    "ecs_test::Many20", "ecs_test::Many21", "ecs_test::Many22", "ecs_test::Many23",
    "ecs_test::Many24", "ecs_test::Many25", "ecs_test::Many26", "ecs_test::Many27",
    "ecs_test::Many28", "ecs_test::Many29", "ecs_test::Many30", "ecs_test::Many31",
    "ecs_test::Many32", "ecs_test::Many33", "ecs_test::Many34", "ecs_test::Many35",
    "ecs_test::Many36", "ecs_test::Many37", "ecs_test::Many38", "ecs_test::Many39",
    "ecs_test::Many40", "ecs_test::Many41", "ecs_test::Many42", "ecs_test::Many43",
    "ecs_test::Many44", "ecs_test::Many45", "ecs_test::Many46", "ecs_test::Many47",
    "ecs_test::Many48", "ecs_test::Many49", "ecs_test::Many50", "ecs_test::Many51",
    "ecs_test::Many52", "ecs_test::Many53", "ecs_test::Many54", "ecs_test::Many55",
    "ecs_test::Many56", "ecs_test::Many57", "ecs_test::Many58", "ecs_test::Many59",
    "ecs_test::Many60", "ecs_test::Many61", "ecs_test::Many62", "ecs_test::Many63",
    "ecs_test::Many64"};

// Each N makes a separate type with its own name, which the registry counts as a separate
// component. It has no data, so its checksum writes nothing.
template <int N>
struct Many {
    static constexpr std::string_view name = kManyNames[N];
    void write_checksum(engine_core::checksum::ChecksumHasher&) const {}
};

// The comma fold runs from left to right, so Many<0> is registered first and Many<N> gets id N in
// an empty registry. The results are dropped here; the caller checks the size.
template <int... Ns>
void register_many(ComponentRegistry& r, std::integer_sequence<int, Ns...>) {
    (static_cast<void>(r.register_component<Many<Ns>>()), ...);
}
}  // namespace

TEST(ComponentRegistry, IdsFollowRegistrationOrder) {
    ComponentRegistry a;
    EXPECT_EQ(*a.register_component<ecs_test::Pos>(), 0);
    EXPECT_EQ(*a.register_component<ecs_test::Vel>(), 1);
    EXPECT_EQ(*a.register_component<ecs_test::Hp>(), 2);
    // Registering a type again returns the id it already has and adds no second name.
    EXPECT_EQ(*a.register_component<ecs_test::Pos>(), 0);
    EXPECT_EQ(a.names(),
              (std::vector<std::string_view>{"ecs_test::Pos", "ecs_test::Vel", "ecs_test::Hp"}));
    ASSERT_NE(a.find<ecs_test::Vel>(), nullptr);
    EXPECT_EQ(*a.find<ecs_test::Vel>(), 1);
    EXPECT_EQ(a.find<ecs_test::Mark>(), nullptr);

    // Ids belong to one registry, not to the type: Hp is 2 in the first and 0 in this one.
    ComponentRegistry b;
    EXPECT_EQ(*b.register_component<ecs_test::Hp>(), 0);
    EXPECT_EQ(*b.register_component<ecs_test::Pos>(), 1);
}

TEST(ComponentRegistry, HoldsAtMost64Types) {
    ComponentRegistry r;
    register_many(r, std::make_integer_sequence<int, 64>());
    EXPECT_EQ(r.size(), 64u);
    // A full registry still answers for a type it knows; only a new type is refused, and the
    // refusal leaves the size at 64.
    EXPECT_EQ(*r.register_component<Many<5>>(), 5);
    auto refused = r.register_component<Many<64>>();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), ErrorCode::TooManyComponentTypes);
    EXPECT_EQ(refused.error().message(),
              "a world may hold at most 64 component types, and 64 are already registered; "
              "ecs_test::Many64 does "
              "not fit");
    EXPECT_EQ(refused.error().hint(),
              "the archetype mask is a u64; merge components rather than widening it");
    EXPECT_EQ(r.size(), 64u);
}

TEST(ComponentMask, IdsAscending) {
    struct Case {
        std::uint64_t bits;
        std::vector<ComponentId> ids;
    };
    // Ids are the positions of the set bits, lowest first: 0b1011 gives 0, 1 and 3. The last case
    // is the top bit, and its shift needs the 64-bit cast because an int is too narrow for it.
    for (const Case& c :
         std::vector<Case>{{0, {}}, {0b1011, {0, 1, 3}}, {std::uint64_t{1} << 63, {63}}}) {
        EXPECT_EQ(ComponentMask{c.bits}.ids(), c.ids);
    }
    // A mask covers another when it has all of its bits: 0b1011 contains bits 0 and 1 but lacks
    // bit 2.
    EXPECT_TRUE((ComponentMask{0b1011}).covers(ComponentMask{0b0011}));
    EXPECT_FALSE((ComponentMask{0b1011}).covers(ComponentMask{0b0100}));
    EXPECT_EQ(engine_ecs::component::debug_ids({0, 3}), "[ComponentId(0), ComponentId(3)]");
}
