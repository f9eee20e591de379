// Sequential text files with DOS manners: numbered, case-insensitive names,
// CR LF lines read as comma-or-line-end items.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumen {

// The one error of the file layer: raised by every failing file operation and
// caught by the armed recovery point (see recovery.h).
struct FileError : std::runtime_error {
  FileError(std::string file_name, std::string why);
  std::string file;
  std::string reason;
};

enum class Mode { input, output, append };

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
// temporary file has no name (O_TMPFILE) until close() links it in as
// .NAME.XXXXXX for the rename, so a program killed however and whenever
// (SIGKILL among them) while it writes leaves nothing behind. Elsewhere it is
// named from the start, and only SIGKILL or a crash in the middle of a
// rewrite leaves it.
enum class Commit { direct, atomic };

// Opens `name` (in the current directory, found without regard to case) as
// file `number`. Input requires the file to exist; output creates it or
// empties it; append creates it or continues it: before the first line
// written, DOS end-of-file marks at its end (which would hide what follows
// from every reader) are cut off and a last line without its end is ended,
// so a file saved by a text editor is continued line for line. A file that
// may not be written (no write permission, or its write bits cleared) fails
// for output and append. An open file number is released first.
void open(std::string_view name, Mode mode, int number, Commit commit = Commit::direct);

// The longest item kept, as BASIC strings held: a longer item is cut to its
// first kItemLimit characters and the rest of it, up to its comma or line
// end, is skipped, so what a program holds stays small whatever a file holds.
inline constexpr std::size_t kItemLimit = 32767;

// The next item of an input file: leading blanks skipped; a quoted item runs
// to its closing quote (the rest up to the comma or line end is dropped);
// otherwise up to the next comma or line end, trailing blanks dropped. An
// empty or blank line is one empty item, the last line too when it has no
// line end. LF-only and missing last line ends are accepted; a 0x1A byte ends
// the file. Raises "input past end of file" past the last item, and the
// system's reason when the file cannot be read (for EIO "device I/O error").
std::string read_item(int number);

// Writes the text and CR LF; raises if the write fails.
void write_line(int number, std::string_view text);

// Closes the file, committing an atomic rewrite; closing a number that is not
// open does nothing. Raises if the data could not be written; a rewrite that
// fails leaves the old file as it was.
void close(int number);

// Drops file `number` without raising: an atomic rewrite not yet closed is
// discarded and the old file kept. Does nothing if it is not open.
void abandon(int number) noexcept;

// Which file an atomic rewrite open as `number` puts in place when it is
// closed; nullopt for any other file.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};
std::optional<FileIdentity> rewrite_identity(int number);

// The file an atomic rewrite of `name` replaces: found as open() finds it,
// a symbolic link followed, link by link, to the file it names. Raises when a
// link cannot be read or the links go round.
std::string rewrite_target(std::string_view name);

// Removes the temporary files of rewrites not yet committed, so that a
// program ended by a signal leaves only the old file. Safe in a signal
// handler.
void remove_unfinished_rewrites() noexcept;

// The path of the entry called `name` in directory `dir` ("" is the current
// directory): the exact name if it exists, otherwise the first entry, in byte
// order of the names, that equals it without regard to ASCII case.
std::optional<std::string> find_entry(const std::string& dir, std::string_view name);

// A lookup that gives what find_entry gives: the board check answers its
// many lookups from an index of each directory instead.
using EntryLookup = std::function<std::optional<std::string>(const std::string& dir, std::string_view name)>;

// Whether the file at `path` is write-protected, as a rewrite sees it: its
// owner's write bit cleared (which stops even root, as the DOS read-only
// attribute did) or no write permission for this user. A missing file is not.
bool write_protected(const std::string& path);

// How the file layer words a system error (errno): "file not found",
// "access denied", "disk full", or the system's own text.
std::string error_reason(int error);

// The reason a name that leads to a FIFO, a device or a socket is refused.
inline constexpr std::string_view kNotRegular = "not a regular file";

// Opens `path` with `flags` (an access mode, and O_CREAT, O_APPEND or O_TRUNC
// as wanted) only if it names a regular file, or creates one (a symbolic
// link to one is fine). Anything else is never waited on, and a name that
// leads to it is not even opened, since opening some devices does things:
// a FIFO would wait for a writer, a device give bytes for ever. Returns a
// blocking, close-on-exec descriptor, or -1 with `why` set to the file
// layer's reason: "access denied" for a directory, kNotRegular, or as
// error_reason words the system's error. O_TRUNC empties the file only once
// it is known to be a regular one.
int open_regular(const std::string& path, int flags, std::string& why);

// Whether a rewrite that replaces a file must sync it before the rename (see
// Commit): given the file system's type (statfs's f_type) and, for the ext
// family, what the kernel's journal_task file for it holds (nullopt when it
// cannot be read), for close() and its tests.
bool replace_needs_sync(long magic, std::optional<std::string_view> journal_task);

// Reads items from a buffer or a descriptor, for read_item and its tests.
class ItemReader {
 public:
  explicit ItemReader(int fd) : fd_(fd) {}
  explicit ItemReader(std::string data) : data_(std::move(data)), size_(data_.size()), fd_(-1) {}
  // The next item, or nullopt past the last one or once a read failed.
  std::optional<std::string> next();
  // The errno of the read that failed, or 0.
  int error() const { return error_; }

 private:
  int peek();  // the next byte, or -1 at the end of the file
  void skip() { ++pos_; }
  void refill();
  const char* bytes() const { return buffer_ ? buffer_.get() : data_.data(); }
  // Takes the bytes up to the next of `stop` (two characters, besides CR and
  // LF) or the end of the file, a buffer's worth at a time: the first of
  // them, up to kItemLimit in all, are appended to `into` (if given), the
  // rest skipped. Returns the byte it stopped at, or -1 at the end.
  int take_run(char stop, std::string* into);

  std::string data_;  // the bytes given, when read from a buffer
  // Read from a descriptor: the bytes of the last read, in a buffer sized
  // to the file and grown while reads fill it, up to one piece.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;  // the bytes held, in data_ or buffer_
  std::size_t pos_ = 0;
  int fd_;
  bool ended_ = false;
  int error_ = 0;
  bool after_comma_ = false;  // an item (possibly empty) follows a comma
};

}  // namespace lumen
