/*
 * Checks how run records and snapshots are written to disk and read back, and the checkpoint
 * arithmetic that goes with them. The file tests run inside a folder of their own and use relative
 * paths, so both the files and the stored input paths are resolved from there. Most start from one
 * valid record, save it, edit its text and load the result, which ties the reader's refusals to
 * the exact text the writer produces. The last test measures the memory spent on refusing very
 * large input.
 */
#include "engine/cli/run_record.hpp"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "engine/cli/snapshot.hpp"
#include "engine/core/tests/heap_peak.hpp"

namespace {

using namespace engine_cli::run_record;
using engine_core::ErrorCode;
namespace fs = std::filesystem;

// Moves the whole process into a fresh folder for the length of one test. The folder's name joins
// the process id and the test's name, so test processes running side by side do not share files.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("engine_cli_rr_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The working folder is restored first, so the process is not standing in the folder it
        // deletes.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Reads bytes unchanged, which the comparisons of line ends need. A file that cannot be opened
    // gives an empty string, not an error.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The temporary stream is closed at the end of the statement, so the text is complete on disk
    // before the next line loads it.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    fs::path old_;
    fs::path dir_;
};

// A consistent record: its checkpoints are the ones expected for 250 steps at an interval of 100.
// Each checksum is the step plus one, so the first is 1, a value the strictness cases search for
// in the text. The input stays unset and is written as null.
RunRecord sample() {
    RunRecord r;
    r.scenario = "skirmish";
    r.tick_rate_hz = 60;
    r.seed = "0x0000000000000007";
    r.ticks = 250;
    r.checkpoint_every = 100;
    for (std::uint64_t t : {0u, 100u, 200u, 250u}) {
        r.checkpoints.push_back(Checkpoint{t, {t + 1}, {t % 200}, 3, 12, 0});
    }
    return r;
}

TEST(CheckpointTicks, ExpectedListsAndCounts) {
    struct Case {
        std::uint64_t steps, interval;
        std::vector<std::uint64_t> ticks;
    };
    // Step 0 and the last step are both listed, and the last is not repeated when it falls on the
    // interval: 200 at 100 ends with one 200. An interval of 0 behaves like 1, so 3 steps give 0,
    // 1, 2, 3.
    const Case cases[] = {{250, 100, {0, 100, 200, 250}}, {200, 100, {0, 100, 200}}, {100, 100, {0, 100}},
                          {50, 100, {0, 50}},             {0, 7, {0}},               {3, 0, {0, 1, 2, 3}},
                          {1, 1, {0, 1}},                 {0, 0, {0}}};
    for (const Case& c : cases) {
        EXPECT_EQ(expected_checkpoint_ticks(c.steps, c.interval), c.ticks) << c.steps << "/" << c.interval;
        EXPECT_EQ(expected_checkpoint_count(c.steps, c.interval), c.ticks.size());
    }
    // The count and a single tick are asked for without building the list, which would take about
    // 8 GB here. At interval 1 the index equals the step, and the last valid index is the number
    // of steps.
    EXPECT_EQ(expected_checkpoint_count(1000000000, 1), 1000000001u);
    EXPECT_EQ(expected_checkpoint_tick(999999999, 1000000000, 1), 999999999u);
    EXPECT_EQ(expected_checkpoint_tick(1000000000, 1000000000, 1), 1000000000u);
}

TEST(CheckpointTicks, DistinctEntityChecksums) {
    EXPECT_EQ(distinct_entity_checksums({}), 0u);
    // The repeated value is not next to its twin, so counting changes between neighbours would
    // give 3 instead of 2.
    std::vector<Checkpoint> cs(3);
    cs[0].entity_checksum = {5};
    cs[1].entity_checksum = {9};
    cs[2].entity_checksum = {5};
    EXPECT_EQ(distinct_entity_checksums(cs), 2u);
}

