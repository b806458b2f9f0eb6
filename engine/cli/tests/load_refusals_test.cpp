// The load tool's refusals: snapshot steps and --ticks beyond the range, and a
// recipe that no longer rebuilds the world it names.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/time.hpp"
#include "engine/sim/demo.hpp"
#include "refusal_table.hpp"

namespace {

using engine_cli_test::RefusalTable;
using nlohmann::json;

// Expected from both forms of load, the recipe and the full one, when --ticks is over the range.
const std::string kTicksHint = "check the value for a typo; a run this long was never intended";
const std::string kSaveAgain = "take the snapshot again with engine save";
const std::string kRebuildHint =
    "take the snapshot again with engine save, or check the recording it names; a snapshot that no "
    "longer rebuilds "
    "its world cannot be resumed from";

// Saves one run twice before each test: snap.json as a recipe, which is rebuilt from its seed and
// recording, and full.bin as the full form. Both stop at step 30 of the same scene and recording,
// so one checksum serves for both.
class LoadRefusals : public RefusalTable {
  protected:
    void SetUp() override {
        // The base SetUp comes first because write() and engine() belong to the base fixture.
        RefusalTable::SetUp();
        write(
            "rec.jsonl",
            "{\"tick\":3,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":1.5,\"y\":-2}}\n");
        const auto save = engine({"save", "--scene", "demo.ron", "--tick", "30", "--input",
                                  "rec.jsonl", "--out", "snap.json"});
        // A fatal failure in SetUp keeps the test body from running, so tests can rely on both
        // snapshot files being there.
        ASSERT_EQ(save.code, 0) << save.err;
        ASSERT_EQ(engine({"save", "--scene", "demo.ron", "--tick", "30", "--input", "rec.jsonl",
                          "--out", "full.bin", "--full"})
                      .code,
                  0);
        snapshot_ = json::parse(read("snap.json"));
        checksum_ = snapshot_["state"]["checksum"];
    }
    // The unedited recipe. Tests change copies of it, because its state is also the source of the
    // expected messages.
    json snapshot_;
    std::string checksum_;
};

TEST_F(LoadRefusals, RangesAndRebuildMismatch) {
    // One way to spoil a load. A null edit leaves the snapshot as saved, so the options cause the
    // refusal; a null message means the full text cannot be known beforehand and only its
    // beginning is compared.
    struct Case {
        std::string name;
        std::function<void(json&)> edit;
        std::vector<std::string> options;
        std::string code;
        std::function<std::string(const json& state)> message;
        std::string hint;
        // Whether the refusal is expected to point at the snapshot file. It does for a step out of
        // range, but not for a mismatch or a wrong option.
        bool names_file;
    };
    // Wraps a fixed message in the signature of Case::message, ignoring the state.
    auto text = [](std::string t) { return [t](const json&) { return t; }; };
    // The message of a snapshot that does not rebuild, from the state the save wrote;
    // `fields` names what differs beyond the checksum.
    auto rebuilt = [](std::string stored_tick, bool same_checksum,
                      std::function<std::string(const json& state)> fields = nullptr) {
        // Captures by value, since the returned function is called long after the arguments of
        // rebuilt are gone.
        return [=](const json& state) {
            const std::string checksum = state["checksum"];
            // Has to equal the checksum that the edits write into the snapshot.
            const std::string stored = same_checksum ? checksum : "0x0000000000000001";
            return "the snapshot was taken at step " + stored_tick + " with checksum " + stored +
                   ", but rebuilding it from its seed and recording produced " + checksum +
                   "; the recipe does not lead back to the world it names" +
                   (fields ? ": " + fields(state) : "");
        };
    };
    // The rebuilt value is read from the saved state, because rebuilding an otherwise sound recipe
    // leads back to it. A stored entity_count of 1 thus gives "entity_count is 1 in the snapshot
    // but", followed by the saved count.
    auto differs = [](std::string field, std::string stored) {
        return [=](const json& state) {
            const json& value = state[field];
            // dump() would put quotes around a string, so strings are taken out directly and only
            // numbers are dumped.
            return field + " is " + stored + " in the snapshot but " +
                   (value.is_string() ? value.get<std::string>() : value.dump()) +
                   " in the rebuilt world";
        };
    };
    // The top-level "tick" is range-checked and quoted as the step of the snapshot, while
    // state.tick is only compared with the result. Setting the latter to 31 therefore still
    // reports step 30 and lists tick as a differing field.
    const std::vector<Case> cases{
        {"snapshot step over the range",
         [](json& s) { s["tick"] = 1000000001; },
         {},
         "RECORD_PARSE_FAILED",
         text("this snapshot claims step 1000000001, beyond the accepted range 0..=1000000000; "
              "that many steps would "
              "never finish, which is itself a sign the file is corrupt"),
         kSaveAgain,
         true},
        {"--ticks over the range",
         nullptr,
         {"--ticks", "1000000001"},
         "INVALID_ARGUMENT",
         text("--ticks 1000000001 is beyond the accepted range 0..=1000000000"),
         kTicksHint,
         false},
        {"checksum edited",
         [](json& s) { s["state"]["checksum"] = "0x0000000000000001"; },
         {},
         "REPLAY_MISMATCH",
         rebuilt("30", false),
         kRebuildHint,
         false},
        {"entity count edited",
         [](json& s) { s["state"]["entity_count"] = 1; },
         {},
         "REPLAY_MISMATCH",
         rebuilt("30", true, differs("entity_count", "1")),
         kRebuildHint,
         false},
        {"only the state's step edited",
         [](json& s) { s["state"]["tick"] = 31; },
         {},
         "REPLAY_MISMATCH",
         rebuilt(
             "30", true,
             [](const json&) { return "tick is 31 in the snapshot but 30 in the rebuilt world"; }),
         kRebuildHint,
         false},
        {"entity checksum edited",
         [](json& s) { s["state"]["entity_checksum"] = "0x0000000000000002"; },
         {},
         "REPLAY_MISMATCH",
         rebuilt("30", true, differs("entity_checksum", "0x0000000000000002")),
         kRebuildHint,
         false},
        {"component count edited",
         [](json& s) { s["state"]["component_values"] = 4; },
         {},
         "REPLAY_MISMATCH",
         rebuilt("30", true, differs("component_values", "4")),
         kRebuildHint,
         false},
        {"NaN count edited",
         [](json& s) { s["state"]["nan_fields"] = 3; },
         {},
         "REPLAY_MISMATCH",
         rebuilt("30", true, differs("nan_fields", "3")),
         kRebuildHint,
         false},
        {"two counts and the checksum edited",
         [](json& s) {
             // The checksum is already quoted in the opening of the message, so only the two
             // counts are expected in the list after the colon.
             s["state"]["checksum"] = "0x0000000000000001";
             s["state"]["entity_count"] = 1;
             s["state"]["nan_fields"] = 3;
         },
         {},
         "REPLAY_MISMATCH",
         rebuilt("30", false,
                 [&](const json& state) {
                     // The order is part of the expectation: entity_count before nan_fields,
                     // joined by a comma and a space.
                     return differs("entity_count", "1")(state) + ", " +
                            differs("nan_fields", "3")(state);
                 }),
         kRebuildHint,
         false},
        {"another recording",
         nullptr,
         {"--input", "other.jsonl"},
         "REPLAY_MISMATCH",
         nullptr,
         kRebuildHint,
         false},
    };
    // Differs from rec.jsonl only in x, 2.5 instead of 1.5, so the unit is spawned at the same
    // step but the rebuilt world ends with another checksum.
    write("other.jsonl",
          "{\"tick\":3,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":2.5,\"y\":-2}}\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one edit from leaking into the next.
        json edited = snapshot_;
        if (c.edit) c.edit(edited);
        const json error = refusal_of("load", "--snapshot", edited, c.options);
        expect_refusal(error, c.code, c.hint, c.names_file);
        if (c.message) {
            // Built from the unedited state, since that is what the rebuild arrives at whatever
            // the edited copy claims.
            EXPECT_EQ(error["message"], c.message(snapshot_["state"]));
        } else {
            const std::string message = error["message"];
            // The checksum from the other recording is not known here, so the comparison stops
            // right after its "0x".
            EXPECT_EQ(
                message.rfind("the snapshot was taken at step 30 with checksum " + checksum_ +
                                  ", but rebuilding it from its seed and recording produced 0x",
                              0),
                0u)
                << message;
        }
    }

    // The full form refuses --ticks beyond the range before it reads the file.
    const auto full =
        engine({"load", "--snapshot", "missing.bin", "--full", "--ticks", "1000000001", "--json"});
    // missing.bin does not exist, so reading it first would have produced a read error instead of
    // the range message.
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.json()["message"],
              "--ticks 1000000001 is beyond the accepted range 0..=1000000000");
    EXPECT_EQ(full.json()["hint"], kTicksHint);
}

