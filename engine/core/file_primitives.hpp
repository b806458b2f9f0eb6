#pragma once
// The few system-call steps every writer of output files shares: opening and
// closing without losing an interrupted call or the first failure, writing every
// byte, following links to where a write lands, naming and making the temporary
// beside a target, and finishing a replacement's bytes before it is renamed into
// place. Each returns 0 or the errno of the call that failed.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/interrupt_cleanup.hpp"

namespace engine_core::files::primitives {

/// Every temporary name starts with this.
inline constexpr std::string_view kTemporaryPrefix = ".tmp-";

/// An fcntl lock of `type` (F_RDLCK, F_WRLCK, F_UNLCK) over the whole file,
/// however long it grows.
struct flock whole_file_lock(short type);

/// `open` with O_CLOEXEC, repeated while interrupted; the descriptor or -1 with errno.
int open_retrying(const char* path, int flags, mode_t mode = 0);
/// The same for `name` in the folder open as `folder_fd` (`openat`).
int open_at_retrying(int folder_fd, const char* name, int flags, mode_t mode = 0);

/// Closes `fd`, keeping the first failure seen.
int close_keeping(int fd, int error);

/// Writes every byte to `fd`, waiting where a non-blocking descriptor is full.
int write_all(int fd, std::string_view bytes);

/// The real path of `folder` (the current folder when empty): absolute, without
/// links; empty where it cannot be told.
std::filesystem::path real_path_of(const std::filesystem::path& folder);

/// True when `path` is `root` or lies below it, both absolute and without links.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root);

/// True when the name `name` (not followed, if a link) is the file open as `fd`.
bool same_file(int fd, const char* name);
/// The same for `name` in the folder open as `folder_fd`.
bool same_file_at(int fd, int folder_fd, const char* name);

/// Opens the regular file `name` in the folder open as `folder_fd` (AT_FDCWD for a
/// path) to read it, without following a link, blocking on a named pipe or taking
/// a terminal: the descriptor once it is a regular file that the name still leads
/// to (the same device and inode), with its status in `info` when given. Else -1
/// and errno: ENOENT where nothing is at the name, EEXIST where something that is
/// no regular file is (a device is never opened), EAGAIN where the name changed
/// while it was opened, or the errno of the failed call.
int open_regular_file_at(int folder_fd, const char* name, struct stat* info = nullptr);

/// The descriptor that names such as /dev/stdout or /proc/self/fd/3 stand for.
std::optional<int> descriptor_of(const std::filesystem::path& name);

/// Where a name finally leads: the file to write, a descriptor this process holds,
/// or a descriptor entry of another process (/proc/<pid>/fd/N), which is written
/// through the file it is open on and never replaced.
struct Landing {
    std::filesystem::path path;
    std::optional<int> descriptor;
    bool foreign_descriptor = false;
};

/// Follows symbolic links from `path` to the name that is finally written: a
/// dangling link gives the name it points to, so the write creates that file. A
/// name that lies in a descriptor folder of /proc, however it was reached (/dev/fd,
/// /proc/self, a link to either), ends the walk there: at this process's
/// descriptor, or at another process's descriptor entry.
int resolve_links(const std::filesystem::path& path, Landing& out);

/// The name of a temporary for the file named `target_name`: ".tmp-", 16 hex digits
/// of `nonce`, "-", 16 hex digits of a checksum of the nonce and the whole target
/// name, "." and the target name, cut where the whole would pass 255 bytes. The
/// checksum makes it a name no user picks by chance, and ties it to its target.
std::string temporary_name(std::string_view target_name, std::uint64_t nonce);

/// True when `name` is a name `temporary_name` makes for `target_name`.
bool is_temporary_of(std::string_view name, std::string_view target_name);

/// The lasting name of a backup that a failed replacement could not put back:
/// the target name, ".backup-" and 16 hex digits of `nonce`, the target name cut
/// where the whole would pass 255 bytes. It says what the file holds, and no sweep
/// takes it for a temporary.
std::string backup_name(std::string_view target_name, std::uint64_t nonce);

/// How putting a temporary back over a name ended (`Temporary::put_back_over`).
enum class PutBack : std::uint8_t {
    done,    // it stands at the name again, and this object holds nothing
    left,    // the name leads to another file now, or to none: it is left alone
    failed,  // it could not be renamed; this object still holds it
};

/// A temporary file beside a target, removed by a stop signal, and by this object
/// when it goes without a rename: in either case only while its name still leads to
/// the file made there. While its descriptor is open, an exclusive flock on it
/// marks it as in use: the mark by which a sweep tells a temporary whose
/// owner still runs (in whatever PID namespace) from one a killed run left behind.
/// An owner that closes the descriptor early (so that many temporaries cost no
/// descriptor each) marks its folder instead (`FolderMark`).
class Temporary {
  public:
    Temporary() = default;
    ~Temporary();
    Temporary(Temporary&& other) noexcept;
    Temporary& operator=(Temporary&& other) noexcept;

