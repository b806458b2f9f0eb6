// The replay tool's refusals of inconsistent records and disagreeing options,
// each pinned with its code, message, file and hint.
#include <functional>
#include <string>
#include <vector>

#include "refusal_table.hpp"

namespace {

using engine_cli_test::RefusalTable;
using nlohmann::json;

// The strings below are built from this one while the program starts. Within one source file that
// happens from top to bottom, so this must stay above kWrongList.
const std::string kBroken = "this run record is unusable: ";
const std::string kWrongList =
    kBroken + "the checkpoints do not match the record's own ticks and checkpoint_every: ";
const std::string kRecordAgain = "record the run again with engine play --record";
const std::string kMismatchHint =
    "a replay must reproduce its record exactly; if the simulation changed on purpose, record the "
    "run again and say "
    "so in the commit message";

// Takes the option's name without its dashes and uses it twice, so "seed" gives a hint that speaks
// of --seed in both places.
std::string override_hint(const std::string& option) {
    return "replay without --" + option + " to use the record's own value, or pass --" + option +
           " matching it";
}

// Records one real run for each test and keeps it parsed, so a case needs to state only what it
// changes. The expected messages depend on the numbers of that run: scene seed 7, 60 hz, 250 steps
// and an interval of 100.
class ReplayRefusals : public RefusalTable {
  protected:
    void SetUp() override {
        RefusalTable::SetUp();
        // 250 is not a multiple of 100, so the checkpoints fall on 0, 100, 200 and the final step
        // 250. The edits rely on a last checkpoint that is off the regular interval.
        const auto play = engine({"play", "--scene", "demo.ron", "--ticks", "250",
                                  "--checkpoint-every", "100", "--record", "run.json"});
        ASSERT_EQ(play.code, 0) << play.err;
        record_ = json::parse(read("run.json"));
        // The edits index checkpoints 0 to 3 directly, so a different count stops the test here.
        ASSERT_EQ(record_["checkpoints"].size(), 4u);
    }
    // The parsed form of run.json; cases change copies of it, and the file itself also stays as
    // recorded.
    json record_;
};

TEST_F(ReplayRefusals, InconsistentRecordsAndOverrides) {
    struct Case {
        std::string name;
        // Left empty when the record stays as it was and the options alone cause the refusal.
        std::function<void(json&)> edit;
        // Extra arguments for the replay. The scenario case has a quote inside its value to show
        // that the message escapes it.
        std::vector<std::string> options;
        std::string code;
        // Compared in full, which also pins which check speaks first. A checkpoint moved to step
        // 300 is both out of order and beyond the 250 steps, and the order is what gets reported.
        std::string message;
        std::string hint;
        // True where the record itself cannot be used. False where the record is readable but an
        // option, the replayed run or the required number of distinct checksums disagrees with it.
        bool names_file;
    };
    // The expected counts are the steps divided by the interval, plus step 0, plus the last step
    // if it is off the interval. 1000000000 steps at 100 give 10000001, and 250 at 125 give 3.
    // With ticks cut to 240 the count is still 4 (0, 100, 200, 240), so that case is caught by its
    // checkpoint at 250 and not by the count.
    const std::vector<Case> cases{
        {"no checkpoints",
         [](json& r) { r["checkpoints"] = json::array(); },
         {},
         "RECORD_PARSE_FAILED",
         "this run record holds no checkpoint at all, so replaying it would compare nothing",
         "record a run again with engine play --record",
         true},
        {"ticks over the range",
         [](json& r) { r["ticks"] = 1000000001; },
         {},
         "RECORD_PARSE_FAILED",
         kBroken + "this record claims 1000000001 steps, beyond the accepted range 0..=1000000000; "
                   "that many steps "
                   "would never finish, which is itself a sign the file is corrupt",
         kRecordAgain,
         true},
        {"ticks at the range's end pass on to the count",
         [](json& r) { r["ticks"] = 1000000000; },
         {},
         "RECORD_PARSE_FAILED",
         kWrongList + "expected 10000001 checkpoints for 1000000000 steps at checkpoint_every 100, "
                      "but found 4",
         kRecordAgain,
         true},
        {"scenario asked differs",
         nullptr,
         {"--scenario", "skirmish\"2"},
         "INVALID_ARGUMENT",
         "the record was made with scenario \"skirmish\", but scenario \"skirmish\\\"2\" was asked "
         "for",
         override_hint("scenario"),
         false},
        {"seed asked differs",
         nullptr,
         {"--seed", "8"},
         "INVALID_ARGUMENT",
         "the record was made with seed 0x0000000000000007, but seed 0x0000000000000008 was asked "
         "for",
         override_hint("seed"),
         false},
        {"rate asked differs",
         nullptr,
         {"--rate", "30"},
         "INVALID_ARGUMENT",
         "the record was made at a rate of 60 hz, but a rate of 30 hz was asked for",
         override_hint("rate"),
         false},
        {"the same step twice",
         [](json& r) { r["checkpoints"][2]["tick"] = 100; },
         {},
         "RECORD_PARSE_FAILED",
         kBroken + "the checkpoints are not in rising order: step 100 follows step 100",
         kRecordAgain,
         true},
        {"falling steps",
         [](json& r) { r["checkpoints"][1]["tick"] = 300; },
         {},
         "RECORD_PARSE_FAILED",
         kBroken + "the checkpoints are not in rising order: step 200 follows step 300",
         kRecordAgain,
         true},
        {"a checkpoint beyond ticks",
         [](json& r) { r["ticks"] = 240; },
         {},
         "RECORD_PARSE_FAILED",
         kBroken + "there is a checkpoint at step 250, but the record says the run was only 240 "
                   "steps long",
         kRecordAgain,
         true},
        {"a checkpoint missing",
         [](json& r) { r["checkpoints"].erase(1); },
         {},
         "RECORD_PARSE_FAILED",
         kWrongList + "expected 4 checkpoints for 250 steps at checkpoint_every 100, but found 3",
         kRecordAgain,
         true},
        {"a checkpoint off its step",
         [](json& r) { r["checkpoints"][1]["tick"] = 50; },
         {},
         "RECORD_PARSE_FAILED",
         kWrongList + "checkpoint 1 should be at step 100 for checkpoint_every 100 over 250 steps, "
                      "but the record "
                      "has it at step 50",
         kRecordAgain,
         true},
        {"another interval",
         [](json& r) { r["checkpoint_every"] = 125; },
         {},
         "RECORD_PARSE_FAILED",
         kWrongList + "expected 3 checkpoints for 250 steps at checkpoint_every 125, but found 4",
         kRecordAgain,
         true},
        {"entity count disagrees",
         [](json& r) { r["checkpoints"][1]["entity_count"] = 99; },
         {},
         "REPLAY_MISMATCH",
         "at step 100 the record expects 99 entities but this run has 7",
         kMismatchHint,
         false},
        {"component values disagree",
         [](json& r) { r["checkpoints"][0]["component_values"] = 5; },
         {},
         "REPLAY_MISMATCH",
         "at step 0 the record expects 5 component values but this run mixed 24",
         kMismatchHint,
         false},
        {"NaN fields disagree",
         [](json& r) { r["checkpoints"][3]["nan_fields"] = 2; },
         {},
         "REPLAY_MISMATCH",
         "at step 250 the record expects 2 NaN fields but this run has 0",
         kMismatchHint,
         false},
        {"too still",
         nullptr,
         {"--require-distinct", "5"},
         "RUN_TOO_STILL",
         "the replay agreed, but only 4 distinct entity checksums appear among 4 checkpoints, "
         "fewer than the 5 "
         "required: a run in which the world does not change agrees with itself and proves nothing",
         "look at the simulation, not at the replay: this record would pass a determinism check "
         "while showing nothing",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one edit from leaking into the next.
        json edited = record_;
        // Calling an empty std::function throws, so cases without an edit must skip the call.
        if (c.edit) c.edit(edited);
        // The helper also checks for exit code 1, so a replay that accepts the edited record fails
        // there.
        const json error = refusal_of("replay", "--record", edited, c.options);
        expect_refusal(error, c.code, c.hint, c.names_file);
        EXPECT_EQ(error["message"], c.message);
    }
}

TEST_F(ReplayRefusals, MatchingOverridesAndRequirementsPass) {
    // The values repeat what the record holds, alone and together. The run has exactly 4 distinct
    // entity checksums, so requiring 4 is the highest demand that passes, while 5 is refused in
    // the table above; 0 demands nothing.
    const std::vector<std::vector<std::string>> accepted{
        {"--scenario", "skirmish"},
        {"--seed", "7"},
        {"--rate", "60"},
        {"--require-distinct", "4"},
        {"--require-distinct", "0"},
        {"--scenario", "skirmish", "--seed", "7", "--rate", "60"}};
    for (const auto& options : accepted) {
        // The first option and the last value are enough to tell the cases apart in a failure
        // message.
        SCOPED_TRACE(options.front() + " " + options.back());
        std::vector<std::string> args{"replay", "--record", "run.json", "--json"};
        args.insert(args.end(), options.begin(), options.end());
        const auto run = engine(args);
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_EQ(run.json()["status"], "identical");
    }
}

}  // namespace