TEST_F(TempDir, StoredInputPaths) {
    // The input path is given from the working folder and stored from the record's folder:
    // out/run.json has to climb out of out/ first.
    EXPECT_EQ(input_field_for_record("rec/in.jsonl", "out/run.json").value(), "../rec/in.jsonl");
    EXPECT_EQ(input_field_for_record("rec/in.jsonl", "run.json").value(), "rec/in.jsonl");
    EXPECT_EQ(input_field_for_record("out", "out/run.json").value(), ".");
    // An absolute path is stored exactly as given, without even removing its "./".
    EXPECT_EQ(input_field_for_record("/abs/./x.jsonl", "out/run.json").value(), "/abs/./x.jsonl");
    EXPECT_EQ(input_field_for_record("../x.jsonl", "run.json").value(), "../x.jsonl");
    // Resolving only joins the record's folder and the stored path; the ".." remains for the file
    // system to follow.
    EXPECT_EQ(resolve_stored_input("../rec/in.jsonl", "out/run.json"), fs::path("out/../rec/in.jsonl"));
    EXPECT_EQ(resolve_stored_input("in.jsonl", "run.json"), fs::path("./in.jsonl"));
    EXPECT_EQ(resolve_stored_input("/a/in.jsonl", "out/run.json"), fs::path("/a/in.jsonl"));
    EXPECT_EQ(normalize("/../a/./b/../c"), fs::path("/a/c"));
    // A ".." with nothing left to climb is dropped, which is right at the root but turns ../a into
    // a different file. Paths must therefore be made absolute before they are normalized.
    EXPECT_EQ(normalize("../a"), fs::path("a"));
}

TEST_F(TempDir, RecordWritesItsFixedFormAndReadsBack) {
    RunRecord r = sample();
    // Neither a nor a/b exists yet, so saving has to create the parent folders.
    ASSERT_TRUE(r.save("a/b/run.json").ok());
    std::string text = read("a/b/run.json");
    EXPECT_EQ(text.rfind("{\n  \"scenario\": \"skirmish\",\n  \"tick_rate_hz\": 60,\n  \"seed\": \"0x0000000000000007\",\n  \"ticks\"", 0), 0u);
    EXPECT_NE(text.find("  \"input\": null,\n  \"checkpoint_every\": 100,\n  \"checkpoints\": [\n    {\n      \"tick\": 0,\n"
                        "      \"checksum\": \"0x0000000000000001\",\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 7), "\n  ]\n}\n");
    auto back = RunRecord::load("a/b/run.json");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, r);

    // The reader accepts a record without checkpoints; refusing to replay one is left to the
    // replay tool.
    RunRecord empty = r;
    empty.checkpoints.clear();
    ASSERT_TRUE(empty.save("e.json").ok());
    EXPECT_NE(read("e.json").find("\"checkpoints\": []\n}"), std::string::npos);
    EXPECT_EQ(RunRecord::load("e.json").value(), empty);
    // No temporary file carrying this process id may remain beside the saved one.
    EXPECT_FALSE(fs::exists("e.json.tmp-" + std::to_string(::getpid())));
}

TEST_F(TempDir, RecordReaderIsStrict) {
    const std::string ok = sample().save("r.json").ok() ? read("r.json") : std::string();
    // Edits the first occurrence only. If the searched text is missing, `replace` throws, so a
    // change in the written form stops the test instead of leaving a case unedited.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = ok;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case {
        std::string text;
        ErrorCode code;
        const char* contains;
    };
    // Each case breaks one rule: 4294967296 is one more than 32 bits hold, and the shortened
    // checksum has 15 digits. Bytes that are not UTF-8 count as a failed read, not a failed parse.
    const Case cases[] = {
        {with("\"input\": null,\n", ""), ErrorCode::RecordParseFailed, ""},
        {with("\"ticks\": 250", "\"ticks\": 250, \"extra\": 1"), ErrorCode::RecordParseFailed, "unknown field `extra`"},
        {with("\"nan_fields\": 0\n    },", "\"nan_fields\": 0, \"x\": 1\n    },"), ErrorCode::RecordParseFailed,
         "unknown field `x`"},
        {with("\"ticks\": 250", "\"ticks\": 250, \"ticks\": 3"), ErrorCode::RecordParseFailed, "duplicate field `ticks`"},
        {with("\"tick_rate_hz\": 60,\n", ""), ErrorCode::RecordParseFailed, "missing field `tick_rate_hz`"},
        {with("\"tick_rate_hz\": 60", "\"tick_rate_hz\": 4294967296"), ErrorCode::RecordParseFailed, "u32"},
        {with("\"ticks\": 250", "\"ticks\": 2.5"), ErrorCode::RecordParseFailed, "u64"},
        {with("\"0x0000000000000001\"", "\"0x000000000000001\""), ErrorCode::RecordParseFailed,
         "expected 0x followed by exactly 16 hex digits"},
        {ok + "{}", ErrorCode::RecordParseFailed, "trailing characters"},
        {std::string("\xff\xfe"), ErrorCode::IoReadFailed, "cannot read the run record"},
        {std::string(200, '[') + std::string(200, ']'), ErrorCode::RecordParseFailed, ""},
    };
    for (const Case& c : cases) {
        write("bad.json", c.text);
        auto r = RunRecord::load("bad.json");
        // An empty `contains` has two uses, told apart by the brackets: the record without its
        // input must load, while the deep nesting must fail with any message. A new case with an
        // empty text would be expected to load.
        if (std::string(c.contains).empty() && c.text.find("[[[[") == std::string::npos) {
            EXPECT_TRUE(r.ok()) << r.error();  // a missing input reads like null
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.contains;
        EXPECT_EQ(r.error().code(), c.code) << r.error();
        EXPECT_NE(r.error().message().find(c.contains), std::string::npos) << r.error();
        if (c.code == ErrorCode::RecordParseFailed) {
            EXPECT_EQ(r.error().file(), "bad.json");
            EXPECT_NE(r.error().message().find(" at line "), std::string::npos) << r.error();
        }
    }
    // Upper-case hex digits are read as well, although the case is changed only in the file.
    write("upper.json", with("\"0x0000000000000001\"", "\"0x00000000000000AB\""));
    auto upper = RunRecord::load("upper.json");
    ASSERT_TRUE(upper.ok());
    EXPECT_EQ(upper->checkpoints[0].checksum.value, 0xabu);
    // Blank lines after the record are accepted, unlike the second object in the table above.
    write("blank.json", ok + "\n\r\n  \n");
    EXPECT_TRUE(RunRecord::load("blank.json").ok());
}

