// The `engine` executable against hostile paths: inputs that fail or never end,
// outputs that are links, devices or the run's own inputs, and a standard output
// that cannot take the report. FIFOs and device nodes are made in a scratch
// directory, never taken from /dev.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_process.hpp"

namespace {

namespace fs = std::filesystem;

using engine_cli_test::EngineProcess;
using engine_cli_test::Exec;

// Adds device nodes to the scratch directory of the base fixture. Creating them takes privilege on
// Linux (CAP_MKNOD), so these tests have to run with it.
class HostileFiles : public EngineProcess {
  protected:
    void device(const std::string& name, unsigned major_number, unsigned minor_number) const {
        ASSERT_EQ(
            ::mknod((dir_ / name).c_str(), S_IFCHR | 0666, makedev(major_number, minor_number)), 0);
    }
};

// /proc/self/mem opens normally but fails on the first read, since nothing is mapped at address 0;
// that reaches the read error rather than the open error. The node "zero" never ends, so only a
// size cap can stop the read: 67108864 bytes is 64 * 1024 * 1024.
TEST_F(HostileFiles, FailingAndEndlessInputsAreCodedErrors) {
    device("zero", 1, 5);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"replay", "--record", "/proc/self/mem"},
         "cannot read the run record /proc/self/mem: Input/output error"},
        {{"load", "--snapshot", "/proc/self/mem"},
         "cannot read the snapshot /proc/self/mem: Input/output error"},
        {{"load", "--full", "--snapshot", "/proc/self/mem"},
         "cannot read the full snapshot /proc/self/mem: Input/output error"},
        {{"play", "--scene", "demo.ron", "--ticks", "1", "--input", "/proc/self/mem"},
         "cannot read the input recording /proc/self/mem: Input/output error"},
        {{"state", "--scene", "zero"},
         "cannot read scene zero: larger than 67108864 bytes, the most a scene may hold"},
        {{"load", "--snapshot", "zero"},
         "cannot read the snapshot zero: larger than 67108864 bytes, the most a snapshot may hold"},
    };
    for (const Case& c : cases) {
        const Exec e = engine(c.args);
        EXPECT_EQ(e.code, 1) << c.args[0] << ": " << e.err;
        // Only the beginning is compared, which leaves room for a hint after the message.
        EXPECT_EQ(e.err.rfind("[IO_READ_FAILED] " + c.message, 0), 0u) << e.err;
    }
}

TEST_F(HostileFiles, OutputsNamingAnInputAreRefusedBeforeAnythingIsWritten) {
    write("rec.jsonl", "");
    // A relative link target is resolved from the folder holding the link, hence the plain name
    // here and "../" for the links inside snaps.
    fs::create_symlink("demo.ron", dir_ / "alias.ron");
    // A hard link shares the file but not the path, so comparing names or resolving symbolic links
    // would not reveal it.
    fs::create_hard_link(dir_ / "demo.ron", dir_ / "hard.ron");
    // Snapshot files are named by the step, not on the command line.
    fs::create_directory(dir_ / "snaps");
    // These names must match the ones the engine builds from a step, with six digits: step 1 gives
    // tick-000001.json. If the pattern changes, the links no longer stand in the way and the cases
    // lose their meaning.
    fs::create_symlink("../demo.ron", dir_ / "snaps" / "tick-000001.json");
    fs::create_symlink("../rec.jsonl", dir_ / "snaps" / "tick-000002.json");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"state", "--scene", "demo.ron", "--out", "demo.ron"},
         "--out demo.ron is the same file as --scene demo.ron"},
        {{"state", "--scene", "demo.ron", "--out", "./alias.ron"},
         "--out ./alias.ron is the same file as --scene demo.ron"},
        {{"save", "--scene", "demo.ron", "--out", "hard.ron"},
         "--out hard.ron is the same file as --scene demo.ron"},
        {{"save", "--scene", "demo.ron", "--full", "--input", "rec.jsonl", "--out", "rec.jsonl"},
         "--out rec.jsonl is the same file as --input rec.jsonl"},
        {{"play", "--scene", "demo.ron", "--ticks", "10", "--input", "rec.jsonl", "--record",
          "rec.jsonl"},
         "--record rec.jsonl is the same file as --input rec.jsonl"},
        {{"play", "--scene", "demo.ron", "--ticks", "2", "--snapshot", "0,1", "--snapshot-dir",
          "snaps"},
         "--snapshot-dir snaps/tick-000001.json is the same file as demo.ron, which this run read"},
        {{"play", "--scene", "demo.ron", "--ticks", "2", "--input", "rec.jsonl", "--snapshot", "2",
          "--snapshot-dir", "snaps"},
         "--snapshot-dir snaps/tick-000002.json is the same file as rec.jsonl, which this run "
         "read"},
    };
    // The cases share one directory and run in order, so the contents are compared after each;
    // damage done by one run is then reported with that run.
    for (const Case& c : cases) {
        const Exec e = engine(c.args);
        EXPECT_EQ(e.code, 1) << e.err;
        EXPECT_EQ(e.err.rfind("[INVALID_ARGUMENT] " + c.message, 0), 0u) << e.err;
        EXPECT_EQ(read("demo.ron"), kDemoScene);
        EXPECT_EQ(read("rec.jsonl"), "");
    }
    // The link itself must survive too, not just the file behind it.
    EXPECT_TRUE(fs::is_symlink(dir_ / "alias.ron"));
    // The run with "--snapshot 0,1" had a free name for step 0 and a clash for step 1. Finding no
    // file for step 0 shows that the clash was found before the first snapshot was written.
    EXPECT_FALSE(fs::exists(dir_ / "snaps" / "tick-000000.json"));
}