// The accepting side of the range: --ticks 0 is valid and adds no steps, so the checksum after
// resuming equals the one at the snapshot. The full form is loaded without --ticks and must arrive
// at the same value.
TEST_F(LoadRefusals, RangeEndsAndUneditedSnapshotsLoad) {
    const auto recipe = engine({"load", "--snapshot", "snap.json", "--ticks", "0", "--json"});
    ASSERT_EQ(recipe.code, 0) << recipe.err;
    EXPECT_EQ(recipe.json()["checksum"], checksum_);
    EXPECT_EQ(recipe.json()["resumed_checksum"], checksum_);
    const auto full = engine({"load", "--snapshot", "full.bin", "--full", "--json"});
    ASSERT_EQ(full.code, 0) << full.err;
    EXPECT_EQ(full.json()["resumed_checksum"], checksum_);
}

// A full snapshot holds its step in the compact form, where nothing but the step
// range tells an edited one: a step the command line could not have reached is
// refused, the largest one it could is resumed.
TEST_F(LoadRefusals, FullSnapshotStepsBeyondTheRangeAreRefused) {
    struct Case {
        std::uint64_t step;
        bool loads;
    };
    // The last accepted step, the first refused one, and the largest 64-bit value, where any
    // addition to the step would wrap around.
    const std::vector<Case> cases{{1000000000, true},
                                  {1000000001, false},
                                  {std::numeric_limits<std::uint64_t>::max(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The world is built through the library because the command line refuses such steps and
        // could not save this file.
        auto world = engine_sim::demo::skirmish(
            engine_core::expect(engine_core::time::TickRate::create(60), "rate"), 1);
        ASSERT_TRUE(world.ok());
        // Only the counter is set and no step is simulated, so even the largest value costs no
        // time.
        world->tick = c.step;
        auto registry = engine_sim::demo::snapshot_registry(world->ecs);
        ASSERT_TRUE(registry.ok());
        auto bytes = world->save_full(*registry);
        ASSERT_TRUE(bytes.ok());
        // Built from the iterator range, so zero bytes in the binary form do not cut the content
        // short.
        write("edited.bin", std::string(bytes->begin(), bytes->end()));
        const auto load = engine({"load", "--snapshot", "edited.bin", "--full", "--json"});
        if (c.loads) {
            ASSERT_EQ(load.code, 0) << load.err;
            // Resuming has to report the step stored in the file, unchanged.
            EXPECT_EQ(load.json()["resumed_at"], c.step);
            continue;
        }
        EXPECT_EQ(load.code, 1) << load.out;
        const json error = load.json();
        EXPECT_EQ(error["code"], "RECORD_PARSE_FAILED");
        EXPECT_EQ(error["message"],
                  "this full snapshot claims step " + std::to_string(c.step) +
                      ", beyond the accepted range 0..=1000000000; that many steps would never "
                      "finish, which is itself a sign the file is corrupt");
        // Unlike a rebuild mismatch, this refusal names the file; the line is given as 0.
        EXPECT_EQ(error["file"], "edited.bin");
        EXPECT_EQ(error["line"], 0);
        // Differs from kSaveAgain by the final --full, so the advice leads to a snapshot of the
        // same form.
        EXPECT_EQ(error["hint"], "take the snapshot again with engine save --full");
    }
}

}  // namespace
