// Where the outputs of a tool run land: standard output named as a file, records
// and snapshots written through links into other folders, and two outputs of one
// run that name one file.
#include <filesystem>
#include <string>
#include <vector>

#include "engine_process.hpp"

namespace {

namespace fs = std::filesystem;

using engine_cli_test::EngineProcess;
using engine_cli_test::Exec;

class OutputPlaces : public EngineProcess {
  protected:
    // Replaces only the first occurrence, and returns the text unchanged when `from` does not
    // occur in it.
    static std::string replaced(std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }
};

TEST_F(OutputPlaces, StandardOutputNamedAsAFileIsWrittenWhereItStands) {
    // The reference run writes to an ordinary file, which separates the two things the later runs
    // mix on one stream: the snapshot in the file and the report on standard output.
    const Exec reference =
        engine({"save", "--scene", "demo.ron", "--tick", "5", "--out", "reference.json"});
    ASSERT_EQ(reference.code, 0) << reference.err;
    const std::string snapshot = read("reference.json");
    ASSERT_FALSE(snapshot.empty());
    struct Case {
        std::string out;       // the --out name
        std::string redirect;  // where the shell leads standard output
        std::string landed;    // the file that holds standard output afterwards
        std::string earlier;   // what that file held before
    };
    // The append cases start with a line already in the log, which would be lost if the tool
    // emptied or replaced the file behind the name. The pipe cases lead to something that cannot
    // be replaced by a new file at all.
    const std::vector<Case> cases = {
        {"/dev/stdout", ">> log.txt", "log.txt", "an earlier line\n"},
        {"/dev/fd/1", ">> log.txt", "log.txt", "an earlier line\n"},
        {"/proc/self/fd/1", ">> log.txt", "log.txt", "an earlier line\n"},
        {"/dev/stdout", "| cat > piped.txt", "piped.txt", ""},
        {"/dev/fd/1", "| cat > piped.txt", "piped.txt", ""},
    };
    for (const Case& c : cases) {
        // Several cases share one landing file, so each puts the earlier content back first;
        // otherwise the output of the previous case would still be there.
        write(c.landed, c.earlier);
        const Exec run =
            engine_then({"save", "--scene", "demo.ron", "--tick", "5", "--out", c.out}, c.redirect);
        const std::string label = c.out + " " + c.redirect;
        EXPECT_EQ(run.err, "") << label;
        // The order matters: earlier text, then the snapshot, then the report. The report names
        // its output, so the reference file's name is exchanged for the one this case passed.
        EXPECT_EQ(read(c.landed),
                  c.earlier + snapshot + replaced(reference.out, "reference.json", c.out))
            << label;
    }
}

// The recording lies in rec/; the record or snapshot is written through a link
// into elsewhere/deep/, and the real file must lead back to the recording.
TEST_F(OutputPlaces, PathsStoredThroughALinkStartWhereTheFileLands) {
    write("rec/in.jsonl", "");
    fs::create_directories(dir_ / "elsewhere" / "deep");
    fs::create_directories(dir_ / "out");
    // A relative link target counts from the folder of the link, hence the leading "..". The
    // targets do not exist yet, so the tool has to write through links that lead to no file so
    // far.
    fs::create_symlink("../elsewhere/deep/run.json", dir_ / "out" / "run.json");
    fs::create_symlink("../elsewhere/deep/snap.json", dir_ / "out" / "snap.json");
    fs::create_symlink("elsewhere/deep", dir_ / "linked");
    struct Case {
        const char* label;
        std::vector<std::string> write;
        std::string real;  // the file as it lands
        std::vector<std::string> read_back;
    };
    // Both argument lists end with the option that takes the output path, so `with` completes them
    // by appending one string. The read_back lists below are built the same way.
    const std::vector<std::string> play = {"play", "--scene", "demo.ron",     "--ticks",
                                           "20",   "--input", "rec/in.jsonl", "--record"};
    const std::vector<std::string> save = {"save", "--scene", "demo.ron",     "--tick",
                                           "20",   "--input", "rec/in.jsonl", "--out"};
    const auto with = [](std::vector<std::string> args, const std::string& last) {
        args.push_back(last);
        return args;
    };
    const std::vector<Case> cases = {
        {"record through a linked file",
         with(play, "out/run.json"),
         "elsewhere/deep/run.json",
         {"replay", "--record"}},
        {"record into a linked folder",
         with(play, "linked/run.json"),
         "elsewhere/deep/run.json",
         {"replay", "--record"}},
        {"snapshot through a linked file",
         with(save, "out/snap.json"),
         "elsewhere/deep/snap.json",
         {"load", "--snapshot"}},
        {"snapshot into a linked folder",
         with(save, "linked/snap.json"),
         "elsewhere/deep/snap.json",
         {"load", "--snapshot"}},
    };
    for (const Case& c : cases) {
        // Two cases land in the same real file. Without this removal a run that wrote to the wrong
        // place could pass on the file left by the case before it.
        fs::remove(dir_ / c.real);
        const Exec written = engine(c.write);
        ASSERT_EQ(written.code, 0) << c.label << ": " << written.err;
        // The real file lies two folders deep, so the stored path climbs twice. Counted from out/
        // it would be ../rec/in.jsonl, which from elsewhere/deep leads to elsewhere/rec and misses
        // the recording.
        EXPECT_EQ(nlohmann::json::parse(read(c.real))["input"], "../../rec/in.jsonl") << c.label;
        // Read back by the real name and by the name it was written under.
        for (const std::string& name : {c.real, c.write.back()}) {
            // Reading through out/run.json works only if the stored path is followed from the real
            // file's folder; from out/ itself, ../../rec would climb out of the test folder.
            const Exec back = engine(with(c.read_back, name));
            EXPECT_EQ(back.code, 0) << c.label << ", read as " << name << ": " << back.err;
        }
    }
}

TEST_F(OutputPlaces, TwoOutputsOfOneRunNamingOneFileAreRefusedBeforeAnythingIsWritten) {
    fs::create_directories(dir_ / "snaps");
    fs::create_symlink("snaps", dir_ / "alias");
    // This link points at a snapshot that has not been written, so the clash must be found without
    // an existing file to compare.
    fs::create_symlink("snaps/tick-000005.json", dir_ / "link.json");
    // Two snapshot names of one run that lead to one file.
    fs::create_directories(dir_ / "crossed");
    // A run with snapshots at steps 1 and 2 would put both into tick-000002.json, the second over
    // the first.
    fs::create_symlink("tick-000002.json", dir_ / "crossed" / "tick-000001.json");
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string hint;
    };
    const std::vector<std::string> play = {"play", "--scene", "demo.ron", "--ticks", "5"};
    const auto with = [&play](const std::vector<std::string>& more) {
        std::vector<std::string> args = play;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The same target is reached by equal spelling, by a path with extra dots and slashes, through
    // a folder link, through a file link, in a folder that does not exist yet, and by two
    // snapshots of one run. The message quotes each path as it was given, not as it resolves.
    const std::vector<Case> cases = {
        {with({"--snapshot", "0,5", "--snapshot-dir", "snaps", "--record",
               "snaps/tick-000005.json"}),
         "--record snaps/tick-000005.json names the same file as --snapshot-dir "
         "snaps/tick-000005.json",
         "give --record another path"},
        {with({"--snapshot", "0,5", "--snapshot-dir", "snaps", "--record",
               "./snaps//tick-000005.json"}),
         "--record ./snaps//tick-000005.json names the same file as --snapshot-dir "
         "snaps/tick-000005.json",
         "give --record another path"},
        {with({"--snapshot", "0,5", "--snapshot-dir", "snaps", "--record",
               "alias/tick-000005.json"}),
         "--record alias/tick-000005.json names the same file as --snapshot-dir "
         "snaps/tick-000005.json",
         "give --record another path"},
        {with({"--snapshot", "0,5", "--snapshot-dir", "snaps", "--record", "link.json"}),
         "--record link.json names the same file as --snapshot-dir snaps/tick-000005.json",
         "give --record another path"},
        {with({"--snapshot", "0,5", "--snapshot-dir", "new", "--record", "new/tick-000000.json"}),
         "--record new/tick-000000.json names the same file as --snapshot-dir "
         "new/tick-000000.json",
         "give --record another path"},
        {with({"--snapshot", "0,1,2", "--snapshot-dir", "crossed"}),
         "--snapshot-dir crossed/tick-000002.json names the same file as --snapshot-dir "
         "crossed/tick-000001.json",
         "give --snapshot-dir another path"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // With --json the error arrives on standard output, where it is parsed below.
        args.insert(args.begin(), "--json");
        const Exec e = engine(args);
        EXPECT_EQ(e.code, 1) << c.message;
        // Empty output is read as an empty object, so a run that printed nothing fails the
        // expectations below with its message instead of throwing from the parser.
        const nlohmann::json error = nlohmann::json::parse(e.out.empty() ? "{}" : e.out);
        EXPECT_EQ(error.value("code", ""), "INVALID_ARGUMENT") << e.out << e.err;
        // Searching backwards from position 0 can only match at the start, so this pins the
        // beginning of the message and leaves its ending open.
        EXPECT_EQ(error.value("message", "").rfind(c.message, 0), 0u) << error;
        EXPECT_EQ(error.value("hint", ""), c.hint) << error;
        // Nothing was written: no snapshot, no record, no folder.
        EXPECT_TRUE(fs::is_empty(dir_ / "snaps")) << c.message;
        EXPECT_FALSE(fs::exists(dir_ / "new")) << c.message;
        // Step 0 collides with nothing in the crossed case, yet its snapshot must be absent as
        // well: the names are compared before the run writes its first output.
        EXPECT_FALSE(fs::exists(dir_ / "crossed" / "tick-000000.json")) << c.message;
        EXPECT_FALSE(fs::exists(dir_ / "crossed" / "tick-000002.json")) << c.message;
    }
    // Distinct outputs still pass.
    const Exec fine = engine(
        with({"--snapshot", "0,5", "--snapshot-dir", "snaps", "--record", "snaps/run.json"}));
    // Sharing a folder with the snapshots is allowed; only sharing a file is refused.
    EXPECT_EQ(fine.code, 0) << fine.err;
}

}  // namespace
