/*
 * Tests recordings of player commands stored as one JSON value per line. Most tests write a small
 * file into a scratch directory, load it as an InputLog and check either the records or the
 * error's code, message, line and hint. Others build a log in memory and walk it with a cursor,
 * create output files through InputWriter, or measure how much heap a very long line costs to
 * read. Two small command types stand at the end of the loading path, one refusing unknown fields
 * and one ignoring them, so that both outcomes can be provoked with the same text.
 */
#include "engine/input/record.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/tests/heap_peak.hpp"

namespace {

using namespace engine_input::record;
using engine_core::ErrorCode;
namespace fs = std::filesystem;

// A stand-in command: an object {"kind": "<word>"}.
struct FakeCommand {
    std::string kind;
    static engine_core::Result<FakeCommand> deserialize(const engine_core::json::Value& v) {
        static constexpr std::string_view kFields[] = {"kind"};
        // The field list is what separates known from unknown names: with Refuse, a name outside
        // it fails the whole record, and the error names the expected fields. A failure here is
        // handed back and reaches the test as the load error.
        ENGINE_TRY_ASSIGN(auto fields, engine_core::json::Fields::read(v, "enum Command", kFields,
                                                                        engine_core::json::Unknown::Refuse));
        ENGINE_TRY_ASSIGN(const engine_core::json::Value& k, fields.require("kind"));
        ENGINE_TRY_ASSIGN(std::string text, engine_core::json::get_string(k));
        return FakeCommand{text};
    }
    bool operator==(const FakeCommand&) const = default;
};

class RecordFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("engine_input_record_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // Runs after each test, so no file carries over into the next one.
    void TearDown() override { fs::remove_all(dir_); }
    // Each call replaces the same in.jsonl, so only the latest text exists on disk. The temporary
    // stream is closed at the end of its statement, which means the text is complete before the
    // path is returned. Binary mode keeps line endings exactly as given.
    fs::path write(const std::string& text) {
        fs::path p = dir_ / "in.jsonl";
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path dir_;
};

TEST_F(RecordFile, ReadsObjectAndArrayFormsInOrder) {
    // Mixes a CRLF ending, an empty line, a line of spaces, the array form in the order tick,
    // player, command, an object with its fields reordered, and a last line without a newline.
    auto log = InputLog<FakeCommand>::load(
        write("{\"tick\":0,\"player\":0,\"command\":{\"kind\":\"a\"}}\r\n\n"
              "  \n[0, 1, {\"kind\":\"b\"}]\n{\"command\":{\"kind\":\"c\"},\"player\":2,\"tick\":4}"));
    ASSERT_TRUE(log.ok()) << log.error();
    ASSERT_EQ(log->records.size(), 3u);
    EXPECT_EQ(log->records[1].player, 1);
    EXPECT_EQ(log->records[1].command.kind, "b");
    EXPECT_EQ(log->records[2].tick, 4u);
}

TEST_F(RecordFile, RefusesBadLinesWithTheirNumber) {
    struct Case {
        const char* text;
        ErrorCode code;
        std::uint32_t line;
        const char* contains;
    };
    // A good record to put in front of each bad line, so that the failure is not on the first line
    // of the file.
    const char* ok = "{\"tick\":0,\"player\":0,\"command\":{\"kind\":\"a\"}}\n";
    const Case cases[] = {
        {"# comment\n", ErrorCode::RecordParseFailed, 1, "cannot read this input record: "},
        {"{\"tick\":0,\"player\":0,\"command\":{\"kind\":\"a\"}} {}\n", ErrorCode::RecordParseFailed, 1, "trailing"},
        {"{\"tick\":0,\"player\":0,\"command\":{\"kind\":\"a\"},\"x\":1}\n", ErrorCode::RecordParseFailed, 1,
         "unknown field `x`"},
        {"{\"tick\":0,\"command\":{\"kind\":\"a\"}}\n", ErrorCode::RecordParseFailed, 1, "missing field `player`"},
        {"{\"tick\":0,\"player\":256,\"command\":{\"kind\":\"a\"}}\n", ErrorCode::RecordParseFailed, 1, "u8"},
        {"{\"tick\":-1,\"player\":0,\"command\":{\"kind\":\"a\"}}\n", ErrorCode::RecordParseFailed, 1, "u64"},
        {"[0,0]\n", ErrorCode::RecordParseFailed, 1, "invalid length 2"},
    };
    for (const Case& c : cases) {
        auto log = InputLog<FakeCommand>::load(write(std::string(ok) + "\n" + c.text));
        ASSERT_FALSE(log.ok()) << c.text;
        EXPECT_EQ(log.error().code(), c.code) << c.text;
        EXPECT_EQ(log.error().line(), c.line + 2) << c.text;
        EXPECT_NE(log.error().message().find(c.contains), std::string::npos) << log.error();
        EXPECT_EQ(log.error().hint(), "one JSON object per line, and JSON Lines has no comment syntax");
    }
}

TEST_F(RecordFile, BackwardsTicksAndMissingFiles) {
    auto rec = [](int t) {
        return "{\"tick\":" + std::to_string(t) + ",\"player\":0,\"command\":{\"kind\":\"a\"}}\n";
    };
    auto log = InputLog<FakeCommand>::load(write(rec(3) + "\n" + rec(5) + rec(4)));
    ASSERT_FALSE(log.ok());
    EXPECT_EQ(log.error().code(), ErrorCode::RecordOutOfOrder);
    EXPECT_EQ(log.error().message(), "tick 4 follows tick 5, but a recording must never go backwards");
    EXPECT_EQ(log.error().line(), 4u);

    auto missing = InputLog<FakeCommand>::load(dir_ / "nope.jsonl");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), ErrorCode::IoReadFailed);
    EXPECT_EQ(missing.error().hint(),
              "a recording is one JSON object per line: {\"tick\":0,\"player\":0,\"command\":{...}}");

