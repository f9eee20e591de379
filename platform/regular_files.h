// Opening only what is a regular file, and what may be written over.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace lumen {

// The reason a name that leads to a FIFO, a device or a socket is refused.
inline constexpr std::string_view kNotRegular = "not a regular file";

// Opens `path` with `flags` (an access mode, and O_CREAT, O_APPEND or O_TRUNC
// as wanted) only if it names a regular file, or creates one (a symbolic
// link to one is fine). Anything else is never waited on, and a name that
// leads to it is not even opened, since opening some devices does things:
// a FIFO would wait for a writer, a device give bytes for ever. A file on
// one of the kernel's own file systems (proc, sys, debugfs and the like, by
// the file system's type) is refused as a device is: some of those block a
// read until the kernel has news (/proc/kmsg). Returns a
// blocking, close-on-exec descriptor, or -1 with `why` set to the file
// layer's reason: "access denied" for a directory, kNotRegular, or as
// error_reason words the system's error. O_TRUNC empties the file only once
// it is known to be a regular one.
int open_regular(const std::string& path, int flags, std::string& why);

// Whether the file at `path` is write-protected, as a rewrite sees it: its
// owner's write bit cleared (which stops even root, as the DOS read-only
// attribute did) or no write permission for this user. A missing file is not.
bool write_protected(const std::string& path);

// Raises the file error for `name` unless the file at `path` (as `st` found
// it) may be written over: a directory, a write-protected file (see
// write_protected) and anything but a regular file are refused.
void refuse_unwritable(const std::string& path, const struct stat& st, std::string_view name);

// The same for a file looked at here; a missing file may be written.
void refuse_unwritable(const std::string& path, std::string_view name);

}  // namespace lumen