TEST_F(HostileFiles, OutputsGoThroughLinksAndIntoDevices) {
    // The same command without --out supplies the expected bytes, so the comparison below ties the
    // file's contents to what standard output receives.
    const Exec reference = engine({"state", "--scene", "demo.ron", "--tick", "5"});
    ASSERT_EQ(reference.code, 0) << reference.err;
    write("real.json", "old");
    fs::create_symlink("real.json", dir_ / "link.json");
    device("null", 1, 3);
    device("full", 1, 7);

    // Writing a temporary file and renaming it over the path would replace the link with a regular
    // file. The link has to remain and the old text in real.json has to be overwritten.
    EXPECT_EQ(engine({"state", "--scene", "demo.ron", "--tick", "5", "--out", "link.json"}).code,
              0);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.json"));
    EXPECT_EQ(read("real.json"), reference.out);

    EXPECT_EQ(engine({"state", "--scene", "demo.ron", "--out", "null"}).code, 0);
    // A device must be written into, not replaced by a regular file of the same name.
    EXPECT_TRUE(fs::is_character_file(dir_ / "null"));

    // The full device accepts being opened and refuses the write with "No space left on device",
    // so this failure appears only once data is sent.
    const Exec full = engine({"save", "--scene", "demo.ron", "--out", "full"});
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    EXPECT_TRUE(fs::is_character_file(dir_ / "full"));
}

// A report that cannot be written hints at the cause: a full device, a closed
// descriptor and a directory each have their own; the question about the
// directory stays for a directory that takes no new file.
TEST_F(HostileFiles, FailedWritesHintAtTheirCause) {
    device("full", 1, 7);
    fs::create_directory(dir_ / "folder");
    struct Case {
        std::string out;
        std::string reason;
        std::string hint;
    };
    // Descriptor 200 is not open in the engine's process.
    const std::string closed =
        "the path names a descriptor that this process does not hold open for writing";
    // Not const, because the sysfs case is added only where that file system is mounted.
    std::vector<Case> cases = {
        {"full", "No space left on device",
         "no space is left for the file; free some space or write elsewhere"},
        {"/dev/fd/200", "Bad file descriptor", closed},
        {"/proc/self/fd/200", "Bad file descriptor", closed},
        {"folder/", "Is a directory", "the path names a directory; name a file in it"},
        {"missing/", "No such file or directory",
         "a path ending in \"/\" names a directory; leave out the final \"/\" to name a file"},
    };
    // sysfs takes no new file, whoever asks.
    if (fs::is_directory("/sys/kernel"))
        cases.push_back({"/sys/state.json", "Permission denied", "is the directory writable?"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const Exec e = engine({"state", "--scene", "demo.ron", "--out", c.out, "--json"});
        EXPECT_EQ(e.code, 1) << e.err;
        const auto error = e.json();
        EXPECT_EQ(error["code"], "IO_WRITE_FAILED");
        // For "folder/" this gives "cannot write folder/: Is a directory", with the path as it was
        // typed, final slash included.
        EXPECT_EQ(error["message"], "cannot write " + c.out + ": " + c.reason);
        EXPECT_EQ(error["hint"], c.hint);
    }
    // The failed write made no folder on its way.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// The second argument of engine() names the file that receives standard output. In the last case
// the lost report is itself an error: that run would exit with 1 anyway, so the text on standard
// error is what proves the loss was noticed. Help would otherwise exit with 0.
TEST_F(HostileFiles, ALostReportIsAFailure) {
    device("full", 1, 7);
    const std::vector<std::vector<std::string>> cases = {
        {"state", "--scene", "demo.ron"},
        {"--json", "state", "--scene", "demo.ron"},
        {"--help"},
        {"state", "--scene", "missing.ron", "--json"},
    };
    for (const auto& args : cases) {
        const Exec e = engine(args, "full");
        EXPECT_EQ(e.code, 1) << args[0];
        // Standard error is used even with --json, since the usual place for JSON errors is the
        // stream that failed.
        EXPECT_NE(e.err.find("[IO_WRITE_FAILED] cannot write the report to standard output"),
                  std::string::npos)
            << e.err;
    }
}

}  // namespace
