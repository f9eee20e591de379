// Atomic rewrites of the state files that other programs read at any
// moment: the new contents go to a temporary file beside the old one, which
// is renamed over it when the rewrite is committed. The file table (see
// file_table.h) opens and closes them; the rules are given once, at Commit.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace lumen {

// How output mode replaces a file. `atomic` is for the state files that
// other programs read at any moment (LAST.RAN, LUMEN-A.CFG): the new contents
// go to a temporary file in the file's own directory, and close() renames it
// over the old file. A symbolic link is followed to the file it names (link
// by link, the temporary file going beside that file), so the link stays a
// link and its target is what changes. Owner (where the writer may give it)
// and permission bits are the old file's; a rewrite whose permission bits
// cannot be set fails ("cannot set permissions"), the old file kept.
//
// The file is looked at twice: when it is opened (its owner and permission
// bits given to the temporary file, a write-protected one refused) and once
// more at close() just before the rename, so that a rewrite opened ahead of
// the moment it is committed (LAST.RAN's, made ready before a logon waits
// for its turn) still refuses a file write-protected meanwhile and passes on
// an owner or permission bits changed meanwhile.
//
// What is promised: a reader, a program killed or crashed at any moment, and
// a power loss never see an empty or half-written file; the name holds the
// old contents or the new ones, whole. For a power loss the new contents must
// reach the disk before the rename does, so close() syncs them first (fsync),
// except when an existing file is replaced on an ext3 or ext4 file system
// with a journal: with the default mount options (data=ordered,
// auto_da_alloc) the journal itself writes a renamed file's data before it
// commits the rename, and a sync would only add a journal commit to every
// logon. (A board on ext4 mounted with data=writeback or noauto_da_alloc
// gives that up for every program.) ext2, and ext3 or ext4 made without a
// journal, share ext4's magic number but have no such order: there, and
// wherever the journal cannot be confirmed, the rewrite is synced. The
// directory is not synced: after a power loss soon after close() the old
// contents may be back, and a temporary file (.NAME.XXXXXX) may be left
// beside them.
//
// Where the file system allows it (ext4, tmpfs, btrfs, xfs; not NFS) the
// temporary file has no name (O_TMPFILE) until close() links it in for the
// rename (see TemporaryName), so a program killed however and whenever while
// it writes leaves nothing behind, but for SIGKILL between that naming and
// the rename. Elsewhere it is named (.NAME.XXXXXX) from the start, and only
// SIGKILL or a crash in the middle of a rewrite leaves it.
enum class Commit { direct, atomic };

// How a commit names the temporary file for its rename. `unique`
// (.NAME.XXXXXX) wherever other programs may commit the same file at the
// same moment. `fixed` (.NAME.new) for a program that holds the file's turn
// (see board/rewrite_lock.h), while no other names a temporary beside it: a
// program killed between the naming and the rename then leaves at most that
// one name, and the next commit under the turn removes it before its own.
enum class TemporaryName { unique, fixed };

// The fixed name's last part, after ".NAME.".
inline constexpr std::string_view kFixedTemporarySuffix = "new";

// Which file an atomic rewrite puts in place when it is committed.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};

// An atomic rewrite begun and not yet committed or discarded.
struct Rewrite {
  int fd = -1;               // the temporary file, written to
  std::string final_path;    // renamed here when committed
  std::string temp_path;     // the temporary file's name, once it has one
  bool unnamed = false;      // the temporary file has no name until the commit
  bool replaces = false;     // a file exists at final_path
  bool ext_journal = false;  // the temporary file is on the ext family, with a journal the kernel confirms
  struct stat replaced {};   // the file replaced, as it was at the start
  struct stat written {};    // the temporary file

  FileIdentity identity() const { return {written.st_dev, written.st_ino}; }
};

// Begins a rewrite of the file at `found` (the name as the lookup found it;
// `name` as the program spelt it, for errors): a symbolic link is followed,
// the file's owner and permission bits are given to the temporary file, a
// write-protected file or anything but a regular one is refused. `slot`
// notes a named temporary file for the signal handlers. Raises FileError.
Rewrite begin_rewrite(const std::string& found, std::string_view name, int slot);

// Commits the rewrite: the file looked at once more, the data synced where
// Commit says, the temporary file named and renamed over the old one, its
// descriptor closed. Raises FileError, the old file kept and the temporary
// file removed.
void commit_rewrite(Rewrite& rewrite, std::string_view name, int slot,
                    TemporaryName naming = TemporaryName::unique);

// Drops the rewrite without raising: the temporary file removed, the old
// file kept.
void discard_rewrite(Rewrite& rewrite, int slot) noexcept;

// The file an atomic rewrite of `name` replaces: found as open() finds it,
// a symbolic link followed, link by link, to the file it names. Raises when a
// link cannot be read or the links go round.
std::string rewrite_target(std::string_view name);

}  // namespace lumen
