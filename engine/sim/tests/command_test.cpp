/*
 * Checks how commands are read from JSON: which spellings are accepted, the exact text of each
 * refusal, and the limits on nesting and memory. Cases go through read, which parses the text and
 * then deserializes the value, so a refusal may come from either stage. Most tests are tables of
 * input and expected result; message_of reduces a result to a comparable string, cutting off the
 * position so that the tables need not state it. A separate test checks that the position is
 * there.
 */
#include "engine/sim/command.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/tests/heap_peak.hpp"

namespace json = engine_core::json;
using engine_sim::command::Command;
using engine_sim::command::CommandTarget;
using engine_sim::command::EntityId;

namespace {

// A parse error returns from the first line, so deserialize sees only well-formed documents.
engine_core::Result<Command> read(std::string_view text) {
    ENGINE_TRY_ASSIGN(json::Value doc, json::parse(text));
    return Command::deserialize(doc);
}

/// The message without its " at line L column C" suffix.
std::string message_of(std::string_view text) {
    // Success becomes the marker "<ok>", so one string comparison covers both outcomes and an
    // unexpected success shows up as a readable mismatch.
    auto result = read(text);
    if (result.ok()) return "<ok>";
    std::string message = result.error().message();
    // Searches from the end because a message can quote input, and that input could itself contain
    // " at line ". Only the last occurrence is the suffix.
    auto at = message.rfind(" at line ");
    return at == std::string::npos ? message : message.substr(0, at);
}

// Taking CommandTarget::Value lets the tables pass an alternative such as Cell{1234} directly.
Command verb(std::uint16_t v, CommandTarget::Value target) {
    return Command{Command::GameVerb{v, CommandTarget{target}}};
}

}  // namespace

// A command may be an object with its members in any order, or an array that starts with the kind
// followed by the fields in order. The two forms must give equal commands.
TEST(CommandJson, AcceptedForms) {
    struct Case {
        const char* text;
        Command want;
    };
    // Index first, then generation, the same order as in the short form [4,0].
    const EntityId four{4, 0};
    const EntityId seventeen{17, 2};
    // Several rows pin down leniency. Unknown members such as "speed" and "note" are ignored, and
    // whole numbers are taken for floats. A target's kind may be a name, a map with a single key,
    // or, in the array form, a variant number: [3,1234] means the same as ["cell",1234]. A none
    // target may carry a null "at". The values 65535 and 4294967295 are the largest that a u16
    // verb and a u32 cell can hold. In the last row 1e40 is beyond the float range and is read as
    // infinity, not refused.
    const std::vector<Case> cases{
        {R"({"kind":"spawn_unit","x":3.5,"y":-2})", Command{Command::SpawnUnit{3.5f, -2.0f}}},
        {R"({"x":3.5,"y":-2,"kind":"spawn_unit"})", Command{Command::SpawnUnit{3.5f, -2.0f}}},
        {R"({"kind":"move_to","entity":{"index":4,"generation":0},"x":10,"y":7.25})",
         Command{Command::MoveTo{four, 10.0f, 7.25f}}},
        {R"({"kind":"move_to","entity":[4,0],"x":10,"y":7.25,"speed":3})",
         Command{Command::MoveTo{four, 10.0f, 7.25f}}},
        {R"({"kind":"stop","entity":{"generation":0,"index":4,"note":1}})",
         Command{Command::Stop{four}}},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"none"}})",
         verb(1, CommandTarget::None{})},
        {R"({"kind":"game_verb","verb":1,"target":{"at":null,"kind":"none"}})",
         verb(1, CommandTarget::None{})},
        {R"({"kind":"game_verb","verb":2,"target":{"kind":"point","at":{"x":12.5,"y":3}}})",
         verb(2, CommandTarget::Point{12.5f, 3.0f})},
        {R"({"kind":"game_verb","verb":3,"target":{"kind":"entity","at":{"index":17,"generation":2}}})",
         verb(3, CommandTarget::Entity{seventeen})},
        {R"({"kind":"game_verb","verb":4,"target":{"kind":"cell","at":1234}})",
         verb(4, CommandTarget::Cell{1234})},
        {R"({"kind":"game_verb","verb":5,"target":{"kind":"entity_at","at":{"entity":{"index":17,"generation":2},"cell":1234}}})",
         verb(5, CommandTarget::EntityAt{seventeen, 1234})},
        {R"({"kind":"game_verb","verb":65535,"target":{"kind":{"cell":null},"at":4294967295}})",
         verb(65535, CommandTarget::Cell{4294967295u})},
        {R"({"kind":"game_verb","verb":0,"target":{"kind":{"none":{}}}})",
         verb(0, CommandTarget::None{})},
        {R"(["spawn_unit",3.5,-2])", Command{Command::SpawnUnit{3.5f, -2.0f}}},
        {R"(["spawn_unit",12.5,3])", Command{Command::SpawnUnit{12.5f, 3.0f}}},
        {R"(["move_to",{"index":4,"generation":0},10,7.25])",
         Command{Command::MoveTo{four, 10.0f, 7.25f}}},
        {R"(["stop",{"index":4,"generation":0}])", Command{Command::Stop{four}}},
        {R"(["game_verb",1,{"kind":"none"}])", verb(1, CommandTarget::None{})},
        {R"(["game_verb",1,["cell",1234]])", verb(1, CommandTarget::Cell{1234})},
        {R"(["game_verb",1,[3,1234]])", verb(1, CommandTarget::Cell{1234})},
        {R"(["game_verb",1,["none",null]])", verb(1, CommandTarget::None{})},
        {R"(["game_verb",1,[0,null]])", verb(1, CommandTarget::None{})},
        {R"(["game_verb",1,["point",{"x":12.5,"y":3}]])",
         verb(1, CommandTarget::Point{12.5f, 3.0f})},
        {R"({"kind":"spawn_unit","x":0.1,"y":1e40})",
         Command{Command::SpawnUnit{0.1f, std::numeric_limits<float>::infinity()}}},
    };
    for (const auto& c : cases) {
        // Adds the input text to any failure below, since all cases share the same lines.
        SCOPED_TRACE(c.text);
        auto result = read(c.text);
        // Must be an ASSERT: it leaves the test on failure, before the next line would dereference
        // a result that holds no command.
        ASSERT_TRUE(result.ok()) << result.error().message();
        EXPECT_EQ(*result, c.want);
    }
}