TEST_F(TempDir, SnapshotRoundTripAndRefusals) {
    engine_cli::snapshot::Snapshot s;
    s.scenario = "skirmish";
    s.tick_rate_hz = 60;
    s.seed = "0x0000000000000001";
    s.tick = 300;
    s.input = "../in.jsonl";
    s.state = Checkpoint{300, {1}, {2}, 3, 4, 0};
    ASSERT_TRUE(s.save("sub/snap.json").ok());
    auto back = engine_cli::snapshot::Snapshot::load("sub/snap.json");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, s);
    // The stored path is joined to the snapshot's own folder, as it is for records.
    EXPECT_EQ(back->input_path("sub/snap.json"), fs::path("sub/../in.jsonl"));
    std::string text = read("sub/snap.json");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("  \"state\": {\n    \"tick\": 300,"), std::string::npos) << text;

    std::string extra = text;
    // A replaced length of 0 makes this an insertion. Looking for "input" on the next line selects
    // the snapshot's own tick and not the one inside its state.
    extra.replace(extra.find("\"tick\": 300,\n  \"input\""), 0, "\"more\": 1,\n  ");
    write("x.json", extra);
    auto refused = engine_cli::snapshot::Snapshot::load("x.json");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), ErrorCode::RecordParseFailed);
    EXPECT_EQ(refused.error().message().rfind("cannot read this snapshot: unknown field `more`", 0), 0u)
        << refused.error();
    EXPECT_EQ(refused.error().line(), 5u);
    auto missing = engine_cli::snapshot::Snapshot::load("none.json");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), ErrorCode::IoReadFailed);
    EXPECT_EQ(missing.error().hint(), "engine save writes one with --out");
}

}  // namespace

// Hostile records: the refusals stay the ones named, within 8 x size + 16 MiB.
TEST_F(TempDir, HostileRecordsStayWithinTheirBound) {
    if (!engine_test::HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    const std::string head =
        "{\"scenario\": \"skirmish\", \"tick_rate_hz\": 60, \"seed\": \"1\", \"ticks\": 5, \"input\": null, "
        "\"checkpoint_every\": 1, ";
    struct Case {
        std::string text;
        const char* message;
    };
    // The text before the first list element is 124 characters long, so column 125 shows that
    // reading stops at the very first wrong element and does not collect the list before refusing
    // it.
    const Case cases[] = {
        {engine_test::hostile_text(head + "\"extra\": [", "0,", "0", "], \"checkpoints\": []}"),
         "cannot read this run record: unknown field `extra`, expected one of"},
        {engine_test::hostile_text(head + "\"checkpoints\": [", "0,", "0", "]}"),
         "cannot read this run record: invalid type: integer `0`, expected struct Checkpoint at line 1 column 125"},
        {engine_test::hostile_text(head + "\"checkpoints\": [", "[],", "[]", "]}"),
         "cannot read this run record: invalid type: sequence, expected struct Checkpoint at line 1 column 125"},
    };
    for (const Case& c : cases) {
        write("hostile.json", c.text);
        engine_test::HeapPeak peak;
        {
            // The inner block releases the result before the peak is compared; the peak still
            // covers the load because it was started before it.
            auto r = RunRecord::load("hostile.json");
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().message().rfind(c.message, 0), 0u) << r.error();
        }
        EXPECT_LE(peak.bytes(), engine_test::reading_bound(c.text.size())) << c.message;
    }
}