    /// Makes a new empty file beside `target`, open for writing. EINTR once a stop
    /// signal's clean-up ran.
    int create(const std::filesystem::path& target);
    /// Gives the regular file `target` a second name beside it (a backup). With
    /// `locked` the backup is opened and marked as in use; otherwise it holds no
    /// descriptor, and its folder's mark must vouch for it.
    int link_beside(const std::filesystem::path& target, bool locked);

    bool holds() const { return record_ != nullptr; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const;
    /// The file made under the temporary name; nothing where it cannot be told.
    std::optional<FileIdentity> identity() const;

    /// Closes the descriptor and with it the file's own mark; the file stays, and
    /// this object still holds it. 0 or the errno of the close.
    int close_descriptor();
    /// Renames the file onto `to`, inside the section `held`; afterwards this
    /// object holds nothing. On failure it still holds the file.
    int rename_onto(const std::filesystem::path& to, const SignalsHeld& held);
    /// Removes the file, inside the section `held` (after a stop signal's clean-up
    /// it is gone already), while its name still leads to it; afterwards this object
    /// holds nothing.
    void remove(const SignalsHeld& held);
    /// Renames the file (a backup) back onto `to` in place of `replacement`, only
    /// while `to` still leads to `replacement`, which is then removed; inside the
    /// section `held`. A name another file has taken since, or that leads nowhere,
    /// is left as it is (`PutBack::left`).
    PutBack put_back_over(const std::filesystem::path& to, const FileIdentity& replacement,
                          const SignalsHeld& held);
    /// Leaves the file for good beside `target` under a `backup_name` of it, which
    /// no sweep takes: a new link where the folder takes one, else the file renamed
    /// there (never over an existing file); inside the section `held`. Returns
    /// where it stays: under its temporary name only where the folder took neither
    /// a link nor a rename (or a stop signal's clean-up removed it already). This
    /// object holds nothing afterwards.
    std::filesystem::path keep_as_backup(const std::filesystem::path& target,
                                         const SignalsHeld& held);

  private:
    int make(const std::filesystem::path& target, bool as_link, bool locked);
    void release();

    int fd_ = -1;
    std::unique_ptr<RemovedOnStop> record_;
};

/// This process's limit on the size of a file (RLIMIT_FSIZE), when `length` bytes
/// written from the start of a file would pass it; nothing where they would not.
std::optional<std::uint64_t> file_size_limit_passed(std::size_t length);

/// Writes `bytes` into a new temporary, gives it the permission bits of the file it
/// replaces (when `replaced` is set) and flushes it to the disk. The descriptor
/// stays open: the caller closes it once something else marks the temporary as in
/// use, or at its rename. Bytes past `file_size_limit_passed` are refused (EFBIG)
/// before one is written.
int finish_replacement(int fd, std::string_view bytes, const struct stat* replaced);

}  // namespace engine_core::files::primitives