// The wording is part of what is tested, so changing a message in the reader means changing its
// row here.
TEST(CommandJson, RefusalMessages) {
    struct Case {
        const char* text;
        const char* message;
    };
    // An integer outside the range is an "invalid value", while a wrong JSON type is an "invalid
    // type"; 1.0 counts as the wrong type for a u16 although it is whole. Lengths are counted
    // differently at the two levels. For a command the kind is left out, so ["stop"] has length 0
    // and ["stop",[4,0],5] has length 2. For a target the kind is included, so ["cell"] has length
    // 1. Numbers are also treated differently: a command's kind must be a name, while a target
    // array accepts 0 to 4, which is why 5 is an invalid value there but -1 an invalid type.
    const std::vector<Case> cases{
        {R"({"x":1,"y":2})", "missing field `kind`"},
        {R"([])", "missing field `kind`"},
        {R"({"kind":"stop","kind":"stop","entity":[1,0]})", "duplicate field `kind`"},
        {R"({"kind":5})", "invalid type: integer `5`, expected variant identifier"},
        {R"([5,1,2])", "invalid type: integer `5`, expected variant identifier"},
        {R"({"kind":"Stop"})",
         "unknown variant `Stop`, expected one of `spawn_unit`, `move_to`, `stop`, `game_verb`"},
        {R"("stop")", "invalid type: string \"stop\", expected internally tagged enum Command"},
        {R"(7)", "invalid type: integer `7`, expected internally tagged enum Command"},
        {R"({"kind":"spawn_unit","x":1})", "missing field `y`"},
        {R"({"kind":"stop"})", "missing field `entity`"},
        {R"({"kind":"move_to"})", "missing field `entity`"},
        {R"({"kind":"spawn_unit","x":1,"x":2,"y":3})", "duplicate field `x`"},
        {R"({"kind":"spawn_unit","x":"2","y":3})", "invalid type: string \"2\", expected f32"},
        {R"({"kind":"spawn_unit","x":null,"y":3})", "invalid type: null, expected f32"},
        {R"({"kind":"game_verb","verb":65536,"target":{"kind":"none"}})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"kind":"game_verb","verb":-1,"target":{"kind":"none"}})",
         "invalid value: integer `-1`, expected u16"},
        {R"({"kind":"game_verb","verb":1.0,"target":{"kind":"none"}})",
         "invalid type: floating point `1.0`, expected u16"},
        {R"({"kind":"game_verb","verb":true,"target":{"kind":"none"}})",
         "invalid type: boolean `true`, expected u16"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"cell","at":4294967296}})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"cell","at":1.5}})",
         "invalid type: floating point `1.5`, expected u32"},
        {R"(["spawn_unit",1])",
         "invalid length 1, expected struct variant Command::SpawnUnit with 2 elements"},
        {R"(["move_to",[4,0],1])",
         "invalid length 2, expected struct variant Command::MoveTo with 3 elements"},
        {R"(["stop"])", "invalid length 0, expected struct variant Command::Stop with 1 element"},
        {R"(["game_verb",1])",
         "invalid length 1, expected struct variant Command::GameVerb with 2 elements"},
        {R"(["stop",[4,0],5])", "invalid length 2, expected 1 element in sequence"},
        {R"(["spawn_unit",1,2,3])", "invalid length 3, expected 2 elements in sequence"},
        {R"({"kind":"game_verb","verb":1,"target":{"at":5}})", "missing field `kind`"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"cell"}})", "missing field `at`"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"none","kind":"none"}})",
         "duplicate field `kind`"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"cell","at":1,"at":2}})",
         "duplicate field `at`"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"square"}})",
         "unknown variant `square`, expected one of `none`, `point`, `entity`, `cell`, "
         "`entity_at`"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":3}})",
         "invalid type: integer `3`, expected string or map"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":{}}})",
         "invalid value: map, expected map with a single key"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":{"cell":null,"none":null}}})",
         "invalid value: map, expected map with a single key"},
        {R"({"kind":"game_verb","verb":1,"target":[true,1]})",
         "invalid type: boolean `true`, expected variant identifier"},
        {R"({"kind":"game_verb","verb":1,"target":[-1,1]})",
         "invalid type: integer `-1`, expected variant identifier"},
        {R"({"kind":"game_verb","verb":1,"target":[5,1]})",
         "invalid value: integer `5`, expected variant index 0 <= i < 5"},
        {R"({"kind":"game_verb","verb":1,"target":["cell"]})",
         "invalid length 1, expected adjacently tagged enum CommandTarget"},
        {R"({"kind":"game_verb","verb":1,"target":["cell",1,2]})",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"kind":"game_verb","verb":1,"target":"none"})",
         "invalid type: string \"none\", expected adjacently tagged enum CommandTarget"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"none","at":0}})",
         "invalid type: integer `0`, expected unit variant CommandTarget::None"},
        {R"({"kind":"game_verb","verb":1,"target":["point",[12.5,3]]})",
         "invalid type: sequence, expected struct variant CommandTarget::Point"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"entity_at","at":5}})",
         "invalid type: integer `5`, expected struct variant CommandTarget::EntityAt"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"point","at":{"x":1}}})",
         "missing field `y`"},
        {R"({"kind":"stop","entity":{"index":4}})", "missing field `generation`"},
        {R"({"kind":"stop","entity":{}})", "missing field `index`"},
        {R"({"kind":"stop","entity":{"index":4,"index":5,"generation":0}})",
         "duplicate field `index`"},
        {R"({"kind":"stop","entity":{"index":-1,"generation":0}})",
         "invalid value: integer `-1`, expected u32"},
    };
    for (const auto& c : cases) {
        // An EXPECT lets the remaining rows run after a mismatch, so one run shows every message
        // that differs.
        EXPECT_EQ(message_of(c.text), c.message) << c.text;
    }
}

