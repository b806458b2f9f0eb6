// The hint of a failed write follows its cause: a full device, a closed
// descriptor or a name ending in "/" is not answered with a question about the
// directory's permissions.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/file_write.hpp"
#include "engine/core/write_hint.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = engine_core::files;
using files::DirectoryQuestion;

// These hints are compared as whole strings, so a change of wording in the library has to be
// repeated here.
const std::string kFull = "no space is left for the file; free some space or write elsewhere";
const std::string kClosed =
    "the path names a descriptor that this process does not hold open for writing";
const std::string kSlash =
    "a path ending in \"/\" names a directory; leave out the final \"/\" to name a file";
const std::string kDirectory = "the path names a directory; name a file in it";
// The next three are the questions about the directory, one for each DirectoryQuestion; they apply
// when the cause lies in the directory or its permissions.
const std::string kWritable = "is the directory writable?";
const std::string kTarget = "does the target directory exist and is it writable?";
const std::string kParent = "does the parent directory exist and is it writable?";

// A descriptor number this process does not hold open.
int closed_descriptor() {
    // Duplicating descriptor 0 yields a free number, and closing it frees that number again.
    // Standard input has to be open for this. A file opened later and kept open could take the
    // same number, so none may stay open until the path is used.
    const int fd = ::dup(0);
    EXPECT_GE(fd, 0);
    ::close(fd);
    return fd;
}

TEST(WriteHint, RealFailuresGetTheHintOfTheirCause) {
    engine_core_test::ScratchDir s("write-hint");
    s.write("file.json", "old");
    s.mkdir("folder");
    const std::string closed = std::to_string(closed_descriptor());
    struct Case {
        std::string path;
        DirectoryQuestion question;
        int error;
        std::optional<std::string> hint;
    };
    // Paths are joined as plain strings so that a final "/" reaches the writer unchanged.
    const std::string in = s.dir.string() + "/";
    // The errno alone does not decide. ENOTDIR gives the slash hint for "file.json/" but the
    // directory question for "file.json/out.png", and "folder/" is told that it names a directory
    // because one exists there. /dev/full is a Linux device on which every write fails with
    // ENOSPC. A name of 256 bytes is over the usual limit of 255 and gets no hint.
    const std::vector<Case> cases{
        {"/dev/full", DirectoryQuestion::Writable, ENOSPC, kFull},
        {"/dev/full", DirectoryQuestion::TargetExists, ENOSPC, kFull},
        {"/dev/fd/" + closed, DirectoryQuestion::Writable, EBADF, kClosed},
        {"/proc/self/fd/" + closed, DirectoryQuestion::TargetExists, EBADF, kClosed},
        {in + "nofolder.json/", DirectoryQuestion::Writable, ENOENT, kSlash},
        {in + "nofolder.json/", DirectoryQuestion::TargetExists, ENOENT, kSlash},
        {in + "file.json/", DirectoryQuestion::Writable, ENOTDIR, kSlash},
        {in + "folder/", DirectoryQuestion::Writable, EISDIR, kDirectory},
        {in + "folder", DirectoryQuestion::TargetExists, EISDIR, kDirectory},
        {in + "nowhere/out.json", DirectoryQuestion::Writable, ENOENT,
         "does the directory it goes into exist?"},
        {in + "nowhere/out.png", DirectoryQuestion::TargetExists, ENOENT, kTarget},
        {in + "nowhere/out.png", DirectoryQuestion::ParentExists, ENOENT, kParent},
        {in + "file.json/out.png", DirectoryQuestion::TargetExists, ENOTDIR, kTarget},
        {in + std::string(256, 'n'), DirectoryQuestion::Writable, ENAMETOOLONG, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto failed = files::write_file(c.path, "bytes");
        ASSERT_TRUE(failed.has_value());
        // Checked before the hint, so that an unexpected errno is reported as the cause and not
        // just as a wrong hint.
        EXPECT_EQ(failed->error, c.error) << failed->reason();
        EXPECT_EQ(files::write_hint(c.path, failed->error, c.question), c.hint);
    }
    // A failed write must not leave behind a file or folder it made on the way.
    EXPECT_FALSE(fs::exists(s.dir / "nofolder.json"));
    EXPECT_FALSE(fs::exists(s.dir / "nowhere"));

    // Making a directory where a file stands.
    std::error_code made;
    // The error_code overload reports the failure without throwing, and its value is what the hint
    // is asked about.
    fs::create_directories(s.dir / "file.json", made);
    EXPECT_EQ(files::write_hint(s.dir / "file.json", made.value(), DirectoryQuestion::ParentExists),
              "a file stands where the directory should be");
}

// Causes a test cannot bring about on every machine (a process may run as root,
// and no quota is set): the hint still follows the errno.
TEST(WriteHint, EachErrnoGetsItsOwnHintOrNone) {
    struct Case {
        int error;
        DirectoryQuestion question;
        std::optional<std::string> hint;
    };
    // Permission errors and a read-only file system lead to the question that was passed in. A
    // full disk, an exceeded quota and a bad descriptor have a fixed hint whatever the question,
    // and errors about which the directory says nothing get none.
    const std::vector<Case> cases{
        {EACCES, DirectoryQuestion::Writable, kWritable},
        {EACCES, DirectoryQuestion::TargetExists, kTarget},
        {EPERM, DirectoryQuestion::ParentExists, kParent},
        {EROFS, DirectoryQuestion::Writable, kWritable},
        {EDQUOT, DirectoryQuestion::Writable, kFull},
        {ENOSPC, DirectoryQuestion::ParentExists, kFull},
        {EBADF, DirectoryQuestion::Writable, kClosed},
        {EIO, DirectoryQuestion::Writable, std::nullopt},
        {EFBIG, DirectoryQuestion::TargetExists, std::nullopt},
        {EPIPE, DirectoryQuestion::Writable, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(files::write_hint("out/report.json", c.error, c.question), c.hint);
        // Attaching the hint must leave the message as it was, and an errno without a hint must
        // leave the error without one.
        const auto error = files::with_write_hint(
            engine_core::EngineError(engine_core::ErrorCode::IoWriteFailed, "cannot write"),
            "out/report.json", c.error, c.question);
        EXPECT_EQ(error.hint(), c.hint);
        EXPECT_EQ(error.message(), "cannot write");
    }
}

}  // namespace