    // A file of blank lines is a valid recording without records, not an error.
    auto empty = InputLog<FakeCommand>::load(write("\n \n"));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->records.empty());
}

TEST(InputLog, FromRecordsAndCursor) {
    using R = InputRecord<FakeCommand>;
    auto bad = InputLog<FakeCommand>::from_records({R{2, 0, {"a"}}, R{1, 0, {"b"}}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "tick 1 follows tick 2, but a recording must never go backwards");
    // Records handed over in memory have no file behind them, so the error carries neither a path
    // nor a line.
    EXPECT_FALSE(bad.error().file().has_value());
    EXPECT_FALSE(bad.error().line().has_value());

    // Equal ticks are allowed; only a step backwards is refused. Both records of tick 0 are later
    // handed out by one take.
    auto log = InputLog<FakeCommand>::from_records({R{0, 0, {"a"}}, R{0, 1, {"b"}}, R{2, 0, {"c"}}, R{5, 0, {"d"}}});
    ASSERT_TRUE(log.ok());
    LogCursor<FakeCommand> cursor(*log);
    EXPECT_EQ(cursor.take(0).size(), 2u);
    EXPECT_EQ(cursor.take(1).size(), 0u);
    EXPECT_EQ(cursor.take(2).size(), 1u);
    EXPECT_EQ(cursor.take(3).size(), 0u);
    // The cursor moves only forward: asking for tick 0 again after tick 3 gives nothing.
    EXPECT_EQ(cursor.take(0).size(), 0u);
    LogCursor<FakeCommand> late(*log);
    EXPECT_EQ(late.take(6).size(), 0u);
    EXPECT_EQ(late.take(5).size(), 0u);  // passed over for good
}

TEST_F(RecordFile, WriterCreatesDirectories) {
    // Neither "a" nor "b" exists yet. The file itself must be there as soon as create returns,
    // before any record is written.
    auto w = InputWriter::create(dir_ / "a" / "b" / "rec.jsonl");
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_TRUE(fs::exists(dir_ / "a" / "b" / "rec.jsonl"));
}

// A recording that cannot be created says why in its hint; the question about the
// directory stays for a directory that refuses the new file.
TEST_F(RecordFile, WriterFailuresHintAtTheirCause) {
    // Duplicating a descriptor and closing it again yields a number that is known to be unused.
    // This holds only while nothing opens another file before the case that uses it.
    const int closed = ::dup(0);
    ASSERT_GE(closed, 0);
    ::close(closed);
    // The link's own directory exists, but its target lies in "gone", which does not. Opening
    // through the link therefore fails with a missing path even though the named folder is
    // present.
    fs::create_symlink(dir_ / "gone" / "rec.jsonl", dir_ / "dangling.jsonl");
    struct Case {
        fs::path path;
        std::string reason;
        std::string hint;
    };
    // The first two cases share the same system reason but need different hints, so the hint
    // cannot be chosen from the reason alone.
    std::vector<Case> cases{
        {"/dev/fd/" + std::to_string(closed), "No such file or directory",
         "the path names a descriptor that this process does not hold open for writing"},
        {dir_ / "dangling.jsonl", "No such file or directory",
         "does the directory it goes into exist?"},
        // The folder of a name ending in "/" is made first, so it names a directory.
        {dir_ / "rec.jsonl/", "Is a directory", "the path names a directory; name a file in it"},
    };
    // sysfs takes no new file, whoever asks.
    if (fs::is_directory("/sys/kernel"))
        cases.push_back({"/sys/rec.jsonl", "Permission denied", "is the directory writable?"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto w = InputWriter::create(c.path);
        ASSERT_FALSE(w.ok());
        EXPECT_EQ(w.error().code(), ErrorCode::IoWriteFailed);
        EXPECT_EQ(w.error().message(),
                  "cannot create the recording " + c.path.string() + ": " + c.reason);
        EXPECT_EQ(w.error().hint(), c.hint);
    }
}

}  // namespace

// A stand-in command that ignores fields it does not know, as the game's commands do.
struct LenientCommand {
    std::string kind;
    static engine_core::Result<LenientCommand> deserialize(const engine_core::json::Value& v) {
        static constexpr std::string_view kFields[] = {"kind"};
        ENGINE_TRY_ASSIGN(auto fields, engine_core::json::Fields::read(v, "enum Command", kFields,
                                                                        engine_core::json::Unknown::Ignore));
        ENGINE_TRY_ASSIGN(const engine_core::json::Value& k, fields.require("kind"));
        ENGINE_TRY_ASSIGN(std::string text, engine_core::json::get_string(k));
        return LenientCommand{text};
    }
};

// One long hostile line: read or refused as before, within 8 x size + 16 MiB.
TEST_F(RecordFile, HostileLinesStayWithinTheirBound) {
    // Without a heap measurement the bound cannot be checked, so the test is skipped rather than
    // passed.
    if (!engine_test::HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    // The repeated "0," makes up nearly the whole line, all of it inside a field the command does
    // not know.
    const std::string ignored = engine_test::hostile_text(
        "{\"tick\":3,\"player\":1,\"command\":{\"kind\":\"stop\",\"ignored\":[", "0,", "0", "]}}\n");
    {
        const fs::path p = write(ignored);
        // Created after the input file is written, so that the measured stretch is the load and
        // the checks on its result.
        engine_test::HeapPeak peak;
        {
            // The inner scope destroys the log before the peak is compared with the bound.
            auto log = InputLog<LenientCommand>::load(p);
            ASSERT_TRUE(log.ok()) << log.error();
            ASSERT_EQ(log->records.size(), 1u);
            EXPECT_EQ(log->records[0].command.kind, "stop");
        }
        EXPECT_LE(peak.bytes(), engine_test::reading_bound(ignored.size()));
    }
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string array = engine_test::hostile_text("[", "0,", "0", "]\n");
    // Column 55 is the closing quote of "ignored". In the array text, n repeats give 2n + 4 bytes
    // and n + 1 elements, which is size / 2 - 1, and the closing bracket is at column size - 1.
    // The reported length shows that the elements are counted to the end.
    const Case cases[] = {
        {ignored, "cannot read this input record: unknown field `ignored`, expected `kind` at line 1 column 55"},
        {array, "cannot read this input record: invalid length " + std::to_string(array.size() / 2 - 1) +
                    ", expected struct InputRecord with 3 elements at line 1 column " +
                    std::to_string(array.size() - 1)},
    };
    for (const Case& c : cases) {
        const fs::path p = write(c.text);
        engine_test::HeapPeak peak;
        {
            auto log = InputLog<FakeCommand>::load(p);
            ASSERT_FALSE(log.ok());
            EXPECT_EQ(log.error().message(), c.message);
        }
        EXPECT_LE(peak.bytes(), engine_test::reading_bound(c.text.size()));
    }
}