TEST(CommandJson, ErrorsCarryPosition) {
    auto result = read("{\"kind\":\"spawn_unit\",\n \"x\":\"a\",\"y\":1}");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message().find(" at line 2 column "), std::string::npos)
        << result.error().message();
}

TEST(CommandJson, NestingIsLimited) {
    // The nesting hides under an unknown member, which would otherwise be ignored as "note" is in
    // AcceptedForms. The brackets balance and the required members are present, so depth is the
    // only thing left to refuse.
    std::string deep = R"({"kind":"stop","entity":{"index":1,"generation":0,"deep":)";
    for (int i = 0; i < 200; ++i) deep += "[";
    for (int i = 0; i < 200; ++i) deep += "]";
    deep += "}}";
    EXPECT_FALSE(read(deep).ok());
}

// Commands with a great many members or elements where the reader walks them: read or
// refused as a small command of the same shape, within 8 x size + 16 MiB.
TEST(CommandJson, LongCommandsStayWithinTheirBound) {
    // Without that allocator the peak cannot be measured; skipping here also avoids building the
    // large texts.
    if (!engine_test::HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    // `head`, `unit` repeated to fill about half a mebibyte, `tail`.
    const auto many = [](std::string_view head, std::string_view unit, std::string_view tail) {
        // The repeated unit ends in a comma, so each tail brings one last element without a comma
        // to keep the JSON well formed. That element has to be counted in the expected lengths.
        std::string out(head);
        for (std::size_t i = 0; i < engine_test::kHostileSize / unit.size(); ++i) out += unit;
        return out + std::string(tail);
    };
    // The unit is two characters long, so this is the number of times many repeats it.
    const std::size_t zeros = engine_test::kHostileSize / 2;  // the units "0," of the element cases
    // The two accepted texts have names because their commands are read once more after the loop.
    const std::string members = many(R"({"kind":"stop","entity":[4,0],)", R"("":0,)", R"("":0})");
    const std::string target_members = many(
        R"({"kind":"game_verb","verb":1,"target":{"kind":"cell","at":7,)", R"("":0,)", R"("":0}})");
    struct Case {
        std::string text;
        std::string want;  // the message without its position, or "<ok>"
    };
    // The first two rows repeat one unknown member name, which is neither stored into the command
    // nor refused as a duplicate. The expected lengths add what surrounds the repeated zeros: for
    // "stop" the entity and the final 0, hence zeros + 2; for "cell" the kind, the 7 and the final
    // 0, hence zeros + 3. The map row must be refused for having more than one key, however many
    // follow.
    const Case cases[] = {
        {members, "<ok>"},
        {target_members, "<ok>"},
        {many(R"(["stop",[4,0],)", "0,", "0]"),
         "invalid length " + std::to_string(zeros + 2) + ", expected 1 element in sequence"},
        {many(R"({"kind":"game_verb","verb":1,"target":{"kind":{)", R"("":0,)", R"("":0}}})"),
         "invalid value: map, expected map with a single key"},
        {many(R"({"kind":"game_verb","verb":1,"target":["cell",7,)", "0,", "0]}"),
         "invalid length " + std::to_string(zeros + 3) + ", expected 2 elements in sequence"},
    };
    for (const Case& c : cases) {
        // Made inside the loop, after all texts exist, so each case is measured with its own
        // object.
        engine_test::HeapPeak peak;
        // The first 60 characters are enough to identify a case; printing the whole text would
        // flood the output with about half a mebibyte.
        EXPECT_EQ(message_of(c.text), c.want) << c.text.substr(0, 60);
        // The bound grows with the input's size, so a reader that keeps far more per element than
        // the text itself takes will exceed it.
        EXPECT_LE(peak.bytes(), engine_test::reading_bound(c.text.size())) << c.text.substr(0, 60);
    }
    const EntityId four{4, 0};
    // "<ok>" above shows only that the texts were accepted. These lines check that the real fields
    // came through the mass of ignored members unchanged.
    EXPECT_EQ(*read(members), Command{Command::Stop{four}});
    EXPECT_EQ(*read(target_members), verb(1, CommandTarget::Cell{7}));
}
