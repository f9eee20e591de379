// Whether a rewrite must sync its new file before the rename: the journal of
// the ext family orders a renamed file's data before the rename itself.
#pragma once

#include <optional>
#include <string_view>

namespace lumen {

// Whether a rewrite that replaces a file must sync it before the rename (see
// Commit in atomic_rewrite.h): given the file system's type (statfs's
// f_type) and, for the ext family, what the kernel's journal_task file for
// it holds (nullopt when it cannot be read).
bool replace_needs_sync(long magic, std::optional<std::string_view> journal_task);

// Whether the file open as `fd` is on an ext3 or ext4 file system whose
// journal the kernel confirms: then a replaced file need not be synced.
bool on_confirmed_ext_journal(int fd);

}  // namespace lumen
